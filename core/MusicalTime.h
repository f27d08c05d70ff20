#pragma once

#include <cstdint>

// A position of the song model, held in seconds and/or as whole beats plus a
// fraction (numerator / denominator) at a tempo (bpm) and grid (subdivisions
// per beat). Either form is computed from the other on demand and cached;
// seconds turn into beats by snapping to the grid. `anchoredInSeconds` tells
// which form was set last, so that a tempo change can keep beat-anchored
// items on their beats and second-anchored ones on their seconds.
//
// seconds = (wholeBeats + numerator / denominator) / (bpm x 1/60).
//
// A plain value, copied freely. Reading a form caches it (the cache fields are
// mutable, so const times can be read); a time is used by one thread at a time.
//
// Tempo and grid enter only through setTempo/setTempoQuantized, which refuse
// values that would divide by zero or make the grid search run away (see
// isValidTempo); seconds enter through setSeconds/setSecondsQuantized, which
// refuse NaN and infinities.
struct MusicalTime {
    static constexpr double MIN_BPM = 1.0;
    static constexpr double MAX_BPM = 100000.0;
    static constexpr double MIN_GRID = 1.0 / 1024.0;
    static constexpr double MAX_GRID = 1024.0;

    MusicalTime() = default;

    // True when bpm and grid are finite and within the limits above.
    [[nodiscard]] static bool isValidTempo(double bpm, double grid);

    // Stores tempo and grid; a new bpm invalidates the cached seconds. False
    // (nothing changed) for an invalid tempo or grid.
    [[nodiscard]] bool setTempo(double bpm, double grid);
    // setTempo, then snaps the held seconds to the new grid and makes them
    // valid again: the position in seconds stays, quantised.
    [[nodiscard]] bool setTempoQuantized(double bpm, double grid);

    // Seconds become the only valid form, anchored in seconds. False (nothing
    // changed) for a value that is not finite.
    [[nodiscard]] bool setSeconds(double seconds);
    // With a tempo: quantises and leaves the beat form as the only valid form,
    // anchored in beats. Without one: as setSeconds.
    [[nodiscard]] bool setSecondsQuantized(double seconds);
    // The beat form becomes the only valid form (a denominator 0 is stored as 1).
    void setBeat(std::int32_t wholeBeats, std::int32_t numerator, std::int32_t denominator);

    // The position in seconds, computed from the beat form (and cached) when
    // needed; false, out untouched, when no form or no tempo allows it.
    [[nodiscard]] bool seconds(double& out) const;
    // The beat form, quantised from the seconds (and cached) when needed.
    [[nodiscard]] bool beat(std::int32_t& wholeBeatsOut, std::int32_t& numeratorOut,
                            std::int32_t& denominatorOut) const;

    // Adds delta seconds (the seconds made valid first); the beat form becomes
    // invalid; the anchoring is kept. A sum that is not finite changes nothing.
    void addSeconds(double delta);
    // Recomputes the seconds from the beat form unconditionally.
    void computeSeconds();
    // Seconds to beat form, snapped to the grid; sets beatValid only.
    void quantize() const;

    // Comparisons by seconds. A side that cannot produce seconds compares by
    // its raw secondsValue (NaN as 0).
    [[nodiscard]] bool equals(const MusicalTime& other) const;
    [[nodiscard]] bool lessThan(const MusicalTime& other) const;
    [[nodiscard]] bool greaterThan(const MusicalTime& other) const;
    [[nodiscard]] bool greaterOrEqual(const MusicalTime& other) const;

    // Comparisons with t seconds; a time without a valid form counts as t.
    [[nodiscard]] bool isBefore(double t) const;
    [[nodiscard]] bool isAfter(double t) const;
    [[nodiscard]] bool isAtOrBefore(double t) const;

    // This time minus other, in the form this time is anchored in (seconds, or
    // beats with a borrow from the whole beats). The copy keeps this time's
    // flags, except that the form that was not reduced is marked invalid.
    // Both times are expected to share tempo and grid.
    [[nodiscard]] MusicalTime difference(const MusicalTime& other) const;

    double bpm = 0.0;
    double grid = 0.0;
    bool tempoValid = false;
    mutable double secondsValue = 0.0;
    mutable std::int32_t wholeBeats = 0;
    mutable std::int32_t numerator = 0;
    mutable std::int32_t denominator = 2;
    mutable bool secondsValid = false;
    mutable bool beatValid = false;
    bool anchoredInSeconds = true;

private:
    [[nodiscard]] double secondsFromBeats() const;
    [[nodiscard]] double comparableSeconds() const;
};
