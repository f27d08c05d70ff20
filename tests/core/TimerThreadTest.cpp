// The periodic timer thread: listeners, its own tick, start, stop and join.
#include "core/ThreadRegistry.h"
#include "core/TimerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Runs a periodic timer thread for real and measures it by counted passes rather than by elapsed
// time. RecordingTimer's own tick copies the watched listeners' counters, publishes the thread id
// and then signals an event, on which the test thread blocks in waitPasses before it asserts.
// Counters are atomic because both threads touch them, and the snapshot list sits behind a mutex.
// Listeners are registered by address, so one has to outlive the timer or be removed before it
// goes.
struct CountingListener : TimerListener {
    std::atomic<int> ticks{0};
    void onTick() override { ticks.fetch_add(1); }
};

// Records the listeners' counts at each of its own ticks and signals each pass.
class RecordingTimer : public TimerThread {
public:
    explicit RecordingTimer(std::vector<const CountingListener*> watched = {})
        : watched(std::move(watched))
    {
    }
    ~RecordingTimer() override
    {
        // onTick uses this class's members: stop before they go.
        stop();
        // Once this body has returned, a virtual onTick call would reach the base version and the
        // members below would be gone, so the thread must have ended by here.
        join();
    }

    // Waits for `count` more passes of the timer.
    void waitPasses(int count)
    {
        // A failed ASSERT in this void helper leaves the helper, not the calling test, which then
        // carries on.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(passed.wait(WAIT_FOREVER));
    }

    std::vector<std::vector<int>> snapshots() const
    {
        // Returns a copy made under the lock, so the caller can walk it while further passes
        // append.
        std::lock_guard lock(mutex);
        return taken;
    }
    std::atomic<int> passes{0};
    std::atomic<std::uint32_t> tickTid{0};

protected:
    void onTick() override
    {
        std::vector<int> counts;
        for (const CountingListener* listener : watched)
            counts.push_back(listener->ticks.load());
        {
            std::lock_guard lock(mutex);
            taken.push_back(std::move(counts));
        }
        // Stored before the signal, so a test woken by this pass reads the id of a thread that has
        // already ticked.
        tickTid = currentThreadId();
        passes.fetch_add(1);
        (void)passed.signal();
    }

private:
    std::vector<const CountingListener*> watched;
    mutable std::mutex mutex;
    std::vector<std::vector<int>> taken;
    Event passed;
};

TEST(TimerThread, TicksListenersInEveryPassThenItself)
{
    CountingListener twice;
    CountingListener once;
    RecordingTimer timer({&twice, &once});
    timer.addListener(&twice);
    timer.addListener(&once);
    timer.addListener(&twice);
    ASSERT_TRUE(timer.start(1, THREAD_PRIORITY_BELOW_NORMAL));
    timer.waitPasses(5);
    timer.stop();
    timer.join();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_NE(timer.tickTid.load(), currentThreadId());

    const auto snapshots = timer.snapshots();
    // More than five is normal: passes may still run between the fifth wait and stop.
    ASSERT_GE(snapshots.size(), 5u);
    for (std::size_t pass = 0; pass < snapshots.size(); ++pass) {
        const int n = static_cast<int>(pass) + 1;
        // Listeners come before the timer's own tick, so pass 3 must show {6, 3}; with the own
        // tick first, the first snapshot would be {0, 0}.
        EXPECT_EQ(snapshots[pass], (std::vector<int>{2 * n, n})) << "pass " << n;
    }
}

TEST(TimerThread, RemovingAListenerTakesOutEveryEntry)
{
    CountingListener removed;
    CountingListener kept;
    RecordingTimer timer;
    timer.addListener(&removed);
    timer.addListener(&kept);
    timer.addListener(&removed);
    ASSERT_TRUE(timer.start(1, THREAD_PRIORITY_NORMAL));
    timer.waitPasses(2);
    timer.removeListener(&removed);
    const int atRemoval = removed.ticks.load();
    const int keptAtRemoval = kept.ticks.load();
    timer.waitPasses(3);
    EXPECT_EQ(removed.ticks.load(), atRemoval);
    // Proves that passes went on; otherwise the unchanged count above would mean nothing.
    EXPECT_GT(kept.ticks.load(), keptAtRemoval);
    EXPECT_EQ(atRemoval % 2, 0) << "both entries were ticked in each pass";
    timer.removeListener(&removed);  // not listed: nothing happens
}

TEST(TimerThread, StartOnARunningTimerDoesNotStartASecondThread)
{
    RecordingTimer timer;
    ASSERT_TRUE(timer.start(1, THREAD_PRIORITY_NORMAL));
    const std::uint32_t tid = timer.id();
    const int registered = ThreadRegistry::instance().count();
    EXPECT_TRUE(timer.start(1, THREAD_PRIORITY_NORMAL));
    EXPECT_EQ(timer.id(), tid);
    EXPECT_EQ(ThreadRegistry::instance().count(), registered);
    timer.waitPasses(2);
    EXPECT_EQ(timer.tickTid.load(), tid);
}

TEST(TimerThread, StopsAndJoinsAndStartsAgain)
{
    RecordingTimer timer;
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(timer.start(2, THREAD_PRIORITY_NORMAL));
        timer.waitPasses(1);
        timer.stop();
        timer.join();
        EXPECT_FALSE(timer.isRunning()) << round;
    }
    // The counter is not reset between rounds, so one awaited pass in each of three rounds gives
    // at least 3.
    EXPECT_GE(timer.passes.load(), 3);
}

TEST(TimerThread, AStopWhileIdleIsDiscardedByTheNextStart)
{
    RecordingTimer timer;
    timer.stop();
    ASSERT_TRUE(timer.start(1, THREAD_PRIORITY_NORMAL));
    // If the early stop were remembered, the new thread would end and these waits would block.
    timer.waitPasses(3);
    EXPECT_TRUE(timer.isRunning());
}

// A tick of 2 ms outlasts the 1 ms period, which makes it likely that the delete below lands
// inside a pass.
struct SlowListener : TimerListener {
    std::atomic<int> ticks{0};
    void onTick() override
    {
        ticks.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

TEST(TimerThread, DestroyingARunningTimerWaitsForItsPass)
{
    SlowListener slow;
    for (int round = 0; round < 5; ++round) {
        // A plain TimerThread, so the base destructor has to do the waiting itself, without
        // RecordingTimer's stop and join.
        auto* timer = new TimerThread();
        timer->addListener(&slow);
        ASSERT_TRUE(timer->start(1, THREAD_PRIORITY_NORMAL));
        std::this_thread::sleep_for(std::chrono::milliseconds(round));
        delete timer;
    }
    EXPECT_EQ(ThreadRegistry::instance().reap(false), 0);
}

TEST(TimerThread, ListenersMayComeAndGoWhileItRuns)
{
    RecordingTimer timer;
    ASSERT_TRUE(timer.start(1, THREAD_PRIORITY_NORMAL));
    std::vector<std::thread> changers;
    for (int t = 0; t < 3; ++t) {
        changers.emplace_back([&timer] {
            for (int i = 0; i < 50; ++i) {
                // The listener dies at the end of this iteration, so removeListener must not
                // return while a tick on it is still running.
                CountingListener listener;
                timer.addListener(&listener);
                std::this_thread::yield();
                timer.removeListener(&listener);
            }
        });
    }
    for (auto& changer : changers)
        changer.join();
    timer.waitPasses(1);
}

} // namespace
