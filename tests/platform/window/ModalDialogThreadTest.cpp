// Modal dialog boxes: the nested loop ends by endDialog, keys and quits;
// a worker's request is served while the UI thread is inside another modal
// loop; once modal requests are cancelled every request answers Cancel.
#include "WindowTestSupport.h"

#include "platform/window/LayerState.h"
#include "platform/window/SyntheticInput.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace ui;
using ui::detail::state;

namespace {

constexpr std::int32_t ID_NAME = 101;
constexpr std::int32_t ID_APPLY = 12;
const DialogControl CONTROLS[] = {
    {ControlKind::staticText, 100, "Name", {10, 10, 80, 26}, 0},
    {ControlKind::edit, ID_NAME, "song", {90, 8, 250, 28}, 0},
    {ControlKind::pushButton, IDOK, "OK", {10, 50, 85, 73}, CS_DEFAULT_BUTTON},
    {ControlKind::pushButton, ID_APPLY, "Apply", {95, 50, 170, 73}, 0},
    {ControlKind::pushButton, IDCANCEL, "Cancel", {180, 50, 255, 73}, 0},
};
const DialogTemplate TEMPLATE{"Request", {0, 0, 270, 110}, DS_CAPTION | DS_BORDER | DS_CENTRE, CONTROLS};

std::atomic<int> initCount{0};

// Ends the dialog with the id of the button (Apply answers 50), 99 on WM_INITDIALOG when asked.
MessageResult dialogProc(WindowHandle d, std::uint32_t code, MessageParam a, MessageParam b) {
    if (code == WM_INITDIALOG) {
        ++initCount;
        if (b == 99) endDialog(d, 99);
        return 1;
    }
    if (code == WM_COMMAND) {
        const std::int32_t id = std::int32_t(a & 0xFFFF);
        endDialog(d, id == ID_APPLY ? 50 : id);
        return 1;
    }
    return 0;
}

// Jobs run on the UI thread from inside the modal loops: each posted message runs the next.
std::function<bool()> job;  // true: done, false: ask again
MessageResult jobProc(WindowHandle w, std::uint32_t code, MessageParam a, MessageParam b) {
    if (code == MSG_APPLICATION + 9) {
        if (job && !job()) postMessage(w, MSG_APPLICATION + 9, 0, 0);
        else job = nullptr;
        return 0;
    }
    return defaultWindowProc(w, code, a, b);
}

void tap(std::uint32_t vk) {
    (void)pushKey(vk, true, false);
    (void)pushKey(vk, false, false);
}

}  // namespace

class ModalDialog : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        initCount = 0;
        main = makeMain(&jobProc);
        pump();
    }
    void runJob(std::function<bool()> j) {
        job = std::move(j);
        postMessage(main, MSG_APPLICATION + 9, 0, 0);
    }
    WindowHandle main = WindowHandle::none;
};

TEST_F(ModalDialog, KeysAndButtonsEndTheLoop) {
    struct Case {
        const char* what;
        std::uint32_t first;  // keys pressed once the dialog is open
        std::uint32_t second;
        std::intptr_t answer;
    };
    const Case cases[] = {
        {"Enter presses the default button", VK_RETURN, 0, IDOK},
        {"Esc is Cancel", VK_ESCAPE, 0, IDCANCEL},
        {"Tab from the name to OK, then Space", VK_TAB, VK_SPACE, IDOK},
    };
    for (const Case& c : cases) {
        // Keys are routed when they arrive: the second waits until the first was handled.
        int step = 0;
        runJob([&] {
            if (state().modal.empty()) return false;
            if (step == 0) {
                tap(c.first);
                step = 1;
                return c.second == 0;
            }
            if (dialogItemId(focusWindow()) == ID_NAME) return false;
            tap(c.second);
            return true;
        });
        EXPECT_EQ(dialogBox(TEMPLATE, main, &dialogProc, 0), c.answer) << c.what;
        EXPECT_TRUE(state().modal.empty()) << c.what;
    }
}

TEST_F(ModalDialog, TheOwnerGetsNoInputAndFocusComesBack) {
    (void)setFocus(main);
    received().clear();
    WindowHandle seen = WindowHandle::none;
    runJob([&] {
        if (state().modal.empty()) return false;
        seen = state().modal.back();
        // The first tab stop holds the focus: the edit, whose text Tab would select.
        EXPECT_EQ(dialogItemId(focusWindow()), ID_NAME);
        const Point ok = screenToClient(main, clientToScreen(dialogItem(seen, ID_APPLY), {5, 5}));
        (void)pushMouseButton({ok.x - 300, ok.y}, 1, true);  // beside the dialog, on the owner
        (void)pushMouseButton({ok.x - 300, ok.y}, 1, false);
        (void)pushMouseButton(ok, 1, true);
        (void)pushMouseButton(ok, 1, false);
        return true;
    });
    EXPECT_EQ(dialogBox(TEMPLATE, main, &dialogProc, 0), 50);
    EXPECT_FALSE(isWindow(seen)) << "the loop destroys the dialog";
    EXPECT_EQ(focusWindow(), main);
}

TEST_F(ModalDialog, EndedInItsInitAnswersAtOnceAndAQuitCancels) {
    EXPECT_EQ(dialogBox(TEMPLATE, main, &dialogProc, 99), 99);
    EXPECT_EQ(initCount.load(), 1);
    runJob([] {
        postQuitMessage(3);
        return true;
    });
    EXPECT_EQ(dialogBox(TEMPLATE, main, &dialogProc, 0), IDCANCEL);
    Message m;
    while (getMessage(&m)) dispatchMessage(m);
    EXPECT_EQ(m.first, 3u) << "the quit comes back for the outer loop";
    EXPECT_FALSE(endDialog(main, 1)) << "not a dialog";
}

TEST_F(ModalDialog, AWorkersRequestIsServedInsideAMessageBox) {
    std::atomic<std::intptr_t> workerAnswer{-1};
    std::atomic<bool> workerDone{false};
    std::thread worker;
    int step = 0;
    runJob([&] {
        // Step 0: the message box is open; the worker asks for its dialog.
        if (step == 0) {
            if (state().modal.size() != 1) return false;
            worker = std::thread([&] {
                workerAnswer = dialogBox(TEMPLATE, WindowHandle::none, &dialogProc, 0);
                workerDone = true;
            });
            step = 1;
            return false;
        }
        // Step 1: both are open, the dialog innermost: Enter reaches it.
        if (step == 1) {
            if (state().modal.size() != 2) return false;
            tap(VK_RETURN);
            step = 2;
            return false;
        }
        if (!workerDone) return false;
        // The box is the innermost again: Esc answers it.
        tap(VK_ESCAPE);
        return true;
    });
    EXPECT_EQ(messageBox(main, "Overwrite existing file?", "Marvane Request", MB_YESNO), IDNO);
    worker.join();
    EXPECT_EQ(workerAnswer.load(), IDOK);
    EXPECT_EQ(initCount.load(), 1);
}

TEST_F(ModalDialog, CancelledRequestsAnswerAtOnceFromEveryThread) {
    cancelModalRequests();
    EXPECT_EQ(dialogBox(TEMPLATE, main, &dialogProc, 0), IDCANCEL);
    EXPECT_EQ(messageBox(main, "Remove all unused samples?", "Marvane Request", MB_YESNO), IDNO);
    EXPECT_EQ(messageBox(main, "Error opening file", "Marvane Alert", MB_OK), IDOK);
    std::atomic<std::intptr_t> a{-1};
    std::atomic<std::int32_t> b{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        a = dialogBox(TEMPLATE, main, &dialogProc, 0);
        b = messageBox(main, "New song", "Are you sure you want to clear the song?", MB_OKCANCEL);
        done = true;
    });
    EXPECT_TRUE(waitServingMessages([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(a.load(), IDCANCEL);
    EXPECT_EQ(b.load(), IDCANCEL);
    EXPECT_EQ(initCount.load(), 0) << "nothing was shown";
}

TEST_F(ModalDialog, AWorkerWaitingWhileRequestsAreCancelledGetsCancel) {
    // The request is already queued when the exit cancels: it is answered, not shown.
    std::atomic<std::intptr_t> a{-1};
    std::thread worker([&] { a = dialogBox(TEMPLATE, main, &dialogProc, 0); });
    // Give the send time to queue without serving it.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard lock(state().mutex);
            if (!state().sent.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancelModalRequests();
    EXPECT_TRUE(waitServingMessages([&] { return a.load() != -1; }, 5000));
    worker.join();
    EXPECT_EQ(a.load(), IDCANCEL);
    EXPECT_EQ(initCount.load(), 0);
}
