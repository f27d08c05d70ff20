#include "engine/effects/TimeStretch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

using timestretch::GRAIN_FRAMES;

// A grain buffer holds two grain lengths: the half cross-faded in and the
// half the next grain fades over.
constexpr std::int32_t BUFFER_FRAMES = 2 * GRAIN_FRAMES;
constexpr std::int32_t MAX_CHANNELS = 2;

using GrainBuffer = std::array<double, std::size_t(BUFFER_FRAMES) * MAX_CHANNELS>;

// Shared by every stretch (one runs at a time), kept for the program's lifetime.
std::array<GrainBuffer, 2> grains{};
std::array<double, GRAIN_FRAMES> fade{};

// Rising from 0 towards 1 over one grain.
void buildFade()
{
    for (std::int32_t k = 0; k < GRAIN_FRAMES; ++k)
        fade[std::size_t(k)] = (std::sin(-std::numbers::pi / 2.0 + k * std::numbers::pi / GRAIN_FRAMES) + 1.0) * 0.5;
}

// Source frame index s, repeated at the last frame past the end.
std::int64_t clampFrame(std::int64_t s, std::int32_t frames) { return std::min<std::int64_t>(s, frames - 1); }

// Grain at source position `pos`: every frame linearly interpolated between
// its two neighbouring source frames.
void fillGrain(GrainBuffer& grain, const std::int16_t* in, std::int32_t channels, std::int32_t frames, double pos)
{
    const double whole = std::floor(pos);
    const double f = pos - whole;
    const auto ip = std::int64_t(whole);
    for (std::int32_t n = 0; n < BUFFER_FRAMES; ++n) {
        const std::int64_t s0 = clampFrame(ip + n, frames);
        const std::int64_t s1 = clampFrame(ip + n + 1, frames);
        for (std::int32_t c = 0; c < channels; ++c) {
            const double a = in[s0 * channels + c];
            const double b = in[s1 * channels + c];
            grain[std::size_t(n * channels + c)] = a * (1.0 - f) + b * f;
        }
    }
}

}  // namespace

namespace timestretch {

double clampRatio(double ratio)
{
    if (!(ratio >= MIN_RATIO))
        return MIN_RATIO;
    return ratio > MAX_RATIO ? MAX_RATIO : ratio;
}

std::int32_t stretchedFrames(std::int32_t frames, double ratio)
{
    if (frames <= 0)
        return 0;
    const double n = std::trunc(double(frames) * clampRatio(ratio));
    return n >= 1.0 && n <= 2147483647.0 ? std::int32_t(n) : 0;
}

}  // namespace timestretch

std::int32_t stretchSample(const std::int16_t* in, std::int16_t** out, std::int32_t channels, std::int32_t frames,
                           double ratio, const timestretch::Progress& progress)
{
    // Without source frames a grain would read before the buffer.
    if (in == nullptr || out == nullptr || frames <= 0 || channels < 1 || channels > MAX_CHANNELS)
        return 0;
    ratio = timestretch::clampRatio(ratio);
    const std::int32_t outFrames = timestretch::stretchedFrames(frames, ratio);
    if (outFrames <= 0)
        return 0;
    // The size the result has always had: the sample count rounded up to a
    // multiple of 4 (plus 2 when even), as 16-bit samples, and 8 bytes more.
    const std::uint64_t samples = std::uint64_t(outFrames) * std::uint64_t(channels);
    const std::uint64_t bytes = ((((samples & ~std::uint64_t(1)) + 2) & ~std::uint64_t(3)) * 2) + 8;
    auto* result = static_cast<std::int16_t*>(std::malloc(bytes));
    if (result == nullptr)
        return 0;
    if (progress.begin != nullptr)
        progress.begin(progress.context);

    buildFade();
    const double step = GRAIN_FRAMES / ratio;
    double pos = 0.0;
    std::size_t current = 0;
    std::size_t previous = 1;
    // The grain before the first is the source's start, so the first output
    // grain fades from the source into the source.
    for (std::int32_t n = 0; n < GRAIN_FRAMES; ++n)
        for (std::int32_t c = 0; c < channels; ++c)
            grains[previous][std::size_t((GRAIN_FRAMES + n) * channels + c)] =
                in[clampFrame(n, frames) * channels + c];

    std::int64_t written = 0;
    while (written < outFrames) {
        fillGrain(grains[current], in, channels, frames, pos);
        const GrainBuffer& now = grains[current];
        const GrainBuffer& before = grains[previous];
        for (std::int32_t k = 0; k < GRAIN_FRAMES && written < outFrames; ++k, ++written) {
            const double w = fade[std::size_t(k)];
            for (std::int32_t c = 0; c < channels; ++c) {
                const double v = w * now[std::size_t(k * channels + c)] +
                                 (1.0 - w) * before[std::size_t((GRAIN_FRAMES + k) * channels + c)];
                result[written * channels + c] = std::int16_t(std::trunc(v));
            }
        }
        pos += step;
        std::swap(current, previous);
        if (progress.advance != nullptr)
            progress.advance(progress.context, float(double(written) / double(outFrames)));
    }

    if (progress.end != nullptr)
        progress.end(progress.context);
    std::free(*out);
    *out = result;
    return outFrames;
}
