/*
 * Chooses the part of a sample to analyse, reduces filtered values to a level and an envelope, and
 * turns period estimates into beats and tempo. tempoWindow must succeed first, since its point
 * count sizes the envelope and its bounds steer the estimators. addPeakEnvelope then accumulates
 * into an envelope the caller has zeroed, and tempoFromEnvelope runs the estimators and ends in
 * reconcileTempo, which folds the tempo into range. No state is kept between calls.
 */
#include "samples/TempoMath.h"

#include "samples/TempoEstimators.h"

#include "core/Saturate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Frames of the shortest and the longest beat period (200 and 50 BPM) and of
// the long window's block.
constexpr double SHORTEST_BEAT_SECONDS = 0.3;
constexpr double LONGEST_BEAT_SECONDS = 1.2;
constexpr double LONG_BLOCK_SECONDS = 0.48;
constexpr double LONG_WINDOW_START = 0.2;  // of the frame count
// Eight periods of 1.2 s: a sample longer than 9.6 s is analysed through a window.
constexpr std::int32_t LONG_AFTER_BEATS = 8;  // of the longest period

constexpr double MIN_BPM = 50.0;
constexpr double MAX_BPM = 200.0;
constexpr std::int64_t PREFERRED_BPM = 125;

// Distance of a tempo, truncated to an integer, from the preferred tempo.
std::int64_t distanceFromPreferred(double bpm)
{
    const std::int64_t d = saturateToInt<std::int64_t>(bpm) - PREFERRED_BPM;
    return d < 0 ? -d : d;
}

}  // namespace

bool tempoWindow(std::int32_t frames, std::int32_t rate, double duration, TempoWindow& out)
{
    out = TempoWindow{};
    if (rate <= 0 || frames <= 0 || !(duration > 0.0) || !std::isfinite(duration)) return false;
    const std::int64_t shortest = saturateToInt<std::int64_t>(SHORTEST_BEAT_SECONDS * rate);
    const std::int64_t longest = saturateToInt<std::int64_t>(LONGEST_BEAT_SECONDS * rate);
    const std::int64_t block = saturateToInt<std::int64_t>(LONG_BLOCK_SECONDS * rate);
    std::int64_t blocks;
    if (duration > double(LONG_AFTER_BEATS * longest) / rate) {
        out.isLong = true;
        out.start = saturateToInt<std::int32_t>(LONG_WINDOW_START * frames);
        std::int64_t length = TEMPO_MAX_BLOCKS * block;
        blocks = TEMPO_MAX_BLOCKS;
        // Sixteen blocks last 7.68 s, just what remains of 9.6 s after the first fifth, so
        // rounding or a duration that disagrees with the frame count can overrun the end. The cut
        // length is counted in shortest periods, which can exceed 16 until the clamp below.
        if (out.start + length > frames) {
            length = frames - out.start;
            blocks = shortest > 0 ? length / shortest : 0;
        }
        out.length = std::int32_t(length);
        out.seconds = double(length) / rate;
    } else {
        out.start = 0;
        out.length = frames;
        // A sample of 3 s holds ten shortest periods and so gets 10 blocks, or 1280 points.
        blocks = shortest > 0 ? std::min<std::int64_t>(frames / shortest, TEMPO_MAX_BLOCKS) : 0;
        out.seconds = duration;
    }
    // The envelope, histogram and transform are sized for at most 16 blocks;
    // a rate too low for one frame per shortest period gives no envelope.
    if (shortest <= 0) blocks = 0;
    out.blocks = std::int32_t(std::clamp<std::int64_t>(blocks, 0, TEMPO_MAX_BLOCKS));
    const double points = out.points();
    // A period's share of the window, scaled to points: 0.3 s of a 3 s sample with 1280 points is
    // about 128. The division is done in double, as an integer one would give 0.
    out.pmin = saturateToInt<std::int32_t>(double(shortest) / out.length * points);
    out.pmax = saturateToInt<std::int32_t>(double(longest) / out.length * points);
    return true;
}

std::int32_t bandLevel(std::span<const std::int32_t> values)
{
    constexpr std::int32_t floor = 96;
    constexpr std::int32_t ceiling = 192;
    constexpr std::int32_t overCeiling = 160;
    std::int32_t m = 0;
    // The shift comes before abs, so even the lowest 32-bit value has a magnitude that fits. A
    // peak of 20000 gives 156 and ends as 128; 25000 gives 195 and ends as 160.
    for (const std::int32_t x : values) m = std::max(m, std::abs(x >> 7));
    m = std::max(m, floor);
    if (m > ceiling) m = overCeiling;
    return m & ~31;
}

void addPeakEnvelope(std::span<const std::int32_t> values, std::span<double> envelope)
{
    if (envelope.empty()) return;
    const auto n = std::int64_t(values.size());
    const double step = double(n) / double(envelope.size());
    double position = 0.0;
    for (double& point : envelope) {
        // Each share starts where the previous one ended, so no value is used twice. Ten values
        // over four points give a step of 2.5 and the shares 0-2, 2-5, 5-7 and 7-10, ends
        // excluded.
        const std::int64_t from = std::clamp<std::int64_t>(saturateToInt<std::int64_t>(position), 0, n);
        position += step;
        const std::int64_t to = std::clamp<std::int64_t>(saturateToInt<std::int64_t>(position), from, n);
        std::int64_t peak = 0;
        for (std::int64_t i = from; i < to; ++i) peak = std::max<std::int64_t>(peak, std::llabs(values[i]));
        // Added, not assigned, so that a call for each band sums their peaks.
        point += double(peak);
    }
}

std::uint32_t tempoColour(std::int32_t lowLevel, std::int32_t highLevel)
{
    constexpr std::uint32_t blue = 0xA5;
    // Levels 96 and 128 give 0xA56080.
    return blue * 65536 + std::uint32_t(lowLevel & 0xFF) * 256 + std::uint32_t(highLevel & 0xFF);
}

void foldTempo(double& bpm, std::int32_t& beats)
{
    // A tempo that doubling or halving cannot bring into range is left alone.
    if (!(bpm > 0.0) || !std::isfinite(bpm)) return;
    // 40 BPM with 10 beats becomes 80 with 20. Doubling stops below 100, so the halving loop
    // cannot undo it.
    while (bpm < MIN_BPM) {
        bpm *= 2.0;
        beats = std::int32_t(std::clamp<std::int64_t>(std::int64_t(beats) * 2, INT32_MIN, INT32_MAX));
    }
    while (bpm > MAX_BPM) {
        bpm /= 2.0;
        // Integer halving turns 1 beat into 0, which the caller has to put right.
        beats /= 2;
    }
}

TempoResult reconcileTempo(const TempoEstimates& estimates, const TempoWindow& window, double duration)
{
    TempoResult result;
    const double points = window.points();
    double bpm;
    double beatsEstimate;
    if (window.points() == 0) {
        bpm = 60.0 / duration;
        beatsEstimate = 1.0;
    } else {
        double p1 = estimates.intervalPeriod;
        // A period of one point means an extremely fast tempo: 16000 BPM for 2048 points over 7.68
        // s. It stands far from the preferred 125, so a usable folding result wins.
        if (p1 == 0.0 || std::isnan(p1)) p1 = 1.0;
        const double bpm1 = 60.0 / ((p1 / points) * window.seconds);
        const double p2 = estimates.foldingPeriod;
        // 128 of 2048 points over 7.68 s last 0.48 s, which is 125 BPM. Here 0 marks a missing
        // estimate.
        const double bpm2 = p2 == 0.0 ? 0.0 : 60.0 / ((p2 / points) * window.seconds);
        const double ratio = bpm1 / bpm2;
        const bool agree = bpm2 != 0.0 && ratio > 0.9 && ratio < 1.1;
        // Within ten percent the folding tempo is taken; otherwise the one nearer 125 wins, so 100
        // beats 160. A tie goes to folding.
        if (agree) bpm = bpm2;
        else bpm = distanceFromPreferred(bpm1) < distanceFromPreferred(bpm2) ? bpm1 : bpm2;
        beatsEstimate = bpm / 60.0 * duration;
        if (!window.isLong) {
            // The spectrum counts cycles in the whole (short) sample.
            const std::int32_t k = estimates.spectrumCycles;
            const double bpmK = 60.0 * k / duration;
            // The spectrum only overrules two estimates that disagree, and only when it lies
            // nearer 125: 8 cycles in 4 s give 120 BPM.
            if (k != saturateToInt<std::int64_t>(beatsEstimate) && !agree &&
                distanceFromPreferred(bpmK) < distanceFromPreferred(bpm)) {
                bpm = bpmK;
                beatsEstimate = k;
            }
        }
    }
    result.beats = saturateToInt<std::int32_t>(beatsEstimate + 0.5);
    if (result.beats == 0) result.beats = 1;
    // A short sample's tempo is recomputed so that its whole beats fill the duration exactly: 8
    // beats in 4 s are 120 BPM. A long one keeps the measured tempo.
    if (!window.isLong) bpm = 60.0 * result.beats / duration;
    foldTempo(bpm, result.beats);
    // Folding can reach 0 again: a sample of 0.25 s starts as 1 beat at 240 BPM and is halved to
    // 120 with 0 beats.
    if (result.beats == 0) result.beats = 1;
    result.bpm = bpm;
    return result;
}

TempoResult tempoFromEnvelope(std::span<const double> envelope, const TempoWindow& window, double duration)
{
    TempoEstimates estimates;
    if (window.points() > 0 && !envelope.empty()) {
        // The block count doubles as the number of peaks to look for.
        estimates.intervalPeriod = periodFromPeakIntervals(envelope, window.pmin, window.pmax, window.blocks);
        estimates.foldingPeriod = periodFromFolding(envelope, window.pmin, window.pmax);
        if (!window.isLong) estimates.spectrumCycles = periodFromSpectrum(envelope, window.pmin, window.pmax);
    }
    return reconcileTempo(estimates, window, duration);
}
