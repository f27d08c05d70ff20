// The mouse tracker's event codes and its own double-click timing.
#include "shell/commands/MouseTracker.h"

#include "platform/window/WindowLayer.h"
#include "shell/commands/UserCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <vector>

namespace {

// Plays scripted mouse messages into a MouseTracker and compares the codes it returns. Each
// message carries its own time, so double-click timing is tested without waiting. The first two
// tests need no window: one runs a table of click sequences through feed(), the other checks the
// hot ids and the relative drag flags. The last one starts the window layer, because a knob drag
// hides, warps and restores the cursor, and that is read back through the ui functions.
struct Message {
    std::int32_t kind;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t atMs;
};

// Gives one code per message, in the same order, so the two lists compare index by index. The
// fourth argument is 0 throughout, so the code of a move rests on the presses the tracker
// remembers.
std::vector<std::uint32_t> feed(MouseTracker& tracker, const std::vector<Message>& messages)
{
    std::vector<std::uint32_t> codes;
    const ui::Rect window{100, 100, 900, 700};
    for (const Message& m : messages)
        codes.push_back(tracker.onMouseMessage(m.kind, m.x, m.y, 0, window, m.atMs));
    return codes;
}

constexpr std::int32_t LD = MOUSE_KIND_LEFT_DOWN, LU = MOUSE_KIND_LEFT_UP, RD = MOUSE_KIND_RIGHT_DOWN,
                       RU = MOUSE_KIND_RIGHT_UP, MD = MOUSE_KIND_MIDDLE_DOWN, MU = MOUSE_KIND_MIDDLE_UP,
                       MV = MOUSE_KIND_MOVE;

TEST(MouseTracker, EventCodesAndDoubleClicks)
{
    // The codes go down, move, up for a button: left 1, 2, 3 and right 5, 6, 7, with 9 and 11 for
    // middle down and up. A move with no button gives 0, the wheel 13 and 14. A double click keeps
    // its up code and adds a flag to it, on the second release and not on the second press.
    const struct {
        const char* label;
        std::vector<Message> messages;
        // In the first case the second press comes 150 ms after the first, 2 pixels across and 1
        // down, and still pairs. At 3 pixels across, or 600 ms later on the same spot, it does
        // not.
        std::vector<std::uint32_t> codes;
    } cases[] = {
        {"two left clicks 2 pixels apart", {{LD, 10, 10, 1000}, {LU, 10, 10, 1050}, {LD, 12, 11, 1150}, {LU, 12, 11, 1200}},
         {1, 3, 1, 3 | MOUSE_DOUBLE_LEFT}},
        {"3 pixels apart is no double click", {{LD, 10, 10, 1000}, {LU, 10, 10, 1050}, {LD, 13, 10, 1150}, {LU, 13, 10, 1200}},
         {1, 3, 1, 3}},
        {"too slow", {{LD, 10, 10, 1000}, {LU, 10, 10, 1050}, {LD, 10, 10, 1600}, {LU, 10, 10, 1700}}, {1, 3, 1, 3}},
        {"a third quick click starts a new pair",
         {{LD, 10, 10, 1000}, {LU, 10, 10, 1050}, {LD, 10, 10, 1100}, {LU, 10, 10, 1150}, {LD, 10, 10, 1200},
          {LU, 10, 10, 1250}},
         {1, 3, 1, 3 | MOUSE_DOUBLE_LEFT, 1, 3}},
        {"right and middle buttons", {{RD, 5, 5, 1000}, {MV, 6, 6, 1010}, {RU, 6, 6, 1020}, {RD, 6, 6, 1100}, {RU, 6, 6, 1150},
                                      {MD, 6, 6, 2000}, {MU, 6, 6, 2010}},
         {5, 6, 7, 5, 7 | MOUSE_DOUBLE_RIGHT, 9, 11}},
        {"a left press while the right button is held reports the left one",
         {{RD, 5, 5, 1000}, {LD, 5, 5, 1010}, {MV, 7, 7, 1020}, {LU, 7, 7, 1030}, {RU, 7, 7, 1040}}, {5, 1, 2, 3, 7}},
        {"moves with no button, and wheels whatever the buttons do",
         {{MV, 1, 1, 1000}, {LD, 1, 1, 1010}, {MOUSE_KIND_WHEEL_UP, 1, 1, 1020}, {MOUSE_KIND_WHEEL_DOWN, 1, 1, 1030}},
         {0, 1, 13, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new tracker for each case, so the last click of one case cannot pair with the first of
        // the next.
        MouseTracker tracker;
        tracker.reset();
        EXPECT_EQ(feed(tracker, c.messages), c.codes);
    }
}

TEST(MouseTracker, HotIdsAndTheRelativeDragRequest)
{
    MouseTracker tracker;
    tracker.reset();
    // A reset tracker counts as moved; only the start of a relative drag below brings this to 0.
    EXPECT_EQ(tracker.hasMoved(), 1u);
    tracker.setHotControl(7);
    tracker.setHotArea(2);
    EXPECT_EQ(tracker.hotControl(), 7);
    EXPECT_EQ(tracker.hotArea(), 2);
    tracker.requestRelativeDrag(300);
    EXPECT_TRUE(tracker.relativeDragRequested());
    // Even with no window to warp in, starting the drag uses up the request and clears the moved
    // state.
    tracker.beginRelativeDrag(0);
    EXPECT_FALSE(tracker.relativeDragRequested());
    EXPECT_EQ(tracker.hasMoved(), 0u) << "the warp's own move must not count";
    (void)tracker.onMouseMessage(MOUSE_KIND_MOVE, 1, 1, 0, ui::Rect{}, 5);
    EXPECT_EQ(tracker.hasMoved(), 1u);
    tracker.endRelativeDrag(0);
    tracker.reset();
    EXPECT_EQ(tracker.hotControl(), 0);
}

// The window answers MSG_SET_CURSOR the way the main window does.
ui::MessageResult cursorWindowProc(ui::WindowHandle window, std::uint32_t message, ui::MessageParam first,
                                   ui::MessageParam second)
{
    // The second parameter carries the cursor handle, and what setCursor() returns goes back to
    // the sender.
    if (message == MSG_SET_CURSOR)
        return ui::MessageResult(static_cast<std::uintptr_t>(ui::setCursor(static_cast<ui::CursorHandle>(second))));
    return ui::defaultWindowProc(window, message, first, second);
}

TEST(MouseTracker, AKnobDragHidesTheCursorWarpsItAndPutsItBackExactly)
{
    // The last argument 0 keeps a video driver that the environment has already chosen.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_TRUE(ui::startWindowLayer());
    ui::WindowSpec spec;
    spec.title = "tracker";
    spec.style = ui::WS_MAIN | ui::WS_VISIBLE;
    // This is 800 by 600. The origin is away from 0, 0, so mixing up client and screen coordinates
    // would change the results.
    spec.rect = ui::Rect{37, 53, 837, 653};
    spec.proc = cursorWindowProc;
    const ui::WindowHandle window = ui::createWindow(spec);
    ASSERT_NE(window, ui::WindowHandle::none);
    const ui::CursorHandle arrow = ui::systemCursor(ui::SystemCursor::arrow);
    (void)ui::setCursor(arrow);

    // Presses at positions whose absolute coordinates do not map back to the same pixel.
    for (const ui::Point press : {ui::Point{123, 77}, ui::Point{7, 599}, ui::Point{799, 1}}) {
        SCOPED_TRACE(testing::Message() << press.x << "," << press.y);
        MouseTracker tracker;
        tracker.reset();
        ui::Rect outer;
        ASSERT_TRUE(ui::windowRect(window, &outer));
        const ui::Point pressScreen = ui::clientToScreen(window, press);
        // Feeding a message does not move the cursor, so it is put at the press point first; the
        // end of the drag must bring it back there.
        ASSERT_TRUE(ui::setCursorPos(pressScreen));
        EXPECT_EQ(tracker.onMouseMessage(MOUSE_KIND_LEFT_DOWN, press.x, press.y, 0, outer, 1000), 1u);
        tracker.requestRelativeDrag(300);
        tracker.beginRelativeDrag(ui::toParam(window));
        EXPECT_TRUE(tracker.relativeDragActive());
        EXPECT_EQ(ui::currentCursor(), ui::CursorHandle::none) << "hidden while the knob turns";
        EXPECT_EQ(tracker.warpPosition(), (ui::Point{400, 300})) << "the window's centre at the asked height";
        EXPECT_EQ(ui::cursorPos(), ui::clientToScreen(window, {400, 300}));
        EXPECT_EQ(tracker.hasMoved(), 0u);
        const ui::Size desktop = ui::desktopSize();
        // The saved position counts 65536 steps across the desktop and is rounded down. On a
        // desktop 1000 wide, x = 100 becomes 6553, which converts back to 99, so this value alone
        // cannot give the exact pixel. The product is taken in 64 bits because 32768 * 65536 no
        // longer fits in 32.
        EXPECT_EQ(tracker.savedAbsolutePosition().x, std::int32_t(std::int64_t(pressScreen.x) * 65536 / desktop.width));

        // The move is 20 pixels up from the warp point, the first movement that counts after the
        // warp.
        EXPECT_EQ(tracker.onMouseMessage(MOUSE_KIND_MOVE, 400, 280, 0x1, outer, 1010), 2u);
        EXPECT_EQ(tracker.hasMoved(), 1u);
        EXPECT_EQ(tracker.onMouseMessage(MOUSE_KIND_LEFT_UP, 400, 280, 0, outer, 1020), 3u);
        tracker.endRelativeDrag(ui::toParam(window));
        EXPECT_FALSE(tracker.relativeDragActive());
        EXPECT_EQ(ui::cursorPos(), pressScreen) << "back exactly where the press was";
        EXPECT_EQ(ui::currentCursor(), arrow) << "shown again";
        tracker.endRelativeDrag(ui::toParam(window));
        EXPECT_EQ(ui::cursorPos(), pressScreen) << "a second end does nothing";
    }

    MouseTracker idle;
    idle.reset();
    // With no requestRelativeDrag() before it, the start must leave both the drag state and the
    // cursor alone.
    idle.beginRelativeDrag(ui::toParam(window));
    EXPECT_FALSE(idle.relativeDragActive()) << "nothing was asked for";
    EXPECT_EQ(ui::currentCursor(), arrow);
    ui::stopWindowLayer();
}

}  // namespace
