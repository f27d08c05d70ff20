#pragma once
// A track lent as a sound source: the track's own Sample becomes a sample of
// the track kind whose function table reads the mix of the track's boxes, so
// that effects and editors that work on "the current box" can also work on a
// whole track. Every slot reads the track interface's current song, not the
// song that owns the track: a source is meaningful only for the tracks of the
// current song and reads nothing otherwise.
//
// Threads: the UI thread under the UI lock (effects, editors, host
// services). Ownership: the track's song makes and frees the Sample through
// the song host; this module only fills it.

#include <cstdint>

class TimeList;
class Track;
struct Sample;
struct SampleReadRequest;

// A new Sample set up as the source of track `index`; null without memory.
[[nodiscard]] Sample* createTrackSource(Track& track, std::int32_t index);
// (Re)fills the track's Sample: kind, name "Track n", function table.
void initTrackSource(Track& track, std::int32_t index);

// Reads song frames [first, end) at 44100 Hz of the boxes in `boxes` into the
// request: each box is cut where the next one begins, read at the ratio of
// its sample's duration to its speed, from the box start (its offset is not
// applied). Frames no box covers are not written. Boxes without a readable
// sample or with a speed that is not a positive finite number are skipped.
// Returns the request's frame count as the last read left it (the caller's
// own count when no box overlaps); the request's data pointer and count are
// left changed.
std::int32_t readTrackRegion(const TimeList& boxes, std::int32_t first, std::int32_t end,
                             SampleReadRequest* request);
