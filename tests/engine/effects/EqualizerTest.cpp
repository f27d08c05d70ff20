/*
 * Tests a three-band equalizer that adds scaled low, middle and high bands to the unchanged input.
 * Exact equality is required when the bands are at zero; otherwise the output is compared either
 * with the RMS predicted by a complex frequency response or, for bass alone, sample by sample with
 * a small recurrence. All runs are split into blocks, so the filter sections must carry over
 * between them.
 */
#include "engine/effects/Equalizer.h"

#include <gtest/gtest.h>

#include "EffectHarness.h"
#include "SoxSine.h"

namespace {

TEST(Equalizer, RegistersWithItsDefaults) {
    EffectHarness h(&Equalizer::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Equalizer");
    EXPECT_EQ(h.knobCount, 3);
    EXPECT_STREQ(h.control(0)->name, "Bass");
    EXPECT_STREQ(h.control(1)->name, "Middle");
    EXPECT_STREQ(h.control(2)->name, "Treble");
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(h.knobValue[k], 0.0f);
}

TEST(Equalizer, AllBandsAtZeroReturnTheInput) {
    for (int channels : {1, 2}) {
        EffectHarness h(&Equalizer::init);
        // Amplitudes up to 2^30 need more bits than a float's 24-bit significand holds, so a
        // detour through single precision would show up as changed samples.
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 20000, 8, 1 << 30);
        EXPECT_EQ(h.runBlocks(in, channels, 3000), in);
    }
}

// x + bass L1^2 + middle L2^2 (1 - L1)^2 + treble (1 - L2)^2, with one-pole
// sections near 306 Hz (L1) and 3.06 kHz (L2).
TEST(Equalizer, SineGainsFollowTheAnalyticResponse) {
    SoxSines sox;
    struct Case {
        float bass, middle, treble;
    } cases[] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {-1, -1, -1}, {1.5f, -0.5f, 0.75f}, {-1, 2, -1}};
    // About 0.0436, and ten times that for alpha2. The corner is near alpha x 44100 / (2 pi),
    // which gives the 306 Hz and 3.06 kHz above.
    const double alpha1 = 1000000.0 * (1.0 / 520.0) * (1.0 / 44100.0);
    const double alpha2 = 1000000.0 * (1.0 / 52.0) * (1.0 / 44100.0);
    for (int hz : {50, 1000, 10000}) {
        const std::vector<int32_t> in = sox.sine(hz);
        ASSERT_EQ(in.size(), 44100u) << "sox did not make the sine";
        const double inRms = settledRms(in);
        const std::complex<double> l1 = onePoleLow(alpha1, hz);
        const std::complex<double> l2 = onePoleLow(alpha2, hz);
        for (const Case& c : cases) {
            EffectHarness h(&Equalizer::init);
            h.setKnob(0, c.bass);
            h.setKnob(1, c.middle);
            h.setKnob(2, c.treble);
            const double outRms = settledRms(h.runBlocks(in, 1, 4410));
            // The bands are summed as complex numbers before taking the magnitude, because each is
            // phase-shifted against the input and adding plain gains would give the wrong level.
            const std::complex<double> response = 1.0 + static_cast<double>(c.bass) * l1 * l1 +
                                                   static_cast<double>(c.middle) * l2 * l2 * (1.0 - l1) * (1.0 - l1) +
                                                   static_cast<double>(c.treble) * (1.0 - l2) * (1.0 - l2);
            const double expected = inRms * std::abs(response);
            EXPECT_NEAR(outRms, expected, 1.5 + 0.003 * expected)
                << hz << " Hz, bands " << c.bass << " " << c.middle << " " << c.treble;
        }
    }
}

// Bass 2 alone adds twice the low band (two low-pass sections) to the input.
TEST(Equalizer, BassAddsTwiceTheLowBand) {
    EffectHarness h(&Equalizer::init);
    h.setKnob(0, 2.0f);
    const std::vector<int32_t> in = testNoise(2 * 4000, 17);
    const std::vector<int32_t> out = h.runBlocks(in, 2, 1000);
    const double k1 = (1.0 / 520.0) * (1.0 / 44100.0);
    double a[2][2] = {};
    for (std::size_t i = 0; i < in.size(); ++i) {
        double* s = a[i % 2];
        // Both outputs are read before either section is updated, so the band lags the input. With
        // a constant 1000, y1 is 0 for two frames and about 1.9 on the third, giving 1003.8 and an
        // output near 1003.
        const double y0 = 1000000.0 * s[0], y1 = 1000000.0 * s[1];
        s[0] += (in[i] - y0) * k1;
        s[1] += (y0 - y1) * k1;
        ASSERT_NEAR(out[i], static_cast<int32_t>(in[i] + 2.0 * y1), 1) << i;
    }
}

}  // namespace
