#pragma once

// The positions of a song as its file holds them. Reading a song file
// normalizes its times: the loop markers snap to 1/64 of a beat and are
// anchored in beats, every box time is anchored in seconds at the song's
// tempo and grid. The writer stores each marker already in that form, and
// each box time as the box holds it (its seconds and its own beat form; the
// reader takes only the seconds), so a song read back from a file keeps its
// seconds and from then on saves the same bytes each time.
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

// The record to store for a box time: its seconds and its own beat form
// (quantised from the seconds at the time's own tempo and grid when it holds
// only seconds). A time without readable seconds stores 0 seconds; one
// without a beat form to give stores its fields as they are.
[[nodiscard]] TimeRecord storedBoxTime(const MusicalTime& time);
