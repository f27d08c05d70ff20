#pragma once
// The engine's two conversions between seconds and song positions. Every song
// position of the engine is a frame count at 44100 Hz, held as a signed 64-bit
// integer. Pure functions; any thread.

#include <cstdint>

inline constexpr std::int32_t ENGINE_RATE = 44100;

// frames / 44100.
[[nodiscard]] double framesToSeconds(std::int64_t frames);

// The integer part (toward zero) of 44100 x seconds + 0.01; values beyond the
// 64-bit range saturate, NaN gives 0.
[[nodiscard]] std::int64_t secondsToFrames(double seconds);
