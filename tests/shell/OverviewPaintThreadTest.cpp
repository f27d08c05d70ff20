// A song read back while its samples are still analysed: the Song Editor
// paints the boxes' waveforms while the analysis threads build the
// overviews they are drawn from. Run under ThreadSanitizer, the paint must
// read only the points the analysis has published; and what it draws of an
// overview is the overview as built, never points from before.
#include "ShellTestSupport.h"

#include "core/CriticalSection.h"
#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/PoolAnalysis.h"
#include "shell/SongJobs.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/tracks/TrackInterface.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class OverviewPaintThreadTest : public ShellFixture {
protected:
    void SetUp() override
    {
        setBuiltinMajorPlugins(SongEditor::init, nullptr);
        ShellFixture::SetUp();
        ASSERT_TRUE(app.init(0, 0, "", ui::SW_SHOWDEFAULT));
        (void)pump();
        ASSERT_NE(trackInterface(), nullptr);
        ASSERT_NE(SamplePool::instance(), nullptr);
    }
    void TearDown() override
    {
        // The exit does not wait for analyses still running.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (poolAnalysing() && std::chrono::steady_clock::now() < until) {
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        app.exit();
        ShellFixture::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }
    Song& song() { return *trackInterface()->currentSong; }
    // A sox sound in the pool with its analysis done.
    Sample* sound(const std::string& name, const std::string& synth)
    {
        const std::string path = (folder / name).string();
        EXPECT_EQ(std::system(("sox -D -n -r 44100 -b 16 -c 2 '" + path + "' synth " + synth + " 2>/dev/null").c_str()),
                  0);
        std::int32_t error = -1;
        Sample* s = SamplePool::instance()->openSample(path, true, &error, false);
        EXPECT_NE(s, nullptr) << error;
        if (s != nullptr && s->analysisThread) {
            Thread& analysis = *s->analysisThread;
            EXPECT_TRUE(ui::waitServingMessages([&] { return !analysis.isRunning(); }, 120000));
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
        song().updateLength();
    }
    // Serves the UI thread, painting the whole window each round, until
    // `done` holds (or a generous bound passes).
    template <typename Done>
    bool paintUntil(Done done, int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < until) {
            dispatchCommand(CMD_REDRAW_ALL, 0, 0);
            if (!pump())
                return false;
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool jobDone() { return !songFileThreads().holdsThread() && isSongFileThreadIdle(); }

    Application app;
};

TEST_F(OverviewPaintThreadTest, ASongReadBackIsPaintedWhileItsOverviewsAreBuilt)
{
    // One sound held in memory and one read block by block (60 s of stereo:
    // its record is written to a temporary file and read through the
    // secondary handle, so its overview takes a while to build).
    Sample* shortSound = sound("short.wav", "4 sine 440 sine 660 gain -6");
    Sample* longSound = sound("long.wav", "60 sine 220 tremolo 3 60 gain -3");
    ASSERT_TRUE(shortSound != nullptr && longSound != nullptr);
    place(longSound, 0, 0.0);
    place(shortSound, 1, 0.0);
    place(shortSound, 1, 4.0);
    song().folder = folder.string() + "/";
    song().title = "painted.vks";
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(startSongSave(0, std::uintptr_t(app.mainWindow.handle), &song()));
    }
    ASSERT_TRUE(paintUntil(jobDone, 120)) << "the save ended";
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(new Song());
        SamplePool::instance()->removeUnused();
    }
    ASSERT_EQ(SamplePool::instance()->firstSample(), nullptr);

    // Read back through the song load job; the analysis threads start as
    // the samples arrive, and the window paints all the while.
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(startSongLoad(0, std::uintptr_t(app.mainWindow.handle), (folder / "painted.vks").string()));
    }
    bool paintedWhileBuilding = false;
    ASSERT_TRUE(paintUntil(
        [&] {
            if (!jobDone())
                return false;
            CriticalSectionLock guard(skinUi()->lock);
            for (Sample* s = SamplePool::instance()->firstSample(); s != nullptr; s = s->next)
                if (s->overviewDone == 0 && s->overviewBuilt.load() > 0)
                    paintedWhileBuilding = true;
            return !poolAnalysing();
        },
        180))
        << "the load and the analyses ended";
    EXPECT_TRUE(paintedWhileBuilding) << "the window was painted while an overview was half built";
    EXPECT_EQ(song().boxCount(), 3);
    for (Sample* s = SamplePool::instance()->firstSample(); s != nullptr; s = s->next) {
        EXPECT_EQ(s->overviewDone, 1) << s->name;
        EXPECT_EQ(s->overviewBuilt.load(), s->overviewLength) << s->name;
    }
    // And once more with everything built.
    ASSERT_TRUE(paintUntil([] { return true; }, 10));
}

}  // namespace
