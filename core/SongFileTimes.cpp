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

TimeRecord storedBoxTime(const MusicalTime& time) {
    TimeRecord r;
    double seconds = 0.0;
    if (time.seconds(seconds))
        r.seconds = seconds;
    // The box's own beat form, quantised at its own tempo and grid when only
    // the seconds are held; a copy, so that saving leaves the song as it is.
    const MusicalTime own = time;
    std::int32_t whole = own.wholeBeats, num = own.numerator, den = own.denominator;
    if (!own.beat(whole, num, den)) {
        whole = own.wholeBeats;
        num = own.numerator;
        den = own.denominator;
    }
    r.wholeBeats = whole;
    r.numerator = num;
    r.denominator = den;
    return r;
}
