/*
 * Checks the chorus against a plain model of its delay line and sweep, and by properties that need
 * no model. The model writes each input frame D frames ahead in a ring, reads back from a position
 * that swings behind the write index, and adds the scaled result to the input. Model and effect
 * both carry ring, index and sweep from one block to the next, so they agree only if they get the
 * same blocks in the same order. The other tests look at the defaults, a mix of zero, the distance
 * of the wet copy and the restart of the sweep.
 */
#include "engine/effects/Chorus.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EffectHarness.h"

namespace {

// The swept delay written out step by step for constant knobs, stereo.
struct ChorusModel {
    std::vector<int32_t> line = std::vector<int32_t>(2 * 8192, 0);
    uint32_t w = 0;
    double vel = 0, x = 0, prev = 0;

    std::vector<int32_t> run(const std::vector<int32_t>& in, float delayMs, float depthMs, float mixPct,
                             float periodMs) {
        std::vector<int32_t> out(in.size());
        const int D = static_cast<int>(delayMs * 44.1);
        const double P = periodMs * 44.1;
        // The limit is 47.5 ms at 44.1 frames each. prev starts at 0, so the first block counts as
        // a change too.
        if (std::fabs(P - prev) > 2094.75) x = vel = 0;
        // With this acceleration x reaches 1 after a quarter period (a / 2 * (P / 4)^2 = 1), 2 at
        // the half, and is back at 0 after P frames.
        const double a = 32.0 / (P * P);
        const float mix = static_cast<float>(mixPct * 0.01);
        // Half of 44.1, because x runs up to 2: a depth of 0.5 ms gives 11.025 * 2, at most 22
        // frames.
        const float depth = static_cast<float>(depthMs * 22.05);
        for (std::size_t i = 0; i < in.size() / 2; ++i) {
            // Writing has to come before reading: a delay of 0.01 ms makes D 0, and with no offset
            // the frame read is the one just written.
            const uint32_t at = (w + D) % 8192;
            line[2 * at] = in[2 * i];
            line[2 * at + 1] = in[2 * i + 1];
            x = std::min(2.0, std::max(0.0, x));
            const int off = static_cast<int>(depth * x);
            int r = static_cast<int>(w) - off;
            if (r < 0) r += 8192;
            for (int c = 0; c < 2; ++c)
                out[2 * i + c] = static_cast<int32_t>(static_cast<float>(line[2 * r + c]) * mix) + in[2 * i + c];
            // The velocity changes before x does, so one frame after a restart both equal a.
            vel += x < 1 ? a : -a;
            x += vel;
            w = (w + 1) % 8192;
        }
        prev = P;
        return out;
    }
};

TEST(Chorus, RegistersWithItsDefaults) {
    EffectHarness h(&Chorus::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Chorus");
    // 8192 frames of two 32-bit samples, the size of the model's line.
    EXPECT_EQ(h.record.stateBytes, 65536u);
    EXPECT_EQ(h.knobCount, 4);
    EXPECT_FLOAT_EQ(h.knobValue[0], 20.005f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 3.25f);
    EXPECT_FLOAT_EQ(h.knobValue[2], 100.0f);
    EXPECT_FLOAT_EQ(h.knobValue[3], 2625.0f);
    EXPECT_STREQ(h.control(6)->name, "Period");
    EXPECT_EQ(h.control(6)->link, h.control(7));
}

TEST(Chorus, FollowsTheSweptDelayFormula) {
    struct Case {
        float delay, depth, mix, period;
    } cases[] = {{20.005f, 3.25f, 100.0f, 2625.0f}, {0.01f, 6.0f, 50.0f, 250.0f}, {40.0f, 0.5f, 73.0f, 5000.0f}};
    for (const Case& c : cases) {
        EffectHarness h(&Chorus::init);
        h.setKnob(0, c.delay);
        h.setKnob(1, c.depth);
        h.setKnob(2, c.mix);
        h.setKnob(3, c.period);
        ChorusModel model;
        // 30000 frames go round the ring more than three times. They hold over two full sweeps at
        // 250 ms (11025 frames) but only the rising part at 5000 ms.
        const std::vector<int32_t> in = testNoise(2 * 30000, 7);
        for (std::size_t at = 0; at < in.size(); at += 2 * 3000) {
            std::vector<int32_t> part(in.begin() + static_cast<std::ptrdiff_t>(at),
                                      in.begin() + static_cast<std::ptrdiff_t>(at + 2 * 3000));
            ASSERT_EQ(h.run(part, 2), model.run(part, c.delay, c.depth, c.mix, c.period)) << c.delay << " at " << at;
        }
    }
}

TEST(Chorus, MixZeroReturnsTheInput) {
    for (int channels : {1, 2}) {
        EffectHarness h(&Chorus::init);
        h.setKnob(2, 0.0f);
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 20000);
        EXPECT_EQ(h.runBlocks(in, channels, 1024), in);
        EXPECT_EQ(h.block.channels, channels);
    }
}

// Mix 100 and the smallest depth: the wet copy lies D to D + 22 frames behind.
TEST(Chorus, WetSignalLiesWithinTheSweep) {
    EffectHarness h(&Chorus::init);
    h.setKnob(0, 10.0f);  // D = 441
    h.setKnob(1, 0.5f);
    h.setKnob(2, 100.0f);
    h.setKnob(3, 250.0f);
    for (int pulse = 0; pulse < 40; ++pulse) {
        std::vector<int32_t> in(2000, 0);
        in[0] = 1000;
        const std::vector<int32_t> out = h.run(in, 1);
        EXPECT_EQ(out[0], 1000);
        // Stays -1 if no wet copy turns up, which then fails the lower bound below.
        int found = -1;
        for (int i = 1; i < 2000; ++i)
            if (out[static_cast<std::size_t>(i)] != 0) {
                EXPECT_EQ(found, -1) << "one wet copy only";
                found = i;
            }
        EXPECT_GE(found, 441);
        EXPECT_LE(found, 441 + 22);
    }
}

// A period change of more than 2094.75 frames restarts the sweep at its bottom.
TEST(Chorus, LargePeriodChangeRestartsTheSweep) {
    struct Case {
        float secondPeriod;
        bool restarts;
    } cases[] = {{2625.0f + 48.0f, true}, {2625.0f + 47.0f, false}, {2625.0f, false}};
    for (const Case& c : cases) {
        // 4000 frames at the default period are far less than a quarter sweep, so x is still
        // rising when the period changes.
        EffectHarness h(&Chorus::init);
        (void)h.run(std::vector<int32_t>(2 * 4000, 0), 2);
        const Chorus::State before = h.filterState<Chorus::State>();
        h.setKnob(3, c.secondPeriod);
        (void)h.run(std::vector<int32_t>(2 * 1, 0), 2);
        const Chorus::State after = h.filterState<Chorus::State>();
        const double a = 32.0 / std::pow(c.secondPeriod * 44.1, 2);
        if (c.restarts) {
            EXPECT_DOUBLE_EQ(after.velocity, a);
            EXPECT_DOUBLE_EQ(after.x, a);
        } else {
            EXPECT_GT(after.x, before.x);
        }
        // Stored without a restart as well, so the next block is compared with this period and
        // small steps do not add up to a restart.
        EXPECT_DOUBLE_EQ(after.previousPeriod, static_cast<double>(c.secondPeriod) * 44.1);
    }
}

}  // namespace
