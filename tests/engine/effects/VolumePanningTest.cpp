/*
 * Runs known samples through the effect in a harness and compares the result sample by sample. The
 * early tests use gains worked out by hand, the mono test repeats the arithmetic inline, and the
 * last one compares against plainFormula, which clamps, scales and saturates one frame at a time.
 * Each case builds its own harness, so knob settings don't carry over to the next. The last test
 * also changes kernel permissions that are shared beyond the harness, so it has to turn them back
 * on before it ends.
 */
#include "engine/effects/VolumePanning.h"

#include <gtest/gtest.h>

#include "EffectHarness.h"
#include "core/BlockLoops.h"

namespace {

TEST(VolumePanning, RegistersWithItsDefaults) {
    EffectHarness h(&VolumePanning::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Volume / Panning");
    EXPECT_EQ(h.record.stateBytes, 0u);
    EXPECT_FLOAT_EQ(h.knobValue[0], 100.0f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 0.0f);
    // The two knobs are found at control places 1 and 3, although knobValue counts them as 0 and
    // 1.
    EXPECT_STREQ(h.control(1)->name, "Volume");
    EXPECT_STREQ(h.control(3)->name, "Pan");
}

TEST(VolumePanning, StereoGainsFollowVolumeAndPan) {
    struct Case {
        // The gains are v - v x pan / 100 on the left and v + v x pan / 100 on the right: volume
        // 100 with pan 50 gives 0.5 and 1.5, so 500 and -1500. A volume of 1e9 acts as 100, -3
        // acts as 0, and a NaN pan acts as -100.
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
    // A float holds each integer up to 1 << 24 exactly, so the float step on the right channel
    // costs no bits at this amplitude.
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
            // The left side stays in double until the cast, while the right is rounded to float
            // first, and the exact comparison depends on that difference. For a sample of 1000 at
            // volume 25 and pan -100, the sides are 250 + 250 = 500 and 250 - 250 = 0.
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
    // Only the leading 0 may count. If pan followed the frames, the second frame (volume 50, pan
    // -100) would give 1000 and 0 instead of 500 and 500.
    h.setKnobFrames(1, {0.0f, -100.0f, 100.0f, 100.0f});
    const std::vector<int32_t> out = h.run({1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}, 2);
    EXPECT_EQ(out, (std::vector<int32_t>{1000, 1000, 500, 500, 0, 0, 1000, 1000}));
}


// The frame formula written out plainly, one frame at a time.
std::vector<int32_t> plainFormula(const std::vector<int32_t>& in, int channels, const std::vector<float>& volume,
                                  float panKnob) {
    // The negated comparison sends NaN to the lower bound, since a comparison with NaN is false: a
    // NaN volume becomes 0 and a NaN pan becomes -100.
    auto clamp = [](float x, float lo, float hi) { return !(x >= lo) ? lo : (x > hi ? hi : x); };
    // The limits are tested before the cast because converting a NaN or an out-of-range double to
    // int32_t is undefined.
    auto sat = [](double x) -> int32_t {
        if (x != x) return 0;
        if (x <= -2147483648.0) return INT32_MIN;
        if (x >= 2147483647.0) return INT32_MAX;
        return static_cast<int32_t>(x);
    };
    const double pan = clamp(panKnob, -100.0f, 100.0f);
    const std::size_t frames = in.size() / static_cast<std::size_t>(channels);
    std::vector<int32_t> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // The volume list wraps, so one value means a constant volume and three values can drive
        // 1003 frames.
        const double v = clamp(volume[i % volume.size()], 0.0f, 100.0f) * 0.01;
        if (channels == 2) {
            const double q = v * pan * 0.01;
            // In stereo the right gain and the right sample are both rounded to float before they
            // are multiplied, while the left product is formed in double. A right sample of
            // 16777217 therefore counts as 16777216, and the same value on the left keeps its last
            // bit.
            const auto g = static_cast<float>(v + q);
            out[2 * i] = sat((v - q) * in[2 * i]);
            out[2 * i + 1] = sat(g * static_cast<float>(in[2 * i + 1]));
        } else {
            const double s = in[i];
            // In mono the products are formed in double and only the finished right sum is rounded
            // to float, so rounding differs from the stereo branch.
            const auto right = static_cast<float>(s * v + s * v * pan * 0.01);
            out[2 * i] = sat(s * v - s * v * pan * 0.01);
            out[2 * i + 1] = sat(right);
        }
    }
    return out;
}

TEST(VolumePanning, EveryKernelGivesThePlainFormulasBits) {
    // Full-scale and beyond-float-precision samples, odd lengths (the
    // kernels' tails), constant and per-frame volumes, every pan region.
    struct Case {
        std::vector<float> volume;
        float pan;
        int32_t amplitude;
        std::size_t frames;
    } cases[] = {
        {{100.0f}, 0.0f, 1 << 24, 1001},        {{100.0f}, 0.0f, INT32_MAX, 1001},
        {{100.0f}, 0.0f, (1 << 24) + 3, 7},     {{37.5f}, 12.5f, INT32_MAX, 517},
        {{100.0f}, -100.0f, INT32_MAX, 64},     {{100.0f}, 100.0f, 1 << 30, 63},
        {{150.0f}, -250.0f, 30000, 9},          {{-5.0f}, 33.3f, 30000, 9},
        {{71.25f, 71.25f, 12.0f}, -33.3f, INT32_MAX, 1003},
        {{std::nanf(""), 50.0f}, 0.0f, 1 << 26, 333},
        // A volume envelope through and past both ends of the range, at 80 / 30.
        {{-5.0f, 0.0f, -0.0f, 30.0f, 100.0f, 150.0f, std::nanf(""), 99.9f, 0.5f, 100.0001f, 80.0f}, 30.0f, INT32_MAX, 1001},
        {{80.0f}, 30.0f, 1 << 24, 8820},
        // Gains of 3 on one side: products past both ends of the range.
        {{150.0f}, 100.0f, INT32_MAX, 1001},    {{150.0f}, -100.0f, INT32_MAX, 1001},
        {{150.0f, 150.0f, 149.0f}, 100.0f, INT32_MAX, 999},
    };
    // The fastest forms, AVX2 without AVX-512, and the baseline.
    for (int mode = 0; mode < 3; ++mode) {
        // Mode 0 allows both instruction sets, mode 1 only AVX2, and mode 2 neither.
        const bool avx2 = mode < 2;
        blockloops::allowAvx512(mode == 0);
        blockloops::allowAvx2(avx2);
        for (const Case& c : cases) {
            for (int channels : {1, 2}) {
                EffectHarness h(&VolumePanning::init);
                h.setKnob(1, c.pan);
                if (c.volume.size() == 1)
                    h.setKnob(0, c.volume[0]);
                else
                    h.setKnobFrames(0, c.volume);
                const std::vector<int32_t> in = testNoise(c.frames * static_cast<std::size_t>(channels), 7u, c.amplitude);
                const std::vector<int32_t> want = plainFormula(in, channels, c.volume, c.pan);
                // EXPECT rather than ASSERT keeps the loops going after a mismatch, so the
                // permissions below are still restored.
                EXPECT_EQ(h.run(in, channels), want)
                    << c.volume[0] << " " << c.pan << " " << c.amplitude << " " << channels << " mode " << mode;
                EXPECT_EQ(h.runApart(in, channels), want)
                    << "apart: " << c.volume[0] << " " << c.pan << " " << c.amplitude << " " << channels << " mode "
                    << mode;
            }
        }
    }
    blockloops::allowAvx2(true);
    blockloops::allowAvx512(true);
}

}  // namespace
