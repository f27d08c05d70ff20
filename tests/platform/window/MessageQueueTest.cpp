// SDL input through the queue: mouse targets and coalesced moves, the wheel,
// keys and their state, capture, and dropped files.
#include "WindowTestSupport.h"

#include <cstring>

using namespace ui;

using MessageQueue = LayerFixture;

// Feeds made-up SDL events into the queue and checks the window messages that come out: their
// codes, packed parameters, target windows and the key, cursor and capture state left behind. A
// typical test makes the main window, pumps so that its creation messages are gone, clears the
// shared record, pushes events, pumps again and reads received(). Leaving out the first pump or
// the clear would mix start-up messages into the counts. The drop tests put dropProc in front of
// the recording procedure, because a drop can be read only while its message is being handled.
TEST_F(MessageQueue, MovesAreCoalescedButtonsKeepTheirPlace) {
    const WindowHandle main = makeMain();
    pump();
    received().clear();
    pushMouseMove(10, 10);
    pushMouseMove(20, 20);
    pushMouseMove(30, 25);
    pushMouseButton(31, 26, SDL_BUTTON_LEFT, true);
    // This move also displaces (30, 25), although the press was queued between them. What remains
    // is press (31, 26), move (40, 30), release (41, 31).
    pushMouseMove(40, 30);
    pushMouseButton(41, 31, SDL_BUTTON_LEFT, false);
    pump();
    std::vector<Received> mouse;
    // Paints and other messages may arrive in the same pump, so only the range of mouse codes is
    // kept.
    for (const Received& r : received())
        if (r.code >= WM_MOUSEMOVE && r.code <= WM_MOUSEWHEEL) mouse.push_back(r);
    // A move waiting in the queue is dropped for a newer one, whatever lies between.
    ASSERT_EQ(mouse.size(), 3u);
    EXPECT_EQ(mouse[0].code, WM_LBUTTONDOWN);
    EXPECT_EQ(unpackPoint(mouse[0].second), (Point{31, 26}));
    EXPECT_EQ(mouse[0].first & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(mouse[1].code, WM_MOUSEMOVE);
    EXPECT_EQ(unpackPoint(mouse[1].second), (Point{40, 30}));
    EXPECT_EQ(mouse[1].first & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(mouse[1].window, main);
    EXPECT_EQ(mouse[2].code, WM_LBUTTONUP);
    // The button flags describe the state after the event: the press already carries MK_LBUTTON,
    // the release no longer does.
    EXPECT_EQ(mouse[2].first & MK_LBUTTON, 0u);
    // The client area starts at (100, 50) on the screen, so client (41, 31) is screen (141, 81).
    EXPECT_EQ(cursorPos(), (Point{141, 81})) << "screen position of the last event";
}

TEST_F(MessageQueue, WheelWithoutDeltaGivesNothing) {
    makeMain();
    pump();
    received().clear();
    // The wheel events below set no position. The expected point comes from this move: client (50,
    // 60) plus the origin (100, 50) is (150, 110).
    pushMouseMove(50, 60);
    // The first event scrolls only sideways (x = 1, y = 0) and must give no message. The others
    // give 120 per step: 1 becomes 120 and -2 becomes -240.
    for (int y : {0, 1, -2}) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        e.wheel.x = y == 0 ? 1 : 0;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    pump();
    const auto wheels = receivedOf(WM_MOUSEWHEEL);
    ASSERT_EQ(wheels.size(), 2u);
    // The delta is the signed high word. Without the cast to 16 bits, -240 would read as 65296.
    EXPECT_EQ(std::int16_t(wheels[0].first >> 16), 120);
    EXPECT_EQ(std::int16_t(wheels[1].first >> 16), -240);
    EXPECT_EQ(unpackPoint(wheels[0].second), (Point{150, 110})) << "wheel positions are screen positions";
}

TEST_F(MessageQueue, CaptureTakesTheMouseFromWindowsOnTop) {
    const WindowHandle main = makeMain();
    WindowSpec spec;
    spec.style = WS_CHILD | WS_VISIBLE;
    spec.parent = main;
    spec.proc = &recordingProc;
    // The child covers the corner of the main window where both clicks land, so without capture it
    // is the target.
    spec.rect = {0, 0, 100, 100};
    const WindowHandle child = createWindow(spec);
    pump();
    received().clear();
    pushMouseButton(10, 10, SDL_BUTTON_RIGHT, true);
    pump();
    ASSERT_EQ(receivedOf(WM_RBUTTONDOWN).size(), 1u);
    EXPECT_EQ(receivedOf(WM_RBUTTONDOWN)[0].window, child);
    // setCapture returns the previous holder: none here, and main when the child takes over below.
    EXPECT_EQ(setCapture(main), WindowHandle::none);
    EXPECT_EQ(captureWindow(), main);
    // Still over the child, but the capture now decides the target.
    pushMouseButton(12, 12, SDL_BUTTON_RIGHT, false);
    pump();
    ASSERT_EQ(receivedOf(WM_RBUTTONUP).size(), 1u);
    EXPECT_EQ(receivedOf(WM_RBUTTONUP)[0].window, main);
    EXPECT_EQ(setCapture(child), main);
    // The window that loses the capture is told, not the one that gains it.
    ASSERT_EQ(receivedOf(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(receivedOf(WM_CAPTURECHANGED)[0].window, main);
    EXPECT_TRUE(releaseCapture());
    EXPECT_EQ(captureWindow(), WindowHandle::none);
}

TEST_F(MessageQueue, KeysReachTheFocusWithStateAndRepeat) {
    const WindowHandle main = makeMain();
    pump();
    received().clear();
    pushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    // The keypad key must stay a numpad digit even though Shift is held.
    pushKey(SDLK_KP_3, SDL_SCANCODE_KP_3, true, KMOD_LSHIFT);
    pushKey(SDLK_RIGHT, SDL_SCANCODE_RIGHT, true, KMOD_LSHIFT);
    // The last argument marks an automatic repeat. It has to show up as KEY_DATA_REPEAT in the
    // fourth key message and be absent from the third.
    pushKey(SDLK_RIGHT, SDL_SCANCODE_RIGHT, true, KMOD_LSHIFT, true);
    pump();
    EXPECT_TRUE(isKeyDown(VK_SHIFT));
    EXPECT_FALSE(isKeyDown(VK_CONTROL));
    EXPECT_TRUE(isKeyDown(VK_RIGHT));
    const auto downs = receivedOf(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 4u);
    EXPECT_EQ(downs[0].first, VK_SHIFT);
    EXPECT_EQ(downs[1].first, VK_NUMPAD0 + 3);
    EXPECT_EQ(downs[2].first, VK_RIGHT);
    EXPECT_EQ(downs[2].second & KEY_DATA_REPEAT, 0u);
    EXPECT_NE(downs[3].second & KEY_DATA_REPEAT, 0u);
    for (const Received& r : downs) EXPECT_EQ(r.window, main);
    pushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false, 0);
    pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, true, 0);
    pump();
    EXPECT_FALSE(isKeyDown(VK_SHIFT));
    // Enter has no text input; translation gives its character.
    const auto chars = receivedOf(WM_CHAR);
    // The record was not cleared since the first keys, so this also shows that Shift, the keypad
    // digit and the arrow gave no character by themselves.
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].first, VK_RETURN);
}

TEST_F(MessageQueue, TextInputGivesCharacters) {
    makeMain();
    pump();
    received().clear();
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "a\xC3\xA9");  // a, e acute
    SDL_PushEvent(&e);
    pump();
    const auto chars = receivedOf(WM_CHAR);
    // Three UTF-8 bytes give two messages: the pair C3 A9 is decoded to the single code point E9.
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].first, MessageParam('a'));
    EXPECT_EQ(chars[1].first, 0xE9u);
}

namespace {

void pushDrop(Uint32 type, const char* file) {
    SDL_Event e{};
    e.type = type;
    // The name is a copy from SDL's allocator because in SDL 2 the receiver of a drop event frees
    // it with SDL_free; a literal could not be freed. Begin and complete carry no name.
    e.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
    SDL_PushEvent(&e);
}

// Copies of the last drop, kept because its handle does not outlive the message. They change only
// when WM_DROPFILES arrives, so a test must also count the messages to know that the values are
// fresh.
std::vector<std::string> dropped;
Point dropAt;
bool dropInside = false;

// Reads the files and the point first and forwards afterwards: the forwarded message ends in the
// default procedure, which finishes the drop and makes the handle useless.
MessageResult dropProc(WindowHandle w, std::uint32_t code, MessageParam a, MessageParam b) {
    if (code == WM_DROPFILES) {
        const auto drop = static_cast<DropHandle>(a);
        dropped.clear();
        for (std::uint32_t i = 0; i < dropFileCount(drop); ++i) {
            std::string name;
            if (dropFileName(drop, i, &name)) dropped.push_back(name);
        }
        dropInside = dropPoint(drop, &dropAt);
    }
    return recordingProc(w, code, a, b);
}

}  // namespace

TEST_F(MessageQueue, DroppedFilesBetweenBeginAndCompleteAreOneDrop) {
    makeMain(&dropProc);
    pump();
    received().clear();
    // The drop events set no position; the drop takes the last mouse position, in client
    // coordinates.
    pushMouseMove(300, 200);
    pushDrop(SDL_DROPBEGIN, nullptr);
    pushDrop(SDL_DROPFILE, "/tmp/one.wav");
    pushDrop(SDL_DROPFILE, "/tmp/two words.mp3");
    pushDrop(SDL_DROPFILE, "/tmp/three");
    pushDrop(SDL_DROPCOMPLETE, nullptr);
    pump();
    const auto drops = receivedOf(WM_DROPFILES);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/one.wav", "/tmp/two words.mp3", "/tmp/three"}));
    EXPECT_TRUE(dropInside);
    EXPECT_EQ(dropAt, (Point{300, 200}));
    // The default procedure finished the drop: the handle is gone.
    const auto handle = static_cast<DropHandle>(drops[0].first);
    // A finished handle is answered with zero files and false, and the null point is accepted.
    EXPECT_EQ(dropFileCount(handle), 0u);
    EXPECT_FALSE(dropPoint(handle, nullptr));

    // A drop with no files gives no message; one after the mouse left is outside.
    received().clear();
    pushDrop(SDL_DROPBEGIN, nullptr);
    pushDrop(SDL_DROPCOMPLETE, nullptr);
    SDL_Event leave{};
    leave.type = SDL_WINDOWEVENT;
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    SDL_PushEvent(&leave);
    pushDrop(SDL_DROPBEGIN, nullptr);
    pushDrop(SDL_DROPFILE, "/tmp/x.wav");
    pushDrop(SDL_DROPCOMPLETE, nullptr);
    pump();
    // The count covers both sequences, so the single message belongs to the drop with x.wav, and
    // the empty one gave none.
    EXPECT_EQ(receivedOf(WM_DROPFILES).size(), 1u);
    EXPECT_FALSE(dropInside);
}

TEST_F(MessageQueue, WindowWithoutAcceptFilesGetsNoDrop) {
    WindowSpec spec;
    // Made by hand instead of by makeMain(), with just these two style flags: the same complete
    // sequence of drop events then yields no message.
    spec.style = WS_MAIN | WS_VISIBLE;
    spec.rect = {0, 0, 800, 600};
    spec.proc = &recordingProc;
    ASSERT_NE(createWindow(spec), WindowHandle::none);
    pushDrop(SDL_DROPBEGIN, nullptr);
    pushDrop(SDL_DROPFILE, "/tmp/one.wav");
    pushDrop(SDL_DROPCOMPLETE, nullptr);
    pump();
    EXPECT_TRUE(receivedOf(WM_DROPFILES).empty());
}

TEST_F(MessageQueue, CloseOfTheSdlWindowAsksTheMainWindow) {
    const WindowHandle main = makeMain();
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    Message m;
    // getMessage returning true matters: SDL_QUIT becomes a close request to the main window and
    // does not end the loop by itself.
    ASSERT_TRUE(getMessage(&m));
    // The new window was not pumped, so paints may come first. They are dispatched, not just
    // skipped, so that the window gets painted and the close request can follow.
    while (m.code == WM_PAINT) {
        dispatchMessage(m);
        ASSERT_TRUE(getMessage(&m));
    }
    EXPECT_EQ(m.window, main);
    EXPECT_EQ(m.code, WM_SYSCOMMAND);
    EXPECT_EQ(m.first, SC_CLOSE);
}

TEST_F(MessageQueue, WaitServingMessagesKeepsInputQueued) {
    makeMain();
    pump();
    received().clear();
    pushKey(SDLK_a, SDL_SCANCODE_A, true);
    int asked = 0;
    // The condition is not expected to hold within the limit of 30, so the wait gives up with
    // false. The counter shows that it was asked repeatedly.
    EXPECT_FALSE(waitServingMessages([&] { return ++asked > 1000000; }, 30));
    EXPECT_GT(asked, 1);
    EXPECT_TRUE(received().empty()) << "nothing is dispatched while waiting";
    pump();
    EXPECT_EQ(receivedOf(WM_KEYDOWN).size(), 1u);
    // With a condition that already holds, the wait returns true without needing a limit.
    EXPECT_TRUE(waitServingMessages([] { return true; }));
}

TEST_F(MessageQueue, LosingTheDesktopFocusReleasesHeldKeys) {
    makeMain();
    pushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
    pump();
    EXPECT_TRUE(isKeyDown(VK_CONTROL));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // No key release is pushed: losing the focus alone has to clear the held Ctrl, whose release
    // would go to another program.
    SDL_PushEvent(&e);
    pump();
    EXPECT_FALSE(isKeyDown(VK_CONTROL));
}
