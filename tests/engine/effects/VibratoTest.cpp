#include "engine/effects/Vibrato.h"

#include <gtest/gtest.h>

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
