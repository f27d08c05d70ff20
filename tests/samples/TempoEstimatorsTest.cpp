#include "samples/TempoEstimators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Envelope with a spike every `period` points on a low floor.
std::vector<double> pulses(int n, int period, int phase = 10)
{
    std::vector<double> e(n, 100.0);
    for (int i = phase; i < n; i += period) e[i] = 5000.0;
    return e;
}

} // namespace

TEST(TempoEstimators, PeakIntervalsFindThePulsePeriod)
{
    // As the detector asks: about as many peaks as the window holds beats.
    for (int period : {60, 90, 115, 200}) {
        const auto e = pulses(2048, period);
        const int beats = std::min(16, 2048 / period);
        EXPECT_NEAR(periodFromPeakIntervals(e, 40, 460, beats), period, 0.5) << period;
    }
    // Past 253 the interval search does not look: the middle of the bounds stands.
    const auto slow = pulses(2048, 300);
    EXPECT_TRUE(std::isnan(periodFromPeakIntervals(slow, 280, 460, 6)));
}

TEST(TempoEstimators, PeakIntervalsOfAFlatEnvelopeIsZero)
{
    const std::vector<double> e(768, 42.0);
    EXPECT_EQ(periodFromPeakIntervals(e, 115, 460, 6), 0.0);
}

TEST(TempoEstimators, PeakIntervalsFinishOnANearSilentEnvelope)
{
    // A range below 10 lowers the threshold by nothing unless it is forced to move.
    std::vector<double> e(768, 0.0);
    for (int i = 0; i < 768; i += 7) e[i] = 3.0;
    const double p = periodFromPeakIntervals(e, 115, 460, 16);
    EXPECT_TRUE(std::isnan(p) || p >= 0.0);

    // Fewer peaks than wanted, and a range of 3: only a threshold below
    // every value picks more, and those lie closer than the shortest period.
    std::vector<double> few(768, 0.0);
    few[100] = few[300] = few[500] = 3.0;
    EXPECT_TRUE(std::isnan(periodFromPeakIntervals(few, 115, 460, 16)));
    // Too short to hold 16 peaks 20 points apart, however low the threshold.
    std::vector<double> ramp(30);
    for (int i = 0; i < 30; ++i) ramp[i] = 1000.0 * i;
    EXPECT_TRUE(std::isnan(periodFromPeakIntervals(ramp, 115, 460, 16)));
}

TEST(TempoEstimators, TooFewPeaksGiveNotANumber)
{
    // Three peaks: no peak has four after it, so no interval is counted.
    std::vector<double> e(768, 0.0);
    e[100] = e[300] = e[500] = 1000.0;
    EXPECT_TRUE(std::isnan(periodFromPeakIntervals(e, 115, 460, 3)));
}

TEST(TempoEstimators, FoldingKeepsTheShorterOfEqualPeriods)
{
    const auto e = pulses(1024, 100);
    EXPECT_EQ(periodFromFolding(e, 60, 300), 100.0);
    // 50 folds every pulse into one bin too, and is shorter.
    EXPECT_EQ(periodFromFolding(e, 40, 300), 50.0);
    EXPECT_EQ(periodFromFolding(e, 301, 300), 0.0);
    const std::vector<double> zeros(512, 0.0);
    EXPECT_EQ(periodFromFolding(zeros, 10, 100), 0.0);
}

TEST(TempoEstimators, SpectrumCountsTheCyclesInTheWindow)
{
    const auto e = pulses(800, 100);
    EXPECT_EQ(periodFromSpectrum(e, 60, 300), 8);
    // No line whose period lies in range.
    EXPECT_EQ(periodFromSpectrum(e, 900, 1000), -1);
}

TEST(TempoEstimators, SpectrumOfAWholeCycleIsOneAndHighLinesGiveN)
{
    // One slow cycle over the window: line 0 or 1 wins; 0 is reported as 1.
    std::vector<double> e(256);
    for (int i = 0; i < 256; ++i) e[i] = 1000.0 + 900.0 * std::sin(2 * 3.14159265358979 * i / 256.0);
    EXPECT_EQ(periodFromSpectrum(e, 100, 256), 1);
    // With every period allowed, a line above n / 2 stands for n.
    std::vector<double> alt(64);
    for (int i = 0; i < 64; ++i) alt[i] = (i % 2) ? 0.0 : 1.0;
    const int k = periodFromSpectrum(alt, 0, 64);
    EXPECT_TRUE(k == 64 || (k >= 1 && k <= 32)) << k;
    // Only lines from 32 up have a period of 1 point: 31 cycles show as line
    // 33, stronger than line 32, and come back as n.
    std::vector<double> fast(64);
    for (int i = 0; i < 64; ++i) fast[i] = 1000.0 + 900.0 * std::cos(2 * 3.14159265358979 * 31 * i / 64.0);
    EXPECT_EQ(periodFromSpectrum(fast, 1, 1), 64);
    // The same lines below n / 2 are reported as they are.
    EXPECT_EQ(periodFromSpectrum(fast, 2, 2), 31);
}
