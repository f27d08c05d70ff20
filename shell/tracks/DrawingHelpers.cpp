// Lines, fills, the dotted outline and the tempo grid. The skin-picture
// primitives (LED numbers, skin copies, value boxes, labels) are in
// SkinDrawing.cpp.
#include "shell/tracks/DrawingHelpers.h"

#include "core/MusicalTime.h"
#include "core/Song.h"
#include "core/TimelineView.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace {

// Lines whose ends lie within this many pixels of the surface are walked as
// they are; longer ones are first cut down to that neighbourhood, so that a
// line between far-away points costs no more than one across the surface.
constexpr std::int64_t LINE_WALK_MARGIN = 32768;

// Beat counts whose multiples get a lighter line.
constexpr std::array<std::int32_t, 4> TEMPO_GRID_ACCENTS{8, 64, 512, 4096};

constexpr std::int32_t DOT_PERIOD = 8;
constexpr std::int32_t DOT_ON = 4;

// Surfaces never come near this size; edges beyond it clip the same way.
constexpr std::int64_t EDGE_LIMIT = std::int64_t(1) << 30;

std::int32_t clampEdge(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, -1, EDGE_LIMIT)); }

ui::Rect edgesRect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    return {clampEdge(left), clampEdge(top), clampEdge(right), clampEdge(bottom)};
}

// The span a line along one axis covers: from a (covered) towards b (not).
void coveredSpan(std::int64_t a, std::int64_t b, std::int64_t& first, std::int64_t& last)
{
    first = a < b ? a : b + 1;
    last = a < b ? b : a + 1;
}

bool nearSurface(const ui::Surface& dc, std::int64_t x, std::int64_t y)
{
    return x >= -LINE_WALK_MARGIN && x <= dc.width() + LINE_WALK_MARGIN && y >= -LINE_WALK_MARGIN &&
           y <= dc.height() + LINE_WALK_MARGIN;
}

// Cuts the segment to the neighbourhood of the surface (parametric clip);
// false when it misses it. An end already near the surface stays exact.
bool cutToSurface(const ui::Surface& dc, std::int32_t& x1, std::int32_t& y1, std::int32_t& x2, std::int32_t& y2)
{
    const double lo = -double(LINE_WALK_MARGIN);
    const double dx = double(x2) - double(x1);
    const double dy = double(y2) - double(y1);
    double t0 = 0.0;
    double t1 = 1.0;
    // Each edge: p t <= q keeps the part inside.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(x1) - lo, double(dc.width() + LINE_WALK_MARGIN) - double(x1), double(y1) - lo,
                         double(dc.height() + LINE_WALK_MARGIN) - double(y1)};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    const bool startNear = nearSurface(dc, x1, y1);
    const bool endNear = nearSurface(dc, x2, y2);
    const double sx = double(x1);
    const double sy = double(y1);
    if (!endNear) {
        x2 = std::int32_t(std::lround(sx + t1 * dx));
        y2 = std::int32_t(std::lround(sy + t1 * dy));
    }
    if (!startNear) {
        x1 = std::int32_t(std::lround(sx + t0 * dx));
        y1 = std::int32_t(std::lround(sy + t0 * dy));
    }
    return true;
}

// The dotted outline's walk: its pen counter and where its pixels may land.
struct DotWalk {
    ui::Surface& dc;
    std::int64_t columnFirst;
    std::int64_t columnEnd;
    std::int32_t counter;
};

// Narrows [first, end) of the steps k whose coordinate start + k x step lies
// in [lo, hi).
void keepSteps(std::int64_t start, std::int32_t step, std::int64_t lo, std::int64_t hi, std::int64_t& first,
               std::int64_t& end)
{
    if (step == 0) {
        if (start < lo || start >= hi)
            end = first;
    } else if (step > 0) {
        first = std::max(first, lo - start);
        end = std::min(end, hi - start);
    } else {
        first = std::max(first, start - hi + 1);
        end = std::min(end, start - lo + 1);
    }
}

// n pixels from (x, y) in steps of (dx, dy); only the visible ones are
// visited, the counter advances as if every one had been.
void dotSide(DotWalk& walk, std::int64_t x, std::int64_t y, std::int32_t dx, std::int32_t dy, std::int64_t n)
{
    std::int64_t first = 0;
    std::int64_t end = n;
    keepSteps(x, dx, walk.columnFirst, walk.columnEnd, first, end);
    keepSteps(y, dy, 0, walk.dc.height(), first, end);
    for (std::int64_t k = first; k < end; ++k)
        if ((walk.counter + k) % DOT_PERIOD < DOT_ON)
            walk.dc.setPixel(std::int32_t(x + k * dx), std::int32_t(y + k * dy), DOTTED_RECT_COLOUR);
    walk.counter = std::int32_t((walk.counter + n % DOT_PERIOD) % DOT_PERIOD);
}

// One line of the tempo grid: its column and its pixel value.
struct GridLine {
    std::int32_t x;
    std::uint32_t pixel;
};

// Vertical lines from top (covered) to bottom (not), drawn row by row
// through the clip; the same pixels as drawLine on each, in order.
void drawVerticalLines(ui::Surface& dc, std::span<GridLine> lines, std::int32_t top, std::int32_t bottom)
{
    if (lines.empty() || top == bottom)
        return;
    const auto byColumn = [](const GridLine& a, const GridLine& b) { return a.x < b.x; };
    // The view lists them left to right; the runs below rely on it.
    if (!std::is_sorted(lines.begin(), lines.end(), byColumn))
        std::stable_sort(lines.begin(), lines.end(), byColumn);
    std::int64_t first = 0;
    std::int64_t last = 0;
    coveredSpan(top, bottom, first, last);
    const ui::Rect band = edgesRect(lines.front().x, first, std::int64_t(lines.back().x) + 1, last);
    const ui::Region drawable = dc.drawableRegion();
    for (const ui::Rect& clip : drawable.rects()) {
        const ui::Rect part = ui::intersectRect(clip, band);
        if (part.isEmpty())
            continue;
        // The lines inside the part are one run.
        const auto begin = std::lower_bound(lines.begin(), lines.end(), GridLine{part.left, 0}, byColumn);
        const auto end = std::lower_bound(begin, lines.end(), GridLine{part.right, 0}, byColumn);
        for (std::int32_t y = part.top; y < part.bottom; ++y) {
            std::uint32_t* row = dc.pixels() + std::size_t(y) * std::size_t(dc.pitch());
            for (auto line = begin; line != end; ++line)
                row[line->x] = line->pixel;
        }
    }
}

}  // namespace

void drawLine(ui::Surface* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::uint32_t colour)
{
    if (dc == nullptr || dc->isEmpty() || (x1 == x2 && y1 == y2))
        return;
    std::int64_t first = 0;
    std::int64_t last = 0;
    // Straight lines (grids, frames, cursors) are spans.
    if (x1 == x2) {
        coveredSpan(y1, y2, first, last);
        dc->fillRect(edgesRect(x1, first, std::int64_t(x1) + 1, last), colour);
        return;
    }
    if (y1 == y2) {
        coveredSpan(x1, x2, first, last);
        dc->fillRect(edgesRect(first, y1, last, std::int64_t(y1) + 1), colour);
        return;
    }
    if ((!nearSurface(*dc, x1, y1) || !nearSurface(*dc, x2, y2)) && !cutToSurface(*dc, x1, y1, x2, y2))
        return;
    dc->drawLine(x1, y1, x2, y2, colour);
}

void fillRectColor(ui::Surface* dc, const ui::Rect& rect, std::uint32_t colour)
{
    if (dc != nullptr) {
        dc->fillRect(rect, colour);
        return;
    }
    if (SkinUi* skin = skinUi()) {
        ui::Surface picture = skin->skin.canvas();
        picture.fillRect(rect, colour);
    }
}

void drawDottedRect(ui::Surface* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::int32_t left, std::int32_t right, std::int8_t phase)
{
    if (dc == nullptr || dc->isEmpty() || x1 == x2 || y1 == y2)
        return;
    std::int64_t cornerX = x1;
    bool clipped = false;
    if (cornerX < left) {
        cornerX = left;
        clipped = true;
    }
    if (cornerX >= right) {
        cornerX = std::int64_t(right) - 1;
        clipped = true;
    }
    // Only this first corner is clipped; the rest of the outline goes where
    // it lies (within the surface). From the clipped corner x2 may lie on
    // either side: each side walks towards its own end, so every walk ends.
    const std::int32_t sx = x2 >= cornerX ? 1 : -1;
    const std::int32_t sy = y2 >= y1 ? 1 : -1;
    const std::int64_t across = x2 >= cornerX ? x2 - cornerX : cornerX - x2;
    const std::int64_t down = y2 >= y1 ? std::int64_t(y2) - y1 : std::int64_t(y1) - y2;
    DotWalk walk{*dc, 0, dc->width(), ((phase % DOT_PERIOD) + DOT_PERIOD) % DOT_PERIOD};
    dotSide(walk, cornerX, y1, sx, 0, across);
    dotSide(walk, x2, y1, 0, sy, down);
    dotSide(walk, x2, y2, -sx, 0, across);
    if (!clipped)
        dotSide(walk, cornerX, y2, 0, -sy, down);
}

void drawTempoGrid(ui::Surface* dc, const TimelineView* view, std::int32_t top, std::int32_t bottom, double grid)
{
    const TrackInterface* tracks = trackInterface();
    const Song* song = tracks != nullptr ? tracks->currentSong : nullptr;
    // A plug-in may paint before any song is current.
    if (dc == nullptr || view == nullptr || song == nullptr)
        return;
    if (grid == 0.0)
        grid = song->grid;
    std::array<std::int32_t, TimelineView::MAX_GRID_LINES> columns{};
    std::array<MusicalTime, TimelineView::MAX_GRID_LINES> times{};
    std::array<GridLine, TimelineView::MAX_GRID_LINES> lines{};
    const std::int32_t count = view->gridLines(grid, columns, times, song->bpm);
    std::size_t drawn = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const MusicalTime& t = times[std::size_t(i)];
        if (t.numerator != 0)
            continue;  // lines inside a beat are not drawn
        std::int32_t grey = TEMPO_GRID_BEAT_GREY;
        for (const std::int32_t beats : TEMPO_GRID_ACCENTS)
            if (t.wholeBeats % beats == 0)
                grey += TEMPO_GRID_GREY_STEP;
        // Beat 0 and multiples of 4096 pass every test.
        const auto g = std::uint32_t(std::min(grey, 255));
        lines[drawn++] = GridLine{columns[std::size_t(i)], ui::pixelFromColour(ui::rgb(g, g, g))};
    }
    drawVerticalLines(*dc, std::span(lines).first(drawn), top, bottom);
}

void redrawMainViews()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    skin->invalidateArea(AREA_ID_RULER);
    skin->invalidateArea(AREA_ID_TRACKS);
    skin->invalidateArea(AREA_ID_OVERVIEW);
}
