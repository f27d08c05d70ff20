#pragma once
// Inside the window layer: SDL input turned into the layer's message
// values, as pure functions of the event (tests feed them tables).
//
// Threads: any; no state.

#include "platform/window/WindowLayer.h"

#include <SDL.h>

#include <cstdint>

namespace ui::detail {

// The virtual key of a key, 0 when it has none. Letters and digits by the
// layout's key, the numeric pad by position whatever Num Lock says.
[[nodiscard]] std::uint32_t virtualKeyFromSdl(const SDL_Keysym& key);
// Key data of WM_KEYDOWN / WM_KEYUP: repeat count 1, scan code, bit 30 for
// an auto-repeat (and on release, as the key was down), bit 31 on release.
[[nodiscard]] MessageParam keyDataFromSdl(const SDL_KeyboardEvent& key);
// WM_LBUTTONDOWN ... WM_MBUTTONUP for a button event; 0 for other buttons.
[[nodiscard]] std::uint32_t mouseButtonMessage(const SDL_MouseButtonEvent& button);
// MK_* flag of an SDL button, 0 for others.
[[nodiscard]] std::uint32_t mouseButtonFlag(std::uint8_t sdlButton);
// MK_SHIFT / MK_CONTROL from SDL key modifiers.
[[nodiscard]] std::uint32_t modifierFlags(std::uint16_t mods);
// The wheel delta in 120ths of a notch, positive away from the user; 0 when
// the event has no vertical movement (no message is made then).
[[nodiscard]] std::int32_t wheelDelta(const SDL_MouseWheelEvent& wheel);

}  // namespace ui::detail
