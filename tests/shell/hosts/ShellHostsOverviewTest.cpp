// The overview's progress redraws from the analysis thread while the UI
// thread keeps painting (which takes the UI lock): with a box of the sound
// in the Song Editor, the redraw must neither wait for the UI thread's paint
// nor hold the UI lock while asking for it. A watchdog ends a run that deadlocks.
// (The paint reads only the points the analysis has published: the
// ThreadSanitizer side is shell/OverviewPaintThreadTest.)
#include "shell/ShellTestSupport.h"

#include "core/CriticalSection.h"
#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/commands/UserCommand.h"
#include "shell/PoolAnalysis.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

class ShellHostsOverviewTest : public ShellFixture {
protected:
    void SetUp() override
    {
        // The Song Editor is current, so redraws look for the boxes of a sound.
        registerBuiltinEditors();
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    }
    void TearDown() override
    {
        app->exit();
        app.reset();
        ShellFixture::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }
    static bool analysing() { return poolAnalysing(); }

    std::unique_ptr<Application> app;
};

TEST_F(ShellHostsOverviewTest, TheOverviewRedrawsItsBoxesWhileTheUiThreadPaints)
{
    const std::string wav = (folder / "long pad.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 20 sine 220 2>/dev/null").c_str()), 0);
    SamplePool* pool = SamplePool::instance();
    {
        // The box exists before the analysis can take the lock.
        CriticalSectionLock guard(skinUi()->lock);
        std::int32_t error = -1;
        Sample* sample = pool->openSample(wav, true, &error, false);
        ASSERT_NE(sample, nullptr);
        Song* song = trackInterface()->currentSong;
        ASSERT_NE(song, nullptr);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        at.setBeat(0, 0, 1);
        ASSERT_NE(song->addBox(at, 0, sample), nullptr);
    }
    // A deadlock stops this thread inside a paint: only a watchdog can tell.
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(45);
        while (!finished.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!finished.load()) {
            std::fprintf(stderr, "the UI thread and the analysis thread wait for each other\n");
            std::abort();
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (analysing() && std::chrono::steady_clock::now() < until) {
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        (void)pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    finished = true;
    watchdog.join();
    EXPECT_FALSE(analysing()) << "the analysis thread ended";
    const Sample* sample = pool->findByName("long pad.wav");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->overviewDone, 1) << "the overview was built while the window painted";
}

}  // namespace
