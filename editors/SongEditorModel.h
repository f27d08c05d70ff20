#pragma once
// Small reads of the song model that the Song Editor's parts share: times in
// seconds, the track of a box, a sample's duration, one grid step, and the
// row and box under a point of the track area.
//
// Threads: the editor's (UI lock held).

#include "core/MusicalTime.h"

#include <cstdint>

class Song;
class SampleBox;
struct Sample;

namespace songeditor {

// 1/64 of a beat: the arrow keys' snapping.
inline constexpr double FINE_GRID = 64.0;
// The undo kind of a move (copies of the boxes as they were).
inline constexpr int32_t UNDO_MOVE = 2;

// Seconds of a time; 0 when it has no readable form.
[[nodiscard]] double secondsOf(const MusicalTime& time);
// The index of the song's track whose list holds the box, -1 when none:
// the host's service when it has one, else the box's list node.
[[nodiscard]] int32_t trackOf(SampleBox* box, Song& song);
// The sample's duration in seconds through its function table; 0 without.
[[nodiscard]] double durationOf(Sample* sample);
[[nodiscard]] bool isInMemory(Sample* sample);
// Seconds of one step of the grid at the tempo: 1/g beat, or 1/g beats for g <= 1.
[[nodiscard]] double gridStepSeconds(double bpm, double grid);
// Moves a time by `steps` grid steps in its beat form; its seconds are
// recomputed from that form when next read.
void stepBeatForm(MusicalTime& time, int32_t steps);
// An offset brought into [0, duration] by whole passes through the sample.
[[nodiscard]] double wrapOffset(double offset, double duration);
// The visible track whose row holds y, -1 when none.
[[nodiscard]] int32_t rowAt(const Song& song, int32_t y);
// The box of the row at y sounding at the time of column x, null when none.
[[nodiscard]] SampleBox* boxAt(const Song& song, int32_t x, int32_t y);

}  // namespace songeditor
