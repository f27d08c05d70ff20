#pragma once

// The fixed size of the window layout and of the fullscreen display mode.
[[nodiscard]] constexpr int screenWidth() { return 800; }
[[nodiscard]] constexpr int screenHeight() { return 600; }
