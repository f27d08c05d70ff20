// The analysis thread redraws the boxes of the sample it builds the overview
// of: it marks them under the UI lock and updates the window, which waits
// for the UI thread. The UI thread may be about to paint (taking the UI
// lock) meanwhile, so the lock is left before the update waits.
#include "shell/ShellTestSupport.h"

#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "samples/Sample.h"
#include "samples/SampleAnalysisHost.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/PoolAnalysis.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class AnalysisRedrawThreadTest : public ShellFixture {
protected:
    void SetUp() override
    {
        registerBuiltinEditors();
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    }
    void TearDown() override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (analysing() && std::chrono::steady_clock::now() < until) {
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        app->exit();
        app.reset();
        ShellFixture::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }
    static bool analysing() { return poolAnalysing(); }

    std::unique_ptr<Application> app;
};

TEST_F(AnalysisRedrawThreadTest, TheBoxRedrawWaitsForTheUiThreadWithTheUiLockLeft)
{
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    SampleAnalysisHost* host = sampleAnalysisHost();
    ASSERT_NE(host, nullptr);
    const std::string wav = (folder / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 0.3 sine 440 2>/dev/null").c_str()), 0);
    Sample* sample = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        std::int32_t error = -1;
        sample = pool->openSample(wav, true, &error, false);
        ASSERT_NE(sample, nullptr);
        // A box of it in the Song Editor's view.
        Song* song = trackInterface()->currentSong;
        ASSERT_NE(song, nullptr);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        ASSERT_TRUE(at.setSeconds(0.0));
        ASSERT_NE(song->addBox(at, 0, sample), nullptr);
    }
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> done{false};
        std::thread analysis([&] {
            host->invalidateBoxesOfSample(*sample);
            done = true;
        });
        // Not served yet: the redraw waits for this thread now (or is done).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool free = skinUi()->lock.try_lock();
        if (free)
            skinUi()->lock.unlock();
        EXPECT_TRUE(free) << "the UI lock is held while the redraw waits for the UI thread";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done.load() && std::chrono::steady_clock::now() < until) {
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(done.load());
        analysis.join();
    }
}

}  // namespace
