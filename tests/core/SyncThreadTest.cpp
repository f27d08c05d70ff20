// Events and locks: Event, CriticalSection and the SyncHandle base.
#include "core/CriticalSection.h"
#include "core/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(Event, StartsClearAndResetsItselfOnAWait)
{
    Event event;
    EXPECT_FALSE(event.wait(0));
    EXPECT_TRUE(event.signal());
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0)) << "auto-reset: the wait consumed the signal";

    // Signals do not add up: two signals let one wait through.
    (void)event.signal();
    (void)event.signal();
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0));
}

TEST(Event, ResetAndReleaseAndTimeOut)
{
    Event event;
    (void)event.signal();
    event.reset();
    EXPECT_FALSE(event.wait(0));
    EXPECT_FALSE(event.wait(5)) << "nobody signals: the wait times out";

    std::int32_t previous = 123;
    EXPECT_TRUE(event.release(1, &previous));
    // The release above has set the event just as a signal would, so this unbounded wait returns.
    EXPECT_TRUE(event.wait(WAIT_FOREVER));
}

TEST(Event, WakesAWaiterOnAnotherThread)
{
    // One event for each direction: with a single auto-reset event a thread could consume its own
    // signal and leave the other asleep.
    Event request;
    Event reply;
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(request.wait(WAIT_FOREVER));
            rounds.fetch_add(1);
            (void)reply.signal();
        }
    });
    for (int i = 0; i < 100; ++i) {
        (void)request.signal();
        ASSERT_TRUE(reply.wait(WAIT_FOREVER));
        // The worker counts before it replies and then waits for the next request, so the count is
        // exactly i + 1 here, neither behind nor ahead.
        EXPECT_EQ(rounds.load(), i + 1);
    }
    worker.join();
}

TEST(CriticalSection, IsRecursiveAndNeedsOneLeavePerEntry)
{
    CriticalSection section;
    EXPECT_TRUE(section.wait(0));
    EXPECT_TRUE(section.wait(WAIT_FOREVER)) << "the same thread enters again";

    // The try has to come from a second thread, since the lock is recursive and would let its
    // holder in again. A successful try leaves at once, so the probe does not change the state
    // under test, and the join orders the write of entered before the read.
    auto otherThreadGetsIn = [&] {
        bool entered = false;
        std::thread other([&] {
            entered = section.try_lock();
            if (entered)
                section.unlock();
        });
        other.join();
        return entered;
    };
    EXPECT_FALSE(otherThreadGetsIn());
    EXPECT_TRUE(section.release(1, nullptr));
    EXPECT_FALSE(otherThreadGetsIn()) << "one leave for two entries keeps it held";
    // For this lock a signal is one more leave: it drops the second level and frees the section.
    EXPECT_TRUE(section.signal());
    EXPECT_TRUE(otherThreadGetsIn());
}

TEST(CriticalSection, ALeaveByAThreadThatDoesNotHoldItIsRefused)
{
    CriticalSection section;
    EXPECT_FALSE(section.release(1, nullptr)) << "not held at all";
    section.lock();
    // Starts as true so that the false checked below must come from the refused call.
    bool released = true;
    std::thread other([&] { released = section.release(1, nullptr); });
    other.join();
    EXPECT_FALSE(released);
    section.unlock();
    EXPECT_FALSE(section.signal()) << "left already";
}

TEST(CriticalSection, AFullReleaseLetsAWaitedForThreadInAndRestoresEveryLevel)
{
    // A holder two levels deep that waits for a thread needing the lock must
    // drop both levels, or the wait never ends.
    CriticalSection section;
    section.lock();
    section.lock();
    EXPECT_EQ(section.heldLevels(), 2u);
    std::atomic<bool> entered{false};
    std::thread other;
    {
        // Gives up both levels now and takes them back when the scope closes. The join has to stay
        // inside the scope: after it, this thread holds the lock again and a worker still waiting
        // for it would never finish.
        CriticalSectionRelease released(section);
        EXPECT_EQ(section.heldLevels(), 0u);
        other = std::thread([&] {
            CriticalSectionLock guard(section);
            entered = true;
        });
        other.join();
    }
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(section.heldLevels(), 2u) << "both levels are back";
    std::uint32_t heldElsewhere = 9;
    // The level count is that of the calling thread: 2 here, 0 in the probe. The starting 9 shows
    // that the probe really wrote.
    std::thread probe([&] { heldElsewhere = section.heldLevels(); });
    probe.join();
    EXPECT_EQ(heldElsewhere, 0u);
    EXPECT_TRUE(section.release(1, nullptr));
    EXPECT_TRUE(section.release(1, nullptr));
    EXPECT_FALSE(section.release(1, nullptr)) << "no third level";
    EXPECT_EQ(section.releaseAll(), 0u) << "nothing held, nothing released";
    // Restoring the 0 that releaseAll returned must not enter the section.
    section.restore(0);
    EXPECT_EQ(section.heldLevels(), 0u);
}

TEST(CriticalSection, ExcludesOtherThreads)
{
    CriticalSection section;
    // A plain long on purpose: if two threads were ever inside together, increments could be lost
    // and the total would fall short of 20000. Even passes enter twice through the guard class,
    // odd passes once through std::scoped_lock, and both ways must exclude each other.
    long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                if (i % 2 == 0) {
                    CriticalSectionLock guard(section);
                    CriticalSectionLock nested(section);
                    ++counter;
                } else {
                    std::scoped_lock guard(section);
                    ++counter;
                }
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(counter, 4 * 5000);
}

// Overrides signal alone, so the wait and release tested below are the inherited ones.
class SignalOnly : public SyncHandle {
public:
    bool signal() override { return true; }
};

TEST(SyncHandle, TheBaseHasNothingToWaitOn)
{
    SignalOnly handle;
    EXPECT_FALSE(handle.wait(0));
    EXPECT_FALSE(handle.wait(WAIT_FOREVER));
    EXPECT_TRUE(handle.release(1, nullptr));
}

} // namespace
