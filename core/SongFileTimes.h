#pragma once

// The positions of a song as its file holds them. Reading a song file
// normalizes its times: the loop markers snap to 1/64 of a beat and are
// anchored in beats, every box time is anchored in seconds and its beat form
// is the one its seconds have at the song's tempo and grid. The writer stores
// each time already in that form, so that a song opened and saved again
// writes the bytes it was read from; both sides go through these functions,
// so the two cannot drift apart.
//
// Plain functions on values; any thread.

#include "core/MusicalTime.h"
#include "core/SongFileFormat.h"

// Grid (steps per beat) the loop markers of a loaded song snap to.
inline constexpr double SONG_FILE_MARKER_GRID = 64.0;

// A marker as read from `seconds` of the file at the song's tempo: snapped to
// 1/64 beat, anchored in beats. False for a tempo the marker cannot take
// (nothing changed) or a time that is not finite or negative (the marker
// keeps its place, at the new tempo).
[[nodiscard]] bool loadMarkerTime(MusicalTime& marker, double bpm, double seconds);

// The seconds to store for `marker` of a song at `bpm`: those that reading
// them back gives. A marker without readable seconds gives 0, one the reader
// would refuse keeps its own seconds.
[[nodiscard]] double storedMarkerSeconds(const MusicalTime& marker, double bpm);

// A box time as read from `seconds` of the file: the song's tempo and grid,
// anchored in seconds. False when the tempo or the seconds are refused (the
// other is still taken).
[[nodiscard]] bool loadBoxTime(MusicalTime& time, double bpm, double grid, double seconds);

// The record to store for a box time of a song at `bpm` and `grid`: its
// seconds and the beat form those seconds have at that tempo and grid, as
// reading the record back rebuilds it. A time without readable seconds, or a
// tempo the time cannot take, gives the time's own forms as they are.
[[nodiscard]] TimeRecord storedBoxTime(const MusicalTime& time, double bpm, double grid);
