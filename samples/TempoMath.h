#pragma once

#include <cstdint>
#include <span>

// The arithmetic of the tempo detector that needs no sample: the analysis
// window, the band level, the peak envelope and the reconciliation of the
// period estimates into beats and tempo. Plain functions, any thread.

// Envelope points per block of the analysis window.
inline constexpr std::int32_t TEMPO_POINTS_PER_BLOCK = 128;
inline constexpr std::int32_t TEMPO_MAX_BLOCKS = 16;

// Which frames are analysed and how finely.
struct TempoWindow {
    std::int32_t start = 0;   // first frame
    std::int32_t length = 0;  // frames
    std::int32_t blocks = 0;  // 0 to 16; 0 when shorter than 0.3 s
    double seconds = 0.0;     // T, the window's length in seconds
    bool isLong = false;      // only a window of the sample is analysed
    std::int32_t pmin = 0;    // period bounds in envelope points (200 and 50 BPM)
    std::int32_t pmax = 0;
    [[nodiscard]] std::int32_t points() const { return TEMPO_POINTS_PER_BLOCK * blocks; }
};

// The window of a sample of `frames` frames at `rate` Hz lasting `duration`
// seconds. False (and nothing to analyse) when the rate or the frame count
// is not positive.
[[nodiscard]] bool tempoWindow(std::int32_t frames, std::int32_t rate, double duration, TempoWindow& out);

// The level of one filtered band: the largest |x >> 7| (at least 96, above
// 192 taken as 160) with its low five bits cleared: 96, 128, 160 or 192.
[[nodiscard]] std::int32_t bandLevel(std::span<const std::int32_t> values);

// Adds the peak envelope of `values` to `envelope`: point j gets the largest
// |x| over its share of the values (nothing when that share is empty).
void addPeakEnvelope(std::span<const std::int32_t> values, std::span<double> envelope);

// The sample colour from the two band levels: blue 0xA5, green the low band,
// red the high band (0x00BBGGRR).
[[nodiscard]] std::uint32_t tempoColour(std::int32_t lowLevel, std::int32_t highLevel);

struct TempoResult {
    std::int32_t beats = 1;
    double bpm = 0.0;
};

// What the estimators said about one window, in envelope points: the peak
// interval period (0 or not a number: none), the folding period (0: none)
// and the spectral cycle count (only used for short samples).
struct TempoEstimates {
    double intervalPeriod = 0.0;
    double foldingPeriod = 0.0;
    std::int32_t spectrumCycles = 0;
};

// Reconciles the estimates into beats and tempo for a sample of `duration`
// seconds analysed through `window`, folded into 50 to 200 BPM. A window
// without envelope points gives 1 beat at 60 / duration, folded.
[[nodiscard]] TempoResult reconcileTempo(const TempoEstimates& estimates, const TempoWindow& window,
                                         double duration);

// Doubles a tempo below 50 and halves one above 200, the beats with it
// (halving toward zero), until it lies in 50 to 200. A tempo of 0 or one that
// is not finite stays as it is.
void foldTempo(double& bpm, std::int32_t& beats);

// Runs the three estimators over the envelope and reconciles them.
[[nodiscard]] TempoResult tempoFromEnvelope(std::span<const double> envelope, const TempoWindow& window,
                                            double duration);
