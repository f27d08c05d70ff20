#pragma once

#include "core/MusicalTime.h"

#include <cstdint>
#include <span>

// Maps a range of time in seconds onto a range of pixel columns: the song's
// view, the effect panel's time line and the editors' views. Holds the limits
// of what may be shown, the range shown now, the columns it is drawn into and
// the narrowest range zooming may reach; converts, scrolls, zooms, clamps and
// lists grid lines at a tempo.
//
// Values that come from files enter through setLimits / setVisibleRange /
// setPixelRange, which refuse NaN, infinities and inverted ranges; the
// conversions also treat an empty range as a single column instead of
// dividing by zero. A plain value used by one thread at a time (the UI).
class TimelineView {
public:
    static constexpr std::int32_t MAX_GRID_LINES = 200;

    // Limits 0 to length (1.0 when length is 0 or not a positive finite
    // value), visible range the whole limits, pixels leftPx to rightPx (1 when 0).
    TimelineView(double length = 0.0, std::int32_t leftPx = 0, std::int32_t rightPx = 0);
    TimelineView(const TimelineView&) = default;
    TimelineView& operator=(const TimelineView&) = default;
    virtual ~TimelineView() = default;

    // False, nothing changed, unless both are finite and lower <= upper.
    [[nodiscard]] bool setLimits(double lower, double upper);
    // False, nothing changed, unless both are finite and start <= end.
    [[nodiscard]] bool setVisibleRange(double start, double end);
    // A right column of 0 becomes 1 (as in the constructor).
    void setPixelRange(std::int32_t left, std::int32_t right);

    [[nodiscard]] std::int32_t timeToPixel(double t) const;
    [[nodiscard]] double pixelToTime(std::int32_t x) const;

    // Shifts both ends; no clamping.
    void scrollBy(double seconds);
    // 1 scrolls left, 2 right, by 1/32 of the visible width; any direction clamps.
    void scrollStep(std::int32_t direction);
    // Shifts by px columns' worth of time, then clamps.
    void scrollPixels(std::int32_t px);
    // Narrows (positive percent) or widens the range about t, keeping t's
    // relative place, never below minWidth; then clamps.
    void zoomAt(std::int32_t percent, double t);
    // Keeps the width, centres on t, clamps.
    void centerOn(double t);
    // Brings the visible range inside the limits (the whole limits when wider).
    void clamp();
    [[nodiscard]] bool isOutsideLimits() const;
    // viewStart (0) or viewEnd (1) over the width of the limits: a scroll
    // bar's thumb ends. 0 when the limits have no width.
    [[nodiscard]] double ratio(std::int32_t which) const;

    // The grid to draw at this zoom for the tempo: lines every 1/g beat
    // (g < 1: every 1/g beats).
    [[nodiscard]] double gridStep(double bpm) const;
    // Fills the visible grid lines (columns and times, beat form valid) and
    // returns their count: at most 200 and at most the room in either span.
    // 0 for a tempo or grid MusicalTime refuses, or an empty range.
    [[nodiscard]] std::int32_t gridLines(double grid, std::span<std::int32_t> pixels,
                                         std::span<MusicalTime> times, double bpm) const;

    double lowerLimit = 0.0;
    double upperLimit = 1.0;
    double viewStart = 0.0;
    double viewEnd = 1.0;
    std::int32_t leftPx = 0;
    std::int32_t rightPx = 1;
    double minWidth = 0.0;
};
