// Frames per second of Sample::readFrames with conversion, against a plain
// memcpy of the same output bytes. Samples are made from data in memory, so
// the figures are those of the conversion alone.
#include "samples/SamplePool.h"

#include "platform/ProgramFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int32_t OUTPUT_FRAMES = 8820;  // one chunk of the song player

// Owns the pool and the temporary program folder it works under. The folder exists and is set
// before pool.init(), and the destructor undoes this in reverse: pool first, folder last.
struct Fixture {
    Fixture()
    {
        folder = (std::filesystem::temp_directory_path() / "marvane-bench-samples").string();
        std::filesystem::create_directories(folder);
        setProgramFolder(folder);
        (void)pool.init();
    }
    ~Fixture()
    {
        pool.shutdown();
        setProgramFolder("");
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::filesystem::remove_all(folder, ignored);
    }
    Sample* make(uint32_t rate, uint8_t channels, uint32_t frames)
    {
        // Counts values, not frames: 882000 stereo frames give 1764000 values, and so 3528000
        // bytes for the pool.
        std::vector<int16_t> values(size_t(frames) * channels);
        for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(std::lround(20000 * std::sin(double(i) * 0.01)));
        SampleFormatHeader header;
        header.rate = rate;
        header.bitsPerSample = 16;
        header.channels = channels;
        header.frames = frames;
        return pool.createSampleFromData("bench.wav", header, values.data(), nullptr, uint32_t(values.size() * 2),
                                         false, false, 0, 0);
    }
    std::string folder;
    SamplePool pool;
};

Fixture& fixture()
{
    // Built on the first call and kept until the process exits, so the read benchmarks share one
    // pool and its setup stays outside their timed loops.
    static Fixture f;
    return f;
}

// Makes 20 seconds of source at the given rate, then asks for 44100 Hz stereo in 32 bits whatever
// the source is. The sample is deleted here, well before the shared pool shuts down.
void readBench(benchmark::State& state, uint32_t rate, uint8_t channels)
{
    Sample* s = fixture().make(rate, channels, rate * 20);
    std::vector<int32_t> out(size_t(OUTPUT_FRAMES) * 2);
    SampleReadRequest r;
    r.rate = 44100;
    r.channels = 2;
    r.bits = 32;
    int32_t at = 0;
    for (auto _ : state) {
        r.data = out.data();
        r.frames = OUTPUT_FRAMES;
        benchmark::DoNotOptimize(s->functions.readFrames(s, at, at + OUTPUT_FRAMES, &r));
        benchmark::ClobberMemory();
        at += OUTPUT_FRAMES;
    }
    // Counts output frames, not source frames, so the mono 22050 Hz case and the memcpy compare
    // directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * OUTPUT_FRAMES);
    delete s;
}

void BM_Read16Stereo44To32Stereo(benchmark::State& state) { readBench(state, 44100, 2); }
void BM_Read16Mono22To32Stereo44(benchmark::State& state) { readBench(state, 22050, 1); }

void BM_MemcpySameBytes(benchmark::State& state)
{
    // 8820 frames of two 32-bit values are 70560 bytes, the same size as readBench's output
    // buffer.
    std::vector<int32_t> from(size_t(OUTPUT_FRAMES) * 2, 7), to(size_t(OUTPUT_FRAMES) * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(int32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * OUTPUT_FRAMES);
}

BENCHMARK(BM_Read16Stereo44To32Stereo);
BENCHMARK(BM_Read16Mono22To32Stereo44);
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
