// The SDL window: where it is, what it shows, and how the windows of the
// layer are composed into it.
#include "platform/window/LayerState.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <vector>

namespace ui::detail {

namespace {

// The screen rectangle the SDL window covers: the main window's, or before
// there is one, the visible popups' (the splash at start-up).
Rect wantedFrameRect() {
    LayerState& s = state();
    // The main window decides even while it is hidden; visibility is tested separately in
    // updateScreenGeometry.
    if (WindowRecord* m = find(s.main); m != nullptr) return m->rect;
    Rect box;
    for (WindowHandle h : s.topLevel)
        if (WindowRecord* w = find(h); w != nullptr && w->visible) box = unionRect(box, w->rect);
    return box;
}

bool anyTopLevelVisible() {
    for (WindowHandle h : state().topLevel)
        if (WindowRecord* w = find(h); w != nullptr && w->visible) return true;
    return false;
}

void drawTree(const WindowRecord& w, Point offset, const Rect& clip) {
    LayerState& s = state();
    // offset is the window's top left corner in frame coordinates. The clip shrinks at each level,
    // so a child cannot draw outside its parent.
    const Rect own = intersectRect(clip, Rect{offset.x, offset.y, offset.x + w.rect.width(), offset.y + w.rect.height()});
    if (own.isEmpty()) return;
    // Set anew in each call, because the window drawn before this one left its own clip on the
    // frame.
    s.frame.setClipRect(own);
    s.frame.blit(offset.x, offset.y, w.surface, w.surface.bounds());
    if (w.style & WS_BORDER) s.frame.frameRect({offset.x, offset.y, offset.x + w.rect.width(), offset.y + w.rect.height()}, 0x404040);
    // Children come after the picture and border of their parent and so cover both; a later child
    // covers an earlier one. Child positions are relative to the parent: a child at (10, 20) in a
    // parent drawn at (100, 50) lands at (110, 70).
    for (WindowHandle h : w.children) {
        const WindowRecord* c = find(h);
        if (c == nullptr || !c->visible) continue;
        drawTree(*c, {offset.x + c->rect.left, offset.y + c->rect.top}, own);
    }
}

// The SDL window's pixels for a frame rectangle: the same in a window, scaled
// and centred in fullscreen.
SDL_Rect toWindowPixels(const Rect& r, const SDL_Surface* target) {
    const LayerState& s = state();
    const std::int32_t fw = s.frame.width();
    const std::int32_t fh = s.frame.height();
    if (!s.fullscreen || fw <= 0 || fh <= 0 || (target->w == fw && target->h == fh))
        return SDL_Rect{r.left, r.top, r.width(), r.height()};
    // The largest size with the frame's proportions.
    std::int32_t dw = target->w;
    // Example: an 800 x 600 frame on a 1920 x 1080 target. Full width would need 1440 rows, too
    // many, so the height becomes 1080 and the width 1080 * 800 / 600 = 1440, with a bar of 240
    // pixels on either side. The products are formed in 64 bits to keep large sizes from
    // overflowing.
    std::int32_t dh = std::int32_t(std::int64_t(target->w) * fh / fw);
    if (dh > target->h) {
        dh = target->h;
        dw = std::int32_t(std::int64_t(target->h) * fw / fh);
    }
    const std::int32_t ox = (target->w - dw) / 2;
    const std::int32_t oy = (target->h - dh) / 2;
    // Both edges are scaled, not the position and the size, so rectangles that share an edge in
    // the frame still share it after rounding. In the example above, left 100 and right 200 become
    // 420 and 600.
    const std::int32_t x0 = ox + std::int32_t(std::int64_t(r.left) * dw / fw);
    const std::int32_t y0 = oy + std::int32_t(std::int64_t(r.top) * dh / fh);
    const std::int32_t x1 = ox + std::int32_t(std::int64_t(r.right) * dw / fw);
    const std::int32_t y1 = oy + std::int32_t(std::int64_t(r.bottom) * dh / fh);
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

// Copies frame rectangles to the SDL window and shows them in one update.
void pushToWindow(std::span<const Rect> rects) {
    LayerState& s = state();
    if (s.window == nullptr || s.frame.isEmpty() || rects.empty()) return;
    // Fetched for each update and not stored, since SDL invalidates the window surface when the
    // window is resized.
    SDL_Surface* target = SDL_GetWindowSurface(s.window);
    if (target == nullptr) return;
    // Wraps the frame's memory without copying it, so freeing source later leaves the pixels
    // alone. SDL wants the pitch in bytes, the frame has it in pixels, hence the factor 4.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(s.frame.pixels(), s.frame.width(), s.frame.height(), 32,
                                                             s.frame.pitch() * 4, SDL_PIXELFORMAT_RGB888);
    if (source == nullptr) return;
    std::vector<SDL_Rect> shown;
    for (const Rect& r : rects) {
        if (r.isEmpty()) continue;
        SDL_Rect from{r.left, r.top, r.width(), r.height()};
        SDL_Rect to = toWindowPixels(r, target);
        if (to.w == from.w && to.h == from.h) SDL_BlitSurface(source, &from, target, &to);
        else SDL_BlitScaled(source, &from, target, &to);
        // Added after the blit, because SDL writes the destination rectangle, clipped to the
        // target, back into to.
        shown.push_back(to);
    }
    SDL_FreeSurface(source);
    if (!shown.empty()) SDL_UpdateWindowSurfaceRects(s.window, shown.data(), int(shown.size()));
}

// Composes one frame rectangle from the windows that cover it.
void compose(const Rect& r) {
    LayerState& s = state();
    // The clip is set before the fill so that the rest of the frame stays as it is. The fill
    // leaves black wherever no window covers r.
    s.frame.setClipRect(r);
    s.frame.fillRectPixels(r, 0);
    for (WindowHandle h : s.topLevel) {
        const WindowRecord* w = find(h);
        if (w == nullptr || !w->visible) continue;
        // Top-level rectangles are in screen coordinates and the frame starts at frameOrigin: a
        // window at (300, 200) with the origin at (250, 150) is drawn at (50, 50). Later entries
        // of topLevel are painted over earlier ones.
        drawTree(*w, {w->rect.left - s.frameOrigin.x, w->rect.top - s.frameOrigin.y}, r);
    }
    s.frame.clearClip();
}

}  // namespace

namespace {

// Runs both when the icon is set and when the SDL window is created, so the two may happen in
// either order.
void applyIcon() {
    LayerState& s = state();
    if (s.window == nullptr || s.icon.empty()) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(s.icon.data(), s.iconSize.width, s.iconSize.height, 32,
                                                           s.iconSize.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(s.window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

bool openScreen() { return true; }

void closeScreen() {
    LayerState& s = state();
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    s.window = nullptr;
    // An empty frame has width 0, so the next updateScreenGeometry that wants a window sees a
    // changed size and allocates a new frame.
    s.frame = Surface();
    s.windowShown = false;
    s.fullscreen = false;
}

// Brings the SDL window in line with the window records: creates it on first need, moves and sizes
// it with the frame, then shows or hides it. Without a window and with nothing to show, it does
// nothing.
void updateScreenGeometry() {
    LayerState& s = state();
    const Rect want = wantedFrameRect();
    const bool show = anyTopLevelVisible() && !want.isEmpty();
    if (s.window == nullptr) {
        if (!show) return;
        // Created hidden; it is shown further down, once frame and origin match the wanted
        // rectangle.
        s.window = SDL_CreateWindow("", want.left, want.top, want.width(), want.height(),
                                    SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (s.window == nullptr) return;
        if (WindowRecord* m = find(s.main); m != nullptr) SDL_SetWindowTitle(s.window, m->text.c_str());
        applyIcon();
    }
    const bool moved = want.left != s.frameOrigin.x || want.top != s.frameOrigin.y;
    const bool resized = want.width() != s.frame.width() || want.height() != s.frame.height();
    if (!want.isEmpty() && (moved || resized)) {
        s.frameOrigin = {want.left, want.top};
        // In fullscreen the SDL window keeps covering the desktop. Only the frame and its origin
        // change, and toWindowPixels scales the result.
        if (!s.fullscreen) {
            SDL_SetWindowSize(s.window, want.width(), want.height());
            SDL_SetWindowPosition(s.window, want.left, want.top);
        }
        if (resized) s.frame = Surface(want.width(), want.height());
    }
    if (show != s.windowShown) {
        if (show) SDL_ShowWindow(s.window);
        else SDL_HideWindow(s.window);
        s.windowShown = show;
    }
    // A new frame starts out black, and a moved origin shifts where the other top-level windows
    // fall in it, so either change calls for composing everything again.
    if (show && (moved || resized)) presentAll();
}

void presentFrameRect(const Rect& frameRect) { presentFrameRects(std::span<const Rect>(&frameRect, 1)); }

void presentFrameRects(std::span<const Rect> frameRects) {
    LayerState& s = state();
    std::vector<Rect> parts;
    for (const Rect& fr : frameRects) {
        const Rect r = intersectRect(fr, s.frame.bounds());
        if (r.isEmpty()) continue;
        // All parts are composed into the frame first and then go to the screen in one update.
        compose(r);
        parts.push_back(r);
    }
    pushToWindow(parts);
}

void presentAll() {
    LayerState& s = state();
    if (s.window != nullptr && s.fullscreen) {
        if (SDL_Surface* target = SDL_GetWindowSurface(s.window); target != nullptr) {
            // Blackens the bars beside the scaled frame, which pushToWindow does not touch.
            SDL_FillRect(target, nullptr, 0);
            SDL_UpdateWindowSurface(s.window);
        }
    }
    presentFrameRect(s.frame.bounds());
}

Rect windowPixelsFromFrame(const Rect& frameRect) {
    const LayerState& s = state();
    if (!s.fullscreen || s.window == nullptr || s.frame.isEmpty()) return frameRect;
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(s.window, &ww, &wh);
    // toWindowPixels reads only the width and height of its target, so a surface without pixels is
    // enough to ask it for the geometry.
    SDL_Surface probe{};
    probe.w = ww;
    probe.h = wh;
    const SDL_Rect r = toWindowPixels(frameRect, &probe);
    return Rect{r.x, r.y, r.x + r.w, r.y + r.h};
}

Point frameFromWindowPixels(std::int32_t x, std::int32_t y) {
    const LayerState& s = state();
    if (!s.fullscreen || s.window == nullptr || s.frame.isEmpty()) return {x, y};
    // Inverse of the scaling: with an 800 x 600 frame on 1920 x 1080, the frame fills {240, 0,
    // 1680, 1080}, and window x 420 gives (420 - 240) * 800 / 1440 = 100. Points in the bars are
    // not clamped: window x 0 gives -133.
    const Rect full = windowPixelsFromFrame(s.frame.bounds());
    if (full.width() <= 0 || full.height() <= 0) return {x, y};
    return {std::int32_t(std::int64_t(x - full.left) * s.frame.width() / full.width()),
            std::int32_t(std::int64_t(y - full.top) * s.frame.height() / full.height())};
}

}  // namespace ui::detail

namespace ui {

using namespace detail;

Size desktopSize() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return {800, 600};
    return {mode.w, mode.h};
}

bool setFullscreen(bool on) {
    LayerState& s = state();
    if (!isUiThread() || s.window == nullptr) return false;
    if (on == s.fullscreen) return true;
    if (on) {
        // Without a window manager the fullscreen request is not carried out:
        // covering the desktop first makes the result the same either way.
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            SDL_SetWindowPosition(s.window, 0, 0);
            SDL_SetWindowSize(s.window, mode.w, mode.h);
        }
    }
    if (SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        // Undoes the move and resize made above; when leaving fullscreen nothing has been changed
        // yet.
        if (on) {
            SDL_SetWindowSize(s.window, s.frame.width(), s.frame.height());
            SDL_SetWindowPosition(s.window, s.frameOrigin.x, s.frameOrigin.y);
        }
        return false;
    }
    // Set only after SDL has accepted the switch and before presentAll, which picks scaled or
    // plain output by this flag.
    s.fullscreen = on;
    if (!on) {
        // The frame and its origin were kept up to date during fullscreen, so the window returns
        // to the current rectangle of the layer, not to the one it had when fullscreen began.
        SDL_SetWindowSize(s.window, s.frame.width(), s.frame.height());
        SDL_SetWindowPosition(s.window, s.frameOrigin.x, s.frameOrigin.y);
    }
    presentAll();
    return true;
}

bool isFullscreen() { return state().fullscreen; }

namespace {
std::atomic<UrlOpener> urlOpener{nullptr};
}  // namespace

bool openUrl(const char* url) {
    if (url == nullptr || *url == 0) return false;
    // Loaded once, so the pointer tested is the one called even if another thread replaces it. An
    // installed opener decides alone: SDL is not tried when it returns false. Setting a null
    // opener brings SDL back.
    if (const UrlOpener opener = urlOpener.load()) return opener(url);
    return SDL_OpenURL(url) == 0;
}

void setUrlOpener(UrlOpener opener) { urlOpener.store(opener); }

bool setAppIcon(const std::uint32_t* pixels, std::int32_t width, std::int32_t height) {
    LayerState& s = state();
    // Sizes up to and including 512 are taken. The pixels must be packed, with no gap between
    // rows.
    if (!isUiThread() || pixels == nullptr || width <= 0 || height <= 0 || width > 512 || height > 512) return false;
    // Kept, so that an SDL window made later gets it too.
    s.icon.assign(pixels, pixels + std::size_t(width) * std::size_t(height));
    s.iconSize = {width, height};
    applyIcon();
    return true;
}

bool minimizeWindow(WindowHandle window) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    w->minimized = true;
    // Only the main window is tied to the SDL window; for others the flag is all that changes.
    if (window == state().main && state().window != nullptr) SDL_MinimizeWindow(state().window);
    return true;
}

bool restoreWindow(WindowHandle window) {
    WindowRecord* w = isUiThread() ? find(window) : nullptr;
    if (w == nullptr) return false;
    w->minimized = false;
    if (window == state().main && state().window != nullptr) SDL_RestoreWindow(state().window);
    return true;
}

bool isMinimized(WindowHandle window) {
    const WindowRecord* w = isUiThread() ? find(window) : nullptr;
    return w != nullptr && w->minimized;
}

}  // namespace ui
