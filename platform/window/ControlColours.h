#pragma once
// Inside the window layer: the colours the text-showing dialog controls
// (edit, list box, combo box) share, so they look alike side by side.
#include "platform/window/Surface.h"

#include <cstdint>

namespace ui::detail::controlColours {

inline constexpr std::uint32_t BACKGROUND = rgb(255, 255, 255);
inline constexpr std::uint32_t TEXT = rgb(0, 0, 0);
inline constexpr std::uint32_t SELECTION = rgb(51, 103, 214);
inline constexpr std::uint32_t SELECTED_TEXT = rgb(255, 255, 255);
inline constexpr std::uint32_t FRAME_DARK = rgb(128, 128, 128);
inline constexpr std::uint32_t FRAME_LIGHT = rgb(225, 225, 225);

}  // namespace ui::detail::controlColours
