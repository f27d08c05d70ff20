/*
 * Estimates the beat period of a peak envelope in three independent ways: from the spacing of its
 * peaks, by folding it at each candidate period, and from its Fourier transform. The functions
 * share no state and can run in any order; they use at most the first 2048 points. The first two
 * answer with a period in points, the third with a cycle count, so its result cannot be compared
 * with theirs directly.
 */
#include "samples/TempoEstimators.h"

#include "platform/Fft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

constexpr int HISTOGRAM_SIZE = 2048;
constexpr int MIN_PEAK_DISTANCE = 20;
constexpr int LAST_INTERVAL_START = 253;   // the interval search stops here whatever pmax says
constexpr std::size_t MAX_ENVELOPE_POINTS = 2048;

int truncToInt(double v)
{
    // A NaN is unequal to itself and becomes 0; casting it, or a value outside the int range,
    // would be undefined behaviour.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace

double periodFromPeakIntervals(std::span<const double> envelope, int pmin, int pmax, int wantedPeaks)
{
    const int n = static_cast<int>(std::min(envelope.size(), MAX_ENVELOPE_POINTS));
    int lo = 100000;
    int hi = -100000;
    for (int i = 0; i < n; ++i) {
        lo = std::min(lo, truncToInt(envelope[i]));
        hi = std::max(hi, truncToInt(envelope[i]));
    }
    if (lo == hi || n == 0) return 0.0;
    const int range = hi - lo;
    // For values from 0 to 1000 the threshold starts at 950 and drops by 100 a pass, down to 50
    // and then -50, where the last scan runs.
    int threshold = truncToInt(0.95 * range + lo);
    // A near-silent envelope has a range below 10: the threshold still has to
    // fall, and once it is below every value another scan finds nothing new.
    const int lowering = std::max(1, truncToInt(0.1 * range));

    std::vector<int> peaks;
    while (static_cast<int>(peaks.size()) < wantedPeaks) {
        // A peak is simply a point above the threshold at least 20 points from those already held,
        // not a local maximum. The pass runs to the end of the envelope, so more than wantedPeaks
        // can be held.
        for (int i = 1; i < n; ++i) {
            if (!(envelope[i] > threshold)) continue;
            bool farEnough = true;
            for (int p : peaks) {
                if (std::abs(i - p) < MIN_PEAK_DISTANCE) {
                    farEnough = false;
                    break;
                }
            }
            if (farEnough) peaks.push_back(i);
        }
        if (threshold < lo) break;
        threshold -= lowering;
    }

    std::sort(peaks.begin(), peaks.end());
    std::array<int, HISTOGRAM_SIZE> hist{};
    const int count = static_cast<int>(peaks.size());
    // The last four peaks start no interval, so fewer than five peaks leave the histogram empty.
    for (int i = 0; i + 4 < count; ++i) {
        for (int j = 1; j <= 3; ++j) {
            const int d = std::clamp(peaks[i + j] - peaks[i], 0, HISTOGRAM_SIZE - 1);
            ++hist[d];
        }
    }

    // The clamp leaves room for reading hist[best + 1]. In the search below pmax plays no part,
    // and a tie keeps the shorter distance.
    int best = std::clamp((pmin + pmax) / 2, 0, HISTOGRAM_SIZE - 2);
    int bestCount = 0;
    for (int d = std::max(pmin, 0); d <= LAST_INTERVAL_START; ++d) {
        const int c = hist[d] + hist[d + 1];
        if (c > bestCount) {
            bestCount = c;
            best = d;
        }
    }
    const double weight = static_cast<double>(hist[best]) + hist[best + 1];
    // No counts: 0 / 0, not a number, which the caller reads as a period of 1.
    if (weight == 0.0) return std::numeric_limits<double>::quiet_NaN();
    // Counts of 3 at distance 100 and 1 at 101 give 100.25.
    return (static_cast<double>(hist[best]) * best + static_cast<double>(hist[best + 1]) * (best + 1)) / weight;
}

double periodFromFolding(std::span<const double> envelope, int pmin, int pmax)
{
    if (pmin > pmax) return 0.0;
    const int n = static_cast<int>(std::min(envelope.size(), MAX_ENVELOPE_POINTS));
    std::vector<double> bins(static_cast<std::size_t>(std::max(n, 1)));
    double largest = 0.0;
    int winner = 0;
    for (int p = std::max(pmin, 1); p <= pmax; ++p) {
        // When p exceeds n, i % p stays below n, so n bins are enough.
        const int binCount = std::min(p, n);
        std::fill(bins.begin(), bins.begin() + binCount, 0.0);
        // Peaks of 9 at points 0 and 4 fall into bins 0 and 1 for p = 3, but add up to 18 in bin 0
        // for p = 4.
        for (int i = 0; i < n; ++i) bins[i % p] += envelope[i];
        for (int b = 0; b < binCount; ++b) {
            if (bins[b] > largest) {
                largest = bins[b];
                winner = p;
            }
        }
    }
    return winner;
}

std::int32_t periodFromSpectrum(std::span<const double> envelope, int pmin, int pmax)
{
    const int n = static_cast<int>(std::min(envelope.size(), MAX_ENVELOPE_POINTS));
    if (n == 0) return 0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += envelope[i];
    const double mean = sum / n;

    std::vector<std::complex<float>> in(n);
    std::vector<std::complex<float>> out(n);
    for (int k = 0; k < n; ++k) {
        double v;
        // The two end points lack a neighbour on one side and go in unsmoothed.
        if (k == 0 || k == n - 1) v = envelope[k] - mean;
        else v = (envelope[k - 1] + envelope[k] + envelope[k + 1]) / 3.0 - mean;
        in[k] = {static_cast<float>(v), 0.0f};
    }
    if (!Fft::forward(in, out)) return 0;

    float best = 0.0f;
    std::int32_t taken = -1;
    for (int k = 0; k < n; ++k) {
        const float re = out[k].real();
        const float im = out[k].imag();
        const float magnitude = 2.0f * std::sqrt(re * re + im * im);
        const int period = n / (k + 1);
        if (magnitude > best && period >= pmin && period <= pmax) {
            best = magnitude;
            taken = k;
        }
    }
    if (taken == 0) return 1;
    if (taken > n / 2) return n;
    return taken;
}
