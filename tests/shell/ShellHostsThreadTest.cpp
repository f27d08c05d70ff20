// The sample pool's host on the analysis thread: the first sound's tempo goes
// to the song under the UI lock and the window is updated from there, while
// the UI thread keeps painting (which takes the UI lock). The update waits for
// the UI thread, so no level of the lock may stay held meanwhile.
#include "ShellTestSupport.h"

#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/CommandDispatcher.h"
#include "shell/UserCommand.h"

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
    static bool analysing()
    {
        const SamplePool* pool = SamplePool::instance();
        for (Sample* s = pool != nullptr ? pool->firstSample() : nullptr; s != nullptr; s = s->next)
            if (s->analysisThread && s->analysisThread->isRunning())
                return true;
        return false;
    }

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

}  // namespace
