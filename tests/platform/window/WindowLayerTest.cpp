// The window layer on SDL's dummy video driver: windows, handles, z-order,
// focus, the queue, paint and what reaches the SDL window.
#include "WindowTestSupport.h"

#include "platform/window/LayerState.h"

#include <cstring>

using namespace ui;

namespace {

// Reads one pixel of the SDL window as 0xRRGGBB, whatever the surface's own format. Without a
// window or surface, or past its right or bottom edge, it gives 0xDEADBEEF, which no real result
// can equal because those have a zero top byte.
std::uint32_t windowPixel(int x, int y) {
    SDL_Window* window = detail::state().window;
    if (window == nullptr) return 0xDEADBEEF;
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (s == nullptr || x >= s->w || y >= s->h) return 0xDEADBEEF;
    Uint32 p = 0;
    // The pitch is in bytes and can be larger than the width times four, so rows are found through
    // it. The copy into a local avoids reading the bytes through a pointer of another type.
    std::memcpy(&p, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    Uint8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

// Paints its whole update region in the colour value kept in its data.
MessageResult fillProc(WindowHandle w, std::uint32_t code, MessageParam a, MessageParam b) {
    if (code == WM_PAINT) {
        PaintInfo paint;
        if (beginPaint(w, &paint)) {
            // The fill covers the full bounds and is not narrowed to the update region here; a
            // later test checks that pixels outside that region keep their colour. The colour is
            // read at paint time, so new window data shows only where the window is painted again.
            paint.surface->fillRect(paint.surface->bounds(),
                                    std::uint32_t(reinterpret_cast<std::uintptr_t>(windowData(w))));
            endPaint(w, paint);
        }
        return 0;
    }
    // Paint messages return above and are never recorded; everything else lands in received().
    return recordingProc(w, code, a, b);
}

// Answers WM_CREATE with -1, which makes createWindow give WindowHandle::none. It neither records
// nor calls the default procedure.
MessageResult refuseCreate(WindowHandle, std::uint32_t code, MessageParam, MessageParam) {
    return code == WM_CREATE ? -1 : 0;
}

}  // namespace

using WindowLayer = LayerFixture;

TEST_F(WindowLayer, CreateGivesTheParameterAndDestroyReachesChildren) {
    int marker = 0;
    WindowSpec spec;
    spec.style = WS_MAIN | WS_VISIBLE;
    spec.rect = {0, 0, 800, 600};
    spec.proc = &recordingProc;
    spec.createParam = &marker;
    const WindowHandle main = createWindow(spec);
    ASSERT_NE(main, WindowHandle::none);
    ASSERT_FALSE(receivedOf(WM_CREATE).empty());
    // The creation parameter travels unchanged as the second parameter of WM_CREATE.
    EXPECT_EQ(receivedOf(WM_CREATE)[0].second, reinterpret_cast<MessageParam>(&marker));
    EXPECT_EQ(mainWindow(), main);

    WindowSpec childSpec;
    childSpec.style = WS_CHILD | WS_VISIBLE;
    childSpec.rect = {10, 10, 50, 50};
    childSpec.parent = main;
    childSpec.proc = &recordingProc;
    const WindowHandle child = createWindow(childSpec);
    ASSERT_NE(child, WindowHandle::none);
    EXPECT_EQ(windowParent(child), main);

    spec.style = WS_MAIN;
    // The spec is the one that worked above apart from WS_VISIBLE, so the refusal comes from the
    // main window that already exists.
    EXPECT_EQ(createWindow(spec), WindowHandle::none) << "one main window";
    WindowSpec refused;
    refused.style = WS_POPUP;
    refused.proc = &refuseCreate;
    EXPECT_EQ(createWindow(refused), WindowHandle::none);

    EXPECT_TRUE(destroyWindow(main));
    const auto destroyed = receivedOf(WM_DESTROY);
    // Main window and child only. The refused pop-up used refuseCreate, which records nothing, so
    // it cannot add to this count.
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed[0].window, main);  // the parent first, then its children
    EXPECT_EQ(destroyed[1].window, child);
    EXPECT_FALSE(isWindow(child));
    EXPECT_EQ(mainWindow(), WindowHandle::none);
}

TEST_F(WindowLayer, StaleHandlesAreHarmless) {
    const WindowHandle w = makeMain();
    ASSERT_TRUE(destroyWindow(w));
    const WindowHandle never = static_cast<WindowHandle>(0x12345678);
    // Three kinds of bad handle: one whose window is gone, one that was never given out, and none.
    // Each call must fail quietly with its own neutral result: false, zero, null or none.
    for (WindowHandle h : {w, never, WindowHandle::none}) {
        EXPECT_FALSE(isWindow(h));
        EXPECT_FALSE(destroyWindow(h));
        // For WindowHandle::none the expression is false whatever postMessage returns, so only the
        // other two handles must be refused here.
        EXPECT_FALSE(postMessage(h, MSG_APPLICATION + 1, 0, 0) && h != WindowHandle::none);
        EXPECT_EQ(sendMessage(h, MSG_APPLICATION + 1, 1, 2), 0);
        EXPECT_FALSE(invalidateRect(h, nullptr, false));
        EXPECT_FALSE(showWindow(h, SW_SHOW));
        EXPECT_EQ(setFocus(h), WindowHandle::none);
        EXPECT_EQ(setCapture(h), WindowHandle::none);
        Rect r;
        EXPECT_FALSE(windowRect(h, &r));
        EXPECT_FALSE(clientRect(h, &r));
        EXPECT_EQ(windowSurface(h), nullptr);
        EXPECT_EQ(windowData(h), nullptr);
        EXPECT_EQ(dialogItem(h, 1), WindowHandle::none);
        PaintInfo paint;
        EXPECT_FALSE(beginPaint(h, &paint));
        EXPECT_EQ(dispatchMessage({h, WM_PAINT, 0, 0}), 0);
    }
    EXPECT_EQ(dropFileCount(static_cast<DropHandle>(99)), 0u);
    std::string name;
    EXPECT_FALSE(dropFileName(static_cast<DropHandle>(99), 0, &name));
    finishDrop(static_cast<DropHandle>(99));
    // setCursor returns the cursor shown before, and none has been set in this test.
    EXPECT_EQ(setCursor(static_cast<CursorHandle>(77)), CursorHandle::none);
}

// Each window is destroyed before the next is made, so a table that handed out freed handles again
// would repeat a value at once. A stale handle can therefore never come to mean a newer window.
TEST_F(WindowLayer, HandlesAreNeverReused) {
    std::vector<WindowHandle> seen;
    for (int i = 0; i < 20; ++i) {
        WindowSpec spec;
        spec.style = WS_POPUP;
        const WindowHandle h = createWindow(spec);
        ASSERT_NE(h, WindowHandle::none);
        for (WindowHandle old : seen) EXPECT_NE(old, h);
        seen.push_back(h);
        destroyWindow(h);
    }
}

TEST_F(WindowLayer, PostedMessagesComeInOrderThenTheQuit) {
    const WindowHandle w = makeMain();
    pump();
    received().clear();
    // The quit is posted before the five messages yet must arrive after them, so it cannot simply
    // take its place in the queue.
    postQuitMessage(3);
    for (MessageParam i = 0; i < 5; ++i) ASSERT_TRUE(postMessage(w, MSG_APPLICATION + 2, i, 0));
    Message m;
    for (MessageParam i = 0; i < 5; ++i) {
        ASSERT_TRUE(getMessage(&m));
        EXPECT_EQ(m.code, MSG_APPLICATION + 2);
        EXPECT_EQ(m.first, i);
        dispatchMessage(m);
    }
    // getMessage returns false for the quit, which ends a message loop, but still fills in the
    // message: the first parameter is the exit code 3 given above.
    EXPECT_FALSE(getMessage(&m));
    EXPECT_EQ(m.code, WM_QUIT);
    EXPECT_EQ(m.first, 3u);
    EXPECT_EQ(receivedOf(MSG_APPLICATION + 2).size(), 5u);
    // A send on the UI thread runs at once.
    received().clear();
    // A send calls the window procedure directly, so the record is there without pumping, even
    // after the quit was taken.
    sendMessage(w, MSG_APPLICATION + 3, 7, 8);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].first, 7u);
}

// Follows two things that change separately: the update region, which gathers area until it is
// painted, and a flag that says whether area was added since it was last asked for.
TEST_F(WindowLayer, PaintsAreCoalescedAndTheFlagTellsOfNewOnes) {
    const WindowHandle w = makeMain();
    pump();
    EXPECT_FALSE(paintAddedSinceLastLook());
    Rect a{10, 10, 20, 20}, b{100, 100, 120, 110};
    ASSERT_TRUE(invalidateRect(w, &a, false));
    ASSERT_TRUE(invalidateRect(w, &b, false));
    // One look answers for both invalidations and resets the flag; the region stays as it is.
    EXPECT_TRUE(paintAddedSinceLastLook());
    EXPECT_FALSE(paintAddedSinceLastLook()) << "looking clears it";
    Region pending;
    ASSERT_TRUE(updateRegion(w, &pending));
    // The expected area is the two rectangles alone, without the gap between them.
    Region both(a);
    both.add(b);
    EXPECT_TRUE(pending.sameArea(both));
    Message m;
    // Taking WM_PAINT out of the queue validates nothing, so the region is still pending for
    // beginPaint below.
    ASSERT_TRUE(peekMessage(&m, true));
    EXPECT_EQ(m.code, WM_PAINT);
    EXPECT_FALSE(paintAddedSinceLastLook());
    // A paint that is not validated comes again; a new invalidation shows in the flag.
    invalidateRect(w, &a, false);
    // Rectangle a was already pending, so the region did not grow, yet the flag must be set again.
    EXPECT_TRUE(paintAddedSinceLastLook());
    PaintInfo paint;
    ASSERT_TRUE(beginPaint(w, &paint));
    EXPECT_TRUE(paint.region.sameArea(both));
    // The region keeps the two parts, while the rectangle is the box around both: from the corner
    // (10, 10) of a to the corner (120, 110) of b.
    EXPECT_EQ(paint.rect, (Rect{10, 10, 120, 110}));
    endPaint(w, paint);
    // After beginPaint and endPaint the region is empty, so no further WM_PAINT is made.
    EXPECT_FALSE(peekMessage(&m, false));
    // Invalidation is clipped to the client.
    Rect outside{900, 900, 950, 950};
    invalidateRect(w, &outside, false);
    // The client is 800 x 600, so a rectangle starting at (900, 900) leaves nothing once clipped
    // and no paint follows.
    EXPECT_FALSE(peekMessage(&m, false));
}

TEST_F(WindowLayer, PaintReachesTheSdlWindowOnlyWhereInvalid) {
    const WindowHandle w = makeMain(&fillProc);
    // Must come before the pump, because the first paint reads its colour from here.
    setWindowData(w, reinterpret_cast<void*>(std::uintptr_t(0x0000FF)));  // red colour value
    pump();
    EXPECT_EQ(windowPixel(5, 5), 0xFF0000u);
    setWindowData(w, reinterpret_cast<void*>(std::uintptr_t(0xFF0000)));  // blue
    Rect part{0, 0, 10, 10};
    // The colour changed for the whole window, but only this part is made invalid. At y 5, x 5
    // turns blue and x 15 keeps the red of the first paint.
    invalidateRect(w, &part, false);
    pump();
    EXPECT_EQ(windowPixel(5, 5), 0x0000FFu);
    EXPECT_EQ(windowPixel(15, 5), 0xFF0000u) << "outside the paint rectangle nothing changed";
}

// The pop-up has its own place on the screen but is drawn into the same SDL window, so its picture
// must go over the main window's and come off again.
TEST_F(WindowLayer, PopupsAreComposedOverTheMainWindowAndLeaveNoTrace) {
    const WindowHandle main = makeMain(&fillProc);
    setWindowData(main, reinterpret_cast<void*>(std::uintptr_t(0x00FF00)));
    pump();
    WindowSpec spec;
    spec.style = WS_POPUP | WS_VISIBLE;
    spec.rect = {200, 150, 300, 200};  // screen: client (100, 100) of the main window
    spec.parent = main;
    spec.proc = &fillProc;
    const WindowHandle popup = createWindow(spec);
    setWindowData(popup, reinterpret_cast<void*>(std::uintptr_t(0xFFFFFF)));
    pump();
    // With the main window at (100, 50), the pop-up covers client x 100 to 199 and y 100 to 149.
    // The next line tests x 99, just beside it.
    EXPECT_EQ(windowPixel(150, 120), 0xFFFFFFu);
    EXPECT_EQ(windowPixel(99, 120), 0x00FF00u);
    // windowFromPoint takes screen coordinates: (250, 170) is client (150, 120), and (120, 70) is
    // client (20, 20).
    EXPECT_EQ(windowFromPoint({250, 170}), popup);
    EXPECT_EQ(windowFromPoint({120, 70}), main);
    destroyWindow(popup);
    // There is no pump in between, so destroyWindow itself has to put the covered picture back,
    // without the main window painting.
    EXPECT_EQ(windowPixel(150, 120), 0x00FF00u) << "the main window's picture shows again";
}

TEST_F(WindowLayer, ZOrderAndFocus) {
    const WindowHandle main = makeMain();
    WindowSpec spec;
    spec.style = WS_CHILD | WS_VISIBLE;
    spec.parent = main;
    spec.proc = &recordingProc;
    spec.rect = {0, 0, 100, 100};
    const WindowHandle low = createWindow(spec);
    spec.rect = {50, 50, 150, 150};
    const WindowHandle high = createWindow(spec);
    // Client (75, 75) lies in both children, which cover 0 to 99 and 50 to 149.
    const Point overlap = clientToScreen(main, {75, 75});
    EXPECT_EQ(windowFromPoint(overlap), high) << "later siblings lie on top";
    EXPECT_TRUE(bringWindowToTop(low));
    EXPECT_EQ(windowFromPoint(overlap), low);
    showWindow(low, SW_HIDE);
    // A hidden window is passed over in the search even though it is still the topmost.
    EXPECT_EQ(windowFromPoint(overlap), high);
    // Only the hidden child covers (10, 10), so the search falls through to the parent.
    EXPECT_EQ(windowFromPoint(clientToScreen(main, {10, 10})), main);

    // Creating two visible children and raising one of them has not moved the focus.
    EXPECT_EQ(focusWindow(), main) << "the main window starts with the focus";
    received().clear();
    // setFocus returns the window that had the focus before.
    EXPECT_EQ(setFocus(high), main);
    EXPECT_EQ(focusWindow(), high);
    ASSERT_EQ(receivedOf(WM_KILLFOCUS).size(), 1u);
    EXPECT_EQ(receivedOf(WM_KILLFOCUS)[0].window, main);
    ASSERT_EQ(receivedOf(WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(receivedOf(WM_SETFOCUS)[0].window, high);
    // The window gaining the focus is told in the first parameter which one lost it.
    EXPECT_EQ(receivedOf(WM_SETFOCUS)[0].first, toParam(main));
    destroyWindow(high);
    EXPECT_EQ(focusWindow(), main) << "focus goes back when its window goes";
}

TEST_F(WindowLayer, GeometryAndCoordinates) {
    const WindowHandle main = makeMain();
    Rect r;
    ASSERT_TRUE(windowRect(main, &r));
    // The window rectangle is exactly the one asked for and as large as the client, so no frame or
    // title bar is counted.
    EXPECT_EQ(r, (Rect{100, 50, 900, 650}));
    ASSERT_TRUE(clientRect(main, &r));
    EXPECT_EQ(r, (Rect{0, 0, 800, 600}));
    // Adds the window's origin: (1 + 100, 2 + 50).
    EXPECT_EQ(clientToScreen(main, {1, 2}), (Point{101, 52}));
    EXPECT_EQ(screenToClient(main, {101, 52}), (Point{1, 2}));
    // moveWindow takes a position and a size, while Rect holds edges: 10 + 800 = 810 and 20 + 600
    // = 620.
    ASSERT_TRUE(moveWindow(main, 10, 20, 800, 600));
    ASSERT_TRUE(windowRect(main, &r));
    EXPECT_EQ(r, (Rect{10, 20, 810, 620}));
    // The layer's frame origin must follow the main window, since screen and client coordinates
    // differ by it.
    EXPECT_EQ(detail::state().frameOrigin, (Point{10, 20}));
    const Size desk = desktopSize();
    EXPECT_GT(desk.width, 0);
    EXPECT_GT(desk.height, 0);
    EXPECT_TRUE(minimizeWindow(main));
    EXPECT_TRUE(isMinimized(main));
    EXPECT_TRUE(restoreWindow(main));
    EXPECT_FALSE(isMinimized(main));
}

TEST_F(WindowLayer, DefaultProcedureClosesOnTheCloseCommand) {
    const WindowHandle main = makeMain();
    sendMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(receivedOf(WM_CLOSE).size(), 1u);
    // Everything happened inside the send: the default procedure answered SC_CLOSE with WM_CLOSE,
    // and WM_CLOSE by destroying the window. No pump was needed.
    EXPECT_FALSE(isWindow(main));
}

TEST_F(WindowLayer, CursorsHaveHandlesWhateverTheDriver) {
    makeMain();
    const CursorHandle arrow = systemCursor(SystemCursor::arrow);
    EXPECT_NE(arrow, CursorHandle::none);
    EXPECT_EQ(systemCursor(SystemCursor::arrow), arrow) << "made once";
    EXPECT_NE(systemCursor(SystemCursor::no), arrow);
    std::vector<std::uint32_t> picture(16 * 16, 0xFF000000);
    const CursorHandle own = createCursor(picture.data(), 16, 16, 3, 3);
    EXPECT_NE(own, CursorHandle::none);
    // Each call returns the cursor it replaces, so these lines form a chain: nothing, arrow, own,
    // and then nothing again.
    EXPECT_EQ(setCursor(arrow), CursorHandle::none);
    EXPECT_EQ(setCursor(own), arrow);
    EXPECT_EQ(setCursor(CursorHandle::none), own) << "none hides it and gives back the shown one";
    EXPECT_EQ(currentCursor(), CursorHandle::none);
    // The cursor is already hidden at this point, so the one destroyed is not the one shown.
    destroyCursor(own);
    EXPECT_EQ(setCursor(own), CursorHandle::none);
}

TEST_F(WindowLayer, APopupBeforeTheMainWindowIsShownThenJoinsIt) {
    WindowSpec spec;
    spec.style = WS_POPUP | WS_TOPMOST | WS_VISIBLE;
    spec.rect = {300, 250, 500, 350};
    spec.proc = &fillProc;
    const WindowHandle splash = createWindow(spec);
    // The procedure reads the colour when it paints, so setting it after creation is early enough
    // as long as it comes before the pump.
    setWindowData(splash, reinterpret_cast<void*>(std::uintptr_t(0xFFFFFF)));
    pump();
    ASSERT_NE(detail::state().window, nullptr);
    // Without a main window the SDL window is as large as the pop-up and starts at its corner, so
    // (10, 10) is a pixel of the pop-up. Once the main window exists, the same point belongs to
    // that one.
    EXPECT_EQ(windowPixel(10, 10), 0xFFFFFFu) << "the SDL window shows the popup alone";
    const WindowHandle main = makeMain(&fillProc);  // at (100, 50)
    setWindowData(main, reinterpret_cast<void*>(std::uintptr_t(0x0000FF)));
    pump();
    EXPECT_STREQ(SDL_GetWindowTitle(detail::state().window), "Test");
    EXPECT_EQ(detail::state().frameOrigin, (Point{100, 50}));
    // The screen place (300, 250) less the main window's origin (100, 50) puts the pop-up at
    // client (200, 200), so (210, 210) lies inside it.
    EXPECT_EQ(windowPixel(210, 210), 0xFFFFFFu) << "the popup stays on top at its screen place";
    EXPECT_EQ(windowPixel(10, 10), 0xFF0000u);
    setWindowText(main, "Renamed");
    EXPECT_STREQ(SDL_GetWindowTitle(detail::state().window), "Renamed");
    destroyWindow(splash);
    EXPECT_EQ(windowPixel(210, 210), 0xFF0000u);
}

namespace {
// The procedure that subclassProc replaced and to which it passes on whatever it does not take.
WindowProc previousProc = nullptr;
int subclassed = 0;
// Takes the Return key and counts it, so the replaced procedure never sees it. All other messages,
// other keys included, are passed on with their result.
MessageResult subclassProc(WindowHandle w, std::uint32_t code, MessageParam a, MessageParam b) {
    if (code == WM_KEYDOWN && a == VK_RETURN) {
        ++subclassed;
        return 0;  // taken
    }
    return previousProc(w, code, a, b);
}
}  // namespace

TEST_F(WindowLayer, ASubclassSeesMessagesFirst) {
    const WindowHandle main = makeMain();
    // The old procedure is stored before the pump, because subclassProc calls it for nearly every
    // message.
    previousProc = setWindowProc(main, &subclassProc);
    EXPECT_EQ(previousProc, &recordingProc);
    pump();
    received().clear();
    sendMessage(main, WM_KEYDOWN, VK_RETURN, 1);
    sendMessage(main, WM_KEYDOWN, VK_SPACE, 1);
    EXPECT_EQ(subclassed, 1);
    // Two keys were sent but only Space reached recordingProc, so Return stopped at the subclass.
    ASSERT_EQ(receivedOf(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(receivedOf(WM_KEYDOWN)[0].first, MessageParam(VK_SPACE));
    // A null procedure gives null back, not the address of subclassProc. The same answer comes for
    // a window that is gone, two lines below.
    EXPECT_EQ(setWindowProc(main, nullptr), nullptr);
    destroyWindow(main);
    EXPECT_EQ(setWindowProc(main, &subclassProc), nullptr);
}
