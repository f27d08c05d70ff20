#pragma once
// Input made by a program instead of a person: each call queues the SDL
// event(s) a real device would give, and the layer reads them through its
// ordinary path (translation, coalescing, routing, drops). Tests use it;
// so may a tool that drives the program.
//
// Threads: the mouse calls on the UI thread (positions are mapped with the
// window's geometry), the others on any thread (SDL's event queue takes
// pushes from every thread); the layer must be running. Positions are
// client coordinates of the main window (frame pixels while there is none).

#include "platform/window/Region.h"

#include <cstdint>
#include <span>
#include <string>

namespace ui {

// button: 1 left, 2 middle, 3 right.
bool pushMouseButton(Point client, std::int32_t button, bool down, std::int32_t clicks = 1);
bool pushMouseMove(Point client);
// Notches away from the user are positive; 0 is a sideways scroll (it gives no message).
bool pushMouseWheel(std::int32_t notches);
// A virtual key (VK_* or 'A'-'Z', '0'-'9'); Ctrl and Shift as held meanwhile
// (their own key events are not pushed). False for a key without an SDL key.
bool pushKey(std::uint32_t virtualKey, bool down, bool repeat, bool ctrl = false, bool shift = false);
// Typed text (UTF-8), as text input gives it.
bool pushText(const char* text);
// One drop: begin, one file event per path, complete.
bool pushDropFiles(std::span<const std::string> paths);
// The SDL window's close button.
bool pushQuit();

}  // namespace ui
