// The layer's windows: records, tree and z-order, focus, capture, paint.
#include "platform/window/LayerState.h"

#include <SDL.h>

#include <algorithm>

namespace ui::detail {

LayerState& state() {
    // Never destroyed: whatever runs at the process's end (static
    // destructors after an exit() from anywhere) still finds it.
    static LayerState& s = *new LayerState;
    return s;
}

// Takes no lock: windows are added and removed on the UI thread, so a lookup there cannot collide
// with that. The pointer holds until the window is destroyed, which a handler run by callProc may
// do; code that goes on after such a call looks the window up again.
WindowRecord* find(WindowHandle window) {
    LayerState& s = state();
    auto it = s.windows.find(idOf(window));
    return it == s.windows.end() ? nullptr : it->second.get();
}

// A child's rect is relative to its parent, a top-level window's is in screen coordinates, so
// origins add up along the chain. A child at (10, 20) in a popup at (100, 50) starts at (110, 70).
Point clientOrigin(const WindowRecord& w) {
    if (!(w.style & WS_CHILD)) return {w.rect.left, w.rect.top};
    const WindowRecord* p = find(w.parent);
    const Point base = p != nullptr ? clientOrigin(*p) : Point{};
    return {base.x + w.rect.left, base.y + w.rect.top};
}

// The window's area in frame pixels. A child is cut to its parent's visible area, and by recursion
// to each window up to its top level; a popup is not cut by its owner. Siblings lying above are
// not taken into account.
Rect visibleFrameRect(const WindowRecord& w) {
    const LayerState& s = state();
    const Point o = clientOrigin(w);
    Rect r{o.x - s.frameOrigin.x, o.y - s.frameOrigin.y, 0, 0};
    r.right = r.left + w.rect.width();
    r.bottom = r.top + w.rect.height();
    if (w.style & WS_CHILD)
        if (const WindowRecord* p = find(w.parent); p != nullptr) r = intersectRect(r, visibleFrameRect(*p));
    return r;
}

// A window counts as its own descendant.
bool isDescendant(WindowHandle window, WindowHandle ancestor) {
    for (WindowHandle h = window; h != WindowHandle::none;) {
        if (h == ancestor) return true;
        const WindowRecord* w = find(h);
        if (w == nullptr) return false;
        h = w->parent;  // a popup's owner counts as its ancestor too
    }
    return false;
}

// Climbs only while the window is a child, so an owned popup is its own top level here, unlike in
// isDescendant.
WindowHandle topLevelOf(WindowHandle window) {
    WindowHandle h = window;
    for (const WindowRecord* w = find(h); w != nullptr && (w->style & WS_CHILD); w = find(h)) h = w->parent;
    return h;
}

namespace {

// Shows a window's changed part: its own area of the frame.
void presentWindowArea(const WindowRecord& w, const Rect* client) {
    Rect r = visibleFrameRect(w);
    if (client != nullptr) {
        const Point o = clientOrigin(w);
        const LayerState& s = state();
        r = intersectRect(r, client->offset(o.x - s.frameOrigin.x, o.y - s.frameOrigin.y));
    }
    presentFrameRect(r);
}

// The list that holds the window, in z-order from back to front: hit tests search it from the end,
// and raising a window appends to it.
std::vector<WindowHandle>& siblingList(WindowRecord& w) {
    if (w.style & WS_CHILD)
        if (WindowRecord* p = find(w.parent); p != nullptr) return p->children;
    return state().topLevel;
}

// Keeps topmost popups above the others, in their own order.
void sortTopLevel() {
    // The main window ranks 0, a plain popup 1 and a topmost one 2. The stable sort keeps the
    // order within a rank, so a window just appended ends up on top of its equals: main, topmost,
    // new popup becomes main, new popup, topmost.
    LayerState& s = state();
    auto rank = [&](WindowHandle h) {
        const WindowRecord* w = find(h);
        if (w == nullptr) return 0;
        if (w->style & WS_MAIN) return 0;
        return (w->style & WS_TOPMOST) ? 2 : 1;
    };
    std::stable_sort(s.topLevel.begin(), s.topLevel.end(), [&](WindowHandle a, WindowHandle b) { return rank(a) < rank(b); });
}

// A window comes before its children and its owned popups, so destroyWindow sends WM_DESTROY to
// owners first.
void collectTree(WindowHandle h, std::vector<WindowHandle>& out) {
    const WindowRecord* w = find(h);
    if (w == nullptr) return;
    out.push_back(h);
    for (WindowHandle c : w->children) collectTree(c, out);
    // Popups owned by this window go with it.
    for (WindowHandle t : state().topLevel)
        if (const WindowRecord* p = find(t); p != nullptr && p->parent == h && t != h) collectTree(t, out);
}

}  // namespace

}  // namespace ui::detail

namespace ui {

using namespace detail;

// False on other threads and also while the layer is not running, so the functions that ask this
// refuse both cases alike.
bool isUiThread() {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    return s.running && s.uiThread == std::this_thread::get_id();
}

WindowHandle createWindow(const WindowSpec& spec) {
    if (!isUiThread()) return WindowHandle::none;
    LayerState& s = state();
    // There is one main window at a time.
    if ((spec.style & WS_MAIN) && find(s.main) != nullptr) return WindowHandle::none;
    // A child cannot exist without its parent, whereas a popup whose owner is unknown is simply
    // made without one.
    if ((spec.style & WS_CHILD) && find(spec.parent) == nullptr) return WindowHandle::none;
    auto record = std::make_unique<WindowRecord>();
    WindowRecord* w = record.get();
    w->style = spec.style;
    w->proc = spec.proc != nullptr ? spec.proc : &defaultWindowProc;
    w->text = spec.title != nullptr ? spec.title : "";
    w->rect = spec.rect;
    // An inverted rectangle becomes an empty one, so that the surface gets no negative size.
    if (w->rect.right < w->rect.left) w->rect.right = w->rect.left;
    if (w->rect.bottom < w->rect.top) w->rect.bottom = w->rect.top;
    w->parent = find(spec.parent) != nullptr ? spec.parent : WindowHandle::none;
    w->enabled = !(spec.style & WS_DISABLED);
    w->surface = Surface(w->rect.width(), w->rect.height());
    WindowHandle handle;
    {
        // Other threads read the map, for instance in isWindow and invalidateRegion, so it changes
        // under the lock. The map takes over the record; w stays usable because the record itself
        // does not move.
        std::lock_guard lock(s.mutex);
        handle = static_cast<WindowHandle>(s.nextId++);
        w->handle = handle;
        s.windows.emplace(idOf(handle), std::move(record));
    }
    if (spec.style & WS_CHILD) {
        find(w->parent)->children.push_back(handle);
    } else {
        // Listed before WM_CREATE goes out, so that the handler already finds its window in the
        // tree. Sorting puts a plain popup back under the topmost ones.
        s.topLevel.push_back(handle);
        sortTopLevel();
    }
    if (spec.style & WS_MAIN) {
        s.main = handle;
        // The SDL window may exist already (made for a popup shown before): it takes the main window's title.
        if (s.window != nullptr) SDL_SetWindowTitle(s.window, w->text.c_str());
    }
    // A handler refuses the window with -1. It is fully registered by then, so destroyWindow can
    // undo everything, and WM_DESTROY is sent as well.
    if (callProc(handle, WM_CREATE, 0, reinterpret_cast<MessageParam>(spec.createParam)) == -1) {
        destroyWindow(handle);
        return WindowHandle::none;
    }
    // The handler may have destroyed the window without returning -1.
    if (find(handle) == nullptr) return WindowHandle::none;
    // Comes after WM_CREATE, so that the handler can fill the window before it appears.
    if (spec.style & WS_VISIBLE) showWindow(handle, SW_SHOW);
    // The field is set directly, so the main window gets no WM_SETFOCUS for this.
    if ((spec.style & WS_MAIN) && find(s.focus) == nullptr) s.focus = handle;
    return handle;
}

bool destroyWindow(WindowHandle window) {
    if (!isUiThread()) return false;
    LayerState& s = state();
    WindowRecord* w = find(window);
    // A handler that destroys the same window again during WM_DESTROY is turned away here.
    if (w == nullptr || w->destroying) return false;
    std::vector<WindowHandle> tree;
    collectTree(window, tree);
    // The whole tree is marked before the first handler runs: from here on isWindow denies these
    // windows, while find still reaches their records.
    for (WindowHandle h : tree)
        if (WindowRecord* r = find(h); r != nullptr) r->destroying = true;
    // The frame area the window covered shows what lies under it afterwards.
    const bool topLevel = !(w->style & WS_CHILD);
    // Visibility and area are read now, because the record is gone by the time they are used.
    const bool wasVisible = w->visible;
    const Rect covered = visibleFrameRect(*w);
    for (WindowHandle h : tree) {
        // The capture is dropped without WM_CAPTURECHANGED, before the window hears of its end.
        if (h == s.capture) {
            s.capture = WindowHandle::none;
            SDL_CaptureMouse(SDL_FALSE);
        }
        // A pass of its own before anything is removed, so that handlers can still read the texts
        // and data of the other windows in the tree.
        callProc(h, WM_DESTROY, 0, 0);
    }
    // The owner is read after the handlers and before the removal, which deletes the record.
    const WindowRecord* self = find(window);
    const WindowHandle parent = self != nullptr ? self->parent : WindowHandle::none;
    for (WindowHandle h : tree) {
        WindowRecord* r = find(h);
        if (r == nullptr) continue;
        // Parents are removed first, so a child's parent may be gone already. siblingList then
        // answers with the top-level list, where the child is not found and nothing happens.
        auto& list = siblingList(*r);
        list.erase(std::remove(list.begin(), list.end(), h), list.end());
        if (h == s.main) s.main = WindowHandle::none;
        if (h == s.focus) s.focus = WindowHandle::none;
        s.modal.erase(std::remove(s.modal.begin(), s.modal.end(), h), s.modal.end());
        std::lock_guard lock(s.mutex);
        s.windows.erase(idOf(h));
    }
    if (find(s.focus) == nullptr) {
        // The focus goes back to the owner, else to the main window.
        WindowHandle next = find(topLevelOf(parent)) != nullptr ? topLevelOf(parent) : s.main;
        // setFocus runs handlers, so it waits until the lists and the map are consistent again.
        if (next != WindowHandle::none) setFocus(next);
    }
    if (topLevel) updateScreenGeometry();
    if (wasVisible) presentFrameRect(covered);
    return true;
}

// Works on any thread. It turns false as soon as destruction begins, earlier than find does.
bool isWindow(WindowHandle window) {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(idOf(window));
    return it != s.windows.end() && !it->second->destroying;
}

WindowHandle mainWindow() { return state().main; }

WindowHandle windowParent(WindowHandle window) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    return w != nullptr ? w->parent : WindowHandle::none;
}

bool showWindow(WindowHandle window, std::int32_t command) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) return minimizeWindow(window);
    const bool show = command != SW_HIDE;
    // Restoring alone does not show a hidden window; the steps below do that.
    if (command == SW_RESTORE && w->minimized) restoreWindow(window);
    // Repeating the present state sends no WM_SHOWWINDOW and presents nothing.
    if (w->visible == show) return true;
    w->visible = show;
    callProc(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
    // Destroyed by its own handler: the command was carried out all the same, hence true.
    if ((w = find(window)) == nullptr) return true;
    if (!(w->style & WS_CHILD)) updateScreenGeometry();
    if (show) invalidateRect(window, nullptr, true);
    // Runs for hiding too, so that what lies beneath comes into view.
    presentFrameRect(visibleFrameRect(*w));
    return true;
}

bool isWindowVisible(WindowHandle window) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    return w != nullptr && w->visible;
}

bool enableWindow(WindowHandle window, bool enable) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    // WM_ENABLE goes out on a change only. The flag is this window's own; its children keep
    // theirs.
    if (w->enabled != enable) {
        w->enabled = enable;
        callProc(window, WM_ENABLE, enable ? 1 : 0, 0);
        invalidateRect(window, nullptr, false);
    }
    return true;
}

bool isWindowEnabled(WindowHandle window) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    return w != nullptr && w->enabled;
}

bool setWindowData(WindowHandle window, void* data) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    w->data = data;
    return true;
}

WindowProc setWindowProc(WindowHandle window, WindowProc proc) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    // Null is refused, so a window keeps a procedure to call. The previous one is returned so that
    // the new one can pass messages on to it.
    if (w == nullptr || proc == nullptr) return nullptr;
    const WindowProc previous = w->proc;
    w->proc = proc;
    return previous;
}

void* windowData(WindowHandle window) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    return w != nullptr ? w->data : nullptr;
}

bool setWindowText(WindowHandle window, const char* text) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    w->text = text != nullptr ? text : "";
    // Only the main window's text doubles as the SDL window's title.
    if (window == state().main && state().window != nullptr) SDL_SetWindowTitle(state().window, w->text.c_str());
    // The handler gets the caller's pointer: a null text arrives as null, although the record then
    // holds an empty string.
    callProc(window, WM_SETTEXT, 0, reinterpret_cast<MessageParam>(text));
    invalidateRect(window, nullptr, false);
    return true;
}

std::string windowText(WindowHandle window) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    return w != nullptr ? w->text : std::string();
}

bool windowRect(WindowHandle window, Rect* rect) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr || rect == nullptr) return false;
    // Gives screen coordinates for children too, unlike the stored rect, which is relative to the
    // parent.
    const Point o = clientOrigin(*w);
    *rect = {o.x, o.y, o.x + w->rect.width(), o.y + w->rect.height()};
    return true;
}

// Locks instead of asking for the UI thread, because invalidateRect relies on it from any thread.
bool clientRect(WindowHandle window, Rect* rect) {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(idOf(window));
    if (it == s.windows.end() || rect == nullptr) return false;
    *rect = {0, 0, it->second->rect.width(), it->second->rect.height()};
    return true;
}

bool moveWindow(WindowHandle window, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    LayerState& s = state();
    // The old place has to be known before the rect changes, since it is presented again at the
    // end.
    const Rect before = visibleFrameRect(*w);
    const bool resized = width != w->rect.width() || height != w->rect.height();
    {
        std::lock_guard lock(s.mutex);
        w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
        // Pending damage is cut to the new size. Area gained by growing is not added, so whoever
        // needs it painted has to invalidate it.
        if (resized) w->invalid.intersect({0, 0, w->rect.width(), w->rect.height()});
    }
    if (resized) {
        // The old picture is carried over from the top left corner, so what was painted stays
        // without a new paint.
        Surface picture(w->rect.width(), w->rect.height());
        picture.blit(0, 0, w->surface, w->surface.bounds());
        w->surface = std::move(picture);
    }
    if (!(w->style & WS_CHILD)) updateScreenGeometry();
    // WM_MOVE goes out even when the position stays the same, WM_SIZE only when the size differs.
    callProc(window, WM_MOVE, 0, packPoint(x, y));
    if (resized) callProc(window, WM_SIZE, 0, packPoint(width, height));
    // Either handler may have destroyed or hidden the window. Otherwise both the place it left and
    // the one it took are shown anew.
    if ((w = find(window)) != nullptr && w->visible) {
        presentFrameRect(before);
        presentFrameRect(visibleFrameRect(*w));
    }
    return true;
}

Point clientToScreen(WindowHandle window, Point p) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    // For an unknown window, or off the UI thread, the point comes back unchanged.
    if (w == nullptr) return p;
    const Point o = clientOrigin(*w);
    return {p.x + o.x, p.y + o.y};
}

Point screenToClient(WindowHandle window, Point p) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return p;
    const Point o = clientOrigin(*w);
    return {p.x - o.x, p.y - o.y};
}

bool bringWindowToTop(WindowHandle window) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    auto& list = siblingList(*w);
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    list.push_back(window);
    // A plain popup thus rises above the other plain ones, but stays under the topmost.
    if (!(w->style & WS_CHILD)) sortTopLevel();
    if (w->visible) presentFrameRect(visibleFrameRect(*w));
    return true;
}

namespace {

// The deepest visible window under the point, taking children from the front one back. A miss or a
// hidden window rules out everything inside it, so a child is not hit where it sticks out of its
// parent. Disabled windows are found as well.
WindowHandle hitTree(WindowHandle h, Point screen) {
    const WindowRecord* w = find(h);
    if (w == nullptr || !w->visible) return WindowHandle::none;
    const Point o = clientOrigin(*w);
    if (!Rect{o.x, o.y, o.x + w->rect.width(), o.y + w->rect.height()}.contains(screen)) return WindowHandle::none;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (WindowHandle c = hitTree(*it, screen); c != WindowHandle::none) return c;
    return h;
}

}  // namespace

WindowHandle windowFromPoint(Point screen) {
    if (!isUiThread()) return WindowHandle::none;
    const auto& list = state().topLevel;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (WindowHandle h = hitTree(*it, screen); h != WindowHandle::none) return h;
    return WindowHandle::none;
}

// Returns the previous holder. None may therefore mean a refusal or that nothing had the focus.
WindowHandle setFocus(WindowHandle window) {
    if (!isUiThread() || find(window) == nullptr) return WindowHandle::none;
    LayerState& s = state();
    const WindowHandle old = s.focus;
    if (old == window) return old;
    // Changed before either message, so that a handler calling focusWindow sees the new holder.
    s.focus = window;
    if (find(old) != nullptr) callProc(old, WM_KILLFOCUS, toParam(window), 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed the window;
    // WM_SETFOCUS would then be out of date.
    if (s.focus == window && find(window) != nullptr) callProc(window, WM_SETFOCUS, toParam(old), 0);
    return old;
}

WindowHandle focusWindow() { return isUiThread() ? state().focus : WindowHandle::none; }

WindowHandle setCapture(WindowHandle window) {
    if (!isUiThread() || find(window) == nullptr) return WindowHandle::none;
    LayerState& s = state();
    const WindowHandle old = s.capture;
    if (old == window) return old;
    s.capture = window;
    SDL_CaptureMouse(SDL_TRUE);
    // The old holder hears of the loss after the change; a trackbar, for one, ends its drag on
    // this.
    if (find(old) != nullptr) callProc(old, WM_CAPTURECHANGED, 0, toParam(window));
    return old;
}

bool releaseCapture() {
    if (!isUiThread()) return false;
    LayerState& s = state();
    const WindowHandle old = s.capture;
    // Cleared before the message, so that a handler that releases again finds no holder and is not
    // called a second time.
    s.capture = WindowHandle::none;
    SDL_CaptureMouse(SDL_FALSE);
    if (find(old) != nullptr) callProc(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle captureWindow() { return isUiThread() ? state().capture : WindowHandle::none; }

MessageResult defaultWindowProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the system, so they are
            // masked off before comparing.
            switch (first & 0xFFF0) {
                // Goes through WM_CLOSE, so that the window's own procedure can ask or refuse
                // first; the default for that message destroys the window.
                case SC_CLOSE: return sendMessage(window, WM_CLOSE, 0, 0);
                case SC_MINIMIZE: return minimizeWindow(window) ? 0 : 0;
                case SC_RESTORE: return restoreWindow(window) ? 0 : 0;
                default: return 0;
            }
        case WM_CLOSE:
            destroyWindow(window);
            return 0;
        case WM_PAINT: {
            PaintInfo paint;
            // Painting nothing still takes the update region away, so the same area does not ask
            // for WM_PAINT again.
            if (beginPaint(window, &paint)) endPaint(window, paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            Region region;
            // Clears the update region only; during beginPaint that is the region about to be
            // painted.
            if (WindowRecord* w = find(window); w != nullptr && updateRegion(window, &region)) {
                w->surface.setClipRegion(region);
                w->surface.fillRectPixels(w->surface.bounds(), 0);
                w->surface.clearClip();
            }
            return 1;
        }
        case WM_DROPFILES:
            finishDrop(static_cast<DropHandle>(first));
            return 0;
        case WM_CANCELMODE:
            // Cancels the capture only when this window holds it, not another window's.
            if (captureWindow() == window) (void)releaseCapture();
            return 0;
        default:
            return 0;
    }
}

// --- Paint ---

bool invalidateRegion(WindowHandle window, const Region& region, bool erase) {
    LayerState& s = state();
    {
        // Callable from any thread, so the shared fields change under the lock. The wake follows
        // once it is released.
        std::lock_guard lock(s.mutex);
        auto it = s.windows.find(idOf(window));
        if (it == s.windows.end() || !s.running) return false;
        WindowRecord& w = *it->second;
        Region add = region;
        add.intersect({0, 0, w.rect.width(), w.rect.height()});
        // A region wholly outside the window succeeds without causing a paint or a wake.
        if (add.isEmpty()) return true;
        w.invalid.combine(add, RegionOp::unite);
        // One request with erase is enough: the next beginPaint then erases the whole pending
        // region, including parts added without it.
        w.erase = w.erase || erase;
        s.paintAdded = true;
    }
    wake();
    return true;
}

bool invalidateRect(WindowHandle window, const Rect* rect, bool erase) {
    if (rect != nullptr) return invalidateRegion(window, Region(*rect), erase);
    Rect all;
    if (!clientRect(window, &all)) return false;
    return invalidateRegion(window, Region(all), erase);
}

bool validateRect(WindowHandle window, const Rect* rect) {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(idOf(window));
    if (it == s.windows.end()) return false;
    if (rect == nullptr) it->second->invalid.clear();
    else it->second->invalid.subtract(*rect);
    // With nothing left to paint, a leftover erase would otherwise attach itself to the next
    // invalidation.
    if (it->second->invalid.isEmpty()) it->second->erase = false;
    return true;
}

// Hands out a copy; the pending region stays as it is.
bool updateRegion(WindowHandle window, Region* region) {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.windows.find(idOf(window));
    if (it == s.windows.end() || region == nullptr) return false;
    *region = it->second->invalid;
    return true;
}

// Takes the pending region from the window before any drawing, so that what is invalidated during
// the paint waits for the next one. After true, endPaint must follow to lift the clip. It returns
// false as well when the erase handler destroyed the window.
bool beginPaint(WindowHandle window, PaintInfo* paint) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr || paint == nullptr) return false;
    LayerState& s = state();
    bool erase = false;
    {
        std::lock_guard lock(s.mutex);
        paint->region = std::move(w->invalid);
        // A moved-from object has no promised content, so it is emptied explicitly.
        w->invalid.clear();
        erase = w->erase;
        w->erase = false;
    }
    paint->rect = paint->region.bounds();
    paint->surface = &w->surface;
    if (erase && !paint->region.isEmpty()) {
        // The erase sees the region being painted as the update region.
        {
            std::lock_guard lock(s.mutex);
            w->invalid = paint->region;
        }
        callProc(window, WM_ERASEBKGND, 0, 0);
        if ((w = find(window)) == nullptr) return false;
        std::lock_guard lock(s.mutex);
        // Only the region being painted is taken out again; what the erase handler or another
        // thread invalidated beyond it stays pending.
        w->invalid.combine(paint->region, RegionOp::subtract);
    }
    w->surface.setClipRegion(paint->region);
    return true;
}

void endPaint(WindowHandle window, const PaintInfo& paint) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return;
    w->surface.clearClip();
    // A hidden window keeps what was painted in its surface, but nothing is presented.
    if (!w->visible) return;
    const Point o = clientOrigin(*w);
    const LayerState& s = state();
    const Rect visible = visibleFrameRect(*w);
    std::vector<Rect> parts;
    // The rectangles go out one by one instead of as one bounding box, so two small changes in
    // opposite corners do not present everything between them.
    for (const Rect& r : paint.region.rects())
        parts.push_back(intersectRect(visible, r.offset(o.x - s.frameOrigin.x, o.y - s.frameOrigin.y)));
    presentFrameRects(parts);
}

// Calls the window procedure at once instead of waiting for the message loop. True also means that
// there was nothing to paint.
bool updateWindow(WindowHandle window) {
    Region pending;
    if (!isUiThread() || !updateRegion(window, &pending)) return false;
    if (!pending.isEmpty()) callProc(window, WM_PAINT, 0, 0);
    return true;
}

// Drawing on the surface does not show by itself; presentRect brings the changed part to the
// frame.
Surface* windowSurface(WindowHandle window) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    return w != nullptr ? &w->surface : nullptr;
}

bool presentRect(WindowHandle window, const Rect& rect) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    // For a hidden window this does nothing, yet counts as success.
    if (w->visible) presentWindowArea(*w, &rect);
    return true;
}

}  // namespace ui
