#include "shell/commands/MouseTracker.h"

#include "platform/window/WindowLayer.h"
#include "shell/commands/UserCommand.h"

#include <cstdlib>

namespace {
MouseTracker* theTracker = nullptr;

std::int32_t stateOf(const MouseTracker::Button& button)
{
    if (button.down)
        return button.wasDown ? 2 : 1;
    return button.wasDown ? 3 : 0;
}

// Screen pixels -> absolute mouse coordinates, multiply then divide.
ui::Point toAbsolute(ui::Point screen)
{
    const ui::Size desktop = ui::desktopSize();
    if (desktop.width <= 0 || desktop.height <= 0)
        return {};
    return {std::int32_t(std::int64_t(screen.x) * 65536 / desktop.width),
            std::int32_t(std::int64_t(screen.y) * 65536 / desktop.height)};
}
}  // namespace

MouseTracker* mouseTracker() { return theTracker; }
void setMouseTracker(MouseTracker* tracker) { theTracker = tracker; }

void MouseTracker::reset()
{
    *this = MouseTracker{};
    moved = 1;
    doubleClickTime = ui::doubleClickTime();
    if (doubleClickTime == 0)
        doubleClickTime = DOUBLE_CLICK_MS;
}

std::uint32_t MouseTracker::onMouseMessage(std::int32_t kind, std::int32_t px, std::int32_t py, std::uint32_t keyFlags,
                                           const ui::Rect& windowRect, std::uint32_t nowMs)
{
    (void)windowRect;
    // A tick count of 0 means "no release yet": never record it as one.
    const std::uint32_t now = nowMs != 0 ? nowMs : 1;
    x = std::int16_t(px);
    y = std::int16_t(py);
    keys = keyFlags;
    // The warp's own move, where the cursor was put, is no move of the user's.
    if (relativeDrag && (px != warpX || py != warpY))
        moved = 1;

    for (Button& button : buttons)
        button.wasDown = button.down;
    switch (kind) {
    case MOUSE_KIND_LEFT_DOWN: buttons[0].down = 1; break;
    case MOUSE_KIND_MIDDLE_DOWN: buttons[1].down = 1; break;
    case MOUSE_KIND_RIGHT_DOWN: buttons[2].down = 1; break;
    case MOUSE_KIND_LEFT_UP: buttons[0].down = 0; break;
    case MOUSE_KIND_MIDDLE_UP: buttons[1].down = 0; break;
    case MOUSE_KIND_RIGHT_UP: buttons[2].down = 0; break;
    default: break;
    }
    for (Button& button : buttons)
        button.buttonState = stateOf(button);

    if (kind == MOUSE_KIND_WHEEL_UP)
        return 13;
    if (kind == MOUSE_KIND_WHEEL_DOWN)
        return 14;

    // The left button wins over the middle, the middle over the right.
    std::uint32_t event = 0;
    if (buttons[2].buttonState != 0)
        event = 4 + std::uint32_t(buttons[2].buttonState);
    if (buttons[1].buttonState != 0)
        event = 8 + std::uint32_t(buttons[1].buttonState);
    if (buttons[0].buttonState != 0)
        event = std::uint32_t(buttons[0].buttonState);

    auto releaseMark = [&](std::uint32_t& lastRelease, std::uint32_t mark) -> std::uint32_t {
        const bool near = std::abs(px - lastReleaseX) < 3 && std::abs(py - lastReleaseY) < 3;
        if (lastRelease != 0 && now - lastRelease <= doubleClickTime && near) {
            lastRelease = 0;
            return mark;
        }
        lastRelease = now;
        lastReleaseX = x;
        lastReleaseY = y;
        return 0;
    };
    std::uint32_t mark = 0;
    if (event == 3)
        mark = releaseMark(lastLeftRelease, MOUSE_DOUBLE_LEFT);
    else if (event == 11)
        mark = releaseMark(lastMiddleRelease, MOUSE_DOUBLE_MIDDLE);
    else if (event == 7)
        mark = releaseMark(lastRightRelease, MOUSE_DOUBLE_RIGHT);
    return event | mark;
}

void MouseTracker::requestRelativeDrag(std::int32_t height)
{
    dragRequested = 1;
    requestedY = height;
}

void MouseTracker::beginRelativeDrag(std::uintptr_t window)
{
    if (relativeDrag || !dragRequested)
        return;
    dragRequested = 0;
    moved = 0;
    relativeDrag = 1;
    const ui::WindowHandle handle = ui::windowFromParam(window);
    savedCursor = std::uintptr_t(ui::sendMessage(handle, MSG_SET_CURSOR, 0, 0));
    savedScreen = ui::clientToScreen(handle, {x, y});
    const ui::Point absolute = toAbsolute(savedScreen);
    savedCursorX = absolute.x;
    savedCursorY = absolute.y;
    ui::Rect client;
    if (!ui::clientRect(handle, &client))
        client = {};
    warpX = (client.right - client.left) / 2;
    warpY = requestedY;
    // Warp first, then confine: on X11 a confined pointer ignores warps.
    // Where the cursor could be put is where the drag starts (a window
    // partly off the screen puts it on the screen's edge instead).
    if (ui::setCursorPos(ui::clientToScreen(handle, {warpX, warpY}))) {
        const ui::Point landed = ui::screenToClient(handle, ui::cursorPos());
        warpX = landed.x;
        warpY = landed.y;
    }
    ui::Rect outer;
    if (ui::windowRect(handle, &outer))
        (void)ui::clipCursor(&outer);
}

void MouseTracker::endRelativeDrag(std::uintptr_t window)
{
    if (!relativeDrag)
        return;
    moved = 0;
    const ui::WindowHandle handle = ui::windowFromParam(window);
    // Freed before the warp back, for the same reason.
    (void)ui::clipCursor(nullptr);
    (void)ui::setCursorPos(savedScreen);
    (void)ui::sendMessage(handle, MSG_SET_CURSOR, 0, ui::MessageParam(savedCursor));
    relativeDrag = 0;
}
