// The UI thread stops a sample's analysis thread while that thread is in the
// middle of a message sent to the UI thread (its repaint): the wait serves the
// message, so neither waits for the other for ever (run under ThreadSanitizer too).
#include "ShellTestSupport.h"

#include "core/Thread.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>

namespace {

// Stands in for an analysis that repaints through the UI thread as it ends.
class SendingThread final : public Thread {
public:
    explicit SendingThread(ui::WindowHandle window) : window(window) {}
    ~SendingThread() override { (void)waitForEnd(WAIT_FOREVER); }

private:
    std::uint32_t run(std::uintptr_t) override
    {
        // Late enough that the UI thread is already waiting for this thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)ui::sendMessage(window, ui::WM_NULL, 0, 0);
        return 0;
    }
    ui::WindowHandle window;
};

class SampleThreadStopThreadTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        (void)pump();
    }
    void TearDown() override
    {
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    std::unique_ptr<Application> app;
};

TEST_F(SampleThreadStopThreadTest, StoppingAnAnalysisThatSendsToTheUiThreadReturns)
{
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    std::int16_t frames[2 * 64] = {};
    Sample* sample = pool->createSampleFromBuffer(nullptr, "sending.wav", 44100, 16, 2, 64, frames, false);
    ASSERT_NE(sample, nullptr);
    auto thread = std::make_unique<SendingThread>(app->mainWindow.handle);
    ASSERT_TRUE(thread->start(false, 0));
    sample->analysisThread = std::move(thread);

    std::atomic<bool> stopped{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !stopped.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!stopped.load()) {
            std::fprintf(stderr, "the UI thread and the analysis thread wait for each other\n");
            std::abort();
        }
    });
    sample->stopAnalysisThread();
    stopped = true;
    watchdog.join();
    EXPECT_EQ(sample->analysisThread, nullptr);
    delete sample;
}

}  // namespace
