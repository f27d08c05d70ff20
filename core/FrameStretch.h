#pragma once
// Linear interpolation of 16-bit frames onto another frame count, with two
// rules for where output frame i samples the source: the change-of-length
// case of the AudioBuffer conversion kernel (stretch) sums i steps of
// srcFrames / dstFrames, each rounded to double as it is added; the
// resampling of sample reads (resample) takes the one rounded product
// i x step. The weights, products and truncations are those of the plain
// per-frame formula, so every result is the same bit for bit. What makes it fast: the positions of a run of frames
// are worked out together where the rounded sum provably advances by one
// constant amount, and the frames whose neighbour exists are computed without
// per-frame branches (with AVX2 where the processor has it and
// blockloops::usesAvx2 allows it).
//
// Pure functions on caller memory; any thread; nothing allocated.

#include <cstddef>
#include <cstdint>

namespace framestretch {

// Writes `count` positions starting at `position`, each the previous one
// plus `step` rounded to double; returns the position after the last one.
double positions(double position, double step, double* out, std::size_t count);

// srcFrames 16-bit frames of srcChannels (1 or 2) onto dstFrames frames of
// dstChannels (1 or 2): equal counts interpolate each channel, two to one
// averages the interpolated sides, one to two writes the interpolated value
// to both. The neighbour of the last source frame is that frame itself.
void stretch(const std::int16_t* src, std::uint32_t srcFrames, std::uint16_t srcChannels, std::int16_t* dst,
             std::uint32_t dstFrames, std::uint16_t dstChannels);
void stretch(const std::int16_t* src, std::uint32_t srcFrames, std::uint16_t srcChannels, std::int32_t* dst,
             std::uint32_t dstFrames, std::uint16_t dstChannels);

// The same with heldFrames (at least srcFrames) frames readable at src: the
// step is still srcFrames / dstFrames, but a frame's neighbour is the next
// held frame, so the last frames of a run read from a longer block
// interpolate towards the frame that follows the run. Only the last held
// frame is its own neighbour.
void stretchHeld(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                 std::uint16_t srcChannels, std::int32_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels);
void stretchHeld(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                 std::uint16_t srcChannels, std::int16_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels);

// stretchHeld with output frame i at i x step (one rounded product) instead
// of the accumulated sum: the reads of a sample at another rate.
void resample(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames, std::uint16_t srcChannels,
              std::int32_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels);
void resample(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames, std::uint16_t srcChannels,
              std::int16_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels);

// resample writing only its first writeFrames frames (at most dstFrames): a
// read that must stop short of a run's end keeps the run's step.
void resampleFirst(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                   std::uint16_t srcChannels, std::int32_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels,
                   std::uint32_t writeFrames);
void resampleFirst(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                   std::uint16_t srcChannels, std::int16_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels,
                   std::uint32_t writeFrames);

}  // namespace framestretch
