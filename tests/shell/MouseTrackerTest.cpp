// The mouse tracker's event codes and its own double-click timing.
#include "shell/MouseTracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Scripted mouse messages, each with its own time, are fed to a fresh tracker, and the codes it
// returns are compared with a table. No real clock is involved, so the limits for double clicks
// can be tested exactly. A second test covers the hot ids and the order of calls around a relative
// drag.
struct Message {
    std::int32_t kind;
    std::int32_t x;
    std::int32_t y;
    std::uint32_t atMs;
};

// Returns one code per message, in order, so the lists in the table line up entry by entry.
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
    const struct {
        const char* label;
        std::vector<Message> messages;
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
        MouseTracker tracker;
        // Starts each case without a remembered click or button.
        tracker.reset();
        EXPECT_EQ(feed(tracker, c.messages), c.codes);
    }
}

TEST(MouseTracker, HotIdsAndTheRelativeDragRequest)
{
    MouseTracker tracker;
    tracker.reset();
    EXPECT_EQ(tracker.hasMoved(), 1u);
    tracker.setHotControl(7);
    tracker.setHotArea(2);
    EXPECT_EQ(tracker.hotControl(), 7);
    EXPECT_EQ(tracker.hotArea(), 2);
    // The request stays pending until beginRelativeDrag takes it up, which also clears the moved
    // flag.
    tracker.requestRelativeDrag(300);
    EXPECT_TRUE(tracker.relativeDragRequested());
    tracker.beginRelativeDrag(0);
    EXPECT_FALSE(tracker.relativeDragRequested());
    EXPECT_EQ(tracker.hasMoved(), 0u) << "the warp's own move must not count";
    (void)tracker.onMouseMessage(MOUSE_KIND_MOVE, 1, 1, 0, ui::Rect{}, 5);
    EXPECT_EQ(tracker.hasMoved(), 1u);
    tracker.endRelativeDrag(0);
    tracker.reset();
    EXPECT_EQ(tracker.hotControl(), 0);
}

}  // namespace
