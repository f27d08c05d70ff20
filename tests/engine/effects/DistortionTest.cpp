/*
 * Checks the distortion effect against a double-precision model of its transfer curve. The sample
 * tests build a fresh EffectHarness, set knob 0 (level) and knob 1 (drive), run samples through
 * process and compare them with curve(), which takes drive before level. The drawing test takes
 * another path: draw gets only a pixel buffer, so its settings are written into the control
 * records instead of the harness's knob arrays.
 */
#include "engine/effects/Distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "EffectHarness.h"

namespace {

// The curve as the kernel's parameters describe it.
int32_t curve(int32_t s, double drive, double level) {
    const double a = drive + 11.0;
    const double b = (level + 60.0) / 100.0;
    const double k = 0.2 / 65536.0;
    const double limit = 32440.32;
    const double x = s * a;
    // The exponential makes the curve rise to a peak at |x| = 1/k = 327680 and then fall again.
    // For s = 100, drive 0 and level 100, x is 1100, the factor is about 0.9966 and b is 1.6,
    // which gives 140.3, truncated to 140.
    double y = x * std::exp(-std::fabs(x) * k) * 0.08 * b;
    y = std::min(limit, std::max(-limit, y));
    return static_cast<int32_t>(y);
}

TEST(Distortion, RegistersWithItsDefaults) {
    EffectHarness h(&Distortion::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Distortion");
    EXPECT_EQ(h.record.loopPreview, 1u);
    EXPECT_NE(h.record.draw, nullptr);
    EXPECT_FLOAT_EQ(h.knobValue[0], 100.0f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 0.0f);
}

TEST(Distortion, DefaultsTurnOneHundredIntoOneHundredForty) {
    EffectHarness h(&Distortion::init);
    EXPECT_EQ(h.run({100, -100}, 2), (std::vector<int32_t>{140, -140}));
}

TEST(Distortion, FollowsTheSaturationCurve) {
    const std::vector<int32_t> inputs = {0,     1,      -1,     100,    1000,   5000,    15000,   -15000,
                                         32767, -32768, 100000, -99999, 1 << 24, INT32_MAX, INT32_MIN};
    struct Case {
        float level, drive;
    } cases[] = {{100, 0}, {500, 0}, {0, 0}, {250, 50}, {500, 100}, {37.5f, 12.25f}};
    for (const Case& c : cases) {
        for (int channels : {1, 2}) {
            EffectHarness h(&Distortion::init);
            h.setKnob(0, c.level);
            h.setKnob(1, c.drive);
            std::vector<int32_t> in = inputs;
            // Fifteen inputs would leave half a stereo frame, and run counts whole frames, so a
            // sixteenth sample completes the last one.
            if (channels == 2) in.push_back(7);
            const std::vector<int32_t> out = h.run(in, channels);
            for (std::size_t i = 0; i < in.size(); ++i) {
                ASSERT_NEAR(out[i], curve(in[i], c.drive, c.level), 1) << in[i] << " L" << c.level << " D" << c.drive;
                ASSERT_LE(std::abs(out[i]), 32440);
            }
        }
    }
}

TEST(Distortion, FullLevelReachesTheLimit) {
    EffectHarness h(&Distortion::init);
    h.setKnob(0, 500.0f);
    const std::vector<int32_t> out = h.run({15000, -15000}, 1);
    EXPECT_EQ(out, (std::vector<int32_t>{32440, -32440}));
}

TEST(Distortion, DrawsTheCurveIntoThePanel) {
    for (uint32_t width : {347u, 500u}) {
        EffectHarness h(&Distortion::init);
        const uint32_t height = 73;
        std::vector<uint32_t> pixels(width * height, 0);
        h.record.panelWidth = width;
        h.record.panelHeight = height;
        h.record.panelPixels = pixels.data();
        h.control(1)->value = 300.0f;
        h.control(3)->value = 20.0f;
        h.record.draw(pixels.data());
        std::vector<uint32_t> expected(width * height, 0);
        for (uint32_t n = 0; n < std::min(width, 400u); ++n) {
            const int32_t s =
                static_cast<int32_t>(std::sin(n * 4.0 * std::numbers::pi / width) * 8192.0);
            // Row 36 is the centre for height 73. A clamped 32440 >> 8 is 126, which lands on row
            // 162, outside the panel, so that column stays blank.
            const int32_t row = (curve(s, 20.0, 300.0) >> 8) + static_cast<int32_t>(height / 2);
            if (row >= 0 && row < static_cast<int32_t>(height)) expected[row * width + n] = 0x338899;
        }
        EXPECT_EQ(pixels, expected) << width;
    }
}

}  // namespace
