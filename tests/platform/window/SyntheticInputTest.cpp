// Made-up input reaches windows through the layer's ordinary path.
#include "platform/window/SyntheticInput.h"

#include "WindowTestSupport.h"

using namespace ui;

using SyntheticInput = LayerFixture;

// Pushes one event of each kind, pumps once, and compares the whole sequence of message codes, so
// order, extra messages and lost ones are all checked.
TEST_F(SyntheticInput, MouseKeysWheelDropAndClose) {
    const WindowHandle main = makeMain();
    pump();
    // Drops what creating the window recorded, so the list starts with the pushed input.
    received().clear();
    // The ui:: prefix tells these functions from the global helpers of the same names in
    // WindowTestSupport.h, which push raw SDL events.
    ASSERT_TRUE(ui::pushMouseMove({10, 20}));
    ASSERT_TRUE(ui::pushMouseButton({30, 40}, 1, true));
    ASSERT_TRUE(ui::pushMouseButton({30, 40}, 1, false));
    ASSERT_TRUE(ui::pushMouseButton({31, 41}, 3, true));
    // A wheel turn of zero succeeds but sends nothing: the expected list has a single
    // WM_MOUSEWHEEL, and it carries the -1 of the next line.
    ASSERT_TRUE(ui::pushMouseWheel(0));
    ASSERT_TRUE(ui::pushMouseWheel(-1));
    ASSERT_TRUE(ui::pushKey('A', true, false));
    ASSERT_TRUE(ui::pushKey(VK_NUMPAD0 + 7, true, false));
    ASSERT_TRUE(ui::pushKey(VK_LEFT, true, true, true, false));
    ASSERT_TRUE(ui::pushKey('0', true, false));
    // A refused key must leave no message either; the list below has just the four accepted key
    // presses.
    ASSERT_FALSE(ui::pushKey(250, true, false));
    ASSERT_TRUE(ui::pushText("x"));
    const std::string files[] = {"/tmp/a.wav", "/tmp/b c.vks"};
    ASSERT_TRUE(ui::pushDropFiles(files));
    ASSERT_TRUE(ui::pushQuit());
    pump();
    std::vector<std::uint32_t> codes;
    // Paint messages depend on what is invalid at the moment, not on the input, so they are left
    // out of the comparison.
    for (const Received& r : received())
        if (r.code != WM_PAINT && r.code != WM_ERASEBKGND) codes.push_back(r.code);
    const std::vector<std::uint32_t> want = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEWHEEL,
                                             WM_KEYDOWN,   WM_KEYDOWN,     WM_KEYDOWN,   WM_KEYDOWN,     WM_CHAR,
                                             WM_DROPFILES, WM_SYSCOMMAND,  WM_CLOSE,     WM_DESTROY};
    EXPECT_EQ(codes, want);
    EXPECT_EQ(unpackPoint(receivedOf(WM_LBUTTONDOWN)[0].second), (Point{30, 40}));
    EXPECT_EQ(unpackPoint(receivedOf(WM_MOUSEMOVE)[0].second), (Point{10, 20}));
    // The turn is a signed number in the upper 16 bits of the first parameter, 120 for a notch.
    // Without the narrowing cast, -120 would read as 65416.
    EXPECT_EQ(std::int16_t(receivedOf(WM_MOUSEWHEEL)[0].first >> 16), -120);
    const auto keys = receivedOf(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].first, MessageParam('A'));
    EXPECT_EQ(keys[1].first, MessageParam(VK_NUMPAD0 + 7));
    EXPECT_EQ(keys[2].first, MessageParam(VK_LEFT));
    EXPECT_NE(keys[2].second & KEY_DATA_REPEAT, 0u);
    EXPECT_EQ(keys[3].first, MessageParam('0'));
    EXPECT_EQ(receivedOf(WM_CHAR)[0].first, MessageParam('x'));
    // The quit push arrives as the close command. The default procedure turns that into WM_CLOSE
    // and then destroys the window, which gives the last three codes of the list.
    EXPECT_EQ(receivedOf(WM_SYSCOMMAND)[0].first, SC_CLOSE);
    EXPECT_FALSE(isWindow(main)) << "the default procedure closed it";
}

TEST_F(SyntheticInput, FullscreenKeepsClientCoordinates) {
    const WindowHandle main = makeMain();
    pump();
    if (!setFullscreen(true)) GTEST_SKIP() << "the video driver refuses fullscreen";
    EXPECT_TRUE(isFullscreen());
    moveWindow(main, 0, 0, 800, 600);
    pump();
    received().clear();
    // The points include the first and the last client pixel, (0, 0) and (799, 599), so an offset
    // or a scale left in the coordinates would show at one of them.
    for (const Point p : {Point{0, 0}, Point{400, 300}, Point{799, 599}, Point{123, 456}}) {
        ASSERT_TRUE(ui::pushMouseButton(p, 1, true));
        ASSERT_TRUE(ui::pushMouseButton(p, 1, false));
    }
    pump();
    // Four presses were pushed; the releases are recorded under WM_LBUTTONUP and do not count
    // here.
    const auto downs = receivedOf(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(unpackPoint(downs[0].second), (Point{0, 0}));
    EXPECT_EQ(unpackPoint(downs[1].second), (Point{400, 300}));
    EXPECT_EQ(unpackPoint(downs[2].second), (Point{799, 599}));
    EXPECT_EQ(unpackPoint(downs[3].second), (Point{123, 456}));
    Rect client;
    ASSERT_TRUE(clientRect(main, &client));
    EXPECT_EQ(client, (Rect{0, 0, 800, 600}));
    EXPECT_TRUE(setFullscreen(false));
    EXPECT_FALSE(isFullscreen());
}
