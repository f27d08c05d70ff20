#include "engine/effects/ManualPhaser.h"

#include <gtest/gtest.h>

#include "EffectHarness.h"

namespace {

TEST(ManualPhaser, RegistersWithItsDefaults) {
    EffectHarness h(&ManualPhaser::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Manual Phaser");
    EXPECT_EQ(h.record.stateBytes, 8192u);
    EXPECT_EQ(h.knobCount, 3);
    EXPECT_FLOAT_EQ(h.knobValue[1], 1.5f);
    EXPECT_STREQ(h.control(2)->name, "Phase");
}

// Where an impulse comes back on each side: trunc(p) and trunc(p + 0.5)
// frames, p = delay x 44.1 (f32).
TEST(ManualPhaser, ReadsBackAtTheKnobsPositions) {
    struct Case {
        float delay;
        std::size_t left, right;
    } cases[] = {{1.5f, 66, 66}, {0.1f, 4, 4}, {0.2f, 8, 9}, {3.0f, 132, 132}, {1.0f, 44, 44},
                 {50.0f, 132, 132}, {std::nanf(""), 4, 4}};
    for (const Case& c : cases) {
        EffectHarness h(&ManualPhaser::init);
        h.setKnob(1, c.delay);
        std::vector<int32_t> in(2 * 300, 0);
        in[0] = in[1] = 10000;
        const std::vector<int32_t> out = h.run(in, 2);
        EXPECT_EQ(out[0], 8000);
        EXPECT_EQ(out[1], 8000);
        // The first return is the written entry, t - trunc(u x -0.2); the cell
        // then recirculates it at a fifth of its level.
        for (int side = 0; side < 2; ++side) {
            std::size_t first = 0;
            for (std::size_t i = 1; i < 300 && first == 0; ++i)
                if (out[2 * i + side] != 0) first = i;
            EXPECT_EQ(first, side == 0 ? c.left : c.right) << c.delay << " side " << side;
            EXPECT_EQ(out[2 * first + side], 9600) << c.delay;
            if (2 * first < 300) {
                EXPECT_EQ(out[2 * 2 * first + side], 1920) << c.delay;
            }
        }
    }
}

TEST(ManualPhaser, MixZeroReturnsTheInput) {
    for (int channels : {1, 2}) {
        EffectHarness h(&ManualPhaser::init);
        h.setKnob(0, 75.0f);
        h.setKnob(2, 0.0f);
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 20000);
        EXPECT_EQ(h.runBlocks(in, channels, 1000), in);
    }
}

// The left entry of the delayed frame feeds back into both channels.
TEST(ManualPhaser, LeftFeedbackReachesBothSides) {
    EffectHarness h(&ManualPhaser::init);
    h.setKnob(0, 50.0f);
    h.setKnob(1, 0.1f);  // 4 frames
    std::vector<int32_t> in(2 * 20, 0);
    in[0] = 10000;  // left only
    const std::vector<int32_t> out = h.run(in, 2);
    EXPECT_EQ(out[0], 8000);
    EXPECT_EQ(out[1], 0);
    // Frame 4: t = 0 + trunc(9600 x 0.5) = 4800 on both sides; the left reads
    // its own 9600 back (u = 9600 - 960), the right its silent entry (u = -960).
    EXPECT_EQ(out[2 * 4], 8640);
    EXPECT_EQ(out[2 * 4 + 1], -960);
}

}  // namespace
