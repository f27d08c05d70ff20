#include "core/SongFileTimes.h"

#include <cmath>

namespace {

bool finiteNonNegative(double v) { return std::isfinite(v) && v >= 0.0; }

} // namespace

bool loadMarkerTime(MusicalTime& marker, double bpm, double seconds) {
    // A damaged time leaves the marker where it was, at the file's tempo.
    return marker.setTempo(bpm, SONG_FILE_MARKER_GRID) && finiteNonNegative(seconds) &&
           marker.setSecondsQuantized(seconds);
}

double storedMarkerSeconds(const MusicalTime& marker, double bpm) {
    double seconds = 0.0;
    if (!marker.seconds(seconds))
        return 0.0;
    // A marker off the 1/64-beat grid (set in seconds, or moved by a tempo
    // change) would come back snapped: store it snapped.
    MusicalTime loaded;
    double snapped = seconds;
    if (loadMarkerTime(loaded, bpm, seconds) && loaded.seconds(snapped))
        return snapped;
    return seconds;
}

bool loadBoxTime(MusicalTime& time, double bpm, double grid, double seconds) {
    // The seconds are taken even where the tempo is refused.
    const bool tempo = time.setTempo(bpm, grid);
    const bool placed = time.setSeconds(seconds);
    return tempo && placed;
}

TimeRecord storedBoxTime(const MusicalTime& time, double bpm, double grid) {
    TimeRecord r;
    double seconds = 0.0;
    // The form read back: a box placed on another grid (a fine move, a grid
    // changed since) or anchored in beats comes back with the beat form of
    // its seconds at the song's grid.
    MusicalTime loaded;
    const MusicalTime* source = &time;
    if (time.seconds(seconds) && loadBoxTime(loaded, bpm, grid, seconds))
        source = &loaded;
    r.seconds = seconds;
    std::int32_t whole = source->wholeBeats, num = source->numerator, den = source->denominator;
    if (!source->beat(whole, num, den)) {
        whole = source->wholeBeats;
        num = source->numerator;
        den = source->denominator;
    }
    r.wholeBeats = whole;
    r.numerator = num;
    r.denominator = den;
    return r;
}
