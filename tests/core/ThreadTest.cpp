// Thread objects: the start handshake, restarts, joins and the registry.
#include "core/Thread.h"
#include "core/ThreadRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace {

// A body that records what it saw and, when asked, blocks until released.
class ProbeThread : public Thread {
public:
    // Ends the body before the members it uses are destroyed. The signal comes first, or a blocked
    // body would keep the wait from returning; if the body has not reached its own wait yet, the
    // event stays set until it does.
    ~ProbeThread() override
    {
        (void)release.signal();
        (void)waitForEnd(WAIT_FOREVER);
    }

    // Not atomic, so it is set before start and left alone while the body may read it.
    bool blocking = false;
    Event release;
    std::atomic<std::uint32_t> onStartTid{0};
    std::atomic<std::uintptr_t> onStartParam{0};
    std::atomic<std::uintptr_t> runParam{0};
    std::atomic<std::uint32_t> runTid{0};
    std::atomic<int> runs{0};

protected:
    // Runs on the same thread as the body and before it. The id and parameter are stored here so
    // that a test can read them as soon as start returns.
    void onStart(std::uintptr_t param) override
    {
        onStartTid = currentThreadId();
        onStartParam = param;
    }
    std::uint32_t run(std::uintptr_t param) override
    {
        runParam = param;
        runTid = currentThreadId();
        runs.fetch_add(1);
        // Blocks only after recording, so a held body has already stored its parameter, thread id
        // and run count.
        if (blocking)
            (void)release.wait(WAIT_FOREVER);
        return param;
    }
};

TEST(Thread, StartReturnsAfterTheThreadHasBegun)
{
    ProbeThread thread;
    thread.blocking = true;
    // False asks for a new thread, true would run the body on this one. The 42 reaches both
    // onStart and run.
    ASSERT_TRUE(thread.start(false, 42));
    // Set by the new thread before its started signal.
    EXPECT_NE(thread.onStartTid.load(), 0u);
    EXPECT_EQ(thread.onStartParam.load(), 42u);
    EXPECT_EQ(thread.id(), thread.onStartTid.load());
    EXPECT_NE(thread.id(), currentThreadId());
    EXPECT_TRUE(thread.isRunning());
    EXPECT_TRUE(ThreadRegistry::instance().contains(&thread));

    (void)thread.release.signal();
    // The body may end and be reaped before join looks it up: join then
    // reports it unregistered, which is as good as having waited.
    (void)thread.join(true);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.runParam.load(), 42u);
    EXPECT_EQ(thread.runTid.load(), thread.id());
}

TEST(Thread, StartingARunningThreadFailsAndChangesNothing)
{
    ProbeThread thread;
    thread.blocking = true;
    ASSERT_TRUE(thread.start(false, 1));
    const std::uint32_t tid = thread.id();
    // Taken after the first start, so the count includes this thread and any change would come
    // from the refused starts.
    const int registered = ThreadRegistry::instance().count();

    // Both forms are refused while the body is held: a second thread, and a run on the caller's
    // thread. The checks at the end confirm it, with one run and the parameter still 1.
    EXPECT_FALSE(thread.start(false, 2));
    EXPECT_FALSE(thread.start(true, 3));
    EXPECT_EQ(thread.id(), tid);
    EXPECT_EQ(ThreadRegistry::instance().count(), registered);
    EXPECT_TRUE(thread.isRunning());

    (void)thread.release.signal();
    EXPECT_TRUE(thread.waitForEnd(WAIT_FOREVER));
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(thread.runParam.load(), 1u);
}

TEST(Thread, AFinishedThreadIsReapedAndCanStartAgain)
{
    ProbeThread thread;
    for (std::uint32_t round = 1; round <= 3; ++round) {
        ASSERT_TRUE(thread.start(false, round));
        ASSERT_TRUE(thread.waitForEnd(WAIT_FOREVER));
        // False means join does not wait, so the wait above has to come first. Join reaps finished
        // threads before its lookup, no longer finds this one and returns false, and the object is
        // then free for the next round.
        EXPECT_FALSE(thread.join(false)) << "the reap inside join takes it out";
        EXPECT_FALSE(ThreadRegistry::instance().contains(&thread));
        EXPECT_EQ(thread.runs.load(), static_cast<int>(round));
        EXPECT_EQ(thread.runParam.load(), round);
    }
    EXPECT_FALSE(thread.setPriority(THREAD_PRIORITY_NORMAL)) << "not registered";
}

TEST(Thread, OnTheCallersThreadTheBodyRunsAtOnce)
{
    ProbeThread thread;
    // The body runs inside this call, so blocking must stay false: nobody else could signal the
    // release and start would never return.
    ASSERT_TRUE(thread.start(true, 7));
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(thread.runTid.load(), currentThreadId());
    EXPECT_EQ(thread.onStartTid.load(), currentThreadId());
    EXPECT_EQ(thread.id(), currentThreadId());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.join(true)) << "finished, so the reap takes it out";
}

TEST(Thread, ARefusedPriorityIsNoError)
{
    ProbeThread thread;
    thread.blocking = true;
    EXPECT_FALSE(thread.setPriority(THREAD_PRIORITY_NORMAL)) << "never started";
    ASSERT_TRUE(thread.start(false, 0));
    // Raising a priority may need rights the process lacks. The call still returns true for a
    // registered thread, so the test does not depend on those rights.
    for (std::int32_t priority : {THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_ABOVE_NORMAL,
                                  THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_IDLE,
                                  THREAD_PRIORITY_NORMAL})
        EXPECT_TRUE(thread.setPriority(priority)) << priority;
    (void)thread.release.signal();
}

TEST(Thread, WaitForEndIsBounded)
{
    ProbeThread thread;
    thread.blocking = true;
    ASSERT_TRUE(thread.start(false, 0));
    // The body is held on its event, so both short waits have to give up and return false.
    EXPECT_FALSE(thread.waitForEnd(0));
    EXPECT_FALSE(thread.waitForEnd(10));
    EXPECT_TRUE(thread.join(false)) << "running, so still registered";
    (void)thread.release.signal();
    EXPECT_TRUE(thread.waitForEnd(WAIT_FOREVER));
    // The first successful wait does not use up the end of the thread, unlike a wait on an Event,
    // so asking again succeeds at once.
    EXPECT_TRUE(thread.waitForEnd(0));
}

// Loops until asked to stop, the way a worker ends cooperatively.
class LoopingThread : public Thread {
public:
    // The stop request goes first, since the loop has no other way out and the wait has no limit.
    // The wait keeps the object alive until the body has stopped using it.
    ~LoopingThread() override
    {
        requestStop();
        (void)waitForEnd(WAIT_FOREVER);
    }
    std::atomic<long> passes{0};

protected:
    std::uint32_t run(std::uintptr_t) override
    {
        // The flag is read on every pass, so a request ends the loop after at most one more
        // increment.
        while (!stopRequested())
            passes.fetch_add(1);
        return 0;
    }
};

TEST(Thread, AStopRequestEndsALoopingBodyAndStartClearsIt)
{
    LoopingThread thread;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(thread.start(false, 0));
        // In the second round the flag is still set from the first until start clears it;
        // otherwise the body would leave without a pass.
        EXPECT_FALSE(thread.stopRequested());
        thread.requestStop();
        EXPECT_TRUE(thread.waitForEnd(WAIT_FOREVER));
    }
    // Destroying a running thread whose destructor stops it.
    auto* running = new LoopingThread();
    ASSERT_TRUE(running->start(false, 0));
    delete running;
    EXPECT_FALSE(ThreadRegistry::instance().contains(running));
}

TEST(ThreadRegistry, AForcedReapAsksThreadsToStopAndLeavesAStuckOneRunning)
{
    ThreadRegistry& registry = ThreadRegistry::instance();
    // The registry is shared by the whole process. Reap returns how many threads are still
    // running, so 0 here means that earlier tests left none to disturb the counts below.
    ASSERT_EQ(registry.reap(false), 0);

    LoopingThread cooperative;
    ASSERT_TRUE(cooperative.start(false, 0));
    // A forced reap asks for a stop and then waits. The loop answers the request, so even an
    // unlimited wait comes back with 0.
    EXPECT_EQ(registry.reap(true, WAIT_FOREVER), 0);
    EXPECT_FALSE(cooperative.isRunning());

    ProbeThread stuck;  // ignores stop requests
    stuck.blocking = true;
    ASSERT_TRUE(stuck.start(false, 0));
    // The report goes to stderr, so the capture must start before the reap and end after it.
    testing::internal::CaptureStderr();
    // The body waits on its event and never looks at the stop flag, so the limit of 20 runs out
    // and one thread is counted as left over.
    EXPECT_EQ(registry.reap(true, 20), 1);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("still running"), std::string::npos) << report;
    EXPECT_NE(report.find(std::to_string(stuck.id())), std::string::npos) << report;
    EXPECT_TRUE(stuck.isRunning()) << "never killed";

    (void)stuck.release.signal();
    // Wait for the end before the last reap, or the thread might still be counted and the final 0
    // would fail.
    EXPECT_TRUE(stuck.waitForEnd(WAIT_FOREVER));
    EXPECT_EQ(registry.reap(false), 0);
}

// Kept reachable from a global so that the stuck thread at exit is not a leak.
ProbeThread* stuckAtExit = nullptr;

TEST(ThreadRegistryDeathTest, ExitWithAStuckWorkerNeitherHangsNorKills)
{
    // This style runs the test binary afresh for the child process instead of only forking, which
    // matters because the body starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit with 0 and print the report on stderr. A failed start leaves through
    // _Exit with 3, which skips the exit handlers and cannot pass for the expected code.
    EXPECT_EXIT(
        {
            stuckAtExit = new ProbeThread();
            stuckAtExit->blocking = true;
            if (!stuckAtExit->start(false, 0))
                std::_Exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "still running; left running");
}

TEST(ThreadRegistryDeathTest, ExitWithFinishedThreadsIsQuiet)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The object is static because std::exit destroys statics but not locals, so its destructor
    // can stop the loop. The pattern "^$" demands that the child writes nothing to stderr.
    EXPECT_EXIT(
        {
            static LoopingThread looping;
            if (!looping.start(false, 0))
                std::_Exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

} // namespace
