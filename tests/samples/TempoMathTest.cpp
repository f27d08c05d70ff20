#include "samples/TempoMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

TEST(TempoMath, WindowOfShortAndLongSamples)
{
    struct Case {
        std::int32_t frames, rate;
        bool isLong;
        std::int32_t start, length, blocks, pmin, pmax;
        double seconds;
    };
    const Case cases[] = {
        // 2 s: analysed whole, 6 blocks of 128 points.
        {88200, 44100, false, 0, 88200, 6, 115, 460, 2.0},
        // 20 s: a window of 16 x 0.48 s from 4 s on.
        {882000, 44100, true, 176400, 16 * 21168, 16, 2048 * 13230 / (16 * 21168), 2048 * 52920 / (16 * 21168),
         16 * 21168 / 44100.0},
        // Just under 0.3 s: no block at all.
        {13229, 44100, false, 0, 13229, 0, 0, 0, 13229 / 44100.0},
        // 9.6 s is still short (16 blocks at most).
        {423360, 44100, false, 0, 423360, 16, 64, 256, 9.6},
        // 48 kHz long sample.
        {48000 * 60, 48000, true, 48000 * 12, 16 * 23040, 16, 80, 320, 16 * 23040 / 48000.0},
    };
    for (const Case& c : cases) {
        TempoWindow w;
        ASSERT_TRUE(tempoWindow(c.frames, c.rate, double(c.frames) / c.rate, w)) << c.frames;
        EXPECT_EQ(w.isLong, c.isLong) << c.frames;
        EXPECT_EQ(w.start, c.start) << c.frames;
        EXPECT_EQ(w.length, c.length) << c.frames;
        EXPECT_EQ(w.blocks, c.blocks) << c.frames;
        EXPECT_EQ(w.points(), 128 * c.blocks) << c.frames;
        EXPECT_EQ(w.pmin, c.pmin) << c.frames;
        EXPECT_EQ(w.pmax, c.pmax) << c.frames;
        EXPECT_DOUBLE_EQ(w.seconds, c.seconds) << c.frames;
    }
}

TEST(TempoMath, WindowRefusesWhatCannotBeAnalysed)
{
    TempoWindow w;
    EXPECT_FALSE(tempoWindow(44100, 0, std::numeric_limits<double>::infinity(), w));
    EXPECT_FALSE(tempoWindow(44100, -8000, -1.0, w));
    EXPECT_FALSE(tempoWindow(0, 44100, 0.0, w));
    // Rates too low for one frame per beat period analyse no envelope.
    ASSERT_TRUE(tempoWindow(100, 3, 100 / 3.0, w));
    EXPECT_EQ(w.blocks, 0);
}

TEST(TempoMath, BandLevelSteps)
{
    struct Case {
        std::int32_t peak;
        std::int32_t level;
    };
    // |x >> 7| of the loudest value, at least 96, above 192 taken as 160,
    // low five bits cleared.
    const Case cases[] = {{0, 96}, {100 << 7, 96}, {128 << 7, 128}, {-(150 << 7), 128}, {170 << 7, 160},
                          {192 << 7, 192}, {193 << 7, 160}, {std::numeric_limits<std::int32_t>::min(), 160},
                          {-1, 96}};
    for (const Case& c : cases) {
        const std::vector<std::int32_t> values = {3, c.peak, -7};
        EXPECT_EQ(bandLevel(values), c.level) << c.peak;
    }
    EXPECT_EQ(tempoColour(96, 192), 0xA560C0u);
}

TEST(TempoMath, PeakEnvelopeTakesTheLargestMagnitudePerPoint)
{
    // Ten values over four points: shares of 2.5 values, accumulated.
    const std::vector<std::int32_t> values = {1, -9, 3, 4, -5, 6, 7, -80, 2, std::numeric_limits<std::int32_t>::min()};
    std::vector<double> envelope(4, 1.0);
    addPeakEnvelope(values, envelope);
    // [0,2) [2,5) [5,7) [7,10)
    EXPECT_EQ(envelope, (std::vector<double>{10.0, 6.0, 8.0, 2147483649.0}));
    // More points than values: empty shares add nothing.
    std::vector<double> fine(8, 0.0);
    addPeakEnvelope(std::vector<std::int32_t>{5, -6}, fine);
    EXPECT_EQ(fine, (std::vector<double>{0, 0, 0, 5, 0, 0, 0, 6}));
}

TEST(TempoMath, FoldingIntoFiftyToTwoHundred)
{
    struct Case {
        double bpm;
        std::int32_t beats;
        double foldedBpm;
        std::int32_t foldedBeats;
    };
    const Case cases[] = {{300.0, 8, 150.0, 4}, {40.0, 4, 80.0, 8}, {600.0, 3, 150.0, 0},
                          {12.5, 1, 50.0, 4},   {200.0, 5, 200.0, 5}, {50.0, 5, 50.0, 5},
                          {0.0, 3, 0.0, 3}};
    for (const Case& c : cases) {
        double bpm = c.bpm;
        std::int32_t beats = c.beats;
        foldTempo(bpm, beats);
        EXPECT_DOUBLE_EQ(bpm, c.foldedBpm) << c.bpm;
        EXPECT_EQ(beats, c.foldedBeats) << c.bpm;
    }
    double inf = std::numeric_limits<double>::infinity();
    std::int32_t beats = 1;
    foldTempo(inf, beats);  // returns
    EXPECT_EQ(beats, 1);
}

TEST(TempoMath, ReconcileShortAndLongWindows)
{
    TempoWindow two;
    ASSERT_TRUE(tempoWindow(88200, 44100, 2.0, two));
    // Both periods 192 points of 768 over 2 s: 0.5 s, 120 BPM, 4 beats.
    TempoResult r = reconcileTempo({192.0, 192.0, 4}, two, 2.0);
    EXPECT_EQ(r.beats, 4);
    EXPECT_DOUBLE_EQ(r.bpm, 120.0);
    // Disagreeing estimates: the one nearer to 125 wins (bpm1 = 150 vs bpm2 = 60),
    // the spectrum's 4 cycles (120) is nearer still and is taken.
    r = reconcileTempo({153.6, 384.0, 4}, two, 2.0);
    EXPECT_EQ(r.beats, 4);
    EXPECT_DOUBLE_EQ(r.bpm, 120.0);
    // No interval period counts as 1 point: a tempo of thousands, folded.
    r = reconcileTempo({std::numeric_limits<double>::quiet_NaN(), 0.0, -1}, two, 2.0);
    EXPECT_GE(r.bpm, 50.0);
    EXPECT_LE(r.bpm, 200.0);
    EXPECT_GE(r.beats, 1);

    TempoWindow twenty;
    ASSERT_TRUE(tempoWindow(882000, 44100, 20.0, twenty));
    // Long windows keep the estimate: period of 0.5 s in 2048 points over T.
    const double period = 0.5 / twenty.seconds * 2048;
    r = reconcileTempo({period, period, 0}, twenty, 20.0);
    EXPECT_NEAR(r.bpm, 120.0, 1e-9);
    EXPECT_EQ(r.beats, 40);
}

TEST(TempoMath, ATwoTenthsSecondSampleHasOneBeatAtOneHundredFifty)
{
    TempoWindow w;
    ASSERT_TRUE(tempoWindow(8820, 44100, 0.2, w));
    EXPECT_EQ(w.points(), 0);
    const TempoResult r = tempoFromEnvelope({}, w, 0.2);
    EXPECT_EQ(r.beats, 1);
    EXPECT_DOUBLE_EQ(r.bpm, 150.0);
}
