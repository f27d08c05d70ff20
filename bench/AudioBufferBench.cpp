// Per-block cost of the conversions the output thread runs: a playback
// chunk of 8820 stereo frames (200 ms at 44100 Hz).
#include "core/AudioBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Times three block operations apart, each on buffers filled before its loop: 32-bit to 16-bit
// samples, 44100 to 48000 Hz, and a Q15 gain. DoNotOptimize and ClobberMemory make the compiler
// keep work whose results are never read.
constexpr std::uint32_t CHUNK_FRAMES = 8820;

void softClipToDevice(benchmark::State& state)
{
    AudioBuffer block(2, 4, 44100);
    (void)block.allocate(CHUNK_FRAMES);
    std::vector<std::int16_t> device(CHUNK_FRAMES * 2);
    auto* s = static_cast<std::int32_t*>(block.data);
    // Spreads the samples over -60000 to 59999, so many lie outside the 16-bit range and the
    // conversion meets loud and quiet values alike.
    for (std::uint32_t i = 0; i < CHUNK_FRAMES * 2; ++i)
        s[i] = static_cast<std::int32_t>((i * 7919u) % 120000u) - 60000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.convertInto(device.data(), AudioSpan(2, 2, 44100, CHUNK_FRAMES)));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CHUNK_FRAMES);
}
BENCHMARK(softClipToDevice);

void stretch16(benchmark::State& state)
{
    std::vector<std::int16_t> src(CHUNK_FRAMES * 2, 1000);
    // 8820 frames at 44100 Hz last 200 ms, which is 9600 frames at 48000 Hz.
    std::vector<std::int16_t> dst(9600 * 2);
    const AudioBuffer kernel(2, 2, 44100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel.convert(src.data(), AudioSpan(2, 2, 44100, CHUNK_FRAMES), dst.data(),
                                                AudioSpan(2, 2, 48000, 9600)));
        benchmark::ClobberMemory();
    }
    // Counts output frames here, not input frames as the other two do.
    state.SetItemsProcessed(state.iterations() * 9600);
}
BENCHMARK(stretch16);

void gainQ15(benchmark::State& state)
{
    std::vector<std::int32_t> samples(CHUNK_FRAMES * 2, 12345);
    for (auto _ : state) {
        // 16384 / 32768 is a gain of one half.
        scaleSamplesQ15(16384, samples.data(), nullptr, 2, CHUNK_FRAMES);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CHUNK_FRAMES);
}
BENCHMARK(gainQ15);

} // namespace
