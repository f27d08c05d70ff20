// MP3 decoding speed: building a stream's frame index, reading it through
// decodeAt (sequential blocks and random positions), against `mpg123 -t` on
// the same lame-made file. Frames per second are in items_per_second.

#include "samples/Mp3DecoderManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// Each benchmark opens the same generated file in a manager of its own and sets items to the audio
// frames handled, so the figures compare directly. The decoding runs wait for the index before
// their loops, while the index run has that wait inside its loop. If the file cannot be made, they
// skip with an error.
constexpr std::uint32_t kSeconds = 30;
constexpr std::uint32_t kRate = 44100;

// The file is made on the first call. A failure is kept as an empty path, so the tools are not
// started again and every later caller sees the same result.
const std::string& testFile() {
    static const std::string path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "marvane-mp3bench").string();
        std::filesystem::create_directories(dir);
        std::string mp3 = dir + "/song.mp3";
        std::string cmd = "cd '" + dir + "' && sox -n -r 44100 -c 2 -b 16 song.wav synth " + std::to_string(kSeconds) +
                          " sine 220 sine 330 synth " + std::to_string(kSeconds) +
                          " pinknoise amod 0.3 0.5 2>/dev/null && lame --quiet -b 192 song.wav song.mp3";
        if (std::system(cmd.c_str()) != 0) return std::string();
        return mp3;
    }();
    return path;
}

void BM_IndexBuild(benchmark::State& state) {
    Mp3DecoderManager manager;
    if (!manager.init(nullptr, 0) || testFile().empty()) {
        state.SkipWithError("no material");
        return;
    }
    for (auto _ : state) {
        std::int32_t id = manager.openFile(testFile());
        // Without this wait the loop could time little more than the opening.
        manager.waitIndex(id);
        manager.close(id);
    }
    state.SetItemsProcessed(state.iterations() * kSeconds * kRate);
}
// Wall time, because a thread that waits uses no processor time of its own.
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeAtSequentialBlocks(benchmark::State& state) {
    Mp3DecoderManager manager;
    if (!manager.init(nullptr, 0) || testFile().empty()) {
        state.SkipWithError("no material");
        return;
    }
    std::int32_t id = manager.openFile(testFile());
    // Keeps the index building out of the decoding time.
    manager.waitIndex(id);
    Mp3Format f;
    if (!manager.format(id, &f)) {
        state.SkipWithError("no format");
        return;
    }
    constexpr std::uint32_t block = 32768;  // one cache block of 16-bit stereo
    std::vector<std::int16_t> out(block * 2);
    for (auto _ : state) {
        // The last block may ask for more than is left: of 1323000 samples, the 41st block starts
        // at 1310720 and has 12280 to go. The buffer has room for a full block either way.
        for (std::uint32_t first = 0; first < f.totalSamples; first += block) {
            manager.decodeAt(id, std::int32_t(first), block, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Counts the stream's own length, not the excess asked for in the last block.
    state.SetItemsProcessed(state.iterations() * f.totalSamples);
}
BENCHMARK(BM_DecodeAtSequentialBlocks)->Unit(benchmark::kMillisecond);

void BM_DecodeAtRandomPositions(benchmark::State& state) {
    Mp3DecoderManager manager;
    if (!manager.init(nullptr, 0) || testFile().empty()) {
        state.SkipWithError("no material");
        return;
    }
    std::int32_t id = manager.openFile(testFile());
    manager.waitIndex(id);
    Mp3Format f;
    if (!manager.format(id, &f)) {
        state.SkipWithError("no format");
        return;
    }
    const std::uint32_t count = std::uint32_t(state.range(0));
    std::vector<std::int16_t> out(count * 2);
    // The fixed seed gives the same series of positions in every run, so that two runs can be
    // compared.
    std::mt19937 rng(1);
    for (auto _ : state) {
        // Positions go from 0 to the last sample, so a request near the end can reach past it.
        manager.decodeAt(id, std::int32_t(rng() % f.totalSamples), count, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DecodeAtRandomPositions)->Arg(4096)->Arg(32768)->Unit(benchmark::kMicrosecond);

// The reference: mpg123's own decoder without output, process start included.
void BM_Mpg123Test(benchmark::State& state) {
    if (testFile().empty()) {
        state.SkipWithError("no material");
        return;
    }
    const std::string cmd = "mpg123 -q -t '" + testFile() + "' >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("mpg123 failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSeconds * kRate);
}
// The decoding happens in a child process, so only wall time shows its cost.
BENCHMARK(BM_Mpg123Test)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
