#pragma once

#include <cstdint>
#include <span>

// The three period estimators of the tempo detector. Each looks at a peak
// envelope of at most 2048 points (16 blocks of 128) and answers in envelope
// points; pmin and pmax bound the period (200 and 50 beats per minute).
// Plain functions, any thread.

// Period from the intervals between envelope peaks: peaks are picked from the
// top of the envelope's range down until `wantedPeaks` are held, the
// distances to the next three peaks go into a histogram, and the count-
// weighted mean of the best pair of neighbouring distances is returned.
// 0 for a flat envelope; not a number when no distance was counted.
[[nodiscard]] double periodFromPeakIntervals(std::span<const double> envelope, int pmin, int pmax,
                                             int wantedPeaks);

// Period whose fold of the envelope holds the single largest bin; ties keep
// the shorter period. 0 when pmin > pmax or nothing exceeded 0.
[[nodiscard]] double periodFromFolding(std::span<const double> envelope, int pmin, int pmax);

// Index of the strongest spectral line of the (smoothed, mean-free) envelope
// among those whose period lies in [pmin, pmax]: the number of cycles in the
// window. 0 when no transform can be planned, -1 when no line qualifies.
[[nodiscard]] std::int32_t periodFromSpectrum(std::span<const double> envelope, int pmin, int pmax);
