// The paint callbacks of the three views: the track area (grid, row
// separators, loop marker lines, the boxes track by track, the play cursor
// and the rubber band), the overview of the whole song with a frame around
// the visible part, and the time ruler with its grid ticks and loop wedges.
// Boxes themselves are drawn in SongEditorBoxPaint.cpp.
#include "core/Song.h"
#include "core/TimelineView.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorHost.h"
#include "editors/SongEditorModel.h"
#include "platform/window/Region.h"
#include "platform/window/Surface.h"
#include "samples/Sample.h"
#include "shell/commands/ApplicationServices.h"
#include "shell/tracks/DrawingHelpers.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Colours 0x00BBGGRR.
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t GREEN = 0x00FF00;
constexpr uint32_t RED = 0x0000FF;
constexpr uint32_t SELECTED_BOX = 0x00A0B0;

// Ruler tick lengths: between beats, on a beat, on every eighth beat.
constexpr int32_t TICK_BETWEEN_BEATS = 3;
constexpr int32_t TICK_BEAT = 6;
constexpr int32_t TICK_EIGHTH_BEAT = 8;
// The loop wedges reach this far either side of the marker.
constexpr int32_t WEDGE_HALF_WIDTH = 3;

ui::Surface* surfaceOf(void* hdc) { return static_cast<ui::Surface*>(hdc); }

bool meetsDirty(void* dirty, const ui::Rect& r)
{
    return dirty == nullptr || static_cast<const ui::Region*>(dirty)->intersects(r);
}

uint32_t boxColour(const SampleBox& box)
{
    if (box.selected)
        return SELECTED_BOX;
    return box.sample != nullptr ? box.sample->colour.load() : 0x336677u;
}

double markerSeconds(const MusicalTime& t) { return songeditor::secondsOf(t); }

// A wedge pointing down at x in the ruler, clipped to [left, right).
void drawWedge(ui::Surface* dc, const PluginRect& ruler, int32_t x, int32_t left, int32_t right, uint32_t colour)
{
    const int32_t from = std::max(-WEDGE_HALF_WIDTH, left - x);
    const int32_t to = std::min(WEDGE_HALF_WIDTH, right - x - 1);
    for (int32_t d = from; d <= to; ++d)
        drawLine(dc, x + d, ruler.top, x + d, ruler.bottom - 1 - std::abs(d), colour);
}

}  // namespace

void SongEditor::paintTrackArea(void* hdc, void* dirty)
{
    MajorPluginRecord* rec = record();
    Song* s = song();
    ui::Surface* dc = surfaceOf(hdc);
    if (rec == nullptr || s == nullptr)
        return;
    // The grid the edits snap to follows the zoom the area is painted at,
    // even when there is nothing to paint on. The paths that change the view
    // set it as they do; here it is only caught up, and never while a song
    // file thread runs: the save thread reads it then.
    if (isSongFileThreadIdle())
        setGridFromView(*s);
    if (dc == nullptr)
        return;
    // The host has drawn the skin behind the area: the grid and rows go on it.
    const PluginRect& area = rec->mainRect;
    const HostFn grid = songeditor::services().drawTempoGrid;
    if (grid != nullptr)
        songeditor::slot<void (*)(void*, void*, int32_t, int32_t, double)>(grid)(hdc, &s->view, area.top,
                                                                                 area.bottom, double(s->grid));
    const int32_t first = std::clamp(s->firstVisibleTrack, 0, Song::TRACK_COUNT);
    const int32_t last = std::clamp(s->lastVisibleTrack, first, Song::TRACK_COUNT);
    for (int32_t t = first; t < last; ++t) {
        const int32_t y = s->tracks[std::size_t(t)].rowTop;
        if (y != area.top)
            drawLine(dc, area.left, y, area.right, y, BLACK);
    }
    SongEditorState& st = state();
    if (st.rulerDragActive == 0)
        drawLoopMarkerLines(hdc);
    for (int32_t t = first; t < last; ++t)
        drawTrackLane(hdc, t, dirty);
    if (st.rulerDragActive != 0)
        drawLoopMarkerLines(hdc);
    const int32_t x = s->view.timeToPixel(st.playSeconds);
    if (x >= area.left && x < area.right) {
        drawLine(dc, x, area.top, x, area.bottom, WHITE);
        st.cursorX = x;
    }
    if (st.bandActive != 0) {
        drawDottedRect(dc, s->view.timeToPixel(st.pressTime), st.pressY, st.currentX, st.currentY, area.left,
                       area.right, int8_t(st.bandPhase));
        st.bandPhase = (st.bandPhase + 1) % 8;
    }
}

void SongEditor::drawLoopMarkerLines(void* hdc)
{
    MajorPluginRecord* rec = record();
    Song* s = song();
    if (rec == nullptr || s == nullptr)
        return;
    const PluginRect& area = rec->mainRect;
    for (const MusicalTime* marker : {&s->leftMarker, &s->rightMarker}) {
        const int32_t x = s->view.timeToPixel(markerSeconds(*marker));
        if (x >= area.left && x < area.right)
            drawLine(surfaceOf(hdc), x, area.top, x, area.bottom - 1, WHITE);
    }
}

void SongEditor::drawTrackLane(void* hdc, int32_t track, void* dirty)
{
    MajorPluginRecord* rec = record();
    Song* s = song();
    if (rec == nullptr || s == nullptr || track < 0 || track >= Song::TRACK_COUNT)
        return;
    const PluginRect& area = rec->mainRect;
    const Track& lane = s->tracks[std::size_t(track)];
    const int32_t top = lane.rowTop;
    const int32_t bottom = lane.rowTop + lane.rowHeight;
    // Null when every box of the lane ends before the view.
    for (TimedItem* item = lane.findFrom(s->view.viewStart); item != nullptr; item = item->nextInTrack) {
        auto* box = static_cast<SampleBox*>(item);
        const int32_t x1 = s->view.timeToPixel(songeditor::secondsOf(box->start));
        const int32_t x2 = s->view.timeToPixel(songeditor::secondsOf(box->end));
        if (x1 >= area.right)
            break;
        if (x2 <= area.left || x1 == x2)
            continue;
        const int32_t cx1 = std::clamp(x1, area.left, area.right - 1);
        int32_t cx2 = std::clamp(x2, area.left, area.right - 1);
        if (box->nextInTrack != nullptr && box->playEnd() < songeditor::secondsOf(box->end))
            cx2 = std::clamp(s->view.timeToPixel(box->playEnd()), area.left, area.right - 1);
        if (cx2 <= cx1)
            continue;
        ui::Rect shown{cx1, top, cx2, bottom};
        if (!meetsDirty(dirty, shown))
            continue;
        if (dirty != nullptr) {
            ui::Region clip;
            clip.set(shown);
            clip.combine(*static_cast<const ui::Region*>(dirty), ui::RegionOp::intersect);
            shown = clip.bounds();
        }
        drawSampleBox(hdc, box, track, x1, x2, shown.left, shown.right, boxColour(*box));
    }
}

void SongEditor::paintOverview(void* hdc, void* dirty)
{
    (void)dirty;
    MajorPluginRecord* rec = record();
    Song* s = song();
    ui::Surface* dc = surfaceOf(hdc);
    if (rec == nullptr || s == nullptr || dc == nullptr)
        return;
    for (int32_t t = 0; t < Song::TRACK_COUNT; ++t)
        for (TimedItem* item = s->tracks[std::size_t(t)].first(); item != nullptr; item = item->nextInTrack)
            drawOverviewBox(hdc, static_cast<SampleBox*>(item), t, rec->overviewRect);
    PluginRect a{};
    if (!songeditor::areaRect(SONG_EDITOR_AREA_OVERVIEW, a))
        a = rec->overviewRect;
    const int32_t band = (a.bottom - a.top) / Song::TRACK_COUNT;
    const double length = s->view.upperLimit - s->view.lowerLimit;
    const int32_t width = rec->overviewRect.right - rec->overviewRect.left;
    if (!(length > 0.0) || width <= 0)
        return;
    const int32_t left = rec->overviewRect.left;
    const int32_t x1 = left + int32_t(std::clamp(s->view.viewStart / length * width, 0.0, double(width)));
    const int32_t x2 =
        std::max(x1, left + int32_t(std::clamp(s->view.viewEnd / length * width, 0.0, double(width))) - 1);
    const int32_t y1 = s->firstVisibleTrack * band + a.top;
    const int32_t y2 = s->lastVisibleTrack * band + a.top - 1;
    drawLine(dc, x1, y1, x2, y1, RED);
    drawLine(dc, x2, y1, x2, y2, RED);
    drawLine(dc, x2, y2, x1, y2, RED);
    drawLine(dc, x1, y2, x1, y1, RED);
}

void SongEditor::drawOverviewBox(void* hdc, SampleBox* box, int32_t track, const PluginRect& rect)
{
    Song* s = song();
    if (s == nullptr || box == nullptr)
        return;
    const int32_t band = (rect.bottom - rect.top) / Song::TRACK_COUNT;
    const int32_t width = rect.right - rect.left;
    const double length = s->view.upperLimit - s->view.lowerLimit;
    if (!(length > 0.0) || width <= 0)
        return;
    // Clamped so that a box past the limits cannot overflow the conversion.
    const auto column = [&](double t) {
        return rect.left + int32_t(std::clamp(t / length * width, -1.0, double(width) + 1.0));
    };
    const int32_t x1 = column(songeditor::secondsOf(box->start));
    const int32_t x2 = column(box->playEnd());
    const int32_t y1 = track * band + rect.top;
    if (x2 > x1)
        fillRectColor(surfaceOf(hdc), ui::Rect{x1, y1, x2, y1 + band}, boxColour(*box));
}

void SongEditor::paintRuler(void* hdc, void* dirty)
{
    (void)dirty;
    MajorPluginRecord* rec = record();
    Song* s = song();
    ui::Surface* dc = surfaceOf(hdc);
    if (rec == nullptr || s == nullptr || dc == nullptr)
        return;
    if (isSongFileThreadIdle())
        setGridFromView(*s);
    const PluginRect& ruler = rec->rulerRect;
    std::array<int32_t, TimelineView::MAX_GRID_LINES> pixels{};
    std::array<MusicalTime, TimelineView::MAX_GRID_LINES> times{};
    const int32_t count = s->view.gridLines(double(s->grid), pixels, times, s->bpm);
    for (int32_t i = 0; i < count; ++i) {
        int32_t whole = 0;
        int32_t numerator = 0;
        int32_t denominator = 1;
        if (!times[std::size_t(i)].beat(whole, numerator, denominator))
            continue;
        const int32_t length =
            numerator != 0 ? TICK_BETWEEN_BEATS : (whole % 8 == 0 ? TICK_EIGHTH_BEAT : TICK_BEAT);
        const int32_t x = pixels[std::size_t(i)];
        drawLine(dc, x, ruler.bottom - 1, x, ruler.bottom - 1 - length, WHITE);
    }
    const PluginRect& area = rec->mainRect;
    const int32_t start = s->view.timeToPixel(markerSeconds(s->leftMarker));
    if (start >= area.left && start < area.right)
        drawWedge(dc, ruler, start, area.left, area.right, GREEN);
    const int32_t stop = s->view.timeToPixel(markerSeconds(s->rightMarker));
    if (stop > area.left && stop < area.right)
        drawWedge(dc, ruler, stop, area.left, area.right, RED);
}
