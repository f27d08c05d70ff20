// The sample pool's host on the analysis thread: the first sound's tempo goes
// to the song under the UI lock and the window is invalidated from there,
// while the UI thread keeps painting (which takes the UI lock). Nothing there
// waits for the UI thread, which may itself be waiting for the UI lock.
#include "shell/ShellTestSupport.h"

#include "samples/Sample.h"
#include "samples/SampleAnalysisHost.h"
#include "samples/SampleHost.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/commands/UserCommand.h"
#include "shell/PoolAnalysis.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class ShellHostsThreadTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    }
    void TearDown() override
    {
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    static bool analysing() { return poolAnalysing(); }

    std::unique_ptr<Application> app;
};

TEST_F(ShellHostsThreadTest, TheTempoTransferUpdatesTheWindowWhileTheUiThreadPaints)
{
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string wav = (folder / ("beat" + std::to_string(round) + ".wav")).string();
        ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 0.3 sine 440 2>/dev/null").c_str()), 0);
        trace.clear();
        {
            CriticalSectionLock guard(skinUi()->lock);
            std::int32_t error = -1;
            ASSERT_NE(pool->openSample(wav, true, &error, false), nullptr);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (analysing() && std::chrono::steady_clock::now() < until) {
            // Every paint takes the UI lock on this thread.
            dispatchCommand(CMD_REDRAW_ALL, 0, 0);
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(analysing()) << "the analysis thread ended";
        (void)pump();
        pool->removeUnused();  // the next sound is the first again
    }
}

TEST_F(ShellHostsThreadTest, TheTransferNeverWaitsForTheUiThreadNorLetsGoOfTheLock)
{
    // A song thread that frees the sample holds the UI lock while it joins
    // the analysis thread, and the UI thread may be waiting for that lock:
    // the analysis thread's redraw must end without either.
    std::atomic<bool> returned{false};
    std::atomic<bool> heldThroughout{false};
    (void)pump();
    trace.clear();
    std::thread analysis([&] {
        CriticalSectionLock guard(skinUi()->lock);
        dirtyRegions()->addRect(ui::Rect{10, 10, 60, 40});
        shellSampleHost().flushDirtyRegion();
        heldThroughout = skinUi()->lock.heldLevels() == 1;
        returned = true;
    });
    // This thread serves nothing meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(returned.load()) << "the redraw waited for the UI thread";
    (void)pump();  // frees a worker that waits after all
    analysis.join();
    EXPECT_TRUE(heldThroughout.load());
    (void)pump();
    EXPECT_TRUE(trace.has("MainWindow::painted")) << "the UI thread paints it on its next turn";
}

TEST_F(ShellHostsThreadTest, TheBoxRedrawAfterTheOverviewNeverWaitsForTheUiThread)
{
    // The same circle for the boxes redrawn once the overview is built: the
    // analysis thread only invalidates, and the UI thread paints later.
    SampleAnalysisHost* host = sampleAnalysisHost();
    ASSERT_NE(host, nullptr);
    Sample sample;
    std::atomic<bool> returned{false};
    (void)pump();
    trace.clear();
    std::thread analysis([&] {
        dirtyRegions()->addRect(ui::Rect{20, 20, 80, 50});
        host->invalidateBoxesOfSample(sample);
        returned = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(returned.load()) << "the redraw waited for the UI thread";
    (void)pump();
    analysis.join();
    (void)pump();
    EXPECT_TRUE(trace.has("MainWindow::painted"));
}

}  // namespace
