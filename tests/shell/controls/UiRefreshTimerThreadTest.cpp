// The refresh timer's own tick: hover fades (renewed in place, ended after
// 18 steps with the button told), the information line on a fake clock, a
// tick with nothing to do taking no UI lock and invalidating nothing, and
// the running timer thread fading while the UI thread changes the list
// under the UI lock (lock order UI lock, then animationLock).
#include "shell/controls/UiRefreshTimer.h"

#include "shell/DummyMainWindow.h"
#include "platform/window/WindowLayer.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/controls/InfoTicker.h"
#include "shell/controls/SkinUi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Steps the shared refresh timer by hand with tickNow() and, in the last test, lets its own thread
// run. The fixture gives the timer a dummy window, dirty regions, a skin, a hook and a fake clock.
// The effect of a tick is then read back as the window's update region or as the entries that
// recordFinished appends. The timer outlives each test, so TearDown takes everything back from it
// before the skin and the window go.
struct FinishedFade {
    std::int32_t id;
    bool outwards;
    std::uint32_t uiLockLevels;
};
std::mutex finishedMutex;
std::vector<FinishedFade> finished;

// Runs on whichever thread ticks, which is the timer's own in the last test, hence the mutex. The
// lock levels are read inside the call, so they show how the timer held the UI lock at that
// moment.
void recordFinished(std::int32_t id, bool outwards)
{
    std::lock_guard guard(finishedMutex);
    finished.push_back({id, outwards, skinUi()->lock.heldLevels()});
}

// Atomic because the timer thread may read it through fakeClock. It keeps its value from one test
// to the next, so a test that depends on the time sets it first.
std::atomic<std::uint32_t> fakeNow{0};
std::uint32_t fakeClock() { return fakeNow.load(); }

class UiRefreshTimerThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure inside the helper only leaves the helper; this wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(openDummyMainWindow("timer", &window));
        createDirtyRegions();
        dirtyRegions()->setWindow(ui::toParam(window));
        setSkinUi(&skin);
        (void)ui::validateRect(window, nullptr);
        // The list is shared by all tests of the process, so entries of an earlier test have to
        // go.
        finished.clear();
        timer().setFadeFinishedHook(recordFinished);
        timer().setClock(fakeClock);
    }
    void TearDown() override
    {
        // The thread is stopped first, so that no tick runs while the hook, the clock and the skin
        // are being taken away.
        stopUiRefreshTimer();
        timer().setFadeFinishedHook(nullptr);
        timer().setTicker(nullptr);
        timer().setClock(nullptr);
        // Fades left in the timer would be counted by the next test. Ids 1 to 39 cover those used
        // here, the highest being 33.
        for (std::int32_t id = 1; id < 40; ++id)
            timer().endHoverFade(id);
        setSkinUi(nullptr);
        deleteDirtyRegions();
        ui::stopWindowLayer();
    }
    static UiRefreshTimer& timer() { return uiRefreshTimer(); }
    // Reading also clears: the region is validated afterwards, so the next call shows only what
    // was invalidated in between.
    ui::Region invalidAndValidate() const
    {
        ui::Region region;
        EXPECT_TRUE(ui::updateRegion(window, &region));
        (void)ui::validateRect(window, nullptr);
        return region;
    }

    ui::WindowHandle window = ui::WindowHandle::none;
    SkinUi skin;
};

TEST_F(UiRefreshTimerThreadTest, AFadeRunsEighteenTicksThenTheButtonIsTold)
{
    const ui::Rect button{10, 20, 40, 35};
    skin.lock.lock();
    timer().startHoverFade(7, button, 1);
    // Released before the ticks, otherwise the level held here would count in recordFinished and
    // the check on uiLockLevels would prove nothing.
    skin.lock.unlock();
    ASSERT_EQ(timer().hoverFadeCount(), 1u);
    // Ticks 1 to 17 leave the entry in the list with step equal to the tick number; the 18th,
    // after the loop, removes it and calls the hook.
    for (int tick = 1; tick < HoverFades::FADE_STEPS; ++tick) {
        timer().tickNow();
        HoverFade entry;
        ASSERT_TRUE(timer().hoverFade(7, &entry)) << tick;
        EXPECT_EQ(entry.step, tick);
        // (39, 34) is the last pixel inside the button, as right 40 and bottom 35 lie just outside
        // it.
        EXPECT_TRUE(invalidAndValidate().contains(ui::Point{39, 34})) << "redrawn every tick";
    }
    EXPECT_TRUE(finished.empty());
    timer().tickNow();
    EXPECT_EQ(timer().hoverFadeCount(), 0u);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].id, 7);
    EXPECT_FALSE(finished[0].outwards);
    EXPECT_GE(finished[0].uiLockLevels, 1u) << "the button is looked up under the UI lock";
    (void)invalidAndValidate();
    timer().tickNow();
    EXPECT_TRUE(invalidAndValidate().isEmpty()) << "an empty list redraws nothing";
}

TEST_F(UiRefreshTimerThreadTest, AButtonHoveredAndLeftWithinATickIsRenewedInPlace)
{
    const ui::Rect button{100, 100, 120, 110};
    // A second button that is not renewed, to show that renewing 9 leaves its neighbour's progress
    // alone.
    timer().startHoverFade(3, ui::Rect{0, 0, 5, 5}, 1);
    timer().startHoverFade(9, button, 1);
    timer().tickNow();
    // After one tick both fades are at step 1; this sets 9 back to step 0 with the new direction.
    // In the loop below 3 therefore ends on the 17th tick and 9 on the 18th, which gives the order
    // checked in finished.
    timer().startHoverFade(9, button, -1);
    EXPECT_EQ(timer().hoverFadeCount(), 2u) << "not entered twice";
    HoverFade entry;
    ASSERT_TRUE(timer().hoverFade(9, &entry));
    EXPECT_EQ(entry.direction, -1);
    EXPECT_EQ(entry.step, 0);
    for (int tick = 0; tick < HoverFades::FADE_STEPS; ++tick)
        timer().tickNow();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].id, 3);
    EXPECT_EQ(finished[1].id, 9);
    EXPECT_TRUE(finished[1].outwards) << "a fade out clears hoverShown";
    // Ending a fade that has already finished changes nothing, so the count of 0 below speaks for
    // id 0 alone.
    timer().endHoverFade(9);
    timer().startHoverFade(0, button, 1);
    EXPECT_EQ(timer().hoverFadeCount(), 0u) << "no id, no entry";
}

TEST_F(UiRefreshTimerThreadTest, AListFullOfFadesTakesNoMore)
{
    for (std::int32_t id = 1; id <= 33; ++id)
        timer().startHoverFade(id, ui::Rect{id, 0, id + 1, 1}, 1);
    EXPECT_EQ(timer().hoverFadeCount(), HoverFades::CAPACITY);
    HoverFade entry;
    EXPECT_FALSE(timer().hoverFade(33, &entry));
    // Ending 5 leaves one free entry, and 33, refused before, now gets it even with an empty
    // rectangle.
    timer().endHoverFade(5);
    timer().startHoverFade(33, ui::Rect{}, 1);
    EXPECT_TRUE(timer().hoverFade(33, &entry)) << "a freed entry is taken again";
}

TEST_F(UiRefreshTimerThreadTest, TheInformationLineStepsOnItsClockAndIsRedrawn)
{
    SkinFont font;
    ASSERT_TRUE(font.init());
    InfoTicker ticker;
    // The line is only 20 pixels wide, so the text does not fit and has to scroll.
    ticker.setRect({152, 49, 172, 57});
    ASSERT_TRUE(ticker.setText("A TEXT WIDER THAN THE LINE"));
    (void)ticker.draw(PixelView{}, SkinPicture{}, font);
    timer().setTicker(&ticker);
    // The rest is counted from the first tick, at 5000. At exactly 5000 + REST_MS the line still
    // rests; one millisecond later it moves by one pixel, to -1.
    fakeNow = 5000;
    timer().tickNow();
    EXPECT_TRUE(invalidAndValidate().isEmpty()) << "the first tick only notes the time";
    fakeNow = 5000 + InfoTicker::REST_MS;
    timer().tickNow();
    EXPECT_TRUE(invalidAndValidate().isEmpty()) << "resting a second";
    fakeNow = 5001 + InfoTicker::REST_MS;
    timer().tickNow();
    EXPECT_TRUE(invalidAndValidate().sameArea(ui::Region(ui::Rect{152, 49, 172, 57})));
    EXPECT_EQ(ticker.scroll(), -1);
}

TEST_F(UiRefreshTimerThreadTest, ATickWithNothingToDoTakesNoUiLockAndInvalidatesNothing)
{
    // The first promise tells that the holder has the lock, the second lets it go, so the tick
    // surely runs while another thread holds the UI lock.
    std::promise<void> locked;
    std::promise<void> done;
    std::thread holder([&] {
        skin.lock.lock();
        locked.set_value();
        done.get_future().wait();
        skin.lock.unlock();
    });
    locked.get_future().wait();
    // Ticking on a thread of its own turns a blocked tick into a failed check after five seconds
    // instead of a test that hangs.
    auto tick = std::async(std::launch::async, [] { uiRefreshTimer().tickNow(); });
    EXPECT_EQ(tick.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Reached after a timeout too, since EXPECT goes on: a waiting tick then gets the lock and
    // tick.wait() can return.
    done.set_value();
    holder.join();
    tick.wait();
    EXPECT_TRUE(invalidAndValidate().isEmpty()) << "nothing plays: no meter redraw";
}

TEST_F(UiRefreshTimerThreadTest, TheRunningTimerFadesWhileTheUiThreadChangesTheList)
{
    ASSERT_TRUE(startUiRefreshTimer());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    std::int32_t round = 0;
    while (std::chrono::steady_clock::now() < until) {
        {
            // The UI lock is taken before the calls that change the list, as the UI thread does. A
            // tick taking the two locks the other way round could deadlock here.
            std::lock_guard guard(skin.lock);
            // Ids run from 1 to 20 and come round again, so running fades are renewed too. Every
            // seventh round also ends one: round 21 starts id 2 and ends id 4.
            const std::int32_t id = 1 + round % 20;
            timer().startHoverFade(id, ui::Rect{id * 5, 0, id * 5 + 5, 5}, (round & 1) != 0 ? 1 : -1);
            if (round % 7 == 0)
                timer().endHoverFade(1 + (round / 7) % 20);
        }
        ++round;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Stopped while neither the UI lock nor finishedMutex is held, so a tick still under way can
    // take both and finish.
    stopUiRefreshTimer();
    std::lock_guard guard(finishedMutex);
    for (const FinishedFade& f : finished)
        EXPECT_GE(f.uiLockLevels, 1u);
}

}  // namespace
