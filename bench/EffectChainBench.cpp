// Cost of a chain run: envelope sampling plus a trivial effect per instance,
// on one song-player block of 8820 stereo frames. Figures: frames per second
// of the chain and its real-time factor (frames per second / 44100).
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/RenderLock.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

namespace {

// Registers one small effect of its own, builds a chain of identical instances with automation
// points on each knob, and times the chain on consecutive blocks. The knob records are static
// because the effect record keeps a pointer to the first and they link to each other.
ControlRecord knobs[4]{};

// Samples are interleaved while knob values come one per frame, so i >> 1 gives both channels the
// same value: samples 6 and 7 read value 3. This holds for stereo only.
void halfGain(ProcessBlock* b) {
    for (int32_t i = 0; i < b->frames * b->channels; ++i) {
        b->out[i] = static_cast<int32_t>(static_cast<float>(b->in[i]) * b->knobValues[0][i >> 1]);
    }
}

int32_t initBenchEffect(EffectRecord* r) {
    std::strcpy(r->name, "Bench");
    for (int k = 0; k < 4; ++k) {
        knobs[k].type = CONTROL_KNOB;
        knobs[k].maxValue = 1.0f;
        knobs[k].value = 0.5f;
        knobs[k].next = k < 3 ? &knobs[k + 1] : nullptr;
    }
    r->controls = &knobs[0];
    r->realTime = 1;
    r->process = halfGain;
    return 1;
}

void chainRun(benchmark::State& state) {
    PluginSetup setup;
    setup.pluginFolder = "/nonexistent";
    // Empties the effect slots before filling the first, so that the list holds this effect alone.
    setup.effects = {};
    setup.effects[0] = initBenchEffect;
    if (!pluginSystem().setUp(setup)) {
        state.SkipWithError("set-up failed");
        return;
    }
    EffectInstance* chain = nullptr;
    const int instances = static_cast<int>(state.range(0));
    const int points = static_cast<int>(state.range(1));
    for (int i = 0; i < instances; ++i) {
        EffectInstance* instance = createEffectInstance(findEffectByName("Bench"), &chain);
        (void)setEffectInstanceActive(instance, true);
        for (int k = 0; k < 4; ++k) {
            // Points lie 10 ms apart and alternate between 0 and 1. 400 of them reach 3.99 s,
            // nearly the whole range the position runs through; 10 end at 0.09 s, within the first
            // block.
            for (int p = 0; p < points; ++p) {
                (void)insertAutomationPoint(instance, k, 0.01 * p, static_cast<float>(p % 2));
            }
        }
    }
    constexpr int frames = 8820;
    std::vector<int32_t> data(2 * frames, 1 << 20);
    int32_t position = 0;
    for (auto _ : state) {
        AudioBlock block{data.data(), frames, 44100, 2, 32, AUDIO_BLOCK_PLAYBACK};
        // Taken anew for each block, so the locking is part of the figure.
        std::scoped_lock guard(RenderLock::instance());
        benchmark::DoNotOptimize(processBoxEffects(nullptr, chain, position, position + frames, &block));
        // Wraps after 4 s: 176400 / 8820 = 20 blocks, so the position returns to exactly 0.
        position = (position + frames) % (44100 * 4);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * frames / 44100.0, benchmark::Counter::kIsRate);
    // The instances go before the plugin system whose effect they were made from.
    destroyEffectList(&chain);
    pluginSystem().shutDown();
}

}  // namespace

BENCHMARK(chainRun)->Args({1, 0})->Args({4, 10})->Args({8, 400});
