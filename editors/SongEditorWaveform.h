#pragma once
// The waveform body of one sample box in the track area: for each column,
// the overview points it covers (at most about 8 sampled) as bars from the
// row middle, and each row brightened by how many bars cover it, at most
// 128 steps above the box colour. Columns that cover no point keep the
// plain colour.
//
// A column's bars all start at the middle, so only the rows between its
// outermost bar ends can be brighter than the box colour: the body is one
// plain fill, and each column writes just those rows.
//
// Threads: the editor's (UI lock held). Writes only the pixels it is given.

#include <cstddef>
#include <cstdint>

class SampleBox;
class TimelineView;
struct Sample;

namespace songeditor {

// Most rows a waveform is drawn for; taller rows are filled plainly.
inline constexpr int32_t WAVEFORM_MAX_ROWS = 300;

// Pixels (0x00RRGGBB) of the columns [clipLeft, clipRight) of a box whose
// left edge is column x1, for rows 0 .. h - 1, into out with `pitch` pixels
// from one row to the next. areaWidth is the track area's width in pixels;
// colour is 0x00BBGGRR. False, with nothing written, when there is nothing
// to draw from (no overview, no duration or speed, an empty view, h outside
// 1 .. WAVEFORM_MAX_ROWS or a zoom past what the positions can hold).
[[nodiscard]] bool renderWaveform(const SampleBox& box, const Sample& sample, const TimelineView& view,
                                  int32_t areaWidth, int32_t x1, int32_t clipLeft, int32_t clipRight, int32_t h,
                                  uint32_t colour, uint32_t* out, std::ptrdiff_t pitch);

}  // namespace songeditor
