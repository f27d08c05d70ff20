/*
 * Checks the phaser by rendering noise, silence and an impulse through a test harness and
 * comparing the result with a plainly written model or with numbers worked out by hand. The model
 * keeps its delay line, write position and sweep between calls, so feeding both sides the same
 * consecutive blocks also checks the state carried across blocks. That comparison is exact, which
 * makes the order of operations and each float, double and integer conversion part of the
 * expectation.
 */
#include "engine/effects/Phaser.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectHarness.h"

namespace {

// The sweep and the all-pass cell written out for constant knobs, stereo.
struct PhaserModel {
    std::vector<int32_t> line = std::vector<int32_t>(2 * 1024, 0);
    uint32_t w = 0;
    double x = 0, step = 0;

    int32_t cell(uint32_t r, int c, int32_t s, float fb, float mix) {
        // The feedback reads the left entry at r for both channels, while the next line uses the
        // channel's own entry.
        const int32_t t = s + static_cast<int32_t>(static_cast<float>(line[2 * r]) * fb);
        const int32_t u = line[2 * r + c] - static_cast<int32_t>(t * 0.2);
        line[2 * w + c] = t - static_cast<int32_t>(u * -0.2);
        return static_cast<int32_t>(static_cast<float>(u) * mix) + s;
    }

    std::vector<int32_t> run(const std::vector<int32_t>& in, float feedback, float depthMs, float wet, float sweepMs) {
        std::vector<int32_t> out(in.size());
        const double D = depthMs * 44.1;
        // x stays inside -D to D, so trunc(x) is at least -int(D). With this base the delay is one
        // frame or more, and the sums cast to unsigned below are not negative.
        const int base = static_cast<int>(D) + 1;
        const double P = sweepMs * 44.1;
        const double st = D / P;
        // Only the sign of the stored step is used. It restores the sweep's direction; the size
        // follows from the current knobs.
        double signedStep = step < 0 ? -st : st;
        const float fb = static_cast<float>(feedback * 0.01);
        const float mix = static_cast<float>(wet * 0.01);
        for (std::size_t i = 0; i < in.size() / 2; ++i) {
            // w runs backwards, so adding the delay reaches older frames. The right channel looks
            // a tenth of a step ahead, which changes its delay only when a whole number lies in
            // between.
            const uint32_t rL = static_cast<uint32_t>(static_cast<int>(x) + base + static_cast<int>(w)) % 1024;
            const uint32_t rR =
                static_cast<uint32_t>(static_cast<int>(x + signedStep * 0.1) + base + static_cast<int>(w)) % 1024;
            out[2 * i] = cell(rL, 0, in[2 * i], fb, mix);
            out[2 * i + 1] = cell(rR, 1, in[2 * i + 1], fb, mix);
            x += signedStep;
            // A turn undoes the step just taken, so x is back inside the limits before the next
            // read.
            if (x >= D) {
                signedStep = -st;
                x -= st;
            }
            if (x <= -D) {
                signedStep = st;
                x += st;
            }
            w = w == 0 ? 1023 : w - 1;
        }
        step = signedStep;
        return out;
    }
};

TEST(Phaser, RegistersWithItsDefaults) {
    EffectHarness h(&Phaser::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Phaser");
    EXPECT_EQ(h.record.stateBytes, 8192u);
    EXPECT_FLOAT_EQ(h.knobValue[0], 0.0f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 1.5f);
    EXPECT_FLOAT_EQ(h.knobValue[2], 100.0f);
    EXPECT_FLOAT_EQ(h.knobValue[3], 2550.0f);
}

TEST(Phaser, FollowsTheSweepAndTheCell) {
    // A quarter sweep takes 4410 frames at 100 ms and 30870 at 700 ms, so these two cases turn
    // within the 40000 frames. At 2550 and 5000 ms x only rises.
    struct Case {
        float feedback, depth, wet, sweep;
    } cases[] = {{0, 1.5f, 100, 2550}, {75, 3, 100, 100}, {40, 1, 60, 700}, {10, 2.2f, 35, 5000}};
    for (const Case& c : cases) {
        EffectHarness h(&Phaser::init);
        h.setKnob(0, c.feedback);
        h.setKnob(1, c.depth);
        h.setKnob(2, c.wet);
        h.setKnob(3, c.sweep);
        PhaserModel model;
        const std::vector<int32_t> in = testNoise(2 * 40000, 31);
        for (std::size_t at = 0; at < in.size(); at += 2 * 4000) {
            std::vector<int32_t> part(in.begin() + static_cast<std::ptrdiff_t>(at),
                                      in.begin() + static_cast<std::ptrdiff_t>(at + 2 * 4000));
            ASSERT_EQ(h.run(part, 2), model.run(part, c.feedback, c.depth, c.wet, c.sweep))
                << "feedback " << c.feedback << " at " << at;
        }
    }
}

TEST(Phaser, MixZeroReturnsTheInput) {
    for (int channels : {1, 2}) {
        EffectHarness h(&Phaser::init);
        h.setKnob(0, 75.0f);
        h.setKnob(2, 0.0f);
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 20000);
        EXPECT_EQ(h.runBlocks(in, channels, 512), in);
        EXPECT_EQ(h.block.channels, channels);
    }
}

// Depth 1 ms: D = 44.1 frames, base 45; the delay sweeps between 1 and 89 frames.
TEST(Phaser, OneMillisecondDepthSweepsBetweenOneAndEightyNineFrames) {
    EffectHarness h(&Phaser::init);
    h.setKnob(1, 1.0f);
    h.setKnob(3, 100.0f);  // 4 x 4410 frames per sweep
    int lo = 1 << 30, hi = 0;
    for (int block = 0; block < 20; ++block) {
        (void)h.run(std::vector<int32_t>(1000, 0), 1);
        const Phaser::State s = h.filterState<Phaser::State>();
        const int delay = static_cast<int>(s.x) + 45;
        lo = std::min(lo, delay);
        hi = std::max(hi, delay);
        EXPECT_GT(s.x, -44.1);
        EXPECT_LT(s.x, 44.1);
    }
    // x moves by 0.01 per frame. The blocks ending at 4000 and 13000 frames catch it near 40 and
    // -41.8, close to both turns.
    EXPECT_LE(lo, 5);
    EXPECT_GE(hi, 85);
    EXPECT_GE(lo, 1);
    EXPECT_LE(hi, 89);
}

// Feedback 0: each channel is a plain all-pass of gain 0.2 over the delay.
TEST(Phaser, FeedbackZeroIsAPlainAllPass) {
    EffectHarness h(&Phaser::init);
    h.setKnob(1, 1.0f);
    std::vector<int32_t> in(200, 0);
    in[0] = 10000;
    const std::vector<int32_t> out = h.run(in, 1);
    EXPECT_EQ(out[0], 8000);  // s - 0.2 s
    for (std::size_t i = 1; i < 45; ++i) EXPECT_EQ(out[i], 0) << i;
    // The impulse gives u = -2000, so the line stores 10000 - 400 = 9600.
    EXPECT_EQ(out[45], 9600);  // x starts at 0: read back trunc(0) + 45 frames later
}

}  // namespace
