#pragma once
// Time stretch of 16-bit PCM without a change of pitch: a granular
// overlap-add. The source is cut into grains of two grain lengths, the grains
// are laid out one grain length apart in the output while the read position in
// the source advances by grain length / ratio, and each grain's first half is
// cross-faded with a raised cosine over the previous grain's second half.
//
// Threads: one stretch at a time (the grain buffers are shared and live for
// the program's lifetime), on the thread that calls it (the UI thread for the
// TimeStretcher tool). Allocates the result only.

#include <cstdint>

namespace timestretch {

// Output frames of one grain, and of the cross-fade between two grains.
inline constexpr std::int32_t GRAIN_FRAMES = 2205;
inline constexpr double MIN_RATIO = 0.25;
inline constexpr double MAX_RATIO = 4.0;

// Told the part done (0 to 1) as the stretch goes; `context` is the caller's.
struct Progress {
    void (*begin)(void* context) = nullptr;
    void (*advance)(void* context, float fraction) = nullptr;
    void (*end)(void* context) = nullptr;
    void* context = nullptr;
};

// The ratio a stretch really uses: clamped to [0.25, 4]; NaN counts as 0.25.
[[nodiscard]] double clampRatio(double ratio);

// The output length of a stretch: trunc(frames x clamped ratio), 0 for
// fewer than one frame and when that does not fit an i32.
[[nodiscard]] std::int32_t stretchedFrames(std::int32_t frames, double ratio);

}  // namespace timestretch

// Stretches `frames` frames of `channels` (1 or 2) interleaved samples from
// `in` by `ratio` (clamped to 0.25..4) into a new malloc'ed buffer of
// trunc(frames x ratio) frames; frees what *out pointed to, stores the new
// buffer there and returns its frame count. Returns 0 and leaves *out alone
// when there is nothing to stretch (no frames, no output frames, other
// channel counts, null pointers) or the buffer cannot be allocated.
[[nodiscard]] std::int32_t stretchSample(const std::int16_t* in, std::int16_t** out, std::int32_t channels,
                                         std::int32_t frames, double ratio,
                                         const timestretch::Progress& progress = {});
