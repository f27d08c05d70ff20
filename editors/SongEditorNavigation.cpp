// Navigation outside the track area: the overview (area 6), the time ruler
// with the loop markers (area 3) and the song's two scroll bars (areas 70
// and 71).
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorHost.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/Slider.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns mouse events on the overview, the ruler and the scroll bars into changes of the visible
// time range, the visible track rows and the loop markers. The overview centres the view and picks
// rows with the left button and zooms with the right; the ruler moves one marker per button; the
// scroll bars set rows or time range from their two thumbs. A press raises the drawing and
// interaction flags in the shared editor state and the release drops them, so both events have to
// arrive. Changes of zoom also reset the grid that edits snap to.
enum : int32_t {
    LEFT_PRESS = 1,
    LEFT_DRAG = 2,
    LEFT_RELEASE = 3,
    RIGHT_PRESS = 5,
    RIGHT_DRAG = 6,
    RIGHT_RELEASE = 7,
};

// The new buttons are built only after layout has run, so they are made for the final row
// positions.
void rebuildTrackButtonsAround(void (*layout)())
{
    const HostServiceTable& h = songeditor::services();
    songeditor::call(h.removeTrackOnoffButtons);
    songeditor::call(h.removeTrackSelectButtons);
    layout();
    songeditor::call(h.buildTrackOnoffButtons);
    songeditor::call(h.buildTrackSelectButtons);
}

// The song time at a column of the overview, which shows the whole song.
double overviewTime(const MajorPluginRecord& rec, const Song& s, int32_t x)
{
    // A width of zero would divide by zero below, so 1 stands in for it.
    const double width = rec.overviewWidth > 0 ? double(rec.overviewWidth) : 1.0;
    // With limits of 0 to 200 seconds and a width of 400, column 100 gives 0.25 and so 50 seconds.
    // Columns outside the overview are not clamped and give times beyond the limits.
    const double fraction = double(x - rec.overviewRect.left) / width;
    return s.view.lowerLimit + fraction * (s.view.upperLimit - s.view.lowerLimit);
}

void setMarker(MusicalTime& marker, const Song& s, double t)
{
    // One guard spans both steps, so the unsnapped time is not exposed between them.
    songeditor::EditGuard guard;
    (void)marker.setSeconds(t);
    (void)marker.setTempoQuantized(s.bpm, SongEditor::snapGrid(s));
}

}  // namespace

void SongEditor::onOverviewMouse(int32_t x, int32_t y, int32_t event)
{
    MajorPluginRecord* rec = record();
    Song* s = song();
    if (rec == nullptr || s == nullptr)
        return;
    SongEditorState& st = state();
    if (event == LEFT_PRESS || event == RIGHT_PRESS)
        st.fastDraw = st.fasterNavigationOn;
    if (event == LEFT_PRESS || event == LEFT_DRAG) {
        st.interacting = 1;
        s->view.centerOn(overviewTime(*rec, *s, x));
        songeditor::updateSongScrollBars(s);
        // The number of rows shown, which stays the same while the window of rows is moved. The
        // last visible track is exclusive.
        const int32_t v = s->lastVisibleTrack - s->firstVisibleTrack;
        const int32_t n = s->trackCount;
        // Each track is a band of whole pixels; an overview lower than the
        // track count has no bands to pick from.
        const int32_t band = n > 0 ? rec->overviewHeight / n : 0;
        if (v < n && band > 0) {
            // With 16 tracks in 64 pixels a band is 4 high, so 30 pixels down is row 7. With 8
            // rows shown the window becomes 3 to 11; a click on row 15 would ask for 11 to 19 and
            // is held at 8 to 16.
            const int32_t row = (y - rec->overviewRect.top) / band;
            int32_t first = row - v / 2;
            if (first < 0)
                first = 0;
            if (first + v > n)
                first = n - v;
            s->firstVisibleTrack = first;
            s->lastVisibleTrack = first + v;
            rebuildTrackButtonsAround(layoutTrackRows);
        }
    }
    if (event == RIGHT_PRESS) {
        // The time under the press stays the fixed point of the zoom for the whole right drag.
        st.pressTime = overviewTime(*rec, *s, x);
        st.pressX = x;
        st.pressY = y;
    }
    if (event == RIGHT_DRAG) {
        // Moving up zooms by a positive amount. pressY then follows the mouse, so the next event
        // counts only the new travel.
        s->view.zoomAt(st.pressY - y, st.pressTime);
        setGridFromView(*s);
        st.pressY = y;
    }
    if (event == LEFT_RELEASE || event == RIGHT_RELEASE) {
        st.fastDraw = 0;
        st.interacting = 0;
    }
    songeditor::updateSongScrollBars(s);
    songeditor::redrawAllViews();
}

void SongEditor::onRulerMouse(int32_t x, int32_t y, int32_t event)
{
    (void)y;
    MajorPluginRecord* rec = record();
    Song* s = song();
    if (rec == nullptr || s == nullptr)
        return;
    // Other events leave early, before the time display is redrawn at the end.
    if (event != LEFT_PRESS && event != LEFT_DRAG && event != LEFT_RELEASE && event != RIGHT_PRESS &&
        event != RIGHT_DRAG && event != RIGHT_RELEASE)
        return;
    SongEditorState& st = state();
    // The right edge is exclusive, so a drag that leaves the ruler stops on its last column.
    x = std::max(rec->rulerRect.left, std::min(x, rec->rulerRect.right - 1));
    char text[20] = {};
    const auto label = [](const char* caption) {
        PluginRect rect{};
        if (songeditor::areaRect(SONG_EDITOR_AREA_LOOP_LABEL, rect)) {
            songeditor::drawTextOnBlack(caption, rect);
            songeditor::invalidateRect(rect);
        }
    };
    if (event == LEFT_PRESS) {
        label("Adjust loop start");
        // While this is set, paintTrackArea draws the marker lines after the boxes, which keeps
        // the dragged one visible on top of them.
        st.rulerDragActive = 1;
    }
    if (event == RIGHT_PRESS) {
        label("Adjust loop stop");
        st.rulerDragActive = 1;
    }
    if (event == LEFT_PRESS || event == LEFT_DRAG || event == RIGHT_PRESS || event == RIGHT_DRAG) {
        const double t = s->view.pixelToTime(x);
        const bool start = event == LEFT_PRESS || event == LEFT_DRAG;
        setMarker(start ? s->leftMarker : s->rightMarker, *s, t);
        // The time under the mouse, not the snapped one.
        songeditor::formatPlayTime(t, text);
    }
    if (event == LEFT_RELEASE || event == RIGHT_RELEASE)
        st.rulerDragActive = 0;
    PluginRect timeRect{};
    if (songeditor::areaRect(SONG_EDITOR_AREA_LOOP_TIME, timeRect))
        songeditor::drawTextOnBlack(text, timeRect);
    songeditor::invalidateArea(SONG_EDITOR_AREA_LOOP_TIME);
    // Both areas show the markers: lines across the tracks and wedges in the ruler.
    songeditor::invalidateRect(rec->mainRect);
    songeditor::invalidateRect(rec->rulerRect);
}

void SongEditor::onScrollBar(void* sliderPointer, int32_t event)
{
    auto* slider = static_cast<Slider*>(sliderPointer);
    Song* s = song();
    if (slider == nullptr || slider->owner == nullptr || s == nullptr)
        return;
    // The thumbs may have been dragged past each other, so they are sorted before use.
    const double p = std::min(Slider::thumbValue(slider, 0), Slider::thumbValue(slider, 1));
    const double q = std::max(Slider::thumbValue(slider, 0), Slider::thumbValue(slider, 1));
    if (slider->owner->id == SONG_EDITOR_AREA_TRACK_BAR) {
        // The 0.1 makes up for rounding in the difference: 7.9999 still counts as 8 rows. The
        // first row below is rounded to the nearest, so thumbs at 2.6 and 10.6 show rows 3 to 11.
        const auto count = int32_t(std::clamp(q - p + 0.1, 0.0, double(Song::TRACK_COUNT)));
        const auto first = int32_t(std::clamp(p + 0.5, 0.0, double(Song::TRACK_COUNT)));
        // Rebuilding the buttons is skipped while a drag stays within the same rows.
        if (first != s->firstVisibleTrack || first + count != s->lastVisibleTrack) {
            s->firstVisibleTrack = first;
            s->lastVisibleTrack = first + count;
            layoutTrackRows();
            const HostServiceTable& h = songeditor::services();
            songeditor::call(h.removeTrackOnoffButtons);
            songeditor::call(h.removeTrackSelectButtons);
            songeditor::call(h.buildTrackOnoffButtons);
            songeditor::call(h.buildTrackSelectButtons);
            songeditor::redrawTrackViews();
        }
        return;
    }
    if (slider->owner->id != SONG_EDITOR_AREA_TIME_BAR)
        return;
    SongEditorState& st = state();
    if (event == 1) {
        st.interacting = 1;
        st.fastDraw = st.fasterNavigationOn;
    }
    TimelineView& view = s->view;
    const double lo = slider->effectiveMinimum();
    const double hi = slider->effectiveMaximum();
    const double g = slider->effectiveGap();
    const double full = view.upperLimit - view.lowerLimit;
    const double w = q - p;
    const double range = hi - lo;
    // A bar with no room beyond its smallest thumb shows the whole song;
    // one whose thumbs span the whole bar starts at the song's start.
    const double fraction = range - g > 0.0 ? std::clamp((w - g) / (range - g), 0.0, 1.0) : 1.0;
    // On a bar of 0 to 100 with a gap of 10, thumbs at 9 and 64 give a fraction of 45 / 90 = 0.5.
    // For a song of 0 to 100 seconds and a smallest width of 2, the view is 51 seconds wide.
    const double width = fraction * (full - view.minWidth) + view.minWidth;
    double start = view.lowerLimit;
    // Scales the free travel of the thumbs to the free travel of the view: in that example 9 / 45
    // of 49 seconds, a start of 9.8. At the far end the view finishes exactly at the full length.
    if (range - w > 0.0)
        start = (p - lo) / (range - w) * (full - width);
    // A value that is not finite would spoil every later conversion between time and pixels, so
    // the old view is kept instead.
    if (std::isfinite(start) && std::isfinite(width)) {
        view.viewStart = start;
        view.viewEnd = start + width;
        setGridFromView(*s);
    }
    if (event == 3) {
        st.fastDraw = 0;
        st.interacting = 0;
    }
    songeditor::redrawAllViews();
}
