// The UI thread's queue: posted and sent messages, SDL events turned into
// messages, the waits that keep serving sends.
#include "platform/window/InputTranslation.h"
#include "platform/window/LayerState.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ui::detail {

namespace {

// The longest the UI thread sleeps in one wait before it looks again.
constexpr std::uint32_t WAIT_SLICE_MS = 10;
// Five tries with 40 ms before each but the first: startWindowLayer sleeps at most 160 ms in all
// before it gives up.
constexpr int START_ATTEMPTS = 5;
constexpr std::uint32_t START_RETRY_MS = 40;

// dispatchMessage asks this to decide what a modal box or a disabled window may block. An input
// code outside these two ranges would slip past both checks.
bool isInputMessage(std::uint32_t code) {
    return (code >= WM_KEYDOWN && code <= WM_CHAR) || (code >= WM_MOUSEMOVE && code <= WM_MOUSEWHEEL);
}

// Input may reach only the open modal box (and what lies inside it).
bool inputAllowed(WindowHandle target) {
    // With boxes nested, only the last one counts: the boxes beneath it are blocked like any other
    // window.
    const LayerState& s = state();
    if (s.modal.empty()) return true;
    return isDescendant(target, s.modal.back());
}

// Appends without waking anyone, which is enough for events handled on the UI thread: its loop
// looks at the queue right after. Messages from other threads go through postMessage, which checks
// the window and wakes the loop.
void post(WindowHandle window, std::uint32_t code, MessageParam first, MessageParam second) {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    s.posted.push_back({window, code, first, second});
}

// The window the mouse talks to at a frame point, and the point in its client.
WindowHandle mouseTarget(Point frame, Point* client) {
    LayerState& s = state();
    const Point screen{frame.x + s.frameOrigin.x, frame.y + s.frameOrigin.y};
    // A capture whose window is gone falls back to the window under the point, so mouse input is
    // not lost to a dead handle. The client point is written only when a target is found.
    WindowHandle target = find(s.capture) != nullptr ? s.capture : windowFromPoint(screen);
    if (target == WindowHandle::none) return target;
    *client = screenToClient(target, screen);
    return target;
}

// Position, buttons and modifiers come from the shared state, so the event handler must update
// those before it calls this. Only the wheel uses the extra value.
void postMouse(std::uint32_t code, MessageParam extra) {
    LayerState& s = state();
    Point client;
    const WindowHandle target = mouseTarget(s.mouse, &client);
    if (target == WindowHandle::none) return;
    const MessageParam flags = s.buttons | modifierFlags(s.mods);
    if (code == WM_MOUSEMOVE) {
        // Only the newest move waits in the queue.
        std::lock_guard lock(s.mutex);
        // Older moves go whatever window they were meant for, and the new one joins at the end.
        // With a move to (10,10), a press and then a move to (12,12), the queue holds the press
        // and (12,12); the press carries its own point.
        s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                      [](const Message& m) { return m.code == WM_MOUSEMOVE; }),
                       s.posted.end());
        s.posted.push_back({target, code, flags, packPoint(client.x, client.y)});
        return;
    }
    if (code == WM_MOUSEWHEEL) {
        const Point screen{s.mouse.x + s.frameOrigin.x, s.mouse.y + s.frameOrigin.y};
        // The wheel reports a screen point where the other mouse messages give a client point. The
        // delta sits in bits 16 to 31 as a signed 16-bit number: -120 becomes 0xFF88 there, so a
        // reader must sign-extend it.
        post(target, code, (flags & 0xFFFF) | ((extra & 0xFFFF) << 16), packPoint(screen.x, screen.y));
        return;
    }
    post(target, code, flags, packPoint(client.x, client.y));
}

// The modal box comes first, then a focus that still exists, then the main window, which may be
// none. This picks the target at posting time; dispatchMessage checks again, since a box may open
// while the key waits.
WindowHandle keyTarget() {
    LayerState& s = state();
    if (!s.modal.empty() && !isDescendant(s.focus, s.modal.back())) return s.modal.back();
    if (find(s.focus) != nullptr) return s.focus;
    return s.main;
}

void noteKey(std::uint32_t vk, bool down) {
    auto& keys = state().keysDown;
    // Taking the key out before adding it keeps it in the list at most once, so auto-repeat does
    // not pile up entries and one release clears it.
    keys.erase(std::remove(keys.begin(), keys.end(), vk), keys.end());
    if (down) keys.push_back(vk);
}

// A press in another top-level window than the focused one brings the
// keyboard there (controls that take the focus themselves still do).
void activateOnPress(WindowHandle target) {
    LayerState& s = state();
    // The window that holds the capture (a drag, an open drop-down list) handles the press itself.
    if (target == s.capture) return;
    const WindowHandle top = topLevelOf(target);
    // A press inside the window that already has the keyboard leaves the focus where it is, unless
    // the focused window no longer exists.
    if (top == topLevelOf(s.focus) && find(s.focus) != nullptr) return;
    const WindowRecord* w = find(target);
    const bool takesFocus = w != nullptr && w->control &&
                            (w->control->kind == ControlKind::pushButton || w->control->kind == ControlKind::edit ||
                             w->control->kind == ControlKind::checkBox || w->control->kind == ControlKind::listBox ||
                             w->control->kind == ControlKind::trackbar || w->control->kind == ControlKind::comboBox ||
                             (w->control->style & CS_TABSTOP));
    // A press on a control that takes no keyboard input, and has no tab stop, gives the focus to
    // its top-level window instead.
    setFocus(takesFocus ? target : top);
}

void finishPendingDrop() {
    LayerState& s = state();
    // Taken out of the shared state first, so every early return below discards this drop and the
    // next one starts empty.
    std::unique_ptr<DropState> drop = std::move(s.pendingDrop);
    if (drop == nullptr || drop->names.empty()) return;
    WindowHandle target = s.main;
    // A popup that takes files and lies under the mouse gets them instead.
    const Point screen{s.mouse.x + s.frameOrigin.x, s.mouse.y + s.frameOrigin.y};
    if (WindowHandle under = topLevelOf(windowFromPoint(screen)); under != WindowHandle::none)
        if (const WindowRecord* w = find(under); w != nullptr && (w->style & WS_ACCEPTFILES)) target = under;
    const WindowRecord* w = find(target);
    if (w == nullptr || !(w->style & WS_ACCEPTFILES)) return;
    Rect client;
    (void)clientRect(target, &client);
    // SDL gives no drop point: the last mouse position stands for it.
    drop->point = screenToClient(target, screen);
    drop->inside = s.mouseInside && client.contains(drop->point);
    // The message carries just this number. The names stay in the table under it until the
    // receiver calls finishDrop or the layer stops.
    const std::uintptr_t id = s.nextDropId++;
    s.drops.emplace(id, std::move(*drop));
    post(target, WM_DROPFILES, id, 0);
}

}  // namespace

// The answer 0 can mean a missing window as well as a procedure that returned 0. The destroying
// mark is not looked at here, unlike in dispatchMessage.
MessageResult callProc(WindowHandle window, std::uint32_t code, MessageParam first, MessageParam second) {
    const WindowRecord* w = find(window);
    if (w == nullptr) return 0;
    return w->proc(window, code, first, second);
}

// Ends a sleeping SDL wait from whichever thread calls. The event carries no data, so callers must
// put their work in the queues first. While one wake is under way others are dropped: ten quick
// posts push one event.
void wake() {
    LayerState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running || s.wakePending) return;
        s.wakePending = true;
    }
    SDL_Event event{};
    event.type = s.wakeEvent;
    SDL_PushEvent(&event);
}

void handleSdlEvent(const SDL_Event& e) {
    LayerState& s = state();
    if (e.type == s.wakeEvent) {
        std::lock_guard lock(s.mutex);
        // From here on a new wake pushes an event again. Work whose wake was merged into this one
        // is already queued, and the loop looks at the queues after this returns.
        s.wakePending = false;
        return;
    }
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Modifiers are stored before the unknown-key return, so later mouse messages carry
            // them even when the key itself has no virtual code.
            s.mods = e.key.keysym.mod;
            const std::uint32_t vk = virtualKeyFromSdl(e.key.keysym);
            if (vk == 0) return;
            const WindowHandle target = keyTarget();
            if (target != WindowHandle::none)
                post(target, e.type == SDL_KEYDOWN ? WM_KEYDOWN : WM_KEYUP, vk, keyDataFromSdl(e.key));
            return;
        }
        case SDL_TEXTINPUT: {
            const WindowHandle target = keyTarget();
            if (target == WindowHandle::none) return;
            const std::string_view text(e.text.text);
            for (std::size_t i = 0; i < text.size();) {
                // UTF-8 to code points; broken bytes are skipped.
                const unsigned char c = static_cast<unsigned char>(text[i]);
                // The lead byte gives the length, and the mask keeps its payload bits. For the
                // bytes C3 A9 the length is 2, C3 & 1F is 3, and (3 << 6) | 29 gives E9, one
                // WM_CHAR for the whole character.
                const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
                char32_t cp = len == 1 ? c : c & (0x7F >> len);
                for (std::size_t k = 1; k < len && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
                i += len;
                // Control characters stop here; translateMessage makes the WM_CHAR for Enter,
                // Escape, Tab and Backspace from their key messages.
                if (cp >= 32) post(target, WM_CHAR, cp, 1);
            }
            return;
        }
        case SDL_MOUSEMOTION:
            s.mouse = frameFromWindowPixels(e.motion.x, e.motion.y);
            s.mouseInside = true;
            postMouse(WM_MOUSEMOVE, 0);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const std::uint32_t code = mouseButtonMessage(e.button);
            if (code == 0) return;
            s.mouse = frameFromWindowPixels(e.button.x, e.button.y);
            s.mouseInside = true;
            // Changed before posting, so a press message already shows its own button as held and
            // a release message no longer does.
            if (e.type == SDL_MOUSEBUTTONDOWN) s.buttons |= mouseButtonFlag(e.button.button);
            else s.buttons &= ~mouseButtonFlag(e.button.button);
            postMouse(code, 0);
            return;
        }
        case SDL_MOUSEWHEEL: {
            const std::int32_t delta = wheelDelta(e.wheel);
            if (delta != 0) postMouse(WM_MOUSEWHEEL, static_cast<std::uint32_t>(delta));
            return;
        }
        case SDL_DROPBEGIN:
            s.pendingDrop = std::make_unique<DropState>();
            return;
        case SDL_DROPFILE:
            // Each file comes as its own event and they gather here until the drop completes. A
            // file with no begin event before it starts a drop of its own.
            if (s.pendingDrop == nullptr) s.pendingDrop = std::make_unique<DropState>();
            if (e.drop.file != nullptr) {
                s.pendingDrop->names.emplace_back(e.drop.file);
                // SDL hands this string over to the receiver; the name was copied above, so it is
                // freed here.
                SDL_free(e.drop.file);
            }
            return;
        case SDL_DROPTEXT:
            if (e.drop.file != nullptr) SDL_free(e.drop.file);
            return;
        case SDL_DROPCOMPLETE:
            finishPendingDrop();
            return;
        case SDL_QUIT:
            // Closing is only a request: the main window gets a command and decides what follows,
            // and the loop runs on until a quit is posted.
            if (s.main != WindowHandle::none) post(s.main, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    if (s.main != WindowHandle::none) post(s.main, WM_SYSCOMMAND, SC_CLOSE, 0);
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    presentAll();
                    return;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (WindowRecord* m = find(s.main); m != nullptr) m->minimized = true;
                    return;
                case SDL_WINDOWEVENT_RESTORED:
                    if (WindowRecord* m = find(s.main); m != nullptr) m->minimized = false;
                    presentAll();
                    return;
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (s.main != WindowHandle::none) post(s.main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
                    return;
                case SDL_WINDOWEVENT_MOVED:
                    // Moves in fullscreen are ignored, so the stored rectangle keeps its windowed
                    // place.
                    if (WindowRecord* m = find(s.main); m != nullptr && !s.fullscreen) {
                        const std::int32_t w = m->rect.width();
                        const std::int32_t h = m->rect.height();
                        std::lock_guard lock(s.mutex);
                        // The size stays and only the corner moves: a 640 by 480 window moved to
                        // (100,50) becomes {100,50,740,530}. The frame origin changes under the
                        // same lock, as screen and frame points are converted with it.
                        m->rect = {e.window.data1, e.window.data2, e.window.data1 + w, e.window.data2 + h};
                        s.frameOrigin = {e.window.data1, e.window.data2};
                    }
                    return;
                case SDL_WINDOWEVENT_LEAVE:
                    s.mouseInside = false;
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // Keys released in another program never reach us: none counts as held.
                    s.keysDown.clear();
                    return;
                case SDL_WINDOWEVENT_ENTER:
                    s.mouseInside = true;
                    return;
                default:
                    return;
            }
        default:
            return;
    }
}

void pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e) == 1) handleSdlEvent(e);
}

// Runs the messages other threads wait on, in the order they came. Each pointer leads to the
// sender's stack in sendMessage and stays valid only until done is set.
void serveSent() {
    LayerState& s = state();
    for (;;) {
        SentMessage* m = nullptr;
        {
            std::lock_guard lock(s.mutex);
            if (s.sent.empty()) return;
            m = s.sent.front();
            s.sent.pop_front();
        }
        // The lock is free while the procedure runs, so it may post, send or wait itself; a nested
        // call simply takes the next message in line.
        const MessageResult result = callProc(m->window, m->code, m->first, m->second);
        {
            std::lock_guard lock(s.mutex);
            m->result = result;
            // Set after the result, under the same lock. Once the lock is released the sender may
            // return and its message is gone, so nothing may touch m after this block.
            m->done = true;
        }
        s.sentDone.notify_all();
    }
}

namespace {

// The next message without waiting: posted ones first, then the quit, then a paint.
bool nextMessage(Message* message, bool remove) {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    s.paintAdded = false;
    if (!s.posted.empty()) {
        *message = s.posted.front();
        if (remove) s.posted.pop_front();
        return true;
    }
    // The quit waits until the posted queue is empty, so messages posted before it are still
    // handled.
    if (s.quit) {
        *message = {WindowHandle::none, WM_QUIT, MessageParam(std::intptr_t(s.quitCode)), 0};
        if (remove) s.quit = false;
        return true;
    }
    // Paints are never queued but found from the windows' invalid regions, so many invalidations
    // give one paint. Removing has no effect here: the same paint comes back until the region is
    // emptied.
    for (auto& [id, w] : s.windows) {
        if (w->invalid.isEmpty() || w->destroying || !w->visible) continue;
        *message = {w->handle, WM_PAINT, 0, 0};
        return true;
    }
    return false;
}

}  // namespace

}  // namespace ui::detail

namespace ui {

using namespace detail;

bool startWindowLayer() {
    LayerState& s = state();
    // A second start succeeds on the thread that owns the layer and fails on any other, without
    // touching the running session.
    if (s.running) return s.uiThread == std::this_thread::get_id();
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A display that was just closed by the same process may refuse the
    // next connection for a moment; a few tries ride that out.
    bool started = false;
    for (int attempt = 0; attempt < START_ATTEMPTS && !started; ++attempt) {
        if (attempt > 0) SDL_Delay(START_RETRY_MS);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    if (!started) return false;
    const Uint32 wakeType = SDL_RegisterEvents(1);
    // SDL has no event number left to give. Without a wake event other threads could not end a
    // wait, so the start is undone.
    if (wakeType == std::uint32_t(-1)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    {
        std::lock_guard lock(s.mutex);
        s.running = true;
        s.uiThread = std::this_thread::get_id();
        s.wakeEvent = wakeType;
        s.quit = false;
        s.paintAdded = false;
        s.wakePending = false;
        s.cancelModal = false;
    }
    installSessionGuards();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
    SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
    SDL_StartTextInput();
    // This window is the address for requests from other threads: dialogBox sends LM_DIALOG_BOX to
    // it, so the dialog is created and run on the UI thread.
    WindowSpec spec;
    spec.style = WS_POPUP;
    spec.proc = &messageWindowProc;
    s.messageWindow = createWindow(spec);
    return true;
}

void stopWindowLayer() {
    LayerState& s = state();
    if (!isUiThread()) return;
    while (!s.modal.empty()) s.modal.pop_back();
    // Children and owned popups go with their owners; what is left goes last.
    while (!s.topLevel.empty()) {
        const WindowHandle h = s.topLevel.back();
        // A window that refuses to be destroyed is dropped from the list by hand, or this loop
        // would never end.
        if (!destroyWindow(h)) s.topLevel.pop_back();
    }
    serveSent();
    releaseCursors();
    closeScreen();
    {
        std::lock_guard lock(s.mutex);
        s.running = false;
        s.windows.clear();
        s.posted.clear();
        // A send that arrived after serveSent above is marked done without being run; otherwise
        // its thread would sleep in sendMessage for good. With running now false, new sends return
        // 0 at once.
        for (SentMessage* m : s.sent) m->done = true;
        s.sent.clear();
        s.drops.clear();
        s.pendingDrop.reset();
        s.keysDown.clear();
        s.main = s.focus = s.capture = s.messageWindow = WindowHandle::none;
        s.buttons = 0;
        s.mods = 0;
        s.quit = false;
        s.cancelModal = false;
    }
    s.sentDone.notify_all();
    SDL_StopTextInput();
    removeSessionGuards();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// The end of the session asked for by a signal: open modal loops are
// cancelled first, then the main window hears of it once.
void serveSessionEnd() {
    LayerState& s = state();
    static bool pending = false;
    // The request is remembered between calls, because the first ones may find dialogs open.
    // takeSessionEnd stands first so that it is called each time.
    pending = takeSessionEnd() || pending;
    if (!pending) return;
    if (!s.modal.empty()) {
        std::lock_guard lock(s.mutex);
        // Each nested modal loop sees the flag and leaves with its cancel answer. The request
        // stays pending until a later call finds no box open. Here only starting or stopping the
        // layer clears the flag, so new dialogs are cancelled too.
        s.cancelModal = true;
        return;
    }
    pending = false;
    if (s.main != WindowHandle::none) post(s.main, WM_ENDSESSION, 1, 0);
    else postQuitMessage(0);
}

// False means a quit, a call from the wrong thread or a null message. On a quit the message is
// filled in all the same, and runModalLoop reads the exit code from it.
bool getMessage(Message* message) {
    if (!isUiThread() || message == nullptr) return false;
    for (;;) {
        serveSessionEnd();
        serveSent();
        pumpEvents();
        // Served again because pumping may have swallowed the wake event of a send that came in
        // meanwhile; its sender should not wait for another round.
        serveSent();
        if (nextMessage(message, true)) return message->code != WM_QUIT;
        SDL_Event e;
        // An idle loop comes round at least every 100 ms, so a session end is noticed even when no
        // event arrives. The event taken here must be handled, as the wait removes it from SDL's
        // queue.
        if (SDL_WaitEventTimeout(&e, int(WAIT_SLICE_MS * 10)) == 1) handleSdlEvent(e);
    }
}

// Even without removal this serves sends and handles SDL events, so window procedures may run
// during a peek. A WM_QUIT returns true here, unlike in getMessage.
bool peekMessage(Message* message, bool remove) {
    if (!isUiThread() || message == nullptr) return false;
    serveSent();
    pumpEvents();
    return nextMessage(message, remove);
}

void translateMessage(const Message& message) {
    if (message.code != WM_KEYDOWN) return;
    const std::uint32_t vk = static_cast<std::uint32_t>(message.first);
    if (vk != VK_RETURN && vk != VK_ESCAPE && vk != VK_TAB && vk != VK_BACK) return;
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    // Put at the front so the character follows its own key press. If Enter was pressed and "a"
    // typed before the loop caught up, Enter's character still comes ahead of the "a".
    s.posted.push_front({message.window, WM_CHAR, vk, message.second});
}

MessageResult dispatchMessage(const Message& message) {
    if (!isUiThread()) return 0;
    WindowRecord* w = find(message.window);
    if (w == nullptr || w->destroying) return 0;
    // Noted before the modal and enabled checks below, so a release that is then blocked still
    // clears its key.
    if (message.code == WM_KEYDOWN || message.code == WM_KEYUP) {
        // Key state is that of the message being handled, as a person pressed them in order.
        noteKey(std::uint32_t(message.first), message.code == WM_KEYDOWN);
    }
    if (isInputMessage(message.code)) {
        if (!inputAllowed(message.window) || !w->enabled) return 0;
        // A key the dialog handling uses up, such as one that moves between controls, never
        // reaches the window procedure.
        if (message.code == WM_KEYDOWN && dialogKey(message.window, std::uint32_t(message.first))) return 0;
        if (message.code == WM_LBUTTONDOWN || message.code == WM_RBUTTONDOWN || message.code == WM_MBUTTONDOWN)
            activateOnPress(message.window);
    }
    if (message.code == WM_PAINT) {
        Region pending;
        // The window may have been painted between fetching this message and now; with nothing
        // left to draw the procedure is not called.
        if (!updateRegion(message.window, &pending) || pending.isEmpty()) return 0;
    }
    // Goes by handle rather than by the record found above, since the key and focus handling may
    // have destroyed the window.
    return callProc(message.window, message.code, message.first, message.second);
}

// Callable from other threads, which is why the window is looked up under the lock. True means the
// message was queued, not that it will be handled: the window may be gone by then.
bool postMessage(WindowHandle window, std::uint32_t code, MessageParam first, MessageParam second) {
    LayerState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running) return false;
        if (window != WindowHandle::none) {
            auto it = s.windows.find(idOf(window));
            if (it == s.windows.end() || it->second->destroying) return false;
        }
        // Kept as a flag like postQuitMessage does, so it too comes after everything already
        // posted. The window is ignored.
        if (code == WM_QUIT) {
            s.quit = true;
            s.quitCode = std::int32_t(first);
        } else {
            s.posted.push_back({window, code, first, second});
        }
    }
    wake();
    return true;
}

// On the UI thread this is a direct call that overtakes the queue. From another thread it blocks
// with no time limit until the UI thread serves it, so the caller must hold no lock that a window
// procedure needs.
MessageResult sendMessage(WindowHandle window, std::uint32_t code, MessageParam first, MessageParam second) {
    if (isUiThread()) return callProc(window, code, first, second);
    LayerState& s = state();
    SentMessage m{window, code, first, second};
    {
        std::unique_lock lock(s.mutex);
        if (!s.running) return 0;
        auto it = s.windows.find(idOf(window));
        if (it == s.windows.end() || it->second->destroying) return 0;
        s.sent.push_back(&m);
    }
    wake();
    std::unique_lock lock(s.mutex);
    // The condition is tested under the lock before sleeping, so an answer given between the wake
    // and this wait is not missed.
    s.sentDone.wait(lock, [&] { return m.done; });
    return m.result;
}

void postQuitMessage(std::int32_t exitCode) {
    LayerState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.running) return;
        // Calls made before the quit is fetched merge into one WM_QUIT with the last exit code.
        s.quit = true;
        s.quitCode = exitCode;
    }
    wake();
}

bool waitServingMessages(const std::function<bool()>& done, std::uint32_t timeoutMs) {
    // Another thread serves no messages and does not wait here: it gets one look at the condition.
    if (!isUiThread()) return done ? done() : true;
    const std::uint32_t start = SDL_GetTicks();
    for (;;) {
        serveSent();
        // The condition is tested before the time, so a timeout of 0 still gives it one chance. An
        // empty condition returns after one round of sends.
        if (!done || done()) return true;
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const std::uint32_t spent = SDL_GetTicks() - start;
        if (timeoutMs != UINT32_MAX && spent >= timeoutMs) return false;
        std::uint32_t slice = WAIT_SLICE_MS;
        // The last sleep is cut to the time left: with 25 ms allowed and 20 spent, it lasts 5.
        // UINT32_MAX stands for no limit.
        if (timeoutMs != UINT32_MAX) slice = std::min(slice, timeoutMs - spent);
        // Input that arrives meanwhile waits in the queue for the loop.
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, int(slice)) == 1) handleSdlEvent(e);
        pumpEvents();
    }
}

void wakeUiThread() { wake(); }

bool paintAddedSinceLastLook() {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    // Read and cleared under one lock. nextMessage clears it too, so the answer covers only the
    // time since the last look at the queue.
    const bool added = s.paintAdded;
    s.paintAdded = false;
    return added;
}

// --- Keyboard and mouse state ---

bool isKeyDown(std::uint32_t virtualKey) {
    const LayerState& s = state();
    // Follows the key messages dispatched so far, not the keyboard at this instant: a release
    // still waiting in the queue counts as held.
    return std::find(s.keysDown.begin(), s.keysDown.end(), virtualKey) != s.keysDown.end();
}

Point cursorPos() {
    const LayerState& s = state();
    // The place of the last mouse event, or of the last setCursorPos, turned from frame into
    // screen coordinates.
    return {s.mouse.x + s.frameOrigin.x, s.mouse.y + s.frameOrigin.y};
}

Point globalCursorPos() {
    const LayerState& s = state();
    const char* driver = SDL_GetCurrentVideoDriver();
    // Only a real display knows the pointer apart from its window's events.
    if (s.window == nullptr || s.fullscreen || driver == nullptr || std::strcmp(driver, "x11") != 0) return cursorPos();
    int x = 0;
    int y = 0;
    (void)SDL_GetGlobalMouseState(&x, &y);
    return {x, y};
}

std::uint32_t doubleClickTime() { return 500; }
std::uint32_t tickCount() { return SDL_GetTicks(); }

namespace {

// The part of the display the SDL window covers, in its pixels; empty when
// the display is not known.
Rect displayInWindowPixels() {
    const LayerState& s = state();
    const int display = SDL_GetWindowDisplayIndex(s.window);
    SDL_Rect bounds{};
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return {};
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(s.window, &wx, &wy);
    // Negative edges are normal. A 1920 by 1080 display at (1920,0) with the window at (2020,50)
    // gives {-100,-50,1820,1030}.
    return Rect{bounds.x - wx, bounds.y - wy, bounds.x + bounds.w - wx, bounds.y + bounds.h - wy};
}

}  // namespace

bool clipCursor(const Rect* screen) {
    LayerState& s = state();
    if (!isUiThread() || s.window == nullptr) return false;
    if (screen == nullptr) {
        SDL_SetWindowMouseRect(s.window, nullptr);
        SDL_SetWindowGrab(s.window, SDL_FALSE);
        return true;
    }
    const Rect frame = intersectRect(screen->offset(-s.frameOrigin.x, -s.frameOrigin.y), s.frame.bounds());
    // SDL confines in window pixels: in fullscreen the frame is scaled onto
    // the display. Only what lies on the display: the server refuses a
    // confinement that reaches beyond it (a window dragged partly off it).
    const Rect r = intersectRect(windowPixelsFromFrame(frame), displayInWindowPixels());
    // Nothing of the area is visible, so the call fails and an earlier confinement stays as it
    // was.
    if (r.isEmpty()) return false;
    const SDL_Rect area{r.left, r.top, r.width(), r.height()};
    return SDL_SetWindowMouseRect(s.window, &area) == 0;
}

bool setCursorPos(Point screen) {
    LayerState& s = state();
    if (!isUiThread() || s.window == nullptr) return false;
    const Point frame{screen.x - s.frameOrigin.x, screen.y - s.frameOrigin.y};
    std::int32_t x = frame.x;
    std::int32_t y = frame.y;
    if (s.fullscreen) {
        // The inverse of frameFromWindowPixels, by search-free proportion.
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(s.window, &ww, &wh);
        const Point origin = frameFromWindowPixels(0, 0);
        const Point far = frameFromWindowPixels(ww, wh);
        // Guards the divisions below; if the mapping has no width or height, the frame point is
        // used as it is.
        if (far.x != origin.x && far.y != origin.y) {
            // If 1920 window pixels show 640 frame pixels from origin 0, frame x 320 becomes 320 *
            // 1920 / 640 = 960. The product is taken in 64 bits so that it cannot overflow.
            x = std::int32_t(std::int64_t(frame.x - origin.x) * ww / (far.x - origin.x));
            y = std::int32_t(std::int64_t(frame.y - origin.y) * wh / (far.y - origin.y));
        }
    }
    // The pointer stays on the display (as the server keeps it): a point
    // beyond it puts the cursor on the nearest edge, and cursorPos says so.
    if (const Rect display = displayInWindowPixels(); !display.isEmpty()) {
        // The right and bottom edges lie just outside the rectangle, so the last allowed pixel is
        // one less.
        x = std::clamp(x, display.left, display.right - 1);
        y = std::clamp(y, display.top, display.bottom - 1);
    }
    // Stored at once from the clamped point, so cursorPos gives the new place before SDL reports
    // the motion.
    s.mouse = frameFromWindowPixels(x, y);
    SDL_WarpMouseInWindow(s.window, x, y);
    return true;
}

// --- Dropped files ---

std::uint32_t dropFileCount(DropHandle drop) {
    const auto& drops = state().drops;
    auto it = drops.find(static_cast<std::uintptr_t>(drop));
    return it == drops.end() ? 0 : std::uint32_t(it->second.names.size());
}

bool dropFileName(DropHandle drop, std::uint32_t index, std::string* name) {
    const auto& drops = state().drops;
    auto it = drops.find(static_cast<std::uintptr_t>(drop));
    // An unknown drop, an index past the end or a null pointer fails and leaves the name
    // untouched.
    if (it == drops.end() || index >= it->second.names.size() || name == nullptr) return false;
    *name = it->second.names[index];
    return true;
}

bool dropPoint(DropHandle drop, Point* point) {
    const auto& drops = state().drops;
    auto it = drops.find(static_cast<std::uintptr_t>(drop));
    if (it == drops.end()) return false;
    if (point != nullptr) *point = it->second.point;
    // The point is filled in even when it lies outside the client area, so false does not by
    // itself mean an unknown drop.
    return it->second.inside;
}

// After this the handle is dead: the count is 0 and the other calls return false. Finishing a drop
// twice does nothing.
void finishDrop(DropHandle drop) { state().drops.erase(static_cast<std::uintptr_t>(drop)); }

}  // namespace ui
