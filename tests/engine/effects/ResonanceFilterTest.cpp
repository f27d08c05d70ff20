/*
 * Checks the resonance filter against a float model of its chained one-pole stages, and separately
 * at the top cutoff, with unusual switch values, with non-finite state and on the preview block.
 * Each stage of the model keeps an accumulator scaled by 1e-6 and hands on the value from before
 * its update, so each low-pass adds a frame of delay. Comparisons with computed samples allow a
 * difference of 1, because a tiny float deviation can tip the truncation to the next integer.
 */
#include "engine/effects/ResonanceFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EffectHarness.h"

namespace {

// The stages written out for constant knobs: s += (in - 1e6 s) / f x dt, in f32.
struct ResonanceModel {
    // One row per channel. Slots 0 and 1 are the low-pass poles, 2 to 4 belong to the resonance.
    // Slot 1 moves only with two poles, slot 4 only with two poles and resonance.
    float s[2][5] = {};

    std::vector<int32_t> run(const std::vector<int32_t>& in, int channels, float f, float r, bool twoPoles) {
        const float dt = static_cast<float>(1.0 / 44100.0);
        std::vector<int32_t> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            float* st = s[i % static_cast<std::size_t>(channels)];
            const float x = static_cast<float>(in[i]);
            const float y0 = 1000000.0f * st[0];
            // The output closes 1e6 x dt / f of the gap per frame, so a larger f follows the input
            // more slowly.
            st[0] += (x - y0) / f * dt;
            float base = y0;
            if (twoPoles) {
                const float y1 = 1000000.0f * st[1];
                st[1] += (y0 - y1) / f * dt;
                base = y1;
            }
            float y = base;
            // Each z is its input minus a low-passed copy. The last one is added back with gain r
            // / 3, about 33 at r = 100. At r = 0 these slots keep their values.
            if (r > 0) {
                const float z = base - 1000000.0f * st[2];
                st[2] += z / f * dt;
                const float z3 = z - 1000000.0f * st[3];
                st[3] += z3 / (1.5f * f) * dt;
                if (twoPoles) {
                    const float z4 = z3 - 1000000.0f * st[4];
                    st[4] += z4 / (1.5f * f) * dt;
                    y = base + z4 * r / 3;
                } else {
                    y = base + z3 * r / 3;
                }
            }
            out[i] = static_cast<int32_t>(y);
        }
        return out;
    }
};

TEST(ResonanceFilter, RegistersWithItsDefaults) {
    EffectHarness h(&ResonanceFilter::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Resonance filter");
    EXPECT_FLOAT_EQ(h.knobValue[0], 999.0f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 0.0f);
    EXPECT_STREQ(h.control(4)->name, "40 dB/decade");
    EXPECT_EQ(h.control(4)->type, static_cast<uint32_t>(CONTROL_SWITCH));
    EXPECT_FLOAT_EQ(h.block.controlValues[0], 1.0f);
}

TEST(ResonanceFilter, ImpulseAndStepResponsesFollowTheStages) {
    struct Case {
        float cutoff, resonance, poles;
    } cases[] = {{999, 100, 1}, {999, 100, 0}, {999, 0, 1}, {500, 60, 1}, {200, 33, 0}, {0, 100, 1}};
    for (const Case& c : cases) {
        for (int channels : {1, 2}) {
            EffectHarness h(&ResonanceFilter::init);
            h.setKnob(0, c.cutoff);
            h.setKnob(1, c.resonance);
            h.setValue(0, c.poles);
            ResonanceModel model;
            std::vector<int32_t> in(static_cast<std::size_t>(channels) * 3000, 0);
            // In stereo only the left channel gets the impulse, so a leak into the right one shows
            // before the step at frame 1500.
            in[0] = 20000;  // an impulse, then a step
            for (std::size_t i = in.size() / 2; i < in.size(); ++i) in[i] = -12000;
            const float f = h.table[static_cast<std::size_t>(c.cutoff)];
            // The harness renders in blocks and the model in one call, so state lost between
            // blocks would show.
            const std::vector<int32_t> out = h.runBlocks(in, channels, 500);
            const std::vector<int32_t> expected = model.run(in, channels, f, c.resonance, c.poles == 1);
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR(out[i], expected[i], 1) << i << " cutoff " << c.cutoff << " r " << c.resonance;
        }
    }
}

// At the top cutoff without resonance the signal passes almost unchanged,
// two frames late.
TEST(ResonanceFilter, TopCutoffPassesTwoFramesLate) {
    EffectHarness h(&ResonanceFilter::init);
    const std::vector<int32_t> out = h.run(std::vector<int32_t>(200, 10000), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    // With coefficient k the second stage first moves here, to k x k x 10000.
    EXPECT_GT(out[2], 10000);  // overshoot: each stage's coefficient is above 1
    EXPECT_NEAR(out[199], 10000, 1);
}

TEST(ResonanceFilter, OtherSwitchValuesLeaveTheBlockUnchanged) {
    // NaN compares equal to neither 0 nor 1, so it has to end up with the other values.
    for (float v : {0.5f, 2.0f, -1.0f, std::nanf("")}) {
        EffectHarness h(&ResonanceFilter::init);
        h.setKnob(0, 300.0f);
        h.setValue(0, v);
        const std::vector<int32_t> in = testNoise(2 * 1000);
        EXPECT_EQ(h.run(in, 2), in) << v;
    }
}

TEST(ResonanceFilter, NonFiniteStateIsResetAfterTheBlock) {
    EffectHarness h(&ResonanceFilter::init);
    ResonanceFilter::State s{};
    // Infinity plus (x - infinity) is NaN, so the stages cannot recover by running on. Finite
    // values have to come from the reset.
    s.left.fill(std::numeric_limits<float>::infinity());
    s.right[2] = std::nanf("");
    s.right[4] = 1e-40f;
    std::memcpy(h.block.filterState.bytes, &s, sizeof s);
    h.setKnob(1, 50.0f);
    (void)h.run(std::vector<int32_t>(2 * 4, 100), 2);
    const ResonanceFilter::State after = h.filterState<ResonanceFilter::State>();
    for (float v : after.left) EXPECT_TRUE(std::isfinite(v));
    for (float v : after.right) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(after.left[0], 0.0f);
}

// The overview preview's block of 32768 frames takes the stateless path.
TEST(ResonanceFilter, PreviewBlockRunsTheSimplePath) {
    EffectHarness h(&ResonanceFilter::init);
    h.setKnob(0, 400.0f);
    h.setKnob(1, 30.0f);
    const std::vector<int32_t> in = testNoise(32768, 21);
    std::vector<int32_t> out(2 * 32768, -7);
    h.prepare(32768, 1);
    h.block.in = const_cast<int32_t*>(in.data());
    h.block.out = out.data();
    h.record.process(&h.block);
    // Here the table is read from the other end, at 999 - 400 = 599, and the entry becomes a
    // smoothing factor instead of a divisor.
    const double k = h.table[999 - 400] * 0.0001;
    const float gain = 30.0f * 0.33333334f + 1.0f;
    // The first frame is copied without the gain of 30 / 3 + 1 = 11, and the recursion starts from
    // it.
    EXPECT_EQ(out[0], in[0]);
    int32_t y = in[0];
    for (std::size_t i = 1; i < in.size(); ++i) {
        // y is truncated on every step and the integer feeds the next one, so the rounding is part
        // of the recursion.
        y = static_cast<int32_t>((1.0 - k) * y + in[i] * k);
        ASSERT_NEAR(out[i], static_cast<int32_t>(static_cast<float>(y) * gain), 1) << i;
    }
    // Zeros here show that the stages did not run.
    const ResonanceFilter::State s = h.filterState<ResonanceFilter::State>();
    for (float v : s.left) EXPECT_EQ(v, 0.0f);
}

}  // namespace
