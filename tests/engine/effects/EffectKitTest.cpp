// The shared registration and delay-line prologue of the built-in effects.

#include "engine/effects/EffectKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

namespace {

// The readout comes directly before its knob because the built list links it to the control that
// follows.
constexpr std::array<effectkit::ControlSpec, 2> specs{{
    effectkit::readout("Level", 10, 20, 1),
    effectkit::knob("", 30, 40, effectkit::Range{0.0f, 10.0f}, 7.5f),
}};

// Counts calls so the registration test can show that registering stores the open callback without
// running it.
int opens = 0;
void openStub() { ++opens; }
void destroyStub() {}
void processStub(ProcessBlock*) {}

// Two fields of different size and type, checked one by one after a trip through the block's
// filter state.
struct TestState {
    uint32_t write;
    double x;
};

}  // namespace

TEST(EffectKit, RegisterEffectFillsTheRecordAndKeepsTheList) {
    EffectRecord record{};
    record.draw = nullptr;
    ControlRecord* controls = nullptr;
    const effectkit::RecordFields fields{4096, &openStub, &destroyStub, &processStub};
    // The name is longer than the record's field, so it must be cut with room left for the
    // terminator, which the strlen check below confirms. The controls pointer is filled in by the
    // call and must match the one in the record.
    ASSERT_TRUE(effectkit::registerEffect(record, "A name of more than thirty-two characters in all", specs,
                                          controls, fields));
    EXPECT_EQ(record.controls, controls);
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(std::strlen(record.name), sizeof record.name - 1);
    EXPECT_EQ(std::strncmp(record.name, "A name of more", 14), 0);
    EXPECT_EQ(record.stateBytes, 4096u);
    EXPECT_EQ(record.open, &openStub);
    EXPECT_EQ(record.destroy, &destroyStub);
    EXPECT_EQ(record.process, &processStub);
    // Neither this flag nor loopPreview is among the fields passed in; registration itself sets
    // them to 1 and 0.
    EXPECT_EQ(record.realTime, 1u);
    EXPECT_EQ(record.loopPreview, 0u);
    EXPECT_EQ(record.draw, nullptr);
    // The list as buildControls makes it: defaults applied, readout linked.
    EXPECT_STREQ(controls->name, "Level");
    EXPECT_EQ(controls->link, controls->next);
    ASSERT_NE(controls->next, nullptr);
    EXPECT_FLOAT_EQ(controls->next->value, 7.5f);
    EXPECT_EQ(controls->next->next, nullptr);
    EXPECT_EQ(opens, 0);

    // Takes the caller's pointer by reference and nulls it, which is what makes the repeated call
    // harmless.
    effectkit::releaseControls(controls);
    EXPECT_EQ(controls, nullptr);
    effectkit::releaseControls(controls);  // a second destroy frees nothing twice
    EXPECT_EQ(controls, nullptr);
}

// Three outcomes are told apart: processing begins, the input is copied through because there is
// no line or the channel count is unsupported, or nothing is written because there are no samples
// to handle.
TEST(EffectKit, BeginLineBlockPassesThroughWhatItCannotProcess) {
    std::array<int32_t, 64> line{};
    struct Case {
        const char* what;
        bool hasLine;
        int32_t frames;
        int32_t channels;
        bool begins;
        bool copies;
    } cases[] = {
        {"mono", true, 4, 1, true, false},         {"stereo", true, 4, 2, true, false},
        {"no frames", true, 0, 2, false, false},   {"negative frames", true, -3, 1, false, false},
        {"no line", false, 4, 2, false, true},     {"three channels", true, 2, 3, false, true},
        {"no channels", true, 4, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> in{1, -2, 3, -4, 5, -6, 7, -8};
        // 99 occurs nowhere in the input, so an output sample that still holds it was not written.
        std::vector<int32_t> out(in.size(), 99);
        ProcessBlock block{};
        block.in = in.data();
        block.out = out.data();
        block.frames = c.frames;
        block.channels = c.channels;
        block.privateState = c.hasLine ? line.data() : nullptr;
        // Stored before the call so that a successful begin can be seen to load the state from the
        // block and not start from zeros.
        const TestState stored{1234u, 0.75};
        effectkit::storeState(block, stored);

        auto begun = effectkit::beginLineBlock<TestState>(&block);
        EXPECT_EQ(begun.has_value(), c.begins);
        if (begun) {
            EXPECT_EQ(begun->line, line.data());
            EXPECT_EQ(begun->state.write, 1234u);
            EXPECT_EQ(begun->state.x, 0.75);
        }
        // Three channels with 2 frames copy 6 samples and leave the last two at 99. When
        // processing begins, nothing is copied either: filling the output is left to the effect.
        const std::size_t copied = c.copies ? static_cast<std::size_t>(c.frames * c.channels) : 0;
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i < copied ? in[i] : 99) << i;
    }
    EXPECT_FALSE(effectkit::beginLineBlock<TestState>(nullptr).has_value());
}

TEST(EffectKit, SelectFormsGiveTheResultsOfTheBranchingOnes) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> values{0.0, -0.0, 0.5, -0.5, 1.9, -1.9, 2147483646.7, 2147483647.0, 2147483647.5,
                                     2147483648.0, 4e9, -2147483647.9, -2147483648.0, -2147483649.0, -4e9,
                                     inf, -inf, nan, 1e300, -1e300};
    // Iterating by reference matters: the neighbour's index below comes from the address of v
    // within the vector, which a copy would not have. The first value, 0.0, is paired with the one
    // seven places on, 2147483647.0.
    for (const double& v : values) {
        EXPECT_EQ(effectkit::truncSatSelect(v), effectkit::truncSat(v)) << v;
        const auto f = static_cast<float>(v);
        EXPECT_EQ(effectkit::truncSatSelect(f), effectkit::truncSat(f)) << f;
        // A float near 2^31 has steps of 128 below that bound, so 2147483520 is the largest one
        // that still fits an int32_t and 2147483648 the first that does not.
        for (float below : {2147483520.0f, 2147483648.0f, -2147483520.0f, std::nextafter(2147483648.0f, 0.0f)})
            EXPECT_EQ(effectkit::truncSatSelect(below), effectkit::truncSat(below)) << below;
        // Both lanes of the SSE2 form, each paired with a neighbour value.
        const double other = values[(static_cast<std::size_t>(&v - values.data()) + 7) % values.size()];
        // Four slots because the store writes a full 128-bit register; just the lower two hold the
        // converted pair and are compared.
        int32_t lanes[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), effectkit::truncSatPair(_mm_setr_pd(v, other)));
        EXPECT_EQ(lanes[0], effectkit::truncSat(v)) << v;
        EXPECT_EQ(lanes[1], effectkit::truncSat(other)) << other;
        const effectkit::Range range{-3.0f, 7.5f};
        const float clamped = effectkit::clampSelect(f, range);
        const float branched = effectkit::clampTo(f, range);
        // Compared as bytes, since NaN never equals itself and -0 equals 0 under ordinary
        // comparison.
        EXPECT_EQ(std::memcmp(&clamped, &branched, sizeof clamped), 0) << f;
    }
}

TEST(EffectKit, KnobConstantComparesEveryFrameBitForBit) {
    std::vector<float> knob(100, 2.5f);
    ProcessBlock block{};
    block.knobValues[0] = knob.data();
    block.frames = 100;
    EXPECT_TRUE(effectkit::knobConstant(block, 0));
    // The next float above 2.5, placed in the last frame: neither a tolerance nor a check that
    // stops early would notice it.
    knob[99] = 2.5000002f;
    EXPECT_FALSE(effectkit::knobConstant(block, 0));
    knob[99] = 2.5f;
    knob[0] = -0.0f;
    std::fill(knob.begin() + 1, knob.end(), 0.0f);
    EXPECT_FALSE(effectkit::knobConstant(block, 0));  // -0 and 0 are different bits
    std::fill(knob.begin(), knob.end(), std::nanf(""));
    // Identical NaN bits count as constant, though comparing the values with == would say
    // otherwise.
    EXPECT_TRUE(effectkit::knobConstant(block, 0));
    block.frames = 1;
    EXPECT_TRUE(effectkit::knobConstant(block, 0));
    block.frames = 0;
    // With no frames there is no value to be constant, so the answer is false even though the
    // array is filled.
    EXPECT_FALSE(effectkit::knobConstant(block, 0));
}
