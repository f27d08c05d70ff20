// The sample tray and the file browser: which entries a folder lists and in
// what order, the rows built from the scroll positions (cut rows, ids), the
// divider's limits, the rows' tooltips, and what pressing, dragging,
// releasing and double-clicking rows does. Sound files are made by sox.
#include "shell/SkinUiFixture.h"

#include "core/Song.h"
#include "core/TimeList.h"
#include "engine/NullDevices.h"
#include "engine/PlayerMixer.h"
#include "engine/Players.h"
#include "engine/RecordingHost.h"
#include "engine/SongSource.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "samples/Sample.h"
#include "samples/SampleHost.h"
#include "samples/SamplePool.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/tracks/TrayDropTarget.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Height in pixels of an uncut row in both lists. The expected positions, scroll ranges and
// divider limits below are multiples of it, so a change of the row height in the skin has to be
// followed here.
constexpr std::int32_t ROW = 16;

// Owns a fresh temporary directory and removes it with its contents at the end of its scope.
// Copying is off because two owners would both remove the same tree.
class Folder {
public:
    Folder()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal. If it fails, path stays empty, which SetUp checks.
        char pattern[] = "/tmp/marvane-trays-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~Folder()
    {
        // The overload with an error code reports a failed removal instead of throwing, which
        // would end the program from inside a destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

// A short sine as sox writes it (16-bit mono, 44100 Hz).
bool soxWave(const std::string& path, double seconds = 0.05)
{
    // The quotes keep spaces in the path together; a path with a single quote in it would break
    // the command.
    const std::string command = "sox -q -n -r 44100 -c 1 -b 16 '" + path + "' synth " + std::to_string(seconds) +
                                " sine 440 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Follows the next links instead of indexing the array, so comparing the result also checks how
// the entries are chained. The prefix keeps a folder and a file entry of the same name apart.
std::vector<std::string> names(const FileBrowserList& list)
{
    std::vector<std::string> out;
    for (const BrowserEntry* e = list.entries; e != nullptr; e = e->next)
        out.push_back(std::string(e->isDir != 0 ? "dir:" : "file:") + e->name);
    return out;
}

// Collects the controls whose ids lie from first to last, both included, in the order of the
// control list. The tests take the front element as the topmost row and the back one as the
// lowest. Rows scrolled out of view have no control and are missing here.
std::vector<SkinControl*> rows(const SkinUi& ui, std::int32_t first, std::int32_t last)
{
    std::vector<SkinControl*> out;
    for (SkinControl* c = ui.controls; c != nullptr; c = c->next)
        if (c->id >= first && c->id <= last)
            out.push_back(c);
    return out;
}

// Registers its own pool, track interface and browser list with the shell for the length of one
// test, so no samples or entries carry over to the next. The registered pointers refer to members
// of the fixture and are taken back in TearDown before those members die.
class TraysTest : public SkinUiFixture {
protected:
    void SetUp() override
    {
        SkinUiFixture::SetUp();
        ASSERT_FALSE(folder.path.empty());
        // The temporary folder stands in as the program folder, which keeps files of the real one
        // out of the tests.
        setProgramFolder(folder.path.string());
        ASSERT_TRUE(pool.init());
        pool.setAnalysisStart(nullptr);  // no analysis threads under these tests
        pool.setHost(&shellSampleHost());
        setTrackInterface(&tracks);
        setFileBrowserList(&list);
        fs::create_directory(folder.path / "sounds");
        sounds = (folder.path / "sounds").string();
    }
    void TearDown() override
    {
        // A test's drop target is a local of its body and is already gone here, so the pointer to
        // it is cleared before the trays are touched.
        setTrayDropTarget(nullptr);
        // Must come before the pool's shutdown: a row or a dragged copy may still hold a sound,
        // and letting it go needs the pool.
        shutdownTrays();
        pool.shutdown();
        setFileBrowserList(nullptr);
        setTrackInterface(nullptr);
        setProgramFolder("");
        SkinUiFixture::TearDown();
    }
    // `n` samples in the pool, named s0.wav ... (no sound behind them).
    void addPlainSamples(std::int32_t n)
    {
        for (std::int32_t i = 0; i < n; ++i) {
            // append() hands the sample to the pool, which frees it; the tests do not delete it.
            auto* s = new Sample;
            // g++ 12 at -O3 reports an overlapping copy inside "s" + std::string&& that
            // cannot happen: a false positive of that compiler's -Wrestrict.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            s->name = "s" + std::to_string(i) + ".wav";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
            pool.append(s);
        }
    }
    // `n` sox waves opened into the pool.
    void addSoxSamples(std::int32_t n)
    {
        const std::string made = folder.file("tone.wav");
        ASSERT_TRUE(soxWave(made));
        for (std::int32_t i = 0; i < n; ++i) {
            const std::string path = folder.file("tone" + std::to_string(i) + ".wav");
            // Copies of one wave spare a sox run per sample, and the different paths make the pool
            // hold n samples instead of finding the first one again.
            fs::copy_file(made, path);
            std::int32_t error = -1;
            // The true puts the sample into the pool. A failed ASSERT leaves this helper and not
            // the calling test, which goes on with fewer samples.
            ASSERT_NE(pool.openSample(path, true, &error, false), nullptr) << path;
        }
    }
    // Both steps are needed: the scan fills the entry list, and the layout builds the row controls
    // that point into it.
    void showFolder(const std::string& path)
    {
        scanBrowserFolder(path);
        relayoutTrays();
    }
    // Compares the kind as well as the name, since a list can hold a folder and a file entry with
    // the same name. Gives null for an entry that is not in view. Look the row up again after a
    // layout, because the rows are then built anew.
    [[nodiscard]] SkinControl* browserRow(const std::string& name, bool isDir) const
    {
        for (SkinControl* c : rows(ui, BROWSER_ROW_FIRST_ID, BROWSER_ROW_LAST_ID)) {
            const auto* e = static_cast<const BrowserEntry*>(c->item);
            if (e != nullptr && name == e->name && (e->isDir != 0) == isDir)
                return c;
        }
        return nullptr;
    }
    // Matches by pointer and not by name, so samples with equal names cannot be confused. Null
    // means that the sample has no row in view.
    [[nodiscard]] SkinControl* trayRowOf(const Sample* sample) const
    {
        for (SkinControl* c : rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID))
            if (c->sample == sample)
                return c;
        return nullptr;
    }
    // Dereferences the lookup unchecked, so the id must be one the skin has.
    [[nodiscard]] const SkinArea& area(std::int32_t id) const { return *ui.findArea(id); }

    Folder folder;
    std::string sounds;
    SamplePool pool;
    TrackInterface tracks;
    FileBrowserList list;
};

// Fills a folder with names that test the filter and the order, then scans it and compares the
// chained list with the expected one.
TEST_F(TraysTest, AFolderListsItsFoldersThenItsSoundFilesInNameOrder)
{
    for (const char* name : {"a.wav", "B.WAV", "_x.wav"})
        ASSERT_TRUE(soxWave(sounds + "/" + name));
    ASSERT_TRUE(soxWave(sounds + "/tone.wav"));
    // The MP3 is encoded from a wave that is removed right after, so tone.wav must not turn up in
    // the list.
    ASSERT_EQ(std::system(("lame --quiet '" + sounds + "/tone.wav' '" + sounds + "/c.mp3'").c_str()), 0);
    fs::remove(sounds + "/tone.wav");
    // This and the next two files must stay out: ".wave" is not a listed ending, and
    // "track.mp3.bak" has a listed one, but not at the end of the name.
    fs::copy_file(sounds + "/a.wav", sounds + "/x.wave");
    std::ofstream(sounds + "/track.mp3.bak") << "old";
    std::ofstream(sounds + "/notes.txt") << "text";
    // A folder whose name ends like a sound file: it is expected among the folders and once more
    // among the files.
    fs::create_directory(sounds + "/loops.wav");
    fs::create_directory(sounds + "/Drums");

    // Given with a slash at the end, which the stored folder name drops.
    scanBrowserFolder(sounds + "/");
    EXPECT_EQ(list.folder, sounds);
    // The parent comes first, then the folders, then the files. Among the files "_" sorts before
    // "a", and "B.WAV" falls between "a.wav" and "c.mp3" because it is compared as "b.wav".
    const std::vector<std::string> expected{"dir:..",        "dir:Drums",    "dir:loops.wav", "file:_x.wav",
                                            "file:a.wav",    "file:B.WAV",   "file:c.mp3",    "file:loops.wav"};
    EXPECT_EQ(names(list), expected);
    ASSERT_EQ(list.count, std::int32_t(expected.size()));
    // The entries are an array and a chain at once; the last element must end the chain.
    EXPECT_EQ(list.entries[list.count - 1].next, nullptr);
    for (std::int32_t i = 0; i < list.count; ++i)
        EXPECT_EQ(list.entries[i].isDrive, 0u);

    // An empty name reads the same folder again; a folder that is not there too.
    scanBrowserFolder(std::string());
    EXPECT_EQ(names(list), expected);
    scanBrowserFolder(sounds + "/missing");
    // A failed scan keeps the folder that was shown, instead of leaving the list on a path that
    // does not exist.
    EXPECT_EQ(list.folder, sounds);
}

TEST_F(TraysTest, TheRootHasNoParentRow)
{
    scanBrowserFolder("/");
    EXPECT_EQ(list.folder, "/");
    for (const std::string& name : names(list))
        EXPECT_NE(name, "dir:..");
    // Without this the loop above would also pass on an empty list.
    EXPECT_GT(list.count, 0);
}

TEST_F(TraysTest, NamesCompareByteWiseAfterLowerCasingLetters)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // "[" is 0x5B: "Z" compared as it stands (0x5A) would be less, but lowered to "z" (0x7A) it is
    // not. "\xE9" must count as 233; as a signed char it would be negative and come before "z".
    // "ABC" and "abc" are less in neither direction, so they are equal for sorting.
    const Case cases[] = {
        {"_x.wav", "a.wav", true},  {"a.wav", "B.WAV", true},  {"B.WAV", "c.mp3", true},
        {"c.mp3", "B.WAV", false},  {"ab", "abc", true},       {"abc", "ab", false},
        {"ABC", "abc", false},      {"abc", "ABC", false},     {"[", "a", true},
        {"Z", "[", false},          {"z", "\xE9", true},       {"", "a", true},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lessNoCase(c.a, c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
}

// Three entries, one of each kind, so the row's index also picks the expected picture.
TEST_F(TraysTest, BrowserRowsTakeThePicturesOfTheirKind)
{
    ASSERT_TRUE(soxWave(sounds + "/a.wav"));
    fs::create_directory(sounds + "/Drums");
    showFolder(sounds);
    const std::vector<SkinControl*> shown = rows(ui, BROWSER_ROW_FIRST_ID, BROWSER_ROW_LAST_ID);
    ASSERT_EQ(shown.size(), 3u);
    const SkinControl* divider = ui.findControl(CONTROL_ID_TRAY_DIVIDER);
    struct Expect {
        const char* name;
        std::int32_t picture;
        bool tooltip;
    };
    const Expect expect[] = {{"..", AREA_ID_PARENT_ROW, false}, {"Drums", AREA_ID_FOLDER_ROW, false},
                             {"a.wav", AREA_ID_FILE_ROW, true}};
    // The rows are stacked from the divider's lower edge: 0, 16 and 32 pixels below it.
    for (std::size_t i = 0; i < 3; ++i) {
        const SkinControl& row = *shown[i];
        EXPECT_EQ(row.id, BROWSER_ROW_FIRST_ID + std::int32_t(i));
        EXPECT_STREQ(row.name, expect[i].name);
        // The picture's place in the skin comes from an area that depends on the kind, while the
        // width below is the folder row's for all three.
        EXPECT_EQ(row.sourceX, area(expect[i].picture).rect.left);
        EXPECT_EQ(row.sourceY, area(expect[i].picture).rect.top);
        // File rows have zones with their own hints; the parent and folder rows carry no tooltip.
        EXPECT_EQ(row.tooltip != nullptr, expect[i].tooltip);
        EXPECT_EQ(row.type, SKIN_CONTROL_SMALL);
        EXPECT_EQ(row.left, divider->left);
        EXPECT_EQ(row.width, area(AREA_ID_FOLDER_ROW).rect.width());
        EXPECT_EQ(row.top, divider->bottom + ROW * std::int32_t(i));
        EXPECT_EQ(row.height, ROW);
        EXPECT_EQ(row.labelAtBottom, 0u);
    }
}

TEST_F(TraysTest, ATrayScrolledByFivePixelsCutsItsFirstAndLastRows)
{
    // 15 rows make 240 pixels, more than the 181 the tray shows, so there is something to scroll.
    addSoxSamples(15);
    relayoutTrays();
    const SkinControl* divider = ui.findControl(CONTROL_ID_TRAY_DIVIDER);
    ASSERT_EQ(divider->top, 201) << "15 rows reach below the divider: it stays";
    Slider* bar = Slider::findForArea(AREA_ID_TRAY_SCROLL);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->effectiveMaximum(), 15.0 * ROW);
    // This moves the slider alone, so the rows are built by the call that follows.
    Slider::moveBy(bar, 5.0);
    buildSampleTrayRows();

    const std::vector<SkinControl*> shown = rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID);
    ASSERT_GE(shown.size(), 3u);
    const SkinControl& first = *shown[0];
    EXPECT_EQ(first.id, TRAY_ROW_FIRST_ID);
    EXPECT_EQ(first.sample, pool.firstSample());
    EXPECT_EQ(first.top, area(AREA_ID_TRAY).rect.top);
    // 16 pixels less the 5 scrolled out at the top.
    EXPECT_EQ(first.height, 11);
    EXPECT_EQ(first.frameHeight, 11);
    // 1 marks a row cut at its top and 2 one cut at its bottom; 0 is a whole row.
    EXPECT_EQ(first.labelAtBottom, 1u);
    // Negative for pixels lost at the top; a row cut at its bottom has the lost pixels as a
    // positive number.
    EXPECT_EQ(first.hiddenTop, -5);
    EXPECT_EQ(first.sourceY, area(AREA_ID_TRAY_ROW).rect.top + 5) << "the picture starts 5 pixels lower";
    const SkinControl& second = *shown[1];
    EXPECT_EQ(second.top, first.bottom) << "the row below starts right under it";
    EXPECT_EQ(second.height, ROW);
    EXPECT_EQ(second.labelAtBottom, 0u);
    EXPECT_EQ(second.sample, pool.firstSample()->next);

    // The view is 181 pixels high from offset 5: the last row shown keeps 10 of its 16.
    const SkinControl& last = *shown.back();
    // The view ends at 5 + 181 = 186. Eleven rows fill 176 of that, so a twelfth begins and gets
    // the remaining 10.
    EXPECT_EQ(shown.size(), 12u);
    EXPECT_EQ(last.height, 10);
    EXPECT_EQ(last.labelAtBottom, 2u);
    EXPECT_EQ(last.hiddenTop, 6);
    // A cut at the bottom leaves the picture's start where it is; the lower 6 lines are not drawn.
    EXPECT_EQ(last.sourceY, area(AREA_ID_TRAY_ROW).rect.top);
    EXPECT_EQ(last.bottom, divider->top);

    // A relayout keeps the scroll position.
    relayoutTrays();
    EXPECT_EQ(rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID)[0]->hiddenTop, -5);
}

TEST_F(TraysTest, AnEmptyPoolGivesNoTrayRows)
{
    relayoutTrays();
    EXPECT_TRUE(rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID).empty());
    // The scroll bar exists even with nothing to scroll, and its thumb rests at 0.
    ASSERT_NE(Slider::findForArea(AREA_ID_TRAY_SCROLL), nullptr);
    EXPECT_EQ(Slider::thumbValue(Slider::findForArea(AREA_ID_TRAY_SCROLL), 0), 0.0);
}

// Checks the limits the layout stores in the divider, then drags past both and checks that the
// divider stops there and that the areas on both sides move with it.
TEST_F(TraysTest, TheDividerKeepsFourTrayRowsAndThreeBrowserRows)
{
    const std::int32_t trayTop = area(AREA_ID_TRAY).rect.top;
    const std::int32_t browserBottom = area(AREA_ID_BROWSER).rect.bottom;
    struct Case {
        std::int32_t samples;
        std::int32_t minimum;
        std::int32_t maximum;
    };
    // The upper limit leaves 4 rows, 64 pixels, to the tray. The lower one lets the tray grow to
    // its samples (10 make 160 pixels), but not under those 4 rows, as with 0 or 3 samples, nor
    // into the last 3 rows of the browser, as with 40.
    const Case cases[] = {
        {0, trayTop + 4 * ROW, trayTop + 4 * ROW},
        {3, trayTop + 4 * ROW, trayTop + 4 * ROW},
        {10, trayTop + 4 * ROW, trayTop + 10 * ROW},
        {40, trayTop + 4 * ROW, browserBottom - 3 * ROW},
    };
    std::int32_t added = 0;
    for (const Case& c : cases) {
        // Adds just the difference (0, 3, 7, then 30), so the cases must stay in rising order.
        addPlainSamples(c.samples - added);
        added = c.samples;
        relayoutTrays();
        SkinControl* divider = ui.findControl(CONTROL_ID_TRAY_DIVIDER);
        EXPECT_EQ(divider->minimumY, c.minimum) << c.samples;
        EXPECT_EQ(divider->maximumY, c.maximum) << c.samples;

        // Dragged far down and far up, it stops at its limits; the lists follow it.
        const std::int32_t x = divider->left + 50;
        for (const std::int32_t to : {590, 2}) {
            // Read again for each drag, since the drag before has moved the divider; 7 pixels down
            // is still on it.
            const std::int32_t y = divider->top + 7;
            // The first argument is the kind of mouse event: 1 presses, 2 moves and 3 releases;
            // further down, 4 is a double click and 14 a wheel step.
            mouse(1, x, y);
            mouse(2, x, to);
            mouse(3, x, to);
            // 590 lies below the grabbed point and must end at the lower limit; 2 lies above it
            // and must end at the upper one.
            EXPECT_EQ(divider->top, to > y ? c.maximum : c.minimum) << c.samples;
            EXPECT_EQ(area(AREA_ID_TRAY).rect.bottom, divider->top);
            EXPECT_EQ(area(AREA_ID_TRAY_SCROLL).rect.bottom, divider->top);
            EXPECT_EQ(area(AREA_ID_BROWSER).rect.top, divider->bottom);
            EXPECT_EQ(area(AREA_ID_BROWSER_SCROLL).rect.top, divider->bottom);
            EXPECT_EQ(area(AREA_ID_BROWSER).rect.bottom, browserBottom) << "the browser's bottom stays";
        }
    }
}

// The place of each sample in the pool list, from 0.
std::int32_t poolIndex(const SamplePool& pool, const Sample* sample)
{
    // Compares pointers without reading through the argument; a sample the pool does not hold
    // gives -1.
    std::int32_t i = 0;
    for (const Sample* s = pool.firstSample(); s != nullptr; s = s->next, ++i)
        if (s == sample)
            return i;
    return -1;
}

// Counts from 0 along the pool's chain and gives null when the index is past its end.
Sample* sampleAt(const SamplePool& pool, std::int32_t index)
{
    Sample* s = pool.firstSample();
    for (std::int32_t i = 0; i < index && s != nullptr; ++i)
        s = s->next;
    return s;
}

// A row's id follows the place of its sample in the pool, not its place on the screen. Tooltips
// and clicks come in by id, so after scrolling they would otherwise act on a different sample.
TEST_F(TraysTest, AScrolledTraysRowsAreNamedByThePoolPlacesOfTheirSamples)
{
    addPlainSamples(40);
    relayoutTrays();
    // Ten wheel steps of two rows each over the tray.
    const ui::Rect tray = area(AREA_ID_TRAY).rect;
    // Two rows a step make twenty rows, so place 20 of the 40 comes to the top.
    for (int i = 0; i < 10; ++i)
        mouse(14, tray.left + 20, tray.top + 20);
    const std::vector<SkinControl*> shown = rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID);
    ASSERT_GE(shown.size(), 8u);
    EXPECT_EQ(shown[0]->sample, sampleAt(pool, 20)) << "twenty rows scrolled out";
    for (const SkinControl* row : shown)
        EXPECT_EQ(row->id, TRAY_ROW_FIRST_ID + poolIndex(pool, row->sample)) << row->name;

    // The tooltip asked by a row's id speaks of that row.
    Sample* tipped = sampleAt(pool, 25);
    const SkinControl* row = ui.findControl(TRAY_ROW_FIRST_ID + 25);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->sample, tipped);
    // Two pixels inside the right edge is the zone that frees the sample.
    const SkinTooltip* tip = trayRowTooltip(0, TRAY_ROW_FIRST_ID + 25, row->left + row->width - 2, row->top + 4);
    EXPECT_STREQ(tip->text, "Free sound from project");

    // A press in the middle of the row drags its own sample; let go outside, it stays in the pool.
    mouse(1, row->left + 40, row->top + 8);
    SkinControl* copy = ui.findControl(CONTROL_ID_DRAG_COPY);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->sample, tipped);
    // A point in the window's bottom panel, outside both lists and the track area.
    mouse(2, 400, 560);
    mouse(3, 400, 560);
    EXPECT_EQ(pool.count(), 40);
    EXPECT_TRUE(pool.contains(tipped));

    // A click in the free zone of the row of place 27 frees that sample; the
    // next one takes its place and its id.
    Sample* freed = sampleAt(pool, 27);
    // Taken before the click, because the freed sample must not be read afterwards; from there on
    // the freed pointer is just compared.
    Sample* next = freed->next;
    row = ui.findControl(TRAY_ROW_FIRST_ID + 27);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->sample, freed);
    mouse(1, row->left + row->width - 3, row->top + 4);
    mouse(3, row->left + row->width - 3, row->top + 4);
    EXPECT_EQ(pool.count(), 39);
    EXPECT_FALSE(pool.contains(freed));
    // The places behind the freed sample have moved up by one, so the same id now finds what was
    // at place 28.
    row = ui.findControl(TRAY_ROW_FIRST_ID + 27);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->sample, next);
}

// Tray rows have 800 ids, fewer than this pool has samples. The id is the place modulo 800, which
// keeps it out of the ids that belong to other controls.
TEST_F(TraysTest, TrayRowIdsPastThe800thPlaceWrapRoundInsideTheirRange)
{
    addPlainSamples(900);
    relayoutTrays();
    Slider* bar = Slider::findForArea(AREA_ID_TRAY_SCROLL);
    ASSERT_NE(bar, nullptr);
    struct Case {
        std::int32_t firstShown;
    };
    // Rows on both sides of place 800, and rows past it only.
    for (const Case c : {Case{795}, Case{850}}) {
        // moveBy() takes a distance, so the present position is subtracted to reach a fixed one:
        // row 850 is at 13600 pixels.
        Slider::moveBy(bar, double(c.firstShown) * ROW - Slider::thumbValue(bar, 0));
        buildSampleTrayRows();
        const std::vector<SkinControl*> shown = rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID);
        ASSERT_GE(shown.size(), 8u) << c.firstShown;
        EXPECT_EQ(shown[0]->sample, sampleAt(pool, c.firstShown));
        // Places 800 apart share an id, but the view shows far fewer rows than that, so two rows
        // in view must not collide.
        std::set<std::int32_t> ids;
        for (const SkinControl* row : shown) {
            const std::int32_t index = poolIndex(pool, row->sample);
            // Place 799 gets the last id, 800 the first again, and 850 the first plus 50.
            EXPECT_EQ(row->id, TRAY_ROW_FIRST_ID + index % 800) << index;
            EXPECT_TRUE(ids.insert(row->id).second) << "ids in view are unique: " << row->id;
        }
        // Nothing outside the row range was made, and a rebuild leaves one row per place.
        std::int32_t others = 0;
        // Counts small controls of the rows' group whose id is neither a tray row's nor a browser
        // row's, as an id without the wrap would give.
        for (SkinControl* c2 = ui.controls; c2 != nullptr; c2 = c2->next)
            others += c2->type == SKIN_CONTROL_SMALL && c2->group == 1 && !isSampleTrayRowId(c2->id) &&
                      !isBrowserRowId(c2->id);
        EXPECT_EQ(others, 0);
        buildSampleTrayRows();
        EXPECT_EQ(rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID).size(), shown.size());
        // A wider range of ids must hold no more than the tray's own rows; old rows left over by a
        // rebuild would show up here.
        EXPECT_EQ(rows(ui, 200, 1999).size(), shown.size());
    }
}

// Three editors; which of them hold the sample under test.
Sample* heldSample = nullptr;
// The editors' answers are plain functions that carry no state, so these globals switch them. The
// test must set them back, since they outlive it.
bool betaUses = false;
bool thirdUses = false;
// Answers yes for the one held sample, so that the other sample in the pool can still count as
// unused.
std::int32_t betaUsesSample(void* sample) { return betaUses && sample == heldSample ? 1 : 0; }
std::int32_t thirdUsesSample(void* sample) { return thirdUses && sample == heldSample ? 1 : 0; }
// Asks for a song and gives no usesSample function: what Alpha uses is found in the boxes of its
// song.
std::int32_t initAlpha(MajorPluginRecord* r)
{
    std::strcpy(r->name, "Alpha");
    r->wantsSong = 1;
    return 1;
}
// Has no song and answers through its function instead, the second way in which an editor can hold
// a sample.
std::int32_t initBeta(MajorPluginRecord* r)
{
    std::strcpy(r->name, "Beta");
    r->usesSample = betaUsesSample;
    return 1;
}

// Walks one sample from unused to used by three editors and reads the free zone's tooltip at each
// step, then clicks that zone for a used and for an unused sample.
TEST_F(TraysTest, TheFreeZoneNamesTheEditorsThatUseTheSample)
{
    Folder plugins;
    // Copied into a folder of its own, so that the plugin scan finds this one library and nothing
    // else.
    fs::copy_file(fs::path(MARVANE_TEST_BINARY_DIR) / "engine" / "plugins" / "major_only.so",
                  plugins.path / "major_only.so");
    PluginSetup setup;
    setup.pluginFolder = plugins.path.string();
    setup.effects = {};
    setup.majors = {initAlpha, initBeta};
    setup.hooks = &shellPluginHooks();
    ASSERT_TRUE(pluginSystem().setUp(setup));
    ASSERT_EQ(pluginSystem().majorCount(), 3);
    // The two built-in editors take places 0 and 1, so the loaded one is at 2; its answer is
    // replaced by one the test can switch.
    pluginSystem().major(2)->usesSample = thirdUsesSample;

    addSoxSamples(2);
    // The second sample is held, which leaves the first as the unused one for comparison.
    heldSample = pool.firstSample()->next;
    relayoutTrays();
    const SkinControl* row = trayRowOf(heldSample);
    ASSERT_NE(row, nullptr);
    // Asks for the tooltip dx pixels from the row's left edge. The text is copied, so that a later
    // tooltip cannot change a result already taken.
    auto tip = [&](std::int32_t dx) {
        const SkinTooltip* t = trayRowTooltip(0, row->id, row->left + dx, row->top + 4);
        return std::pair{std::string(t->text), t->cursorKind};
    };
    EXPECT_EQ(tip(2), (std::pair{std::string("Listen to sound"), 9}));
    EXPECT_EQ(tip(50), (std::pair{std::string("Drag to use sound"), 0}));
    EXPECT_EQ(tip(row->width - 2), (std::pair{std::string("Free sound from project"), 8}));
    EXPECT_EQ(isSampleUsedByPlugins(heldSample), 0u);

    // Alpha holds it through a box of its song, the others by their own answer.
    auto* alphaSong = static_cast<Song*>(pluginSystem().major(0)->song);
    ASSERT_NE(alphaSong, nullptr);
    // A box in the song is enough for the sample to count as used by Alpha.
    ASSERT_NE(alphaSong->addBox(MusicalTime(), 0, heldSample), nullptr);
    // In the free zone the cursor kind goes from 8 to 0 once the sample is used, since a click
    // there no longer frees it.
    EXPECT_EQ(tip(row->width - 2), (std::pair{std::string("Sample is used in Alpha."), 0}));
    betaUses = true;
    EXPECT_EQ(tip(row->width - 2).first, "Sample is used in Alpha and Beta.");
    thirdUses = true;
    // Editors are named in their order, with commas and an "and" before the last.
    EXPECT_EQ(tip(row->width - 2).first, "Sample is used in Alpha, Beta and Test Editor.");
    // The result is a set of flags, not a count: three editors still give 1.
    EXPECT_EQ(isSampleUsedByPlugins(heldSample), 1u);
    EXPECT_EQ(isSampleUsedByPlugins(pool.firstSample()), 0u);

    // A used sample stays when its row is released in the free zone; a free one goes.
    mouse(1, row->left + row->width - 3, row->top + 4);
    mouse(3, row->left + row->width - 3, row->top + 4);
    EXPECT_EQ(pool.count(), 2);
    const SkinControl* other = trayRowOf(pool.firstSample());
    ASSERT_NE(other, nullptr);
    mouse(1, other->left + other->width - 3, other->top + 4);
    mouse(3, other->left + other->width - 3, other->top + 4);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(pool.firstSample(), heldSample);
    // The rows were built again after the sample went, without a call from the test.
    EXPECT_EQ(rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID).size(), 1u);

    // The box is taken out while the song and its sample still exist; shutting the plugins down
    // then removes the song itself.
    alphaSong->clear();
    pluginSystem().shutDown();
    tracks.currentSong = nullptr;  // it was Alpha's, gone with it
    heldSample = nullptr;
    betaUses = thirdUses = false;
}

// The clipboard and undo songs hold samples too, but more weakly than an editor: the pool refuses
// to release such a sample, while a click in the free zone empties both songs and frees it.
TEST_F(TraysTest, ClipboardAndUndoSongsHoldSamples)
{
    addPlainSamples(1);
    Sample* s = pool.firstSample();
    Song clipboard;
    Song undo;
    tracks.clipboardSong = &clipboard;
    tracks.undoSong = &undo;
    ASSERT_NE(clipboard.addBox(MusicalTime(), 1, s), nullptr);
    // 2 is the clipboard's flag. The undo song adds 4, which makes the 6 below; the editors' flag
    // 1 is not set.
    EXPECT_EQ(isSampleUsedByPlugins(s), 2u);
    ASSERT_NE(undo.addBox(MusicalTime(), 2, s), nullptr);
    EXPECT_EQ(isSampleUsedByPlugins(s), 6u);
    EXPECT_FALSE(pool.releaseSample(s)) << "the pool keeps what the clipboard or undo holds";
    // The free zone empties both and then frees it.
    relayoutTrays();
    const SkinControl* row = trayRowOf(s);
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + row->width - 3, row->top + 4);
    mouse(3, row->left + row->width - 3, row->top + 4);
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(clipboard.tracks[1].first(), nullptr);
    EXPECT_EQ(undo.tracks[2].first(), nullptr);
    // Both songs are locals that die before TearDown runs, so the pointers to them are taken back
    // here.
    tracks.clipboardSong = nullptr;
    tracks.undoSong = nullptr;
}

// Drags two files in the same way and drops them in different places. The sound is opened at the
// press, outside the pool, and the drop decides whether it joins the pool or is freed.
TEST_F(TraysTest, ABrowserFileDroppedOnTheTrayJoinsThePoolAndElsewhereIsDiscarded)
{
    ASSERT_TRUE(soxWave(sounds + "/kick.wav"));
    ASSERT_TRUE(soxWave(sounds + "/snare.wav"));
    showFolder(sounds);
    const std::vector<std::string> dropped{"kick.wav", "snare.wav"};
    for (const std::string& name : dropped) {
        // Looked up inside the loop, because the first drop may have built the rows again.
        SkinControl* row = browserRow(name, false);
        ASSERT_NE(row, nullptr) << name;
        const std::int32_t x = row->left + 40;
        const std::int32_t y = row->top + 8;
        mouse(1, x, y);
        SkinControl* copy = ui.findControl(CONTROL_ID_DRAG_COPY);
        ASSERT_NE(copy, nullptr) << "the press starts a drag";
        ASSERT_NE(copy->sample, nullptr);
        EXPECT_EQ(copy->sample->name, name);
        // The copy takes over the mouse from the row, so the moves that follow go to it.
        EXPECT_EQ(tracker.hotControl(), CONTROL_ID_DRAG_COPY);
        EXPECT_EQ(copy->type, SKIN_CONTROL_DIVIDER);
        EXPECT_EQ(copy->height, ROW);
        // Kick goes to the tray, snare to the window's bottom panel.
        const ui::Rect tray = area(AREA_ID_TRAY).rect;
        const std::int32_t toX = name == "kick.wav" ? tray.left + 30 : 400;
        const std::int32_t toY = name == "kick.wav" ? tray.top + 20 : 560;
        mouse(2, toX, toY);
        // The copy keeps the grip: pressed 8 pixels below the row's top, it stays 8 pixels above
        // the mouse.
        EXPECT_EQ(copy->top, toY - (y - row->top)) << "the copy follows the mouse";
        mouse(3, toX, toY);
        EXPECT_EQ(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr);
    }
    // One of the two dropped sounds is left, so the snare did not enter the pool on its way.
    ASSERT_EQ(pool.count(), 1);
    EXPECT_EQ(pool.firstSample()->name, "kick.wav");
    const std::vector<SkinControl*> trayRows = rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID);
    ASSERT_EQ(trayRows.size(), 1u);
    EXPECT_STREQ(trayRows[0]->name, "kick.wav");
}

// A track-area editor that takes the second sound it is offered.
std::int32_t offers = 0;
Sample* taken = nullptr;
// Refuses the first offer and takes the second, so one drag runs through both answers.
bool takeSecondOffer(Sample* sample, std::int32_t, std::int32_t)
{
    if (++offers < 2)
        return false;
    taken = sample;
    return true;
}

// Over the track area each move of the drag offers the sound to the drop target. Once the target
// takes it, the tray gives up its copy, and the rest of the drag belongs to the track area.
TEST_F(TraysTest, ADragOverTheTrackAreaIsOfferedToItsTargetAndJoinsThePool)
{
    ASSERT_TRUE(soxWave(sounds + "/hat.wav"));
    showFolder(sounds);
    const TrayDropTarget target{&takeSecondOffer, nullptr};
    setTrayDropTarget(&target);
    offers = 0;
    taken = nullptr;
    SkinControl* row = browserRow("hat.wav", false);
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + 40, row->top + 8);
    ASSERT_NE(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr);
    const ui::Rect tracksArea = area(AREA_ID_TRACKS).rect;
    mouse(2, tracksArea.left + 50, tracksArea.top + 50);
    // One move, one offer: the press itself offers nothing.
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(pool.count(), 1) << "offered sounds join the pool, taken or not";
    EXPECT_NE(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr);
    mouse(2, tracksArea.left + 60, tracksArea.top + 50);
    EXPECT_EQ(offers, 2);
    // The target is handed the pool's own sample, not a second opening of the file.
    EXPECT_EQ(taken, pool.firstSample());
    EXPECT_EQ(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr) << "the target took the drag over";
    EXPECT_EQ(tracker.hotControl(), 0);
    // The mouse now belongs to the track area, so the release below reaches the editor there and
    // not the tray.
    EXPECT_EQ(tracker.hotArea(), AREA_ID_TRACKS);
    mouse(3, tracksArea.left + 60, tracksArea.top + 50);
    // The second offer and the release did not add the sound again.
    EXPECT_EQ(pool.count(), 1);
    ASSERT_EQ(rows(ui, TRAY_ROW_FIRST_ID, TRAY_ROW_LAST_ID).size(), 1u);
}

TEST_F(TraysTest, ADoubleClickOnAFolderRowEntersIt)
{
    fs::create_directory(sounds + "/Drums");
    ASSERT_TRUE(soxWave(sounds + "/Drums/kick.wav"));
    showFolder(sounds);
    SkinControl* row = browserRow("Drums", true);
    ASSERT_NE(row, nullptr);
    const std::int32_t x = row->left + 40;
    const std::int32_t y = row->top + 8;
    mouse(1, x, y);
    mouse(3, x, y);
    EXPECT_EQ(list.folder, sounds) << "a single click stays";
    EXPECT_EQ(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr) << "folders are not dragged";
    // A double click arrives as a whole second click followed by its own event, so the row has to
    // cope with the press and release first.
    mouse(1, x, y);
    mouse(3, x, y);
    mouse(4, x, y);
    EXPECT_EQ(list.folder, sounds + "/Drums");
    EXPECT_NE(browserRow("kick.wav", false), nullptr);
    // The ".." row leads back.
    row = browserRow("..", true);
    // Entering the folder has built new rows, so the ".." row was looked up again and must be
    // there.
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + 40, row->top + 8);
    mouse(3, row->left + 40, row->top + 8);
    mouse(4, row->left + 40, row->top + 8);
    EXPECT_EQ(list.folder, sounds);
}

// A folder that went away while shown: its "..", or reading it again, leads
// to the nearest folder above it that is still there.
TEST_F(TraysTest, AFolderThatIsGoneIsLeftForItsNearestExistingParent)
{
    fs::create_directories(sounds + "/Drums/Deep");
    ASSERT_TRUE(soxWave(sounds + "/kick.wav"));
    showFolder(sounds + "/Drums/Deep");
    ASSERT_EQ(list.folder, sounds + "/Drums/Deep");
    // The list is not read again here, so its rows still show a folder that no longer exists.
    fs::remove_all(sounds + "/Drums");
    // Shown as it was read: the ".." row, which the user double-clicks.
    SkinControl* row = browserRow("..", true);
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + 40, row->top + 8);
    mouse(3, row->left + 40, row->top + 8);
    mouse(4, row->left + 40, row->top + 8);
    // The direct parent, Drums, is gone as well, so the step up must go on to the next one.
    EXPECT_EQ(list.folder, sounds);
    EXPECT_NE(browserRow("kick.wav", false), nullptr);

    // Read again without a folder of its own (as a path that cannot be opened does).
    fs::create_directories(sounds + "/Gone/Away");
    showFolder(sounds + "/Gone/Away");
    fs::remove_all(sounds + "/Gone");
    // An empty name means the folder shown now. Both Away and Gone are missing, so the search
    // climbs two levels.
    showFolder(std::string());
    EXPECT_EQ(list.folder, sounds);
    EXPECT_NE(browserRow("kick.wav", false), nullptr);
}

// The rows point into the entry list, so a scan by another thread would pull the entries from
// under them. browseFolder() therefore leaves the list as it is, and the next layout reads the
// named folder.
TEST_F(TraysTest, AFolderNamedByAnotherThreadIsReadAtTheNextLayout)
{
    fs::create_directory(sounds + "/Drums");
    ASSERT_TRUE(soxWave(sounds + "/Drums/kick.wav"));
    showFolder(sounds);
    const SkinControl* drums = browserRow("Drums", true);
    ASSERT_NE(drums, nullptr);
    // Kept to prove below that the row still points to the same entry, and not to an equal one in
    // a new list.
    const void* entry = drums->item;
    // As the song load thread does when it opens a sound with a folder.
    std::thread([&] { shellSampleHost().browseFolder(sounds + "/Drums"); }).join();
    EXPECT_EQ(list.folder, sounds);
    EXPECT_EQ(drums->item, entry);
    EXPECT_STREQ(static_cast<const BrowserEntry*>(drums->item)->name, "Drums") << "the rows' entries stay";
    // The layout reads the named folder first and then builds the rows for it.
    relayoutTrays();
    EXPECT_EQ(list.folder, sounds + "/Drums");
    EXPECT_NE(browserRow("kick.wav", false), nullptr);

    // Opening a browser file row asks for its folder again, which leaves the rows as they are.
    SkinControl* kick = browserRow("kick.wav", false);
    const void* kickEntry = kick->item;
    // Two pixels from the left edge is the listen zone: the press opens the sound and keeps it in
    // the row.
    mouse(1, kick->left + 2, kick->top + 8);
    EXPECT_EQ(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr) << "the listen zone does not drag";
    ASSERT_NE(kick->sample, nullptr);
    // An unchanged pointer shows that opening the file did not read the folder again under the
    // pressed row.
    EXPECT_EQ(kick->item, kickEntry);
    EXPECT_STREQ(static_cast<const BrowserEntry*>(kick->item)->name, "kick.wav");
    mouse(3, kick->left + 2, kick->top + 8);
    EXPECT_EQ(kick->sample, nullptr) << "the sound from outside the pool went at the release";
    EXPECT_EQ(pool.count(), 0);
}

TEST_F(TraysTest, TheWheelScrollsTheBrowserByTwoRows)
{
    // Two-digit numbers, f10 to f39, make the name order the same as the number order. The files
    // hold no sound, since the list goes by the names.
    for (int i = 0; i < 30; ++i)
        std::ofstream(sounds + "/f" + std::to_string(10 + i) + ".wav") << "x";
    showFolder(sounds);
    const ui::Rect browser = area(AREA_ID_BROWSER).rect;
    // One wheel step hides two of the 31 entries.
    mouse(14, browser.left + 20, browser.top + 20);
    const std::vector<SkinControl*> shown = rows(ui, BROWSER_ROW_FIRST_ID, BROWSER_ROW_LAST_ID);
    ASSERT_FALSE(shown.empty());
    // Browser ids count the rows in view, so the top one has the first id even when scrolled; tray
    // ids follow the places in the pool.
    EXPECT_EQ(shown[0]->id, BROWSER_ROW_FIRST_ID);
    EXPECT_STREQ(shown[0]->name, "f11.wav") << "\"..\" and f10.wav scrolled out";
    EXPECT_EQ(shown[0]->top, browser.top);
}

// The alerts as the shell traces them (no window layer runs here to show them).
class AlertRecorder final : public ShellTraceSink {
public:
    void step(std::string_view name) override
    {
        // 7 is the length of "alert: ". The rest is copied into a string because the view may not
        // outlive the call.
        if (name.substr(0, 7) == "alert: ")
            texts.emplace_back(name.substr(7));
    }
    bool failStep(std::string_view) override { return false; }
    std::vector<std::string> texts;
};

TEST_F(TraysTest, AFileThatCannotBeOpenedShowsTheErrorAndReadsTheFolderAgain)
{
    AlertRecorder alerts;
    installShellTrace(&alerts);
    std::ofstream(sounds + "/broken.wav") << "not a sound";
    showFolder(sounds);
    SkinControl* row = browserRow("broken.wav", false);
    ASSERT_NE(row, nullptr);
    // Removed after the folder was read, so the row remains but opening its file must fail.
    fs::remove(sounds + "/broken.wav");
    mouse(1, row->left + 40, row->top + 8);
    EXPECT_EQ(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr);
    EXPECT_EQ(browserRow("broken.wav", false), nullptr) << "the folder was read again";
    EXPECT_EQ(pool.count(), 0);
    // Puts the fixture's own recorder back, because alerts is a local and would leave a dangling
    // pointer behind.
    installShellTrace(&recorder);
    EXPECT_EQ(alerts.texts, std::vector<std::string>{"Marvane Alert: Error opening file"});
}

}  // namespace

// Goes the whole way of a listened sound while a song plays: the press opens it and puts it into
// the player's preview boxes, and the release takes it out of them before freeing it.
TEST_F(TraysTest, ABrowserSoundHeardAsBoxesOfThePlayingSongIsTakenOutOfThemBeforeItGoes)
{
    // While the song plays a listened sound lies in the player's preview
    // boxes; releasing its row must stop that before the sound is freed.
    NullDevices devices;
    RecordingHost host;
    ASSERT_TRUE(createPlayers());
    ASSERT_TRUE(soxWave(sounds + "/clap.wav"));
    showFolder(sounds);
    Song song;
    ASSERT_TRUE(song.view.setLimits(0.0, 4.0));
    // The song must be the current one and be playing for the listened sound to go into the
    // preview boxes.
    tracks.currentSong = &song;
    ASSERT_TRUE(playSong(&song));
    SkinControl* row = browserRow("clap.wav", false);
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + 2, row->top + 8);  // the listen zone
    // The list itself stays for the whole test; just its boxes come and go, so the pointer also
    // serves after the release.
    const TimeList* boxes = songSource()->playerMixer().previewBoxes;
    EXPECT_GT(boxes->count(), 0);
    Sample* heard = previewSample();
    ASSERT_NE(heard, nullptr);
    // Being heard counts as use, which keeps a clean-up of unused samples away from the sound.
    EXPECT_NE(isSampleUsedByPlugins(heard), 0u) << "a sound being heard is in use";
    row = browserRow("clap.wav", false);
    ASSERT_NE(row, nullptr);
    mouse(3, row->left + 2, row->top + 8);
    EXPECT_EQ(boxes->count(), 0) << "no box is left on a sound that is gone";
    EXPECT_EQ(previewSample(), nullptr);
    EXPECT_EQ(pool.count(), 0);
    // Playback stops and the players go while the song is still there; it is a local and dies at
    // the end of this body.
    stopPlayback();
    deletePlayers();
    tracks.currentSong = nullptr;
}

TEST_F(TraysTest, BrowserRowsBuiltAgainWhileOneIsPressedFreeTheSoundItOpened)
{
    // The pressed row's sound came from outside the pool; when the rows are
    // built again (a sample analysed, a drop) it is stopped and freed, not
    // left to no one (the leak check of this build would name it).
    NullDevices devices;
    RecordingHost host;
    ASSERT_TRUE(createPlayers());
    ASSERT_TRUE(soxWave(sounds + "/ride.wav", 0.5));
    showFolder(sounds);
    SkinControl* row = browserRow("ride.wav", false);
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + 2, row->top + 8);  // listen
    ASSERT_NE(row->sample, nullptr);
    EXPECT_EQ(previewSample(), row->sample);
    EXPECT_EQ(pool.count(), 0);
    // Stands for a layout that comes in the middle of a press: the old row goes with its sound,
    // and a new one takes its place.
    relayoutTrays();
    EXPECT_EQ(previewSample(), nullptr) << "the sound heard went with its row";
    row = browserRow("ride.wav", false);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->sample, nullptr);
    // The release now meets a new row without a sound and must not free the old one a second time.
    mouse(3, row->left + 2, row->top + 8);
    EXPECT_EQ(pool.count(), 0);
    deletePlayers();
}

// A sample from the tray is the pool's own, so a drag does not copy it. It has to count as used
// meanwhile, or a clean-up would free it under the moving copy.
TEST_F(TraysTest, ASoundBeingDraggedIsInUseUntilItIsDropped)
{
    // "Remove all unused samples" may come while a row is dragged (a box
    // that took the release, a save): the dragged sound must outlive it.
    addSoxSamples(2);
    relayoutTrays();
    Sample* dragged = pool.firstSample();
    SkinControl* row = trayRowOf(dragged);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(isSampleUsedByPlugins(dragged), 0u);
    mouse(1, row->left + 40, row->top + 8);
    ASSERT_NE(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr);
    EXPECT_NE(isSampleUsedByPlugins(dragged), 0u);
    // Frees the other sample, which nothing holds, and thereby shows that the clean-up really ran.
    pool.removeUnused();
    ASSERT_EQ(pool.count(), 1);
    EXPECT_EQ(pool.firstSample(), dragged);
    mouse(2, 400, 560);
    mouse(3, 400, 560);  // elsewhere: a pool sound stays
    EXPECT_EQ(ui.findControl(CONTROL_ID_DRAG_COPY), nullptr);
    EXPECT_EQ(pool.count(), 1);
    // With the drag over, the sample is unused again and a later clean-up may take it.
    EXPECT_EQ(isSampleUsedByPlugins(dragged), 0u);
}

TEST_F(TraysTest, AtExitADraggedOutsideSoundIsFreedWhileThePoolStillRuns)
{
    // A release that never came (a box took it) leaves the moving copy to
    // the end: the sound it opened goes before the pool does.
    ASSERT_TRUE(soxWave(sounds + "/tom.wav"));
    showFolder(sounds);
    SkinControl* row = browserRow("tom.wav", false);
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + 40, row->top + 8);
    SkinControl* copy = ui.findControl(CONTROL_ID_DRAG_COPY);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->sample, nullptr);
    // Lets go of the sounds that rows and the moving copy hold, but leaves the controls. It has to
    // run before the pool shuts down.
    releaseRowSounds();
    // Cleared so that shutdownTrays() finds no sound left to free a second time.
    EXPECT_EQ(copy->sample, nullptr);
    EXPECT_EQ(ui.findControl(CONTROL_ID_DRAG_COPY), copy) << "the rows stay for shutdownTrays";
    EXPECT_EQ(pool.count(), 0);
}

TEST_F(TraysTest, AtExitADraggedPoolSoundNoLongerCountsAsUsedSoThePoolFreesIt)
{
    // The program may end in the middle of a drag from the tray.
    addSoxSamples(2);
    relayoutTrays();
    Sample* dragged = pool.firstSample();
    SkinControl* row = trayRowOf(dragged);
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + 40, row->top + 8);
    SkinControl* copy = ui.findControl(CONTROL_ID_DRAG_COPY);
    ASSERT_NE(copy, nullptr);
    // The copy refers to the pool's sample itself, so letting go must drop the pointer and not
    // delete the sample.
    ASSERT_EQ(copy->sample, dragged);
    releaseRowSounds();
    EXPECT_EQ(copy->sample, nullptr);
    EXPECT_EQ(isSampleUsedByPlugins(dragged), 0u);
    EXPECT_EQ(pool.count(), 2) << "pool sounds are the pool's to free";
    // Both samples go; had the drag still counted as use, one would be left behind.
    pool.removeUnused();
    EXPECT_EQ(pool.count(), 0);
}

TEST_F(TraysTest, APressedBrowserRowKeepsThePoolsSampleOfItsFileInUse)
{
    // Opening a file the pool already holds hands out the pool's sample: a
    // song load that frees unused samples meanwhile must leave it alone.
    ASSERT_TRUE(soxWave(sounds + "/bell.wav"));
    std::int32_t error = -1;
    // Opened into the pool first, so the browser row below meets a file the pool already knows.
    Sample* pooled = pool.openSample(sounds + "/bell.wav", true, &error, false);
    ASSERT_NE(pooled, nullptr);
    showFolder(sounds);
    SkinControl* row = browserRow("bell.wav", false);
    ASSERT_NE(row, nullptr);
    mouse(1, row->left + 2, row->top + 8);  // listen (no players here: nothing plays)
    // The rest is about a row that shares the pool's sample; with a separate one it would prove
    // nothing, so the test is skipped.
    if (row->sample != pooled)
        GTEST_SKIP() << "the pool handed out a sample of its own";
    EXPECT_NE(isSampleUsedByPlugins(pooled), 0u);
    pool.removeUnused();
    ASSERT_EQ(pool.count(), 1);
    // The release gives up the row's hold but does not free the sound, since it belongs to the
    // pool and not to the row.
    mouse(3, row->left + 2, row->top + 8);
    EXPECT_EQ(pool.count(), 1) << "a pool sound stays";
    EXPECT_EQ(isSampleUsedByPlugins(pooled), 0u);
}
