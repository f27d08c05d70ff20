// The per-thread dirty regions: one slot per thread, claimed atomically,
// flushed as one invalidation, dropped before the window exists, freed by
// discard or by the thread's end; a 17th live thread loses its rectangles.
#include "shell/commands/DirtyRegions.h"

#include "shell/DummyMainWindow.h"
#include "platform/window/WindowLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

// Checks the collector by its effect: what a flush delivers is read back through invalid() from
// the update region of a dummy window that SetUp() opens and validates. A typical test binds the
// regions to that window, lets one or more threads add rectangles and flush, then compares the
// return values and the invalid area. Nothing validates the window again during a test, so the
// area grows with each delivery. Barriers keep threads alive where the count of claimed slots
// matters, because a slot comes back when its thread ends.
class DirtyRegionsThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openDummyMainWindow("dirty", &window));
        // Nothing pending from the window's own creation.
        (void)ui::validateRect(window, nullptr);
    }
    void TearDown() override { ui::stopWindowLayer(); }
    ui::Region invalid() const
    {
        ui::Region region;
        EXPECT_TRUE(ui::updateRegion(window, &region));
        return region;
    }

    ui::WindowHandle window = ui::WindowHandle::none;
    DirtyRegions regions;
};

TEST_F(DirtyRegionsThreadTest, RectanglesBeforeTheWindowAreDroppedByTheNextFlush)
{
    regions.addRect(ui::Rect{0, 0, 10, 10});
    // This flush fails but still empties the slot. That is why the next one, with a window set,
    // again finds nothing to deliver.
    EXPECT_FALSE(regions.flush()) << "no window yet";
    regions.setWindow(ui::toParam(window));
    EXPECT_FALSE(regions.flush()) << "nothing collected";
    EXPECT_TRUE(invalid().isEmpty());
    regions.addRect(nullptr);
    // Left and right are both 5, so the rectangle is 0 wide although it is 4 high.
    regions.addRect(ui::Rect{5, 5, 5, 9});
    EXPECT_FALSE(regions.flush()) << "null and empty rectangles add nothing";
}

TEST_F(DirtyRegionsThreadTest, EachThreadFlushesItsOwnRegion)
{
    regions.setWindow(ui::toParam(window));
    regions.addRect(ui::Rect{0, 0, 10, 10});
    regions.addRect(ui::Rect{20, 0, 30, 10});
    // The main thread's two rectangles are still pending while this thread flushes. If the threads
    // shared a region, they would show up as extra area in the comparison after the join.
    std::thread other([&] {
        regions.addRect(ui::Rect{100, 100, 110, 110});
        EXPECT_TRUE(regions.flush());
        EXPECT_FALSE(regions.flush()) << "flushed already";
    });
    other.join();
    ui::Region expected(ui::Rect{100, 100, 110, 110});
    EXPECT_TRUE(invalid().sameArea(expected)) << "only the other thread's rectangle so far";
    EXPECT_TRUE(regions.flush());
    expected.add(ui::Rect{0, 0, 10, 10});
    expected.add(ui::Rect{20, 0, 30, 10});
    EXPECT_TRUE(invalid().sameArea(expected));
}

TEST_F(DirtyRegionsThreadTest, SixteenThreadsOwnSlotsAndASeventeenthLosesItsRectangles)
{
    regions.setWindow(ui::toParam(window));
    constexpr int owners = DirtyRegions::SLOT_COUNT;
    // The extra party is the main thread. It passes `claimed` once every owner has added its
    // rectangle, and `release` then keeps the owners alive until the main thread arrives there
    // too.
    std::barrier claimed(owners + 1);
    std::barrier release(owners + 1);
    std::vector<std::thread> threads;
    std::atomic<int> flushed{0};
    for (int i = 0; i < owners; ++i)
        threads.emplace_back([&, i] {
            regions.addRect(ui::Rect{i, 0, i + 1, 1});
            claimed.arrive_and_wait();
            release.arrive_and_wait();
            flushed += regions.flush() ? 1 : 0;
        });
    claimed.arrive_and_wait();
    // Every slot is owned by a thread that still runs.
    bool lost = false;
    std::thread seventeenth([&] {
        regions.addRect(ui::Rect{500, 500, 510, 510});
        // A plain bool is enough here, since it is read only after join().
        lost = !regions.flush();
    });
    // The join has to come before `release`: an owner allowed to end would give its slot back, and
    // this thread could then claim it.
    seventeenth.join();
    EXPECT_TRUE(lost);
    release.arrive_and_wait();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(flushed.load(), owners) << "no two threads took the same slot";
    EXPECT_FALSE(invalid().contains(ui::Point{505, 505}));
}

TEST_F(DirtyRegionsThreadTest, DiscardFreesTheSlotForALaterThread)
{
    regions.setWindow(ui::toParam(window));
    std::vector<std::thread> threads;
    for (int i = 0; i < DirtyRegions::SLOT_COUNT; ++i) {
        threads.emplace_back([&] {
            regions.addRect(ui::Rect{0, 0, 1, 1});
            regions.discard(0);
        });
        // Joining inside the loop runs the threads one after another, so the test does not need
        // all of them to hold a slot at once.
        threads.back().join();
    }
    bool delivered = false;
    std::thread later([&] {
        regions.addRect(ui::Rect{40, 40, 50, 50});
        delivered = regions.flush();
    });
    later.join();
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(invalid().contains(ui::Point{0, 0})) << "discarded regions invalidate nothing";
    regions.clearAll();
}

TEST_F(DirtyRegionsThreadTest, ThreadsThatEndWithoutDiscardGiveTheirSlotsBack)
{
    regions.setWindow(ui::toParam(window));
    // Far more ended threads than slots, none of them discarding.
    for (int i = 0; i < 3 * DirtyRegions::SLOT_COUNT; ++i) {
        std::thread([&] { regions.addRect(ui::Rect{0, 0, 1, 1}); }).join();
        // Asked straight after the join and before another thread claims, so the count shows that
        // the thread's end itself freed the slot.
        EXPECT_EQ(regions.ownedSlots(), 0) << "thread " << i;
    }
    bool delivered = false;
    std::thread later([&] {
        regions.addRect(ui::Rect{40, 40, 50, 50});
        delivered = regions.flush();
    });
    later.join();
    EXPECT_TRUE(delivered) << "a later thread still gets a slot";
    EXPECT_FALSE(invalid().contains(ui::Point{0, 0})) << "an ended thread's region is dropped, not delivered";
    EXPECT_TRUE(invalid().contains(ui::Point{45, 45}));
}

TEST_F(DirtyRegionsThreadTest, AThreadEndingAfterItsRegionsAreGoneTouchesNothing)
{
    std::barrier claimed(2);
    std::barrier gone(2);
    auto* shortLived = new DirtyRegions();
    std::thread worker([&] {
        shortLived->addRect(ui::Rect{0, 0, 5, 5});
        claimed.arrive_and_wait();
        // Holds the worker alive across the delete, so that its end, where slots are given back,
        // comes after its regions are gone.
        gone.arrive_and_wait();
    });
    claimed.arrive_and_wait();
    EXPECT_EQ(shortLived->ownedSlots(), 1);
    delete shortLived;
    // A new instance, perhaps at the same address: the worker's end must not free its slots.
    DirtyRegions successor;
    // The main thread claims a slot in the new instance before the worker ends; without it there
    // would be nothing for a wrong release to free.
    successor.addRect(ui::Rect{0, 0, 1, 1});
    gone.arrive_and_wait();
    worker.join();
    EXPECT_EQ(successor.ownedSlots(), 1);
    successor.clearAll();
}

TEST_F(DirtyRegionsThreadTest, SixtyFourThreadsClaimingAtOnceShareSixteenSlots)
{
    regions.setWindow(ui::toParam(window));
    constexpr int threadCount = 64;
    // Only the workers meet here, so they reach addRect() as close together as possible.
    std::barrier start(threadCount);
    std::barrier claimed(threadCount + 1);
    std::barrier release(threadCount + 1);
    std::atomic<int> delivered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            regions.addRect(ui::Rect{i * 10, 0, i * 10 + 5, 5});
            claimed.arrive_and_wait();
            release.arrive_and_wait();
            delivered += regions.flush() ? 1 : 0;
        });
    claimed.arrive_and_wait();
    // All the threads are waiting at `release`, so no slot can be freed while the count is read.
    EXPECT_EQ(regions.ownedSlots(), DirtyRegions::SLOT_COUNT);
    release.arrive_and_wait();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(delivered.load(), DirtyRegions::SLOT_COUNT) << "each slot delivered once, the rest failed cleanly";
    EXPECT_EQ(regions.ownedSlots(), 0) << "every slot came back when its thread ended";
    int painted = 0;
    const ui::Region region = invalid();
    // Thread i adds columns i * 10 to i * 10 + 5, so the rectangles never touch and the point at i
    // * 10 + 2 belongs to one thread: thread 3 has 30 to 35, probed at 32. Which threads win a
    // slot depends on scheduling, so only their number is checked.
    for (int i = 0; i < threadCount; ++i)
        painted += region.contains(ui::Point{i * 10 + 2, 2}) ? 1 : 0;
    EXPECT_EQ(painted, DirtyRegions::SLOT_COUNT);
}

}  // namespace
