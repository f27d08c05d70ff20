// Speed of the built-in effects on stereo 44100 Hz blocks of 8820 frames (the
// song player's default buffer): frames per second of each effect, how many
// instances one core runs in real time, and a chain of all eleven. The chain
// is also timed against a fixed scalar reference loop run in the same
// iterations, a figure less tied to one machine than the time alone (it still
// moved by up to a half with the load of a shared machine, the before and
// after figures together, so x_before is a rough guide):
// chain_per_reference is the chain's time in units of the reference's, and
// x_before the chain's speed as a multiple of its speed before the effects
// were tuned (the target is 2). For a firm before-and-after figure build both
// versions and run their benchmarks in turns.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/BuiltinEffects.h"

namespace {

constexpr int blockFrames = 8820;
constexpr double realTimeRate = 44100.0;
// chain_per_reference of the chain before the tuning (this benchmark, release
// build, median of eight runs taking turns with the tuned version on a loaded
// machine, 36.9 to 41.0 apart from one outlier; 26 with less load).
constexpr double chainPerReferenceBefore = 38.5;

// One registered effect and one instance of it, knobs at their defaults.
struct Instance {
    EffectRecord* record = nullptr;
    ProcessBlock block{};
    std::array<std::vector<float>, PLUGIN_MAX_KNOBS> knobs;
    std::vector<uint8_t> state;

    Instance(EffectRecord* r, const float* table) : record(r) {
        int k = 0, v = 0;
        for (ControlRecord* c = r->controls; c != nullptr; c = c->next) {
            if (c->type == CONTROL_KNOB && k < PLUGIN_MAX_KNOBS) {
                knobs[static_cast<std::size_t>(k)].assign(blockFrames, c->value);
                block.knobValues[k] = knobs[static_cast<std::size_t>(k)].data();
                ++k;
            } else if (c->type == CONTROL_FIELD || c->type == CONTROL_SCROLL_BAR || c->type == CONTROL_SWITCH) {
                if (v < PLUGIN_MAX_VALUES) block.controlValues[v] = c->value;
                ++v;
            }
        }
        state.assign(r->stateBytes + 16, 0);
        block.privateState = r->stateBytes != 0 ? state.data() : nullptr;
        block.frequencyTable = table;
    }

    void process(int32_t* samples) {
        block.in = block.out = samples;
        block.frames = blockFrames;
        block.channels = 2;
        block.bytesPerFrame = 8;
        block.rate = 44100;
        record->process(&block);
    }
};

struct Registry {
    std::array<EffectRecord, builtinEffectSlotCount> records{};
    std::array<float, FREQUENCY_TABLE_SIZE> table{};
    std::vector<std::size_t> slots;

    Registry() {
        for (int i = 0; i < FREQUENCY_TABLE_SIZE; ++i)
            table[static_cast<std::size_t>(i)] =
                static_cast<float>(10000.0 / std::pow(10.0, i * 0.0030000030000029996) + 10.0);
        const BuiltinEffectList inits = builtinEffects();
        for (std::size_t s = 0; s < inits.size(); ++s) {
            if (inits[s] == nullptr || inits[s](&records[s]) == 0) continue;
            if (records[s].open != nullptr) records[s].open();
            slots.push_back(s);
        }
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

std::vector<int32_t> music() {
    std::vector<int32_t> v(2 * blockFrames);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int32_t>(12000.0 * std::sin(static_cast<double>(i / 2) * 0.031) +
                                    3000.0 * std::sin(static_cast<double>(i) * 0.77));
    return v;
}

void reportRate(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["realtime_instances"] =
        benchmark::Counter(frames / realTimeRate, benchmark::Counter::kIsRate);
}

void effectBench(benchmark::State& state, std::size_t slot) {
    Registry& r = registry();
    Instance instance(&r.records[slot], r.table.data());
    const std::vector<int32_t> source = music();
    std::vector<int32_t> buffer = source;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = source;  // the same material each block, not a decayed one
        state.ResumeTiming();
        instance.process(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    reportRate(state);
}

// The reference: a one-pole low-pass over the block's samples in double, a
// recursion like the effects' own that no compiler vectorises.
void referenceBlock(const std::vector<int32_t>& in, std::vector<int32_t>& out) {
    double y = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        y += (in[i] - y) * 0.001;
        out[i] = static_cast<int32_t>(y);
    }
}

void chainBench(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Registry& r = registry();
    std::vector<std::unique_ptr<Instance>> chain;
    for (std::size_t slot : r.slots) chain.push_back(std::make_unique<Instance>(&r.records[slot], r.table.data()));
    const std::vector<int32_t> source = music();
    std::vector<int32_t> buffer = source;
    std::vector<int32_t> reference(source.size());
    double chainSeconds = 0.0;
    double referenceSeconds = 0.0;
    for (auto _ : state) {
        buffer = source;
        const Clock::time_point start = Clock::now();
        for (auto& instance : chain) instance->process(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        const Clock::time_point chainEnd = Clock::now();
        referenceBlock(source, reference);
        benchmark::DoNotOptimize(reference.data());
        const Clock::time_point referenceEnd = Clock::now();
        const double seconds = std::chrono::duration<double>(chainEnd - start).count();
        chainSeconds += seconds;
        referenceSeconds += std::chrono::duration<double>(referenceEnd - chainEnd).count();
        state.SetIterationTime(seconds);
    }
    reportRate(state);
    const double perReference = referenceSeconds > 0.0 ? chainSeconds / referenceSeconds : 0.0;
    state.counters["chain_per_reference"] = perReference;
    state.counters["x_before"] = perReference > 0.0 ? chainPerReferenceBefore / perReference : 0.0;
    state.counters["target_x_before"] = 2.0;
}

const bool registered = [] {
    Registry& r = registry();
    for (std::size_t slot : r.slots) {
        std::string name = std::string("Effect/") + r.records[slot].name;
        for (char& c : name)
            if (c == ' ') c = '_';
        benchmark::RegisterBenchmark(name.c_str(), effectBench, slot)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Chain/AllEleven", chainBench)->UseManualTime()->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
