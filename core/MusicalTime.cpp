/*
 * Converts one position between seconds and beats as needed. Setters store a form and mark what
 * has gone stale; seconds() and beat() then fill a missing form through secondsFromBeats() or
 * quantize() and cache it. The two directions are not symmetric: beats to seconds is plain
 * arithmetic, while seconds to beats snaps to the grid and so may move the position. Comparisons
 * go through seconds, and difference() works in the form the time is anchored in.
 */
#include "core/MusicalTime.h"

#include "core/Saturate.h"

#include <cmath>

namespace {

// bpm times this is beats per second, and both directions use the same product: 120 bpm gives 2.
constexpr double ONE_SIXTIETH = 0.016666666666666666;

// Whole-beat arithmetic that may leave the 32-bit range wraps instead of
// overflowing.
std::int32_t wrappingSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

} // namespace

bool MusicalTime::isValidTempo(double bpm, double grid)
{
    // The grid limits also bound quantize(): its search takes at most 1024 steps, and 1 / grid is
    // at most 1024 beats.
    return std::isfinite(bpm) && std::isfinite(grid) && bpm >= MIN_BPM && bpm <= MAX_BPM &&
           grid >= MIN_GRID && grid <= MAX_GRID;
}

bool MusicalTime::setTempo(double newBpm, double newGrid)
{
    if (!isValidTempo(newBpm, newGrid))
        return false;
    // Only the flag is cleared. secondsValue keeps its number, which setTempoQuantized() still
    // needs for its snap. A new grid alone leaves the seconds valid because they do not depend on
    // it.
    if (newBpm != bpm)
        secondsValid = false;
    bpm = newBpm;
    grid = newGrid;
    tempoValid = true;
    return true;
}

bool MusicalTime::setTempoQuantized(double newBpm, double newGrid)
{
    if (!setTempo(newBpm, newGrid))
        return false;
    // Reads secondsValue whatever its flag says, then the seconds are rebuilt from the snapped
    // beats. At 120 bpm and grid 4, 0.3 s is 0.6 beats, snaps to 2/4 and becomes 0.25 s.
    quantize();
    secondsValue = secondsFromBeats();
    secondsValid = true;
    return true;
}

bool MusicalTime::setSeconds(double value)
{
    if (!std::isfinite(value))
        return false;
    secondsValue = value;
    secondsValid = true;
    beatValid = false;
    anchoredInSeconds = true;
    return true;
}

bool MusicalTime::setSecondsQuantized(double value)
{
    if (!std::isfinite(value))
        return false;
    secondsValue = value;
    if (!tempoValid)
        return setSeconds(value);
    quantize();
    beatValid = true;
    // The snap may have moved the position, so the unsnapped seconds must not be served; seconds()
    // works them out again from the beats.
    secondsValid = false;
    anchoredInSeconds = false;
    return true;
}

void MusicalTime::setBeat(std::int32_t beats, std::int32_t num, std::int32_t den)
{
    wholeBeats = beats;
    numerator = num;
    denominator = den == 0 ? 1 : den;
    beatValid = true;
    secondsValid = false;
    anchoredInSeconds = false;
}

double MusicalTime::secondsFromBeats() const
{
    // Without a tempo there is no time scale; 0 rather than a division by zero.
    if (!(bpm > 0.0))
        return 0.0;
    // The fields are public, so a 0 can get here without passing through setBeat().
    const double den = denominator == 0 ? 1.0 : static_cast<double>(denominator);
    const double beats = static_cast<double>(wholeBeats) + static_cast<double>(numerator) / den;
    return beats / (bpm * ONE_SIXTIETH);
}

bool MusicalTime::seconds(double& out) const
{
    if (secondsValid) {
        out = secondsValue;
        return true;
    }
    if (beatValid && tempoValid) {
        secondsValue = secondsFromBeats();
        secondsValid = true;
        out = secondsValue;
        return true;
    }
    return false;
}

bool MusicalTime::beat(std::int32_t& beatsOut, std::int32_t& numOut, std::int32_t& denOut) const
{
    if (!beatValid) {
        if (!(secondsValid && tempoValid))
            return false;
        // The exact seconds stay valid beside the snapped beats, so the two cached forms can
        // differ by part of a grid step.
        quantize();
    }
    beatsOut = wholeBeats;
    numOut = numerator;
    denOut = denominator;
    return true;
}

void MusicalTime::addSeconds(double delta)
{
    if (!secondsValid) {
        // Without a positive bpm this gives 0, and delta is then added to 0.
        secondsValue = secondsFromBeats();
        secondsValid = true;
    }
    // A sum that is no longer a finite time is refused: the position stays.
    const double sum = secondsValue + delta;
    if (!std::isfinite(sum))
        return;
    secondsValue = sum;
    beatValid = false;
}

void MusicalTime::computeSeconds()
{
    secondsValue = secondsFromBeats();
    secondsValid = true;
}

void MusicalTime::quantize() const
{
    const double b = bpm * ONE_SIXTIETH * secondsValue;
    std::int32_t beats = saturateToInt<std::int32_t>(b);
    const double f = b - static_cast<double>(beats);
    if (grid > 1.0) {
        // The grid step nearest to the fraction; ties go to the smaller step.
        std::int32_t best = 0;
        double bestDiff = std::fabs(0.0 / grid - f);
        // k runs up to the grid value itself, which stands for the next whole beat. At grid 4 a
        // fraction of 0.2 picks k = 1, and 0.9 picks k = 4. An exact hit ends the search early.
        for (std::int32_t k = 1; bestDiff != 0.0 && static_cast<double>(k) < grid + 1.0; ++k) {
            const double diff = std::fabs(static_cast<double>(k) / grid - f);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = k;
            }
        }
        const std::int32_t den = saturateToInt<std::int32_t>(grid);
        if (static_cast<double>(best) == grid) {
            // A full beat is carried into wholeBeats so that the numerator stays below the
            // denominator. The unsigned sum wraps at the top of the range instead of overflowing.
            wholeBeats = static_cast<std::int32_t>(static_cast<std::uint32_t>(beats) + 1u);
            numerator = 0;
        } else {
            wholeBeats = beats;
            numerator = best;
        }
        denominator = den;
    } else {
        // Whole beats, or groups of 1 / grid beats. A grid that was never set
        // counts as whole beats.
        const double g = grid > 0.0 ? grid : 1.0;
        std::int32_t group = saturateToInt<std::int32_t>(1.0 / g);
        // Keeps the remainder below from dividing by zero.
        if (group < 1)
            group = 1;
        // Adding half a group before cutting down to a multiple gives the nearest group. At grid
        // 0.25 a group is 4 beats: 5.2 becomes 7.2, then 7, then 4, while 6.5 becomes 8.5 and ends
        // at 8.
        const std::int32_t t = saturateToInt<std::int32_t>(b + (1.0 / g) / 2.0);
        wholeBeats = t - t % group;
        numerator = 0;
        denominator = 1;
    }
    beatValid = true;
}

// May write the cache through seconds(), so even a const comparison changes both of its operands.
double MusicalTime::comparableSeconds() const
{
    double s = secondsValue;
    if (!seconds(s))
        s = secondsValue;
    // NaN never enters through the setters; should one be written into the
    // fields directly it sorts as 0, where a list also files it.
    return s != s ? 0.0 : s;
}

bool MusicalTime::equals(const MusicalTime& other) const
{
    return comparableSeconds() == other.comparableSeconds();
}

bool MusicalTime::lessThan(const MusicalTime& other) const
{
    return comparableSeconds() < other.comparableSeconds();
}

bool MusicalTime::greaterThan(const MusicalTime& other) const
{
    return comparableSeconds() > other.comparableSeconds();
}

bool MusicalTime::greaterOrEqual(const MusicalTime& other) const
{
    return comparableSeconds() >= other.comparableSeconds();
}

bool MusicalTime::isBefore(double t) const
{
    double s = t;
    return seconds(s) && s < t;
}

bool MusicalTime::isAfter(double t) const
{
    double s = t;
    return seconds(s) && s > t;
}

bool MusicalTime::isAtOrBefore(double t) const
{
    double s = t;
    // Keeps this the opposite of isAfter(): a time without readable seconds is neither before nor
    // after t, so it counts as at t.
    if (!seconds(s))
        return true;
    return s <= t;
}

MusicalTime MusicalTime::difference(const MusicalTime& other) const
{
    MusicalTime result = *this;
    if (anchoredInSeconds) {
        double otherSeconds = other.secondsValue;
        if (!other.seconds(otherSeconds))
            otherSeconds = other.secondsValue;
        result.secondsValue -= otherSeconds;
        // The cached beat form still describes this time, not the difference.
        result.beatValid = false;
    } else {
        std::int32_t ob = other.wholeBeats, on = other.numerator, od = other.denominator;
        if (!other.beat(ob, on, od)) {
            ob = other.wholeBeats;
            on = other.numerator;
        }
        // Numerators are subtracted as they stand, which is right only for equal denominators.
        // With quarters, 5 1/4 minus 2 3/4 gives 3 and -2; the borrow below turns that into 2 2/4.
        // One borrow is enough while both numerators lie from 0 to the denominator less 1.
        result.wholeBeats = wrappingSub(wholeBeats, ob);
        result.numerator = wrappingSub(numerator, on);
        if (result.numerator < 0) {
            result.numerator = static_cast<std::int32_t>(static_cast<std::uint32_t>(result.numerator) +
                                                         static_cast<std::uint32_t>(denominator));
            result.wholeBeats = wrappingSub(result.wholeBeats, 1);
        }
        // The cached seconds still describe this time, not the difference.
        result.secondsValid = false;
    }
    return result;
}
