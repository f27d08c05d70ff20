#include "engine/effects/Vibrato.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EffectHarness.h"

namespace {

TEST(Vibrato, RegistersWithItsDefaults) {
    EffectHarness h(&Vibrato::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Vibrato");
    EXPECT_EQ(h.record.stateBytes, 32768u);
    EXPECT_EQ(h.knobCount, 2);
    EXPECT_FLOAT_EQ(h.knobValue[0], 1.0f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 150.0f);
    EXPECT_STREQ(h.control(1)->name, "Depth");
    EXPECT_STREQ(h.control(3)->name, "Period");
}

// The swept read written out step by step: the line is written at w and read
// N / 2 - depth x sweep frames behind it, the oscillator restarting on a
// period change of more than 837.9 frames.
struct VibratoModel {
    std::vector<int32_t> line = std::vector<int32_t>(2 * 4096, 0);
    uint32_t w = 0;
    double vel = 0, x = 0, prev = 0;

    std::vector<int32_t> run(const std::vector<int32_t>& in, int ch, float depthMs, float periodMs) {
        std::vector<int32_t> out(in.size());
        const double P = periodMs * 44.1;
        if (std::fabs(P - prev) > 837.9) x = vel = 0;
        const double a = 32.0 / (P * P);
        const float depth = static_cast<float>(depthMs * 22.05);
        for (std::size_t i = 0; i < in.size() / static_cast<std::size_t>(ch); ++i) {
            x = std::min(2.0, std::max(0.0, x));
            const int off = static_cast<int>(depth * x);
            int r = static_cast<int>(w) + 2048 - off;
            if (r < 0) r += 4096;
            r %= 4096;
            for (int c = 0; c < ch; ++c) line[ch * w + c] = in[ch * i + c];
            for (int c = 0; c < ch; ++c) out[ch * i + c] = line[ch * r + c];
            vel += x < 1 ? a : -a;
            x += vel;
            w = (w + 1) % 4096;
        }
        prev = P;
        return out;
    }
};

TEST(Vibrato, FollowsTheSweptDelayFormula) {
    struct Step {
        float depth, period;
    };
    // Blocks of one setting each: small period changes keep the sweep going,
    // a large one restarts it.
    const Step steps[] = {{1.0f, 150.0f}, {1.0f, 160.0f}, {12.0f, 100.0f}, {12.0f, 2000.0f}, {5.5f, 1990.0f}};
    for (int channels : {1, 2}) {
        EffectHarness h(&Vibrato::init);
        VibratoModel model;
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 6000, 17);
        for (int round = 0; round < 3; ++round) {
            for (const Step& s : steps) {
                h.setKnob(0, s.depth);
                h.setKnob(1, s.period);
                ASSERT_EQ(h.run(in, channels), model.run(in, channels, s.depth, s.period))
                    << "depth " << s.depth << " period " << s.period << " channels " << channels;
            }
        }
    }
}

// With no depth the output is the input exactly 2048 frames late.
TEST(Vibrato, ZeroDepthIsAPlainDelay) {
    for (int channels : {1, 2}) {
        EffectHarness h(&Vibrato::init);
        h.setKnob(0, 0.0f);
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 10000, 3);
        const std::vector<int32_t> out = h.runBlocks(in, channels, 777);
        EXPECT_EQ(h.block.channels, channels);
        const std::size_t lag = 2048 * static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < lag ? 0 : in[i - lag]) << i;
    }
}

// The lag of every pulse lies between 2048 and 2048 + 2 x depth frames.
TEST(Vibrato, LagsByAtLeastTheHalfLine) {
    EffectHarness h(&Vibrato::init);
    h.setKnob(0, 12.0f);  // depth 264.6 frames
    h.setKnob(1, 100.0f);
    std::vector<int32_t> in(200000, 0);
    for (std::size_t i = 0; i < in.size(); i += 3001) in[i] = 5000 + static_cast<int32_t>(i % 7);
    const std::vector<int32_t> out = h.runBlocks(in, 1, 4096);
    int minLag = 1 << 30, maxLag = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == 0) continue;
        // Find the pulse it came from.
        std::size_t p = 0;
        for (std::size_t k = 0; k <= i; k += 3001)
            if (in[k] == out[i]) p = k;
        const int lag = static_cast<int>(i - p);
        minLag = std::min(minLag, lag);
        maxLag = std::max(maxLag, lag);
    }
    EXPECT_GE(minLag, 2048);
    EXPECT_LE(maxLag, 2048 + 529);
    EXPECT_GT(maxLag, 2048 + 400);  // the sweep reaches deep
}

}  // namespace
