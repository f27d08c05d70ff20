// The song load, save and mixdown jobs in the program started in-process:
// a song made in the window saves, loads and saves again to the same bytes;
// a save onto a full file system leaves the old file as it was and says so;
// a WAV mixdown through the job holds the range; a Cancel of the progress
// box ends the job and leaves nothing behind; a version 1.07 file is
// refused; a second job is refused while one runs (with the UI lock held,
// no wait); at exit a question of the job is answered Cancel.
#include "ShellTestSupport.h"

#include "core/BlockPacker.h"
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "shell/hosts/BuiltinMajors.h"
#include "resources/StringTable.h"
#include "samples/Sample.h"
#include "samples/SampleAnalysis.h"
#include "samples/SamplePool.h"
#include "shell/commands/ControlActions.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/SongJobs.h"
#include "shell/tracks/TrackInterface.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using Bytes = std::vector<char>;

std::uint32_t u32At(const std::vector<char>& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= std::uint32_t(std::uint8_t(b.at(at + i))) << (8 * i);
    return v;
}

// Where the content of the "BOXD" chunk of a song file begins (0: none).
std::size_t boxDataAt(const std::vector<char>& file)
{
    for (std::size_t at = 8; at + 8 <= file.size(); at += 8 + u32At(file, at + 4))
        if (std::string(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + 4)) == "BOXD")
            return at + 8;
    return 0;
}

// The unpacked box data of a song file with each record's beat forms and
// anchoring flag cleared.
std::vector<std::uint8_t> boxRecordsWithoutBeatForms(const std::vector<char>& file, std::size_t boxd)
{
    std::vector<std::uint8_t> data(u32At(file, boxd));
    const std::size_t packed = u32At(file, boxd - 4) - 4;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data()) + boxd + 4;
    const LzwResult r = lzwDecompress({bytes, packed}, data);
    EXPECT_EQ(r.status, LzwStatus::Ok);
    EXPECT_EQ(r.bytes, data.size());
    const std::vector<char> view(data.begin(), data.end());
    const std::uint32_t records = (u32At(view, 4) - 4) / 84;
    for (std::uint32_t i = 0; i < records; ++i)
        for (const std::size_t field : {0u, 4u, 8u, 24u, 28u, 32u, 48u})
            for (std::size_t k = 0; k < 4; ++k)
                data.at(12 + 84 * std::size_t{i} + field + k) = 0;
    return data;
}

Bytes readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string runText(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            out += buffer;
        (void)pclose(pipe);
    }
    return out;
}

class SongJobsThreadTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The encoder library is built beside the tests; the program finds it in its folder.
        if (withEncoder) {
            const auto library = std::filesystem::path(MARVANE_TEST_BINARY_DIR) / ".." / "lame_enc.so";
            if (!std::filesystem::exists(library)) {
                exited = true;
                GTEST_SKIP() << "no encoder library in this build";
            }
            std::filesystem::copy_file(library, folder / "lame_enc.so");
        }
        ASSERT_TRUE(app.init(0, 0, "", ui::SW_SHOWDEFAULT));
        (void)pump();
        ASSERT_NE(trackInterface(), nullptr);
        ASSERT_NE(SamplePool::instance(), nullptr);
    }
    void TearDown() override
    {
        if (mounted)
            (void)umount(disk.c_str());
        trace.onStep = nullptr;
        if (!exited)
            app.exit();
        ShellFixture::TearDown();
    }
    Song& song() { return *trackInterface()->currentSong; }
    // A sox tone in the pool, its analysis done (what is saved no longer changes).
    Sample* tone(const std::string& name, const std::string& synth)
    {
        const std::string path = (folder / name).string();
        EXPECT_EQ(std::system(("sox -D -n -r 44100 -b 16 -c 2 '" + path + "' synth " + synth).c_str()), 0);
        std::int32_t error = -1;
        Sample* s = SamplePool::instance()->openSample(path, true, &error, false);
        EXPECT_NE(s, nullptr) << error;
        // The analysis asks the UI thread to paint: serve it while waiting.
        if (s != nullptr && s->analysisThread) {
            Thread& analysis = *s->analysisThread;
            EXPECT_TRUE(ui::waitServingMessages([&] { return !analysis.isRunning(); }, 60000));
        }
        (void)pump();
        return s;
    }
    void place(Sample* sample, std::int32_t track, double seconds)
    {
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song().bpm, song().grid));
        ASSERT_TRUE(at.setSeconds(seconds));
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(song().addBox(at, track, sample), nullptr);
    }
    void makeSong()
    {
        Sample* a = tone("a.wav", "1.5 sine 440 gain -6");
        Sample* b = tone("b.wav", "0.7 square 220 gain -12");
        ASSERT_TRUE(a != nullptr && b != nullptr);
        place(a, 0, 0.0);
        place(b, 2, 0.5);
        place(b, 2, 1.5);
        // As an editor does after placing boxes.
        CriticalSectionLock guard(skinUi()->lock);
        song().updateLength();
    }
    // The song saved under `name` in `where` (the program's folder by default).
    bool save(const std::string& name, const std::filesystem::path& where = {})
    {
        song().folder = (where.empty() ? folder : where).string() + "/";
        song().title = name;
        bool started = false;
        {
            CriticalSectionLock guard(skinUi()->lock);
            started = startSongSave(0, std::uintptr_t(app.mainWindow.handle), &song());
        }
        return started && waitForJob();
    }
    bool load(const std::filesystem::path& path)
    {
        bool started = false;
        {
            CriticalSectionLock guard(skinUi()->lock);
            started = startSongLoad(0, std::uintptr_t(app.mainWindow.handle), path.string());
        }
        return started && waitForJob();
    }
    // Serves the UI thread until the job's thread is joined.
    bool waitForJob()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            (void)pump();
            if (!songFileThreads().holdsThread() && isSongFileThreadIdle())
                return true;
            (void)ui::waitServingMessages([] { return false; }, 2);
        }
        return false;
    }
    bool shown(const std::string& box)
    {
        for (const std::string& b : responder.shown())
            if (b == box)
                return true;
        return false;
    }
    [[nodiscard]] std::size_t filesIn(const std::filesystem::path& where) const
    {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(where))
            ++n;
        return n;
    }

    bool withEncoder = false;
    Application app;
    bool exited = false;
    std::filesystem::path disk;
    bool mounted = false;
};

const std::string CANNOT_WRITE = "Marvane Alert: Unable to open file for writing";

TEST_F(SongJobsThreadTest, ASongSavedAndLoadedSavesAgainToTheSameBytes)
{
    makeSong();
    ASSERT_TRUE(save("first.vks"));
    ASSERT_TRUE(std::filesystem::exists(folder / "first.vks"));
    EXPECT_FALSE(shown(CANNOT_WRITE));
    EXPECT_TRUE(trace.has("showProgress"));
    EXPECT_FALSE(progressShown()) << "the box is gone at the end";

    // As after New: an empty song, and the pool without the first song's
    // samples (their names stay free for the loaded ones).
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(new Song());
        SamplePool::instance()->removeUnused();
    }
    ASSERT_EQ(SamplePool::instance()->count(), 0);
    Song* before = &song();
    ASSERT_TRUE(load(folder / "first.vks"));
    ASSERT_NE(&song(), before) << "the loaded song is current";
    EXPECT_EQ(song().title, "first.vks");
    EXPECT_TRUE(song().hasFileName) << "the reader marks the loaded song";
    EXPECT_EQ(song().boxCount(), 3);

    ASSERT_TRUE(save("second.vks"));
    const Bytes first = readAll(folder / "first.vks");
    const Bytes second = readAll(folder / "second.vks");
    EXPECT_GT(first.size(), 1000u);
    EXPECT_EQ(first, second);

    // A sample no song uses is offered for removal; No keeps it in the file.
    Sample* spare = tone("spare.wav", "0.3 sine 880");
    ASSERT_NE(spare, nullptr);
    responder.push(ui::IDNO);
    ASSERT_TRUE(save("third.vks"));
    EXPECT_TRUE(shown("Marvane Request: Remove all unused samples?"));
    EXPECT_TRUE(SamplePool::instance()->contains(spare));
    EXPECT_GT(readAll(folder / "third.vks").size(), second.size());
    // Yes lets it go, and the file is the second one again.
    responder.push(ui::IDYES);
    ASSERT_TRUE(save("fourth.vks"));
    EXPECT_EQ(SamplePool::instance()->count(), 2);
    EXPECT_EQ(readAll(folder / "fourth.vks"), second);
}

// Saving over a song keeps the old file's mode, owner and group (any owner
// when the test runs as root).
TEST_F(SongJobsThreadTest, ASaveOverASongKeepsItsModeAndOwner)
{
    makeSong();
    ASSERT_TRUE(save("kept.vks"));
    const std::filesystem::path path = folder / "kept.vks";
    const uid_t owner = geteuid() == 0 ? 1234 : geteuid();
    const gid_t group = geteuid() == 0 ? 5678 : getegid();
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const Bytes first = readAll(path);
    responder.push(ui::IDYES);
    ASSERT_TRUE(save("kept.vks"));
    EXPECT_TRUE(shown("Marvane Request: Overwrite existing file?"));
    EXPECT_FALSE(shown(CANNOT_WRITE));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(readAll(path), first);
}

// A name of 255 bytes, the longest a folder entry may have, is saved and
// saved over like any other, and no temporary file is left beside it.
TEST_F(SongJobsThreadTest, ASongUnderTheLongestNameIsSavedAndSavedOver)
{
    makeSong();
    const std::string name = std::string(251, 'n') + ".vks";
    ASSERT_TRUE(save(name));
    EXPECT_FALSE(shown(CANNOT_WRITE));
    ASSERT_TRUE(std::filesystem::exists(folder / name));
    const std::size_t files = filesIn(folder);
    responder.push(ui::IDYES);
    ASSERT_TRUE(save(name));
    EXPECT_TRUE(shown("Marvane Request: Overwrite existing file?"));
    EXPECT_FALSE(shown(CANNOT_WRITE));
    EXPECT_EQ(filesIn(folder), files);
}

// The song made by the Song Editor's own operations: boxes dropped on the
// grid (anchored in beats), one moved on the fine grid, one shortened by its
// end, one pitched, the loop marker dragged on the ruler, the tempo turned
// and the loop on. Saved, opened and saved again: the same song, and from
// then on the same bytes.
class SongJobsInTheSongEditorThreadTest : public SongJobsThreadTest {
protected:
    void SetUp() override
    {
        setBuiltinMajorPlugins(SongEditor::init, nullptr);
        SongJobsThreadTest::SetUp();
    }
    void TearDown() override
    {
        SongJobsThreadTest::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }
};

TEST_F(SongJobsInTheSongEditorThreadTest, ASongMadeThereSavesAgainToTheSameBytes)
{
    Sample* a = tone("a.wav", "1.5 sine 440 gain -6");
    Sample* b = tone("b.wav", "0.7 square 220 gain -12");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(SongEditor::record(), nullptr) << "the Song Editor is the current major plug-in";
        Song& s = song();
        SongEditor::layoutTrackRows();
        const auto rowMiddle = [&](int track) {
            const Track& row = s.tracks[std::size_t(track)];
            return row.rowTop + row.rowHeight / 2;
        };
        const auto beatX = [&](double beats) { return s.view.timeToPixel(beats * 60.0 / s.bpm) + 2; };
        ASSERT_NE(SongEditor::dropSampleAt(a, beatX(0.0), rowMiddle(0)), 0);
        ASSERT_NE(SongEditor::dropSampleAt(b, beatX(1.0), rowMiddle(1)), 0);
        ASSERT_NE(SongEditor::dropSampleAt(b, beatX(2.0), rowMiddle(2)), 0);
        auto* fine = static_cast<SampleBox*>(s.tracks[1].first());
        auto* last = static_cast<SampleBox*>(s.tracks[2].first());
        ASSERT_TRUE(fine != nullptr && last != nullptr);
        (void)SongEditor::moveBox(fine, 0.0131, 2, &s);
        // The last box's end dragged shorter by its loop handle.
        SongEditor::layoutTrackRows();
        PluginRect r{};
        SongEditor::boxRect(last, 2, &r);
        const int32_t x = r.right - 2;
        const int32_t y = s.tracks[2].rowTop + 1;
        ASSERT_EQ(SongEditor::edgeZoneAt(last, x, y), 1);
        SongEditor::onTrackAreaMouse(x, y, 1, 0);
        SongEditor::onTrackAreaMouse(x - 20, y, 2, 0);
        SongEditor::onTrackAreaMouse(x - 20, y, 3, 0);
        // The first box pitched up: selected, then Pitch Up.
        (void)s.deselectAll();
        s.tracks[0].first()->selected = true;
        SongEditor::onCommand(SONG_EDITOR_CONTROL_PITCH_UP);
        (void)s.deselectAll();
        // The loop's end dragged on the ruler (right button), then the tempo turned.
        const PluginRect ruler = SongEditor::record()->rulerRect;
        const int32_t markerX = s.view.timeToPixel(2.345);
        SongEditor::onRulerMouse(markerX, ruler.top + 2, 5);
        SongEditor::onRulerMouse(markerX, ruler.top + 2, 7);
        (void)setBpm(97.0);
        SongEditor::onCommand(SONG_EDITOR_CONTROL_LOOP);
        ASSERT_TRUE(s.loopOn);
    }
    (void)pump();
    ASSERT_TRUE(save("first.vks"));
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(new Song());
        SamplePool::instance()->removeUnused();
    }
    // The loaded samples are not analysed here: the Song Editor draws an
    // overview while its analysis fills it in, point by point, and that
    // drawing is not what this test is about. (Which sample hands its tempo
    // to the song is the sample layer's test.)
    SamplePool::instance()->setAnalysisStart(nullptr);
    const bool loaded = load(folder / "first.vks");
    SamplePool::instance()->setAnalysisStart(&startSampleAnalysis);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(song().boxCount(), 3);
    EXPECT_EQ(song().bpm, 97.0);
    (void)pump();
    ASSERT_TRUE(save("second.vks"));
    const Bytes first = readAll(folder / "first.vks");
    const Bytes second = readAll(folder / "second.vks");
    ASSERT_GT(first.size(), 1000u);
    // The box records keep the boxes' own beat forms and anchoring, which
    // reading does not take (a loaded box is anchored in seconds at the
    // song's grid): apart from those the second file is the first.
    const std::size_t boxd = boxDataAt(first);
    ASSERT_GT(boxd, 0u);
    ASSERT_EQ(boxDataAt(second), boxd);
    EXPECT_TRUE(std::equal(first.begin() + 8, first.begin() + std::ptrdiff_t(boxd - 8), second.begin() + 8))
        << "all from the version chunk to the box data";
    EXPECT_EQ(boxRecordsWithoutBeatForms(first, boxd), boxRecordsWithoutBeatForms(second, boxd));
    // Opened and saved once more: now the same bytes.
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(new Song());
        SamplePool::instance()->removeUnused();
    }
    SamplePool::instance()->setAnalysisStart(nullptr);
    const bool reloaded = load(folder / "second.vks");
    SamplePool::instance()->setAnalysisStart(&startSampleAnalysis);
    ASSERT_TRUE(reloaded);
    (void)pump();
    ASSERT_TRUE(save("third.vks"));
    const Bytes third = readAll(folder / "third.vks");
    std::size_t at = 0;
    while (at < std::min(second.size(), third.size()) && second[at] == third[at])
        ++at;
    EXPECT_EQ(second, third) << "sizes " << second.size() << " and " << third.size() << ", first difference at " << at;
}

TEST_F(SongJobsThreadTest, ASaveOntoAFullDiskLeavesTheOldFileAndShowsTheError)
{
    disk = folder / "disk";
    std::filesystem::create_directory(disk);
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    mounted = true;
    const Bytes old{'o', 'l', 'd', ' ', 's', 'o', 'n', 'g'};
    writeAll(disk / "song.vks", old);
    makeSong();  // 1.5 s of embedded stereo is more than the disk holds
    responder.push(ui::IDYES);  // "Overwrite existing file?"
    ASSERT_TRUE(save("song.vks", disk));
    EXPECT_TRUE(shown("Marvane Request: Overwrite existing file?"));
    EXPECT_TRUE(shown(CANNOT_WRITE));
    EXPECT_EQ(readAll(disk / "song.vks"), old);
    EXPECT_EQ(filesIn(disk), 1u) << "no temporary file is left";
}

TEST_F(SongJobsThreadTest, AWavMixdownHoldsTheRangeAndEqualMarkersGiveAnEmptyFile)
{
    makeSong();
    ASSERT_TRUE(song().leftMarker.setSeconds(0.0));
    ASSERT_TRUE(song().rightMarker.setSeconds(2.0));
    ASSERT_TRUE(save("mix.wav"));
    EXPECT_EQ(runText("soxi -s '" + (folder / "mix.wav").string() + "'"), "88200\n");
    EXPECT_TRUE(trace.has("mixdown written"));

    ASSERT_TRUE(song().rightMarker.setSeconds(0.0));
    ASSERT_TRUE(save("empty.wav"));
    EXPECT_EQ(runText("soxi -s '" + (folder / "empty.wav").string() + "'"), "0\n");
}

TEST_F(SongJobsThreadTest, CancelOfTheProgressBoxEndsTheJobAndLeavesNothing)
{
    makeSong();
    const std::size_t before = filesIn(folder);
    // Whenever a box appears, the person presses its Cancel.
    trace.onStep = [](const std::string& step) {
        if (step == "showProgress")
            requestProgressCancel();
    };
    ASSERT_TRUE(save("cancelled.vks"));
    EXPECT_TRUE(trace.has("song save cancelled"));
    EXPECT_FALSE(std::filesystem::exists(folder / "cancelled.vks"));
    EXPECT_EQ(filesIn(folder), before) << "nor a temporary file";
    EXPECT_FALSE(shown(CANNOT_WRITE));

    // A load cancelled at its first sample ends with no new song.
    trace.onStep = nullptr;
    ASSERT_TRUE(save("kept.vks"));
    Song* current = &song();
    trace.onStep = [](const std::string& step) {
        if (step == "showProgress")
            requestProgressCancel();
    };
    ASSERT_TRUE(load(folder / "kept.vks"));
    EXPECT_EQ(&song(), current);
    trace.onStep = nullptr;
}

TEST_F(SongJobsThreadTest, AVersion107FileIsRefusedAfterTheBoxAppeared)
{
    makeSong();
    ASSERT_TRUE(save("song.vks"));
    Bytes image = readAll(folder / "song.vks");
    const std::string version = "1.06";
    auto at = std::search(image.begin(), image.end(), version.begin(), version.end());
    ASSERT_NE(at, image.end());
    *(at + 3) = '7';
    writeAll(folder / "new.vks", image);
    Song* current = &song();
    trace.clear();
    ASSERT_TRUE(load(folder / "new.vks"));
    EXPECT_TRUE(shown("Marvane Alert: This version of Marvane is too old for this song."));
    EXPECT_EQ(&song(), current) << "no song comes of it";
    const std::vector<std::string> order =
        trace.only({"showProgress", "alert: Marvane Alert: This version of Marvane is too old for this song."});
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "showProgress");
}

TEST_F(SongJobsThreadTest, TitlesWithoutAKnownExtensionStartNothing)
{
    for (const char* title : {"song", "song.txt"}) {
        song().folder = folder.string() + "/";
        song().title = title;
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_FALSE(startSongSave(0, std::uintptr_t(app.mainWindow.handle), &song())) << title;
    }
    EXPECT_TRUE(shown("Marvane Alert: You did not type a file extension for saving"));
    EXPECT_FALSE(songFileThreads().holdsThread());

    // An existing file kept (No) leads to Save As instead, whose dialog is cancelled.
    struct CancelledDialogs final : FileDialogActions {
        bool fixExtension(std::uintptr_t, std::string&, const std::string&) override { return false; }
    } cancelled;
    setFileDialogActions(&cancelled);
    writeAll(folder / "there.vks", Bytes{'x'});
    song().title = "there.vks";
    responder.push(ui::IDNO);
    trace.clear();
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_FALSE(startSongSave(0, std::uintptr_t(app.mainWindow.handle), &song()));
    }
    EXPECT_TRUE(shown("Marvane Request: Overwrite existing file?"));
    EXPECT_TRUE(trace.has("SkinUi::onCommand")) << "the Save As control runs";
    EXPECT_FALSE(songFileThreads().holdsThread());
    EXPECT_EQ(readAll(folder / "there.vks"), Bytes{'x'});
    setFileDialogActions(nullptr);
}

TEST_F(SongJobsThreadTest, ASecondJobIsRefusedWhileOneRunsWithoutWaiting)
{
    makeSong();
    std::atomic<bool> release{false};
    std::atomic<bool> inJob{false};
    trace.onStep = [&](const std::string& step) {
        if (step == "saveSongThread") {
            inJob = true;
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    song().folder = folder.string() + "/";
    song().title = "busy.vks";
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(startSongSave(0, std::uintptr_t(app.mainWindow.handle), &song()));
        while (!inJob.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(isSongFileThreadIdle());
        EXPECT_FALSE(startSongSave(0, std::uintptr_t(app.mainWindow.handle), &song()));
        EXPECT_FALSE(startSongLoad(0, std::uintptr_t(app.mainWindow.handle), (folder / "a.wav").string()));
    }
    release = true;
    ASSERT_TRUE(waitForJob());
    trace.onStep = nullptr;
    EXPECT_TRUE(std::filesystem::exists(folder / "busy.vks"));
}

TEST_F(SongJobsThreadTest, AtExitAQuestionOfTheJobIsAnsweredCancel)
{
    makeSong();
    ASSERT_TRUE(save("song.vks"));
    Bytes image = readAll(folder / "song.vks");
    const std::string version = "1.06";
    auto at = std::search(image.begin(), image.end(), version.begin(), version.end());
    ASSERT_NE(at, image.end());
    *(at + 3) = '7';
    writeAll(folder / "new.vks", image);

    // The job asks its question only once the exit waits for it.
    std::atomic<bool> exiting{false};
    trace.onStep = [&](const std::string& step) {
        if (step == "SongFileThreads::waitForEnd")
            exiting = true;
        if (step == "openSongThread")
            while (!exiting.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(startSongLoad(0, std::uintptr_t(app.mainWindow.handle), (folder / "new.vks").string()));
    }
    const std::size_t boxesBefore = responder.shown().size();
    (void)ui::postMessage(app.mainWindow.handle, MSG_CLOSE_NOW, 0, 0);
    EXPECT_EQ(app.run(), 0);
    app.exit();
    exited = true;
    trace.onStep = nullptr;
    EXPECT_TRUE(trace.has("alert: Marvane Alert: This version of Marvane is too old for this song."));
    EXPECT_EQ(responder.shown().size(), boxesBefore) << "the exit answered it, nobody was asked";
    EXPECT_EQ(ui::messageBoxResponder(), &responder) << "the test's responder is back";
    EXPECT_FALSE(songFileThreads().holdsThread());
}

// What the missing-sample hook saw and answers.
struct MissingAsk {
    static inline std::string answer;
    static inline std::vector<std::string> asked;
    static inline bool onUiThread = false;
    static inline std::uint32_t lockLevels = 0;
    static std::optional<std::string> ask(const std::string& missing)
    {
        asked.push_back(missing);
        onUiThread = ui::isUiThread();
        lockLevels = skinUi()->lock.heldLevels();
        return answer.empty() ? std::nullopt : std::optional<std::string>(answer);
    }
};

TEST_F(SongJobsThreadTest, AMissingLinkedSampleIsAskedForOffTheUiThread)
{
    makeSong();
    ASSERT_TRUE(save("linked.vkp"));
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(new Song());
        SamplePool::instance()->removeUnused();
    }
    std::filesystem::rename(folder / "b.wav", folder / "moved.wav");
    Song* current = &song();

    // The question answered Cancel: no song.
    SongJobHooks hooks;
    hooks.askForMissingSample = &MissingAsk::ask;
    setSongJobHooks(hooks);
    MissingAsk::answer.clear();
    ASSERT_TRUE(load(folder / "linked.vkp"));
    EXPECT_EQ(&song(), current);

    MissingAsk::asked.clear();
    MissingAsk::answer = (folder / "moved.wav").string();
    ASSERT_TRUE(load(folder / "linked.vkp"));
    setSongJobHooks(SongJobHooks{});
    ASSERT_EQ(MissingAsk::asked.size(), 1u);
    EXPECT_NE(MissingAsk::asked[0].find("b.wav"), std::string::npos) << MissingAsk::asked[0];
    EXPECT_FALSE(MissingAsk::onUiThread);
    EXPECT_EQ(MissingAsk::lockLevels, 0u) << "a dialog may wait for the UI thread";
    ASSERT_NE(&song(), current);
    EXPECT_EQ(song().boxCount(), 3);
}

class SongJobsWithEncoderThreadTest : public SongJobsThreadTest {
protected:
    SongJobsWithEncoderThreadTest() { withEncoder = true; }
};

TEST_F(SongJobsWithEncoderThreadTest, CompressionIsOfferedForSongsOnlyAndAnMp3MixdownDecodes)
{
    ASSERT_NE(SamplePool::instance()->hasMp3Encoder(), 0);
    makeSong();
    const std::string compress = "Marvane Request: MP3 compress all samples?";
    ASSERT_TRUE(save("plain.vks"));
    EXPECT_TRUE(shown(compress)) << "answered No by default";
    responder.push(ui::IDYES);
    ASSERT_TRUE(save("small.vks"));
    EXPECT_LT(readAll(folder / "small.vks").size(), readAll(folder / "plain.vks").size() / 3);

    const std::size_t asked = responder.shown().size();
    ASSERT_TRUE(save("linked.vkp"));
    ASSERT_TRUE(song().leftMarker.setSeconds(0.0));
    ASSERT_TRUE(song().rightMarker.setSeconds(2.0));
    ASSERT_TRUE(save("mix.mp3"));
    EXPECT_EQ(responder.shown().size(), asked) << "neither a project nor a mixdown asks";
    EXPECT_TRUE(trace.has("mixdown written"));
    const std::string raw = (folder / "mix.raw").string();
    ASSERT_EQ(std::system(("mpg123 -q --no-gapless -s '" + (folder / "mix.mp3").string() + "' > '" + raw + "'").c_str()),
              0);
    const std::size_t decoded = std::filesystem::file_size(raw) / 4;
    // The range's 88200 frames, the codec's delay and the last frame's padding.
    EXPECT_GE(decoded, 88200u + 576u + 529u);
    EXPECT_LE(decoded, 88200u + 576u + 529u + 2u * 1152u);
}

}  // namespace
