// Modal message boxes: answered by the responder, by keys and by the mouse;
// the owner gets no input meanwhile, everything else keeps running.
#include "WindowTestSupport.h"

#include "platform/window/LayerState.h"

#include <cstring>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace ui;

namespace {

class Recorder : public MessageBoxResponder {
public:
    std::int32_t reply = 0;
    std::vector<MessageBoxRequest> asked;
    std::int32_t answer(const MessageBoxRequest& request) override {
        asked.push_back(request);
        return reply;
    }
};

// Runs a job on the UI thread from inside the modal loop: a posted message
// to a helper window runs it when the loop dispatches it.
std::function<void()> insideJob;
MessageResult jobProc(WindowHandle w, std::uint32_t code, MessageParam a, MessageParam b) {
    if (code == MSG_APPLICATION + 9 && insideJob) {
        auto job = std::move(insideJob);
        insideJob = nullptr;
        job();
        return 0;
    }
    return recordingProc(w, code, a, b);
}

// The open box: the focused button's dialog.
WindowHandle openBox() {
    const WindowHandle focus = focusWindow();
    const WindowHandle parent = windowParent(focus);
    return detail::state().modal.empty() ? WindowHandle::none : (parent != WindowHandle::none ? parent : focus);
}

// Screen point -> SDL window pixel (not fullscreen).
Point framePoint(Point screen) { return {screen.x - detail::state().frameOrigin.x, screen.y - detail::state().frameOrigin.y}; }

std::uint32_t framePixel(Point p) { return detail::state().frame.pixel(p.x, p.y); }

}  // namespace

using MessageBox = LayerFixture;

TEST_F(MessageBox, TheResponderAnswersAndRecords) {
    const WindowHandle main = makeMain();
    Recorder recorder;
    recorder.reply = IDNO;
    setMessageBoxResponder(&recorder);
    EXPECT_EQ(messageBox(main, "Overwrite existing file?", "Marvane Alert", MB_YESNO), IDNO);
    ASSERT_EQ(recorder.asked.size(), 1u);
    EXPECT_EQ(recorder.asked[0].caption, "Marvane Alert");
    EXPECT_EQ(recorder.asked[0].text, "Overwrite existing file?");
    EXPECT_EQ(recorder.asked[0].style, MB_YESNO);
    EXPECT_EQ(recorder.asked[0].owner, main);
}

TEST_F(MessageBox, KeysAnswerByDefaultAndCancelButtons) {
    struct Case {
        std::uint32_t style;
        std::vector<std::pair<SDL_Keycode, SDL_Scancode>> keys;
        std::uint16_t mod;
        std::int32_t answer;
    };
    const auto enter = std::make_pair(SDLK_RETURN, SDL_SCANCODE_RETURN);
    const auto esc = std::make_pair(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    const auto tab = std::make_pair(SDLK_TAB, SDL_SCANCODE_TAB);
    const auto space = std::make_pair(SDLK_SPACE, SDL_SCANCODE_SPACE);
    const Case cases[] = {
        {MB_OKCANCEL, {enter}, 0, IDOK},
        {MB_OKCANCEL, {esc}, 0, IDCANCEL},
        {MB_OK, {esc}, 0, IDOK},
        {MB_OK, {enter}, 0, IDOK},
        {MB_YESNO, {enter}, 0, IDYES},
        {MB_YESNO, {esc}, 0, IDNO},
        {MB_YESNOCANCEL, {esc}, 0, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, {enter}, 0, IDCANCEL},
        {MB_YESNO, {tab, enter}, 0, IDNO},
        {MB_YESNOCANCEL, {tab, tab, space}, 0, IDCANCEL},
        {MB_YESNOCANCEL, {tab}, KMOD_LSHIFT, IDYES},  // then Enter below without Shift
    };
    const WindowHandle main = makeMain();
    pump();
    for (const Case& c : cases) {
        if (c.mod != 0) pushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true, c.mod);
        for (const auto& [sym, scan] : c.keys) pressKey(sym, scan, c.mod);
        if (c.mod != 0) {
            // Shift+Tab goes back from Yes to Cancel, and Shift+Tab again to No, then once more to Yes.
            pressKey(tab.first, tab.second, c.mod);
            pressKey(tab.first, tab.second, c.mod);
            pushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false, 0);
            pressKey(enter.first, enter.second);
        }
        EXPECT_EQ(messageBox(main, "Are you sure you want to quit?", "Close Marvane", c.style), c.answer)
            << "style " << c.style;
        EXPECT_TRUE(detail::state().modal.empty());
    }
    EXPECT_EQ(focusWindow(), main) << "the focus comes back";
}

TEST_F(MessageBox, TheMouseClicksAButtonAndTheOwnerGetsNoInput) {
    const WindowHandle main = makeMain(&jobProc);
    pump();
    received().clear();
    insideJob = [&] {
        const WindowHandle box = openBox();
        ASSERT_NE(box, WindowHandle::none);
        const WindowHandle no = dialogItem(box, IDNO);
        ASSERT_NE(no, WindowHandle::none);
        // A press on the owner, outside the box, reaches nobody.
        pushMouseButton(5, 5, SDL_BUTTON_LEFT, true);
        pushMouseButton(5, 5, SDL_BUTTON_LEFT, false);
        const Point at = framePoint(clientToScreen(no, {10, 10}));
        pushMouseMove(at.x, at.y);
        pushMouseButton(at.x, at.y, SDL_BUTTON_LEFT, true);
        pushMouseButton(at.x, at.y, SDL_BUTTON_LEFT, false);
    };
    postMessage(main, MSG_APPLICATION + 9, 0, 0);
    EXPECT_EQ(messageBox(main, "Keep it?", "Question", MB_YESNO), IDNO);
    EXPECT_TRUE(receivedOf(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(receivedOf(WM_LBUTTONUP).empty());
}

TEST_F(MessageBox, ABoxIsDrawnOverItsOwner) {
    const WindowHandle main = makeMain(&jobProc);
    pump();
    bool checked = false;
    insideJob = [&] {
        pump();  // let the box paint
        const WindowHandle box = openBox();
        Rect r;
        ASSERT_TRUE(windowRect(box, &r));
        Rect m;
        ASSERT_TRUE(windowRect(main, &m));
        // Centred on its owner.
        EXPECT_NEAR((r.left + r.right) / 2, (m.left + m.right) / 2, 1);
        EXPECT_NEAR((r.top + r.bottom) / 2, (m.top + m.bottom) / 2, 1);
        const Point caption = framePoint({r.left + 3, r.top + 3});
        EXPECT_EQ(framePixel(caption), pixelFromColour(rgb(44, 72, 120))) << "the caption strip";
        // Somewhere in the caption strip the title is drawn in white.
        int white = 0;
        for (int x = r.left; x < r.right; ++x)
            for (int y = r.top; y < r.top + 18; ++y) white += framePixel(framePoint({x, y})) == 0xFFFFFF;
        EXPECT_GT(white, 10);
        // The default button has a black ring.
        const WindowHandle ok = dialogItem(box, IDOK);
        Rect b;
        ASSERT_TRUE(windowRect(ok, &b));
        EXPECT_EQ(framePixel(framePoint({b.left, b.top + 5})), 0u);
        checked = true;
        pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    };
    postMessage(main, MSG_APPLICATION + 9, 0, 0);
    EXPECT_EQ(messageBox(main, "Marvane failed to open your audio device driver", "Marvane Alert", MB_OKCANCEL),
              IDCANCEL);
    EXPECT_TRUE(checked);
}

TEST_F(MessageBox, PostedMessagesRunAndAQuitEndsTheBoxAndComesBack) {
    const WindowHandle main = makeMain(&jobProc);
    pump();
    received().clear();
    insideJob = [&] { postQuitMessage(4); };
    postMessage(main, MSG_APPLICATION + 9, 0, 0);
    postMessage(main, MSG_APPLICATION + 5, 11, 0);
    EXPECT_EQ(messageBox(main, "text", "caption", MB_OK), 0);
    EXPECT_EQ(receivedOf(MSG_APPLICATION + 5).size(), 1u) << "posted messages run while the box is open";
    Message m;
    while (getMessage(&m)) dispatchMessage(m);
    EXPECT_EQ(m.code, WM_QUIT);
    EXPECT_EQ(m.first, 4u);
}

TEST_F(MessageBox, WithoutAnyWindowTheBoxShowsAlone) {
    pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    EXPECT_EQ(messageBox(WindowHandle::none, "Marvane failed to initialize it's config settings", "Marvane Alert", MB_OK),
              IDOK);
}

namespace {

// A press handler that opens a box while its window holds the capture, as a
// browser row does when its file cannot be opened.
std::int32_t pressAnswer = 0;
MessageResult boxOnPress(WindowHandle w, std::uint32_t code, MessageParam a, MessageParam b) {
    const MessageResult result = jobProc(w, code, a, b);
    if (code == WM_LBUTTONDOWN) {
        (void)setCapture(w);
        postMessage(w, MSG_APPLICATION + 9, 0, 0);
        pressAnswer = messageBox(w, "Error opening file", "Marvane Alert", MB_OKCANCEL);
    }
    return result;
}

}  // namespace

TEST_F(MessageBox, ABoxOpenedDuringAPressTakesTheMouse) {
    const WindowHandle main = makeMain(&boxOnPress);
    pump();
    received().clear();
    pressAnswer = 0;
    // Without the mouse the box would stay open for good: end it after a while.
    std::atomic<bool> done{false};
    std::thread guard([&] {
        for (int i = 0; i < 100 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done.load()) cancelModalRequests();
    });
    insideJob = [&] {
        EXPECT_EQ(captureWindow(), WindowHandle::none) << "the box ended the capture";
        const WindowHandle ok = dialogItem(openBox(), IDOK);
        ASSERT_NE(ok, WindowHandle::none);
        // The press's own release, then a click on OK.
        pushMouseButton(5, 5, SDL_BUTTON_LEFT, false);
        const Point at = framePoint(clientToScreen(ok, {10, 10}));
        pushMouseMove(at.x, at.y);
        pushMouseButton(at.x, at.y, SDL_BUTTON_LEFT, true);
        pushMouseButton(at.x, at.y, SDL_BUTTON_LEFT, false);
    };
    pushMouseMove(5, 5);
    pushMouseButton(5, 5, SDL_BUTTON_LEFT, true);
    for (int i = 0; i < 50 && pressAnswer == 0; ++i) pump();
    done = true;
    guard.join();
    EXPECT_EQ(pressAnswer, IDOK) << "a click on OK answers the box";
    ASSERT_EQ(receivedOf(WM_CANCELMODE).size(), 1u) << "the capture holder was told";
    EXPECT_EQ(receivedOf(WM_CANCELMODE)[0].window, main);
    EXPECT_TRUE(receivedOf(WM_LBUTTONUP).empty()) << "no release reaches the window later";
    EXPECT_EQ(captureWindow(), WindowHandle::none);
}
