// Cursors: SDL's system cursors where one fits, pictures handed in for the rest.
#include "platform/window/LayerState.h"

#include <SDL.h>

#include <algorithm>

namespace ui::detail {

// SDL is put back on its default cursor before the others are freed, so none of them is in use by
// then. Both maps are emptied together, as systemCursors holds handles into cursors; nextCursorId
// runs on, so handles given out earlier match nothing later.
void releaseCursors() {
    LayerState& s = state();
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(SDL_ENABLE);
    for (auto& [id, c] : s.cursors)
        if (c.cursor != nullptr) SDL_FreeCursor(c.cursor);
    s.cursors.clear();
    s.systemCursors.clear();
    s.cursor = CursorHandle::none;
    s.cursorShown = true;
}

}  // namespace ui::detail

namespace ui {

using namespace detail;

namespace {

SDL_SystemCursor sdlKind(SystemCursor kind) {
    switch (kind) {
        case SystemCursor::sizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
        case SystemCursor::sizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
        case SystemCursor::sizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
        case SystemCursor::sizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case SystemCursor::sizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
        case SystemCursor::hand: return SDL_SYSTEM_CURSOR_HAND;
        case SystemCursor::no: return SDL_SYSTEM_CURSOR_NO;
        case SystemCursor::ibeam: return SDL_SYSTEM_CURSOR_IBEAM;
        case SystemCursor::wait: return SDL_SYSTEM_CURSOR_WAIT;
        case SystemCursor::arrow:
        default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

}  // namespace

// Makes one SDL cursor for each kind, on first use, and gives the same handle to later callers.
// The true kept with it marks it as shared, which is why destroyCursor leaves it alone.
CursorHandle systemCursor(SystemCursor kind) {
    if (!isUiThread()) return CursorHandle::none;
    LayerState& s = state();
    const int key = int(kind);
    if (auto it = s.systemCursors.find(key); it != s.systemCursors.end()) return it->second;
    // A driver without cursors still gets a handle: setting it is then a no-op.
    const auto handle = static_cast<CursorHandle>(s.nextCursorId++);
    s.cursors[static_cast<std::uintptr_t>(handle)] = {SDL_CreateSystemCursor(sdlKind(kind)), true};
    s.systemCursors[key] = handle;
    return handle;
}

CursorHandle createCursor(const std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t hotX,
                          std::int32_t hotY) {
    if (!isUiThread() || pixels == nullptr || width <= 0 || height <= 0 || width > 256 || height > 256)
        return CursorHandle::none;
    LayerState& s = state();
    SDL_Cursor* cursor = nullptr;
    // The surface uses the caller's pixels in place, at width * 4 bytes a row (128 for a width of
    // 32). They need to last just until the SDL cursor is made from them.
    if (SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels), width, height,
                                                                  32, width * 4, SDL_PIXELFORMAT_ARGB8888)) {
        // The hot spot must lie inside the picture: for a width of 32, a hotX of 40 becomes 31.
        cursor = SDL_CreateColorCursor(picture, std::clamp(hotX, 0, width - 1), std::clamp(hotY, 0, height - 1));
        SDL_FreeSurface(picture);
    }
    // A handle is given even if SDL made no cursor; setCursor then leaves the picture as it is.
    const auto handle = static_cast<CursorHandle>(s.nextCursorId++);
    s.cursors[static_cast<std::uintptr_t>(handle)] = {cursor, false};
    return handle;
}

void destroyCursor(CursorHandle cursor) {
    if (!isUiThread()) return;
    LayerState& s = state();
    auto it = s.cursors.find(static_cast<std::uintptr_t>(cursor));
    if (it == s.cursors.end() || it->second.system) return;
    // A cursor in use is replaced by SDL's default before it is freed.
    if (s.cursor == cursor) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        s.cursor = CursorHandle::none;
    }
    if (it->second.cursor != nullptr) SDL_FreeCursor(it->second.cursor);
    s.cursors.erase(it);
}

// Gives back the handle that was set before, so a caller can restore it later. Hiding is
// remembered in cursorShown, so the next known handle shows the cursor again.
CursorHandle setCursor(CursorHandle cursor) {
    if (!isUiThread()) return CursorHandle::none;
    LayerState& s = state();
    const CursorHandle previous = s.cursor;
    auto it = s.cursors.find(static_cast<std::uintptr_t>(cursor));
    if (it == s.cursors.end()) {
        // None (or a stale handle) hides the cursor.
        s.cursor = CursorHandle::none;
        SDL_ShowCursor(SDL_DISABLE);
        s.cursorShown = false;
        return previous;
    }
    s.cursor = cursor;
    if (it->second.cursor != nullptr) SDL_SetCursor(it->second.cursor);
    if (!s.cursorShown) {
        SDL_ShowCursor(SDL_ENABLE);
        s.cursorShown = true;
    }
    return previous;
}

CursorHandle currentCursor() { return isUiThread() ? state().cursor : CursorHandle::none; }

}  // namespace ui
