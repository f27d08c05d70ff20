#pragma once
// The main window's mouse state machine: turns each mouse message kind into
// the program's mouse event code (1 press, 2 drag, 3 release of the left
// button; 5 to 7 the right, 9 to 11 the middle; 13, 14 the wheel; 0 a move
// with no button held), times double clicks itself, and remembers the
// control and area a press hit so that the following drag and release reach
// them.
//
// One instance, carved from the start-up block; reached through mouseTracker().
// Threads: UI thread only.
//
// The relative drag with which knobs turn: the cursor is hidden, held inside
// the window and moved to the window's centre at the height the knob asked
// for, and put back at the release exactly where the press was (the saved
// position is kept in screen pixels: the desktop-wide absolute coordinates
// are kept too, but a round trip through them can be a pixel off). The
// cursor is put where the display lets it (the screen's edge for a window
// partly off it); a message at that point is not a move, so a click without
// one leaves the knob as it was.

#include "platform/window/Region.h"

#include <cstdint>

// Message kinds the main window passes.
inline constexpr std::int32_t MOUSE_KIND_LEFT_DOWN = 1;
inline constexpr std::int32_t MOUSE_KIND_MIDDLE_DOWN = 2;
inline constexpr std::int32_t MOUSE_KIND_RIGHT_DOWN = 3;
inline constexpr std::int32_t MOUSE_KIND_LEFT_UP = 4;
inline constexpr std::int32_t MOUSE_KIND_MIDDLE_UP = 5;
inline constexpr std::int32_t MOUSE_KIND_RIGHT_UP = 6;
inline constexpr std::int32_t MOUSE_KIND_MOVE = 10;
inline constexpr std::int32_t MOUSE_KIND_WHEEL_UP = 11;
inline constexpr std::int32_t MOUSE_KIND_WHEEL_DOWN = 12;

// Double-click marks of onMouseMessage's result, bits 16 to 19.
inline constexpr std::uint32_t MOUSE_DOUBLE_LEFT = 0x10000;
inline constexpr std::uint32_t MOUSE_DOUBLE_MIDDLE = 0x20000;
inline constexpr std::uint32_t MOUSE_DOUBLE_RIGHT = 0x30000;
inline constexpr std::uint32_t MOUSE_DOUBLE_MASK = 0xF0000;

class MouseTracker {
public:
    struct Button {
        std::uint32_t down = 0;
        std::uint32_t wasDown = 0;
        std::int32_t buttonState = 0;  // 0 idle, 1 pressed, 2 held, 3 released by the last message
    };

    // Clears everything, sets moved and reads the double-click time.
    void reset();
    // The event code in bits 0-15 and a double-click mark in bits 16-19.
    // `nowMs` is the message's tick count in milliseconds.
    [[nodiscard]] std::uint32_t onMouseMessage(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint32_t keyFlags,
                                               const ui::Rect& windowRect, std::uint32_t nowMs);

    [[nodiscard]] std::int32_t hotControl() const { return hotControlId; }
    void setHotControl(std::int32_t id) { hotControlId = id; }
    [[nodiscard]] std::int32_t hotArea() const { return hotAreaId; }
    void setHotArea(std::int32_t id) { hotAreaId = id; }
    [[nodiscard]] std::uint32_t hasMoved() const { return moved; }
    [[nodiscard]] std::uint32_t keyFlags() const { return keys; }
    // The position of the last mouse message (client coordinates).
    [[nodiscard]] ui::Point lastPosition() const { return {x, y}; }
    [[nodiscard]] bool leftDown() const { return buttons[0].down != 0; }
    [[nodiscard]] bool rightDown() const { return buttons[2].down != 0; }

    // A knob's press asks for a relative drag placing the cursor at client height y.
    void requestRelativeDrag(std::int32_t y);
    [[nodiscard]] bool relativeDragRequested() const { return dragRequested != 0; }
    // A relative drag runs: controls skip their hover handling meanwhile.
    [[nodiscard]] bool relativeDragActive() const { return relativeDrag != 0; }
    // Where the running drag put the cursor (client coordinates).
    [[nodiscard]] ui::Point warpPosition() const { return {warpX, warpY}; }
    // The press position as absolute mouse coordinates (0 to 65535 across the desktop).
    [[nodiscard]] ui::Point savedAbsolutePosition() const { return {savedCursorX, savedCursorY}; }
    // After every mouse command, outside the UI lock, on the UI thread:
    // starts a requested drag (the window answers MSG_SET_CURSOR).
    void beginRelativeDrag(std::uintptr_t window);
    // After every release, once capture is released: the cursor goes back and shows again.
    void endRelativeDrag(std::uintptr_t window);

    // The system double-click time in milliseconds.
    static constexpr std::uint32_t DOUBLE_CLICK_MS = 500;

private:
    Button buttons[3];  // left, middle, right
    std::int32_t hotControlId = 0;
    std::int32_t hotAreaId = 0;
    std::uint32_t relativeDrag = 0;
    std::int32_t savedCursorX = 0;
    std::int32_t savedCursorY = 0;
    std::int32_t warpX = 0;
    std::int32_t warpY = 0;
    std::uint32_t moved = 1;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint32_t keys = 0;
    std::uint32_t dragRequested = 0;
    std::int32_t requestedY = 0;
    std::uint32_t doubleClickTime = DOUBLE_CLICK_MS;
    std::uint32_t lastLeftRelease = 0;
    std::uint32_t lastMiddleRelease = 0;
    std::uint32_t lastRightRelease = 0;
    std::uintptr_t savedCursor = 0;
    std::int16_t lastReleaseX = 0;
    std::int16_t lastReleaseY = 0;
    ui::Point savedScreen{};
};

// The instance, null outside start-up to exit.
[[nodiscard]] MouseTracker* mouseTracker();
void setMouseTracker(MouseTracker* tracker);
