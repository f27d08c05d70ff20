// Properties every built-in effect shares: its registry slot and name, safe
// handling of hostile knob and control values, odd blocks and state, and no
// allocation while processing.
#include "engine/effects/BuiltinEffects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "EffectHarness.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Counts every C++ allocation of the process (new and delete both go to the
// C heap, which the compiler cannot see through).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n != 0 ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Slot {
    BuiltinEffectSlot slot;
    const char* name;
    uint32_t stateBytes;
};

constexpr Slot effectSlots[] = {
    {BuiltinEffectSlot::VolumePanning, "Volume / Panning", 0},
    {BuiltinEffectSlot::Distortion, "Distortion", 0},
    {BuiltinEffectSlot::ResonanceFilter, "Resonance filter", 0},
    {BuiltinEffectSlot::HighCutoffFilter, "High cutoff filter", 0},
    {BuiltinEffectSlot::Echo, "Echo", 352800},
    {BuiltinEffectSlot::Phaser, "Phaser", 8192},
    {BuiltinEffectSlot::Reverb, "Reverb", 328704},
    {BuiltinEffectSlot::ManualPhaser, "Manual Phaser", 8192},
    {BuiltinEffectSlot::Chorus, "Chorus", 65536},
    {BuiltinEffectSlot::Vibrato, "Vibrato", 32768},
    {BuiltinEffectSlot::Equalizer, "Equalizer", 0},
};

EffectInitFn initOf(BuiltinEffectSlot slot) { return builtinEffects()[static_cast<std::size_t>(slot)]; }

TEST(BuiltinEffects, EachSlotRegistersItsEffect) {
    for (const Slot& s : effectSlots) {
        ASSERT_NE(initOf(s.slot), nullptr) << s.name;
        EffectHarness h(initOf(s.slot));
        ASSERT_TRUE(h.registered) << s.name;
        EXPECT_STREQ(h.record.name, s.name);
        EXPECT_EQ(h.record.stateBytes, s.stateBytes) << s.name;
        EXPECT_EQ(h.record.realTime, 1u) << s.name;
        EXPECT_NE(h.record.open, nullptr);
        EXPECT_NE(h.record.destroy, nullptr);
        EXPECT_NE(h.record.process, nullptr);
        int count = 0;
        for (ControlRecord* c = h.record.controls; c != nullptr; c = c->next) {
            ++count;
            if (c->type == CONTROL_READOUT) {
                ASSERT_NE(c->link, nullptr) << s.name;
                EXPECT_EQ(c->link->type, static_cast<uint32_t>(CONTROL_KNOB)) << s.name;
                EXPECT_EQ(c->readoutMode, 2u);
            }
            if (c->type == CONTROL_KNOB) {
                EXPECT_GE(c->value, c->minValue) << s.name << " " << c->name;
                EXPECT_LE(c->value, c->maxValue) << s.name << " " << c->name;
            }
        }
        EXPECT_GT(count, 0);
        EXPECT_LE(h.knobCount, PLUGIN_MAX_KNOBS);
    }
}

TEST(BuiltinEffects, EditorSlotsAreLeftEmpty) {
    for (BuiltinEffectSlot slot : {BuiltinEffectSlot::SampleEditor, BuiltinEffectSlot::TimeControl,
                                   BuiltinEffectSlot::TimeStretcher, BuiltinEffectSlot::EffectChain})
        EXPECT_EQ(initOf(slot), nullptr);
}

constexpr float inf = std::numeric_limits<float>::infinity();
const float hostileValues[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f,
                               3e9f, -3e9f, 0.0f, -0.5f, 999.9f, 1000.0f, 32768.0f,
                               std::numeric_limits<float>::denorm_min(), 0.5f};

// Every knob and value control at every hostile value, per block and per
// frame, mono and stereo, full-scale samples: clean under the sanitizers,
// the block keeps a sane shape.
TEST(BuiltinEffects, HostileKnobsAndBlocksAreSafe) {
    std::vector<int32_t> loud = testNoise(2 * 700, 99, std::numeric_limits<int32_t>::max());
    loud[0] = std::numeric_limits<int32_t>::min();
    loud[1] = std::numeric_limits<int32_t>::max();
    for (const Slot& s : effectSlots) {
        for (int channels : {1, 2}) {
            for (float value : hostileValues) {
                EffectHarness h(initOf(s.slot));
                for (int k = 0; k < h.knobCount; ++k) h.setKnob(k, value);
                for (int j = 0; j < PLUGIN_MAX_VALUES; ++j) h.setValue(j, value);
                std::vector<int32_t> in(loud.begin(), loud.begin() + 700 * channels);
                for (int block = 0; block < 3; ++block) {
                    const std::vector<int32_t> out = h.run(in, channels);
                    ASSERT_TRUE(h.block.channels == channels || (channels == 1 && h.block.channels == 2)) << s.name;
                    ASSERT_EQ(h.block.bytesPerFrame, 4 * h.block.channels);
                }
                // Per-frame automation jumping across the hostile values.
                for (int k = 0; k < h.knobCount; ++k)
                    h.setKnobFrames(k, std::vector<float>(std::begin(hostileValues), std::end(hostileValues)));
                (void)h.run(in, channels);
                (void)h.run(std::vector<int32_t>(static_cast<std::size_t>(32768 * channels), 1 << 20), channels);
            }
        }
    }
}

// A filter state of arbitrary bytes, empty and odd blocks, no private state,
// a separate output buffer: nothing is read or written out of bounds.
TEST(BuiltinEffects, OddBlocksAndStatesAreSafe) {
    for (const Slot& s : effectSlots) {
        for (uint32_t seed : {1u, 2u, 3u, 0xFFFFFFFFu}) {
            EffectHarness h(initOf(s.slot));
            std::memset(h.block.filterState.bytes, static_cast<int>(seed & 0xFF), sizeof h.block.filterState.bytes);
            if (seed == 3u) {
                const std::vector<int32_t> noise = testNoise(81, seed, std::numeric_limits<int32_t>::max());
                std::memcpy(h.block.filterState.bytes, noise.data(), sizeof h.block.filterState.bytes);
            }
            for (int channels : {1, 2}) {
                (void)h.run(testNoise(static_cast<std::size_t>(100 * channels), seed), channels);
            }
            // Empty and negative blocks change nothing.
            std::vector<int32_t> one = {5, 6, 7};
            h.prepare(0, 2);
            h.block.in = h.block.out = one.data();
            h.record.process(&h.block);
            h.prepare(-4, 2);
            h.record.process(&h.block);
            EXPECT_EQ(one, (std::vector<int32_t>{5, 6, 7})) << s.name;
            // Three channels: passed through or processed sample by sample.
            (void)h.run(testNoise(300, seed), 3);
            // The overview preview: separate output, mono, the record's buffer or none.
            void* saved = h.block.privateState;
            for (void* state : {saved, static_cast<void*>(nullptr)}) {
                h.block.privateState = state;
                const std::vector<int32_t> in = testNoise(32768, seed);
                std::vector<int32_t> out(2 * 32768, 0);
                h.prepare(32768, 1);
                h.block.in = const_cast<int32_t*>(in.data());
                h.block.out = out.data();
                h.record.process(&h.block);
                if (state == nullptr && s.stateBytes != 0) {
                    out.resize(32768);
                    EXPECT_EQ(out, in) << s.name << ": without its lines the effect passes the block";
                }
            }
            h.block.privateState = saved;
        }
    }
}

TEST(BuiltinEffects, ProcessingAllocatesNothing) {
    {
        // The probe leaves through a volatile, so the optimiser cannot drop the pair.
        static int* volatile probe;
        const long before = allocations.load();
        probe = new int(1);
        delete probe;
        ASSERT_GT(allocations.load(), before) << "the counter sees allocations";
    }
    for (const Slot& s : effectSlots) {
        for (int channels : {1, 2}) {
            EffectHarness h(initOf(s.slot));
            std::vector<int32_t> buffer = testNoise(static_cast<std::size_t>(2 * 8820), 5);
            h.prepare(8820, channels);
            const long before = allocations.load();
            for (int block = 0; block < 4; ++block) {
                h.block.channels = channels;
                h.block.bytesPerFrame = 4 * channels;
                h.block.in = h.block.out = buffer.data();
                h.record.process(&h.block);
            }
            EXPECT_EQ(allocations.load(), before) << s.name;
        }
    }
}

}  // namespace
