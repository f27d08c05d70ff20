/*
 * Checks a filter that weakens what lies below its cutoff, built from one to three identical
 * one-pole stages. The knob picks an entry of the harness's frequency table and a separate value
 * control sets the slope, which stageCount turns into a number of stages. Signal tests run blocks
 * through process and compare them with a formula or with one another, while the graph test writes
 * the control records and calls drawArea, which does not see the harness's knob arrays.
 */
#include "engine/effects/HighCutoffFilter.h"

#include <gtest/gtest.h>

#include "EffectHarness.h"
#include "SoxSine.h"

namespace {

TEST(HighCutoffFilter, RegistersWithItsDefaults) {
    EffectHarness h(&HighCutoffFilter::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "High cutoff filter");
    EXPECT_FLOAT_EQ(h.knobValue[0], 0.0f);
    EXPECT_FLOAT_EQ(h.block.controlValues[0], 3.0f);
    EXPECT_STREQ(h.control(2)->name, "20/40/60 dB/decade");
    EXPECT_NE(h.control(3)->drawArea, nullptr);
}

// sox-made sines against |(1 - z^-1) / (1 - (1 - a) z^-1)|^n.
TEST(HighCutoffFilter, SineGainsFollowTheAnalyticResponse) {
    SoxSines sox;
    for (int hz : {50, 1000, 10000}) {
        const std::vector<int32_t> in = sox.sine(hz);
        ASSERT_EQ(in.size(), 44100u) << "sox did not make the sine";
        const double inRms = settledRms(in);
        for (float cutoff : {0.0f, 300.0f, 600.0f, 900.0f, 999.0f}) {
            for (float slope : {1.0f, 2.0f, 3.0f}) {
                EffectHarness h(&HighCutoffFilter::init);
                h.setKnob(0, cutoff);
                h.setValue(0, slope);
                const double outRms = settledRms(h.runBlocks(in, 1, 4410));
                // The cutoff indexes a table that falls from 10010 at 0 to about 20 at 999, so
                // alpha grows from about 0.0023 to 1.13 as the knob turns up.
                const double alpha = 1000000.0 * (1.0 / 44100.0) / h.table[static_cast<std::size_t>(cutoff)];
                const std::complex<double> z1 = unitDelay(hz);
                const double stage = std::abs((1.0 - z1) / (1.0 - (1.0 - alpha) * z1));
                // The slopes used here are whole numbers, so the exponent is simply the number of
                // cascaded stages.
                const double expected = inRms * std::pow(stage, slope);
                // The input's rounding error (about 0.3 LSB RMS) may be lifted up
                // to the gain at half the rate.
                const double nyquist = std::pow(2.0 / std::abs(2.0 - alpha), slope);
                // At cutoff 999 and slope 3 the half-rate gain is about 2.31 cubed, or 12.3, which
                // widens the tolerance by about 4.3.
                EXPECT_NEAR(outRms, expected, 1.5 + 0.003 * expected + 0.35 * nyquist)
                    << hz << " Hz, cutoff " << cutoff << ", slope " << slope;
            }
        }
    }
}

TEST(HighCutoffFilter, SlopeRoundsUpToWholeStages) {
    // Fractions go up to the next stage and the result stays within 1 to 3, so 2.01 already gives
    // 3 stages, 99 also gives 3, and NaN falls back to 1.
    struct Case {
        float slope;
        int stages;
    } cases[] = {{1.0f, 1}, {1.2f, 2}, {2.0f, 2}, {2.01f, 3}, {3.0f, 3},
                 {0.0f, 1}, {-7.0f, 1}, {99.0f, 3}, {std::nanf(""), 1}};
    for (const Case& c : cases) EXPECT_EQ(HighCutoffFilter::stageCount(c.slope), c.stages) << c.slope;
    const std::vector<int32_t> in = testNoise(2 * 5000);
    // A new harness for each call starts from cleared sections, so two renders can differ through
    // the slope alone.
    auto render = [&](float slope) {
        EffectHarness h(&HighCutoffFilter::init);
        h.setKnob(0, 700.0f);
        h.setValue(0, slope);
        return h.runBlocks(in, 2, 1000);
    };
    EXPECT_EQ(render(1.2f), render(2.0f));
    // Guards the equality above: it would also hold if the slope were ignored altogether.
    EXPECT_NE(render(1.0f), render(2.0f));
}

// Stereo sides keep separate sections; a mono block uses the left ones.
TEST(HighCutoffFilter, StereoSidesMatchMonoRuns) {
    // Different seeds give the sides different signals, so swapped or shared sections could not
    // pass unnoticed.
    const std::vector<int32_t> left = testNoise(3000, 1);
    const std::vector<int32_t> right = testNoise(3000, 2);
    std::vector<int32_t> stereo;
    for (std::size_t i = 0; i < left.size(); ++i) {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    auto render = [](const std::vector<int32_t>& in, int channels) {
        EffectHarness h(&HighCutoffFilter::init);
        h.setKnob(0, 500.0f);
        // 3000 frames make four blocks of 700 and a short one of 200, so the sections also have to
        // carry across an uneven ending.
        return h.runBlocks(in, channels, 700);
    };
    const std::vector<int32_t> s = render(stereo, 2);
    const std::vector<int32_t> l = render(left, 1);
    const std::vector<int32_t> r = render(right, 1);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(s[2 * i], l[i]);
        ASSERT_EQ(s[2 * i + 1], r[i]);
    }
}

TEST(HighCutoffFilter, GraphDrawsEdgeGridAndResponse) {
    EffectHarness h(&HighCutoffFilter::init);
    ControlRecord* area = h.control(3);
    const int w = area->width, hgt = area->height;
    ASSERT_EQ(w, 70);
    ASSERT_EQ(hgt, 40);
    // Starts at mid grey so that halving (0x80 to 0x40) and doubling (0x100, clipped to 0xFF) of
    // the edges can both be recognised.
    std::vector<uint32_t> pixels(static_cast<std::size_t>(w * hgt), 0x00808080u);
    h.control(1)->value = 500.0f;
    h.control(2)->value = 3.0f;
    // A null result means this area hands back no text labels to draw or free.
    EXPECT_EQ(area->drawArea(pixels.data()), nullptr);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * w + x)]; };
    EXPECT_EQ(at(5, 0), 0x00404040u);       // top edge halved
    EXPECT_EQ(at(w - 1, 5), 0x00FFFFFFu);   // right edge doubled, clipped
    EXPECT_EQ(at(3, 3), 0u);                // black inside
    EXPECT_EQ(at(8, 3), 0x808080u);         // grid column
    // x0 = trunc(500 x 0.001 x 68 + 1) = 35, x1 = 35 - 6 = 29.
    EXPECT_EQ(at(29, hgt - 1), 0x00FF00u);
    // Row 12 lies 27 rows above the bottom row 39: 29 + 27 x 6 / 28 = 34.8, truncated to column
    // 34.
    EXPECT_EQ(at(34, 12), 0x00FF00u);       // 27 rows of 6/28 columns each
    EXPECT_EQ(at(35, 10), 0x00FF00u);       // the flat part starts where the flank ends
    EXPECT_EQ(at(34, 10), 0u);
    EXPECT_EQ(at(w - 2, 10), 0x00FF00u);
    // The response line ends one column earlier, leaving the bright right edge intact.
    EXPECT_EQ(at(w - 1, 10), 0x00FFFFFFu);
}

}  // namespace
