#pragma once
// Test bench for one built-in effect: registers it into a record the way the
// host does (init, then open), numbers knobs and value controls, keeps the
// instance's ProcessBlock, knob arrays, private state and frequency table,
// and runs blocks through `process`.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/plugins/PluginInterface.h"

class EffectHarness {
public:
    explicit EffectHarness(EffectInitFn init) {
        registered = init(&record) == 1;
        if (!registered) return;
        if (record.open != nullptr) record.open();
        int knobs = 0;
        int values = 0;
        for (ControlRecord* c = record.controls; c != nullptr; c = c->next) {
            if (c->type == CONTROL_KNOB) {
                c->knobIndex = knobs;
                if (knobs < PLUGIN_MAX_KNOBS) knobValue[knobs] = c->value;
                ++knobs;
            } else if (c->type == CONTROL_FIELD || c->type == CONTROL_SCROLL_BAR || c->type == CONTROL_SWITCH) {
                c->valueIndex = values;
                if (values < PLUGIN_MAX_VALUES) block.controlValues[values] = c->value;
                ++values;
            }
        }
        knobCount = knobs;
        state.assign(record.stateBytes / sizeof(int32_t) + 1, 0);
        block.privateState = record.stateBytes != 0 ? state.data() : nullptr;
        for (int i = 0; i < FREQUENCY_TABLE_SIZE; ++i)
            table[i] = static_cast<float>(10000.0 / std::pow(10.0, i * 0.0030000030000029996) + 10.0);
        block.frequencyTable = table.data();
    }

    ~EffectHarness() {
        if (registered && record.destroy != nullptr) record.destroy();
    }

    EffectHarness(const EffectHarness&) = delete;
    EffectHarness& operator=(const EffectHarness&) = delete;

    // A knob held at one value for every frame.
    void setKnob(int k, float v) {
        knobValue[k] = v;
        perFrame[k].clear();
    }
    // A knob with one value per frame for the next run (repeated when short).
    void setKnobFrames(int k, std::vector<float> values) { perFrame[k] = std::move(values); }
    void setValue(int j, float v) { block.controlValues[j] = v; }

    // Runs one block in place; returns the output (frames x the channels the
    // effect leaves). A mono block gets room for a stereo result.
    std::vector<int32_t> run(const std::vector<int32_t>& input, int channels) {
        const auto frames = static_cast<int32_t>(input.size() / static_cast<std::size_t>(channels));
        buffer.assign(static_cast<std::size_t>(frames) * (channels < 2 ? 2 : channels), 0);
        std::copy(input.begin(), input.end(), buffer.begin());
        prepare(frames, channels);
        block.in = buffer.data();
        block.out = buffer.data();
        record.process(&block);
        buffer.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(block.channels));
        return buffer;
    }

    // The same from the input into a buffer of its own, as an effect runs
    // over a sample's frames; the input is left as it was.
    std::vector<int32_t> runApart(const std::vector<int32_t>& input, int channels) {
        const auto frames = static_cast<int32_t>(input.size() / static_cast<std::size_t>(channels));
        std::vector<int32_t> source = input;
        buffer.assign(static_cast<std::size_t>(frames) * (channels < 2 ? 2 : channels), 0);
        prepare(frames, channels);
        block.in = source.data();
        block.out = buffer.data();
        record.process(&block);
        EXPECT_EQ(source, input) << "the input was written";
        buffer.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(block.channels));
        return buffer;
    }

    // Runs the input in consecutive blocks of `blockFrames` and joins the output.
    std::vector<int32_t> runBlocks(const std::vector<int32_t>& input, int channels, int blockFrames) {
        std::vector<int32_t> out;
        const std::size_t step = static_cast<std::size_t>(blockFrames) * static_cast<std::size_t>(channels);
        for (std::size_t at = 0; at < input.size(); at += step) {
            const std::size_t end = std::min(input.size(), at + step);
            std::vector<int32_t> part(input.begin() + static_cast<std::ptrdiff_t>(at),
                                      input.begin() + static_cast<std::ptrdiff_t>(end));
            std::vector<int32_t> got = run(part, channels);
            out.insert(out.end(), got.begin(), got.end());
        }
        return out;
    }

    void prepare(int32_t frames, int32_t channels) {
        for (int k = 0; k < PLUGIN_MAX_KNOBS; ++k) {
            arrays[k].assign(frames > 0 ? static_cast<std::size_t>(frames) : 1, knobValue[k]);
            if (!perFrame[k].empty())
                for (std::size_t i = 0; i < arrays[k].size(); ++i) arrays[k][i] = perFrame[k][i % perFrame[k].size()];
            block.knobValues[k] = k < knobCount ? arrays[k].data() : nullptr;
        }
        block.frames = frames;
        block.channels = channels;
        block.bytesPerFrame = channels * 4;
        block.rate = 44100;
    }

    template <typename State>
    State filterState() const {
        State s;
        std::memcpy(&s, block.filterState.bytes, sizeof s);
        return s;
    }

    ControlRecord* control(int index) {
        ControlRecord* c = record.controls;
        for (int i = 0; c != nullptr && i < index; ++i) c = c->next;
        return c;
    }

    bool registered = false;
    EffectRecord record{};
    ProcessBlock block{};
    int knobCount = 0;
    std::array<float, PLUGIN_MAX_KNOBS> knobValue{};
    std::array<std::vector<float>, PLUGIN_MAX_KNOBS> perFrame{};
    std::array<std::vector<float>, PLUGIN_MAX_KNOBS> arrays{};
    std::vector<int32_t> state;
    std::vector<int32_t> buffer;
    std::array<float, FREQUENCY_TABLE_SIZE> table{};
};

// Deterministic noise of 16-bit amplitude.
inline std::vector<int32_t> testNoise(std::size_t n, uint32_t seed = 12345u, int32_t amplitude = 20000) {
    std::vector<int32_t> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        const auto span = static_cast<uint64_t>(2 * static_cast<int64_t>(amplitude) + 1);
        x = static_cast<int32_t>(static_cast<int64_t>(((uint64_t{seed} << 8) ^ seed) % span) - amplitude);
    }
    return v;
}
