// Modal dialogs: the nested loop that message boxes and dialog boxes share,
// the request through which other threads ask for one, and the cancelling
// of every modal request at exit.
#include "platform/window/LayerState.h"

#include <algorithm>

namespace ui::detail {

bool modalRequestsCancelled() {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    return s.cancelModal;
}

std::intptr_t runModalLoop(WindowHandle dialog, WindowHandle previousFocus, std::intptr_t quitAnswer,
                           std::intptr_t cancelAnswer) {
    LayerState& s = state();
    WindowRecord* w = find(dialog);
    if (w == nullptr || !w->dialog) return cancelAnswer;
    // The box takes the mouse, as a newly active window does: a press in
    // progress elsewhere (its window holds the capture) is cancelled, or
    // every click would still go to that window.
    if (const WindowHandle holder = s.capture; find(holder) != nullptr) {
        (void)callProc(holder, WM_CANCELMODE, 0, 0);
        if (s.capture == holder) (void)releaseCapture();
    }
    s.modal.push_back(dialog);
    showWindow(dialog, SW_SHOW);
    bringWindowToTop(dialog);

    // Everything keeps running; input reaches only the innermost modal window.
    bool quit = false;
    std::int32_t quitCode = 0;
    std::intptr_t answer = cancelAnswer;
    for (;;) {
        w = find(dialog);
        if (w == nullptr || w->destroying) break;
        if (w->dialog->ended) {
            answer = w->dialog->result;
            break;
        }
        if (modalRequestsCancelled()) break;
        Message m;
        if (!getMessage(&m)) {
            quit = true;
            quitCode = std::int32_t(m.first);
            answer = quitAnswer;
            break;
        }
        translateMessage(m);
        dispatchMessage(m);
    }
    s.modal.erase(std::remove(s.modal.begin(), s.modal.end(), dialog), s.modal.end());
    if (find(dialog) != nullptr) destroyWindow(dialog);
    if (find(previousFocus) != nullptr) (void)setFocus(previousFocus);
    // The quit that ended the loop belongs to the outer loop.
    if (quit) postQuitMessage(quitCode);
    return answer;
}

std::intptr_t runDialogBox(const DialogBoxRequest& request) {
    if (request.dialogTemplate == nullptr || modalRequestsCancelled()) return IDCANCEL;
    LayerState& s = state();
    const WindowHandle previousFocus = s.focus;
    const WindowHandle owner = isWindow(request.owner) ? request.owner : mainWindow();
    // The init message runs before the loop: a dialog that ends itself there
    // answers at once (the loop sees it ended).
    const WindowHandle dialog = createDialog(*request.dialogTemplate, owner, request.proc, request.initParam);
    if (dialog == WindowHandle::none) return IDCANCEL;
    return runModalLoop(dialog, previousFocus, IDCANCEL, IDCANCEL);
}

}  // namespace ui::detail

namespace ui {

using namespace detail;

std::intptr_t dialogBox(const DialogTemplate& dialogTemplate, WindowHandle owner, DialogProc proc,
                        MessageParam initParam) {
    DialogBoxRequest request{&dialogTemplate, owner, proc, initParam};
    if (isUiThread()) return runDialogBox(request);
    {
        LayerState& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.running) return 0;
        if (s.cancelModal) return IDCANCEL;
    }
    return sendMessage(state().messageWindow, LM_DIALOG_BOX, reinterpret_cast<MessageParam>(&request), 0);
}

bool endDialog(WindowHandle dialog, std::intptr_t result) {
    WindowRecord* w = isUiThread() ? find(dialog) : nullptr;
    if (w == nullptr || !w->dialog) return false;
    w->dialog->result = result;
    w->dialog->ended = true;
    // The loop looks again after the message that called this; a wake makes sure it does.
    wakeUiThread();
    return true;
}

void cancelModalRequests() {
    LayerState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running) return;
        s.cancelModal = true;
    }
    // An open loop looks at the flag after its next message.
    (void)postMessage(s.messageWindow, WM_NULL, 0, 0);
}

}  // namespace ui
