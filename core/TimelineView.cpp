/*
 * Converts between seconds and pixel columns by scaling the visible range linearly onto the column
 * range, and moves that range by scrolling and zooming. The setters only store their values, so
 * new limits reach the view when clamp next runs. The step, pixel, zoom and centring moves end in
 * clamp; scrollBy does not. gridStep picks a spacing for the current zoom, and gridLines lists the
 * columns such a spacing falls on.
 */
#include "core/TimelineView.h"

#include "core/Saturate.h"

#include <cmath>

TimelineView::TimelineView(double length, std::int32_t left, std::int32_t right)
{
    upperLimit = (std::isfinite(length) && length > 0.0) ? length : 1.0;
    viewStart = lowerLimit;
    viewEnd = upperLimit;
    setPixelRange(left, right);
}

bool TimelineView::setLimits(double lower, double upper)
{
    if (!std::isfinite(lower) || !std::isfinite(upper) || lower > upper)
        return false;
    lowerLimit = lower;
    upperLimit = upper;
    return true;
}

bool TimelineView::setVisibleRange(double start, double end)
{
    if (!std::isfinite(start) || !std::isfinite(end) || start > end)
        return false;
    viewStart = start;
    viewEnd = end;
    return true;
}

void TimelineView::setPixelRange(std::int32_t left, std::int32_t right)
{
    leftPx = left;
    rightPx = right == 0 ? 1 : right;
}

std::int32_t TimelineView::timeToPixel(double t) const
{
    const double width = viewEnd - viewStart;
    if (!(width > 0.0))
        return leftPx;
    // Both columns become doubles before the subtraction, which could overflow in 32 bits. For a
    // view of 2 to 6 s on columns 100 to 900, t = 3 gives 0.25 * 800 = 200, so column 300.
    const double columns = static_cast<double>(rightPx) - static_cast<double>(leftPx);
    const double x = std::trunc((t - viewStart) / width * columns) + static_cast<double>(leftPx);
    return saturateToInt<std::int32_t>(x, leftPx);
}

double TimelineView::pixelToTime(std::int32_t x) const
{
    const double columns = static_cast<double>(rightPx) - static_cast<double>(leftPx);
    if (columns == 0.0)
        return viewStart;
    return (static_cast<double>(x) - static_cast<double>(leftPx)) / columns * (viewEnd - viewStart) + viewStart;
}

void TimelineView::scrollBy(double seconds)
{
    viewStart += seconds;
    viewEnd += seconds;
}

void TimelineView::scrollStep(std::int32_t direction)
{
    const double step = 0.03125 * (viewEnd - viewStart);
    if (direction == 1)
        scrollBy(-step);
    else if (direction == 2)
        scrollBy(step);
    clamp();
}

void TimelineView::scrollPixels(std::int32_t px)
{
    const double columns = static_cast<double>(rightPx) - static_cast<double>(leftPx);
    if (columns != 0.0)
        scrollBy(static_cast<double>(px) * (viewEnd - viewStart) / columns);
    clamp();
}

void TimelineView::zoomAt(std::int32_t percent, double t)
{
    const double w = viewEnd - viewStart;
    // An empty range has no relative place: zoom about its middle.
    double f = w > 0.0 ? (t - viewStart) / w : 0.5;
    if (!std::isfinite(f))
        f = 0.5;
    // d is the time taken away, split by f so that t keeps its place. View 0 to 10 s, t = 4, 50
    // percent: f = 0.4 and d = 5 give 2 to 7, with t still at 0.4.
    const double d = static_cast<double>(percent) * w * 0.01;
    viewStart += f * d;
    viewEnd -= (1.0 - f) * d;
    const double width = viewEnd - viewStart;
    // Above 100 percent the ends cross and the width turns negative; widening by the same f
    // repairs that too. With minWidth 0, 150 percent in the example above gives 6 to 1, then 4 to
    // 4, an empty view at t.
    if (width < minWidth) {
        const double e = minWidth - width;
        viewStart -= f * e;
        viewEnd += (1.0 - f) * e;
    }
    clamp();
}

void TimelineView::centerOn(double t)
{
    const double half = (viewEnd - viewStart) * 0.5;
    viewStart = t - half;
    viewEnd = t + half;
    clamp();
}

void TimelineView::clamp()
{
    bool shiftedRight = false;
    bool shiftedLeft = false;
    // Shifting keeps the width: with limits 0 to 10, -2 to 6 becomes 0 to 8. The upper end is
    // tested after this shift, since the shift itself can push it past its limit.
    if (viewStart < lowerLimit) {
        viewEnd += lowerLimit - viewStart;
        viewStart = lowerLimit;
        shiftedRight = true;
    }
    if (viewEnd > upperLimit) {
        viewStart -= viewEnd - upperLimit;
        viewEnd = upperLimit;
        if (viewStart < lowerLimit)
            viewStart = lowerLimit;
        shiftedLeft = true;
    }
    if (shiftedRight && shiftedLeft) {
        viewStart = lowerLimit;
        viewEnd = upperLimit;
    }
}

bool TimelineView::isOutsideLimits() const
{
    return viewStart < lowerLimit || viewEnd > upperLimit;
}

double TimelineView::ratio(std::int32_t which) const
{
    const double width = upperLimit - lowerLimit;
    if (!(width > 0.0))
        return 0.0;
    return (which == 0 ? viewStart : viewEnd) / width;
}

double TimelineView::gridStep(double bpm) const
{
    if (!std::isfinite(bpm) || !(bpm > 0.0))
        return 1.0;
    const double secondsPerBeat = 60.0 / bpm;
    const std::int32_t origin = timeToPixel(viewStart);
    double s = 1.0;
    // s / 8 beats cover eight lines of grid 64 / s, so 64 columns mean about 8 a line. At 120 bpm
    // and 100 columns a second, s = 8 gives 50 and s = 16 gives 100, so the grid is 4.
    for (int k = 0; k < 1024; ++k, s *= 2.0) {
        const double span = s * (1.0 / 64.0) * 8.0 * secondsPerBeat;
        if (static_cast<std::int64_t>(timeToPixel(viewStart + span)) - origin >= 64)
            return 64.0 / s;
    }
    return 1.0;
}

std::int32_t TimelineView::gridLines(double grid, std::span<std::int32_t> pixels,
                                     std::span<MusicalTime> times, double bpm) const
{
    std::size_t room = pixels.size() < times.size() ? pixels.size() : times.size();
    if (room > static_cast<std::size_t>(MAX_GRID_LINES))
        room = MAX_GRID_LINES;
    if (room == 0 || !(viewEnd - viewStart > 0.0) || rightPx <= leftPx)
        return 0;
    MusicalTime m;
    if (!m.setTempo(bpm, grid) || !m.setSeconds(viewStart))
        return 0;
    // The small addend keeps a quotient just below a whole number from losing a beat: grid 0.25
    // gives a step of 4 beats.
    const std::int32_t beatStep = grid < 1.0 ? saturateToInt<std::int32_t>(1.0 / grid + 0.0001) : 0;
    // The first line is the view's start moved onto the grid, which may lie left of the view; the
    // loop skips such columns.
    m.quantize();
    m.computeSeconds();
    // Each step moves right by at least one grid unit, so the columns grow;
    // the bound only guards against a mapping that stops moving.
    constexpr int MAX_STEPS = 4 * MAX_GRID_LINES;
    std::size_t stored = 0;
    for (int step = 0; step < MAX_STEPS && stored < room; ++step) {
        const std::int32_t x = timeToPixel(m.secondsValue);
        if (x >= rightPx)
            break;
        if (x >= leftPx) {
            pixels[stored] = x;
            times[stored] = m;
            ++stored;
        }
        // Advanced in place, as grid positions: the anchoring stays that of m.
        const auto wrapAdd = [](std::int32_t a, std::int32_t b) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
        };
        if (grid < 1.0) {
            m.wholeBeats = wrapAdd(m.wholeBeats, beatStep);
        } else {
            m.numerator = wrapAdd(m.numerator, 1);
            if (m.numerator >= m.denominator) {
                m.numerator = 0;
                m.wholeBeats = wrapAdd(m.wholeBeats, 1);
            }
        }
        m.computeSeconds();
    }
    return static_cast<std::int32_t>(stored);
}
