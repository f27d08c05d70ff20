#include "engine/effects/VolumePanning.h"

#include <gtest/gtest.h>

#include "EffectHarness.h"

namespace {

TEST(VolumePanning, RegistersWithItsDefaults) {
    EffectHarness h(&VolumePanning::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Volume / Panning");
    EXPECT_EQ(h.record.stateBytes, 0u);
    EXPECT_FLOAT_EQ(h.knobValue[0], 100.0f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 0.0f);
    EXPECT_STREQ(h.control(1)->name, "Volume");
    EXPECT_STREQ(h.control(3)->name, "Pan");
}

TEST(VolumePanning, StereoGainsFollowVolumeAndPan) {
    struct Case {
        float volume, pan;
        int32_t left, right;  // for an input of (1000, -1000)
    } cases[] = {
        {100, 0, 1000, -1000}, {100, -100, 2000, 0},   {100, 100, 0, -2000},
        {50, 0, 500, -500},    {0, 0, 0, 0},           {100, 50, 500, -1500},
        {1e9f, 0, 1000, -1000}, {-3, 0, 0, 0},         {100, std::nanf(""), 2000, 0},
    };
    for (const Case& c : cases) {
        EffectHarness h(&VolumePanning::init);
        h.setKnob(0, c.volume);
        h.setKnob(1, c.pan);
        const std::vector<int32_t> out = h.run({1000, -1000, 1000, -1000}, 2);
        EXPECT_EQ(out, (std::vector<int32_t>{c.left, c.right, c.left, c.right})) << c.volume << " " << c.pan;
    }
}

TEST(VolumePanning, UnityLeavesStereoUnchanged) {
    EffectHarness h(&VolumePanning::init);
    const std::vector<int32_t> in = testNoise(2 * 5000, 1, 1 << 24);
    EXPECT_EQ(h.run(in, 2), in);
}

TEST(VolumePanning, MonoBecomesStereoInPlace) {
    struct Case {
        float volume, pan;
    } cases[] = {{100, 0}, {80, 30}, {25, -100}};
    for (const Case& c : cases) {
        EffectHarness h(&VolumePanning::init);
        h.setKnob(0, c.volume);
        h.setKnob(1, c.pan);
        const std::vector<int32_t> in = testNoise(3001, 4);
        const std::vector<int32_t> out = h.run(in, 1);
        EXPECT_EQ(h.block.channels, 2);
        EXPECT_EQ(h.block.bytesPerFrame, 8);
        ASSERT_EQ(out.size(), 2 * in.size());
        const double v = c.volume * 0.01;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const double s = in[i];
            ASSERT_EQ(out[2 * i], static_cast<int32_t>(s * v - s * v * c.pan * 0.01)) << i;
            ASSERT_EQ(out[2 * i + 1], static_cast<int32_t>(static_cast<float>(s * v + s * v * c.pan * 0.01))) << i;
        }
        if (c.pan == 0) {
            for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[2 * i], out[2 * i + 1]);
        }
    }
}

// The pan is taken at the block start; the volume follows every frame.
TEST(VolumePanning, PanChangesAtBlockBoundariesVolumePerFrame) {
    EffectHarness h(&VolumePanning::init);
    h.setKnobFrames(0, {100.0f, 50.0f, 0.0f, 100.0f});
    h.setKnobFrames(1, {0.0f, -100.0f, 100.0f, 100.0f});
    const std::vector<int32_t> out = h.run({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, 2);
    EXPECT_EQ(out, (std::vector<int32_t>{1000, 1000, 500, 500, 0, 0, 1000, 1000}));
}

}  // namespace
