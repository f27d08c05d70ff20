// An effect loaded from a plug-in library ("Label Areas", a plain C
// library) in the program started on the dummy drivers: its custom area
// returns text label lists as a plug-in allocates them, and the window's
// repaint prints and frees them (rings and lists longer than what is
// printed included: ASan and the leak checker watch); each label is one
// line cut at the area. Its other areas, a readout and a label placed over
// the envelope panel, the song title and the track area show that the
// panel's readouts, areas and labels are painted after those views; the
// Song Editor paints its grid on the skin behind the track area.
#include "shell/ShellTestSupport.h"

#include "core/CriticalSection.h"
#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/PngImage.h"
#include "platform/window/Surface.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/commands/UserCommand.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What label_areas.c puts where (control indexes and colours).
enum : int { LIST, OVER_ENVELOPES, OVER_TITLE, OVER_TRACKS, READOUT, LABEL, CONTROLS };
// Pixels the plug-in fills its areas with (as the window's pixels come).
constexpr std::uint32_t LIST_FILL = 0x00604020u;
constexpr std::uint32_t OVER_FILL = 0x0000C0E0u;
constexpr std::int32_t OVER_SIZE = 20;
constexpr std::int32_t AREA_CONTROLS = 8;
constexpr std::int32_t AREA_TRACKS = 2;
constexpr std::int32_t AREA_ENVELOPE = 7;
constexpr std::int32_t AREA_SONG_TITLE = 86;
constexpr std::int32_t LIST_AREA_ID = 120;
constexpr float NO_LABELS = 99.0f;

class EffectPanelLabelsTest : public ShellFixture {
protected:
    void SetUp() override
    {
        registerBuiltinEditors();
        ShellFixture::SetUp();
        fs::create_directories(folder / "Plugins");
        fs::copy_file(fs::path(MARVANE_TEST_BINARY_DIR) / "shell" / "plugins" / "label_areas.so",
                      folder / "Plugins" / "label_areas.so");
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        settle();
        CriticalSectionLock guard(skinUi()->lock);
        effect = pluginSystem().findEffectByName("Label Areas");
        ASSERT_NE(effect, nullptr) << "the library's effect registered";
        for (ControlRecord* c = effect->controls; c != nullptr && controls.size() < CONTROLS; c = c->next)
            controls.push_back(c);
        ASSERT_EQ(controls.size(), std::size_t(CONTROLS));
        ASSERT_TRUE(skinUi()->areaRect(AREA_CONTROLS, plate));
    }
    void TearDown() override
    {
        if (app) {
            app->exit();
            app.reset();
        }
        ShellFixture::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }
    void settle()
    {
        for (int i = 0; i < 8; ++i) {
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    // The effect opened on track 1 of the current song, as its select button does.
    void openOnTrack()
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = trackInterface()->currentSong;
        ASSERT_NE(song, nullptr);
        selectEffectByName("Label Areas");
        ASSERT_EQ(pluginSystem().currentEffect(), effect);
        openEffectView(&song->tracks[0]);
        ASSERT_EQ(panelObject(), &song->tracks[0]);
    }
    // The whole window repainted; a copy of the back buffer.
    ui::Surface repaint()
    {
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        settle();
        const ui::Surface* buffer = app->mainWindow.backBuffer();
        ui::Surface copy(800, 600);
        if (buffer != nullptr)
            for (std::int32_t y = 0; y < 600; ++y)
                for (std::int32_t x = 0; x < 800; ++x)
                    copy.setPixelValue(x, y, buffer->pixel(x, y));
        return copy;
    }
    // A control placed at a window position (relative to the control area).
    void place(int index, std::int32_t x, std::int32_t y)
    {
        controls[std::size_t(index)]->x = x - plate.left;
        controls[std::size_t(index)]->y = y - plate.top;
    }
    ui::Rect areaRect(std::int32_t id)
    {
        ui::Rect r;
        EXPECT_TRUE(skinUi()->areaRect(id, r)) << id;
        return r;
    }
    static void keep(const ui::Surface& s, const std::string& name)
    {
        const std::string dir = std::string(MARVANE_TEST_BINARY_DIR) + "/artifacts";
        fs::create_directories(dir);
        std::vector<std::uint8_t> alpha(800 * 600, 255);
        EXPECT_EQ(writePngRgba(dir + "/" + name, 800, 600, s.pixels(), alpha.data()), PngResult::ok);
    }

    std::unique_ptr<Application> app;
    EffectRecord* effect = nullptr;
    std::vector<ControlRecord*> controls;
    ui::Rect plate;
};

// Every list the plug-in hands over is printed from its head and freed node
// by node, once each: a ring, a tail running into a ring, a node pointing at
// itself, and 1500 labels (more than are printed).
TEST_F(EffectPanelLabelsTest, RingsAndLongListsAreFreedOnceEach)
{
    openOnTrack();
    for (const float mode : {10.0f, 11.0f, 12.0f, 13.0f, 10.0f}) {
        SCOPED_TRACE(mode);
        controls[LIST]->value = mode;
        const ui::Surface shown = repaint();
        // The ring's three labels are each printed once, at their own rows.
        if (mode == 10.0f) {
            const SkinArea* list = skinUi()->findArea(LIST_AREA_ID);
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(shown.pixel(list->rect.left + 98, list->rect.top + 1), LIST_FILL) << "the area painted itself";
            controls[LIST]->value = NO_LABELS;
            const ui::Surface bare = repaint();
            for (const std::int32_t band : {0, 10, 20}) {
                int differing = 0;
                for (std::int32_t y = band; y < band + 10; ++y)
                    for (std::int32_t x = 0; x < 100; ++x)
                        differing += shown.pixel(list->rect.left + x, list->rect.top + y) !=
                                     bare.pixel(list->rect.left + x, list->rect.top + y);
                EXPECT_GT(differing, 0) << "a letter in the band from row " << band;
            }
        }
    }
}

// Each label is one line: vertically centred in its rectangle cut to the
// area, on the cut rectangle's bottom when it was cut at the area's top, at
// its top when it was cut at the area's bottom; nothing of it reaches the
// plate around the area, and a label wholly outside prints nothing.
TEST_F(EffectPanelLabelsTest, LabelsAreOneLineCutAtTheAreaAndAlignedToTheCut)
{
    openOnTrack();
    controls[LIST]->value = NO_LABELS;
    const ui::Surface bare = repaint();
    const SkinArea* list = skinUi()->findArea(LIST_AREA_ID);
    ASSERT_NE(list, nullptr);
    const ui::Rect area = list->rect;
    const struct {
        float mode;
        const char* what;
        std::int32_t firstRow, endRow;  // rows of the area the text may take (glyphs are 7 high)
    } cases[] = {
        {0.0f, "cut at the top: on the bottom of rows 0-7", 1, 8},
        {1.0f, "cut at the bottom: from the top of rows 22-29", 22, 29},
        {2.0f, "inside rows 5-24: centred", 11, 18},
        {3.0f, "wider than the area on both sides", 11, 18},
        {4.0f, "wholly right of the area", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controls[LIST]->value = c.mode;
        const ui::Surface shown = repaint();
        int inside = 0;
        int elsewhere = 0;
        std::int32_t top = 600;
        std::int32_t bottom = -1;
        for (std::int32_t y = plate.top - 20; y < plate.bottom; ++y)
            for (std::int32_t x = plate.left; x < plate.right + 20; ++x) {
                if (shown.pixel(x, y) == bare.pixel(x, y))
                    continue;
                if (!area.contains(ui::Point{x, y})) {
                    ++elsewhere;
                    continue;
                }
                ++inside;
                top = std::min(top, y - area.top);
                bottom = std::max(bottom, y - area.top);
            }
        EXPECT_EQ(elsewhere, 0) << "text outside the area";
        if (c.endRow == 0) {
            EXPECT_EQ(inside, 0);
            continue;
        }
        EXPECT_GT(inside, 0);
        EXPECT_GE(top, c.firstRow);
        EXPECT_LT(bottom, c.endRow);
    }
    controls[LIST]->value = 3.0f;
    keep(repaint(), "effect-panel-labels.png");
}

// The panel's readouts, custom areas and labels come after the editor's
// views, the envelope panel and the song title in the repaint: what they draw
// over those stays.
TEST_F(EffectPanelLabelsTest, ReadoutsAreasAndLabelsArePaintedOverTheOtherViews)
{
    const ui::Rect envelopes = areaRect(AREA_ENVELOPE);
    const ui::Rect title = areaRect(AREA_SONG_TITLE);
    const ui::Rect tracks = areaRect(AREA_TRACKS);
    place(OVER_ENVELOPES, envelopes.left + 10, envelopes.top + 10);
    place(OVER_TITLE, title.left + 2, title.top);
    place(OVER_TRACKS, tracks.left + 200, tracks.top + 100);
    place(READOUT, envelopes.left + 60, envelopes.top + 10);
    place(LABEL, envelopes.left + 120, envelopes.top + 10);
    openOnTrack();
    const ui::Surface shown = repaint();
    keep(shown, "effect-panel-over-views.png");
    const struct {
        const char* what;
        std::int32_t x, y;
    } overs[] = {
        {"over the envelope panel", envelopes.left + 10, envelopes.top + 10},
        {"over the song title", title.left + 2, title.top},
        {"over the track area", tracks.left + 200, tracks.top + 100},
    };
    for (const auto& o : overs) {
        SCOPED_TRACE(o.what);
        for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{OVER_SIZE / 2, std::min(OVER_SIZE, title.height()) / 2}})
            EXPECT_EQ(shown.pixel(o.x + dx, o.y + dy), OVER_FILL) << dx << "," << dy;
    }
    // The readout's digits (88) on its black box, and the label's white face.
    int lit = 0;
    for (std::int32_t y = 3; y < 10; ++y)
        for (std::int32_t x = 5; x < 25; ++x)
            lit += shown.pixel(envelopes.left + 60 + x, envelopes.top + 10 + y) != 0 ? 1 : 0;
    EXPECT_GT(lit, 6) << "the readout's digits";
    EXPECT_EQ(shown.pixel(envelopes.left + 122, envelopes.top + 12), 0x00FFFFFFu) << "the label's face";
}

}  // namespace

namespace {

// "Effect chain" lists a track's nine effects as bars; scrolled halfway, the
// names of the bars above and below the list are cut at the list's edges
// and nothing of them lands on the plate around it.
TEST_F(EffectPanelLabelsTest, TheEffectChainListKeepsItsNamesInsideTheList)
{
    EffectRecord* chain = nullptr;
    Track* track = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        chain = pluginSystem().findEffectByName("Effect chain");
        ASSERT_NE(chain, nullptr);
        track = &trackInterface()->currentSong->tracks[0];
        selectEffectByName("Effect chain");
        openEffectView(track);
        ASSERT_EQ(panelObject(), track);
    }
    const ui::Surface none = repaint();
    {
        CriticalSectionLock guard(skinUi()->lock);
        for (const char* name : {"Echo", "Reverb", "Chorus", "Vibrato", "Phaser", "Equalizer", "Distortion",
                                 "Resonance filter", "High cutoff filter"}) {
            EffectRecord* e = pluginSystem().findEffectByName(name);
            ASSERT_NE(e, nullptr) << name;
            EffectInstance* instance = createEffectInstance(e, &track->effectChain);
            ASSERT_NE(instance, nullptr);
            ASSERT_TRUE(setEffectInstanceActive(instance, true));  // the list shows the switched-on ones
        }
        chain->controls->next->value = 0.5f;  // the list's scroll bar, halfway
        openEffectView(track);
    }
    const ui::Surface listed = repaint();
    keep(listed, "effect-chain-list.png");
    const SkinArea* list = skinUi()->findArea(LIST_AREA_ID);
    const SkinArea* bar = skinUi()->findArea(90);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(bar, nullptr);
    int inside = 0;
    for (std::int32_t y = plate.top; y < plate.bottom; ++y)
        for (std::int32_t x = plate.left; x < plate.right; ++x) {
            const ui::Point p{x, y};
            if (bar->rect.contains(p) || listed.pixel(x, y) == none.pixel(x, y))
                continue;
            ASSERT_TRUE(list->rect.contains(p)) << "the list drew on the plate at " << x << "," << y;
            ++inside;
        }
    EXPECT_GT(inside, 100) << "the bars are drawn";
}

// The Song Editor draws its grid and rows on the skin the host painted
// behind the track area, not on a black fill of its own.
TEST_F(EffectPanelLabelsTest, TheTrackAreaShowsTheSkinBehindTheSongEditorsGrid)
{
    const ui::Rect tracks = areaRect(AREA_TRACKS);
    const ui::Surface shown = repaint();
    const SkinImage& skin = skinUi()->skin;
    int probes = 0;
    int skinShown = 0;
    for (std::int32_t y = tracks.top + 3; y < tracks.bottom; y += 23)
        for (std::int32_t x = tracks.left + 3; x < tracks.right; x += 29) {
            ++probes;
            skinShown += shown.pixel(x, y) == skin.pixelAt(x, y) ? 1 : 0;
        }
    ASSERT_NE(skin.pixelAt(tracks.left + 3, tracks.top + 3), 0u) << "the skin's track area is not black";
    EXPECT_GT(skinShown, probes * 8 / 10) << skinShown << " of " << probes;
}

}  // namespace
