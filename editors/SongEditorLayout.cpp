// The track rows, the drop of a sample from the tray, the stored view
// settings of a song, and the grid the edits snap to.
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorHost.h"
#include "samples/Sample.h"
#include "samples/SampleAnalysis.h"

#include <algorithm>
#include <cmath>

namespace {

// A grid MusicalTime accepts and the beat arithmetic of the editor relies
// on: a positive power of two (1/1024 to 1024 subdivisions per beat).
bool isPowerOfTwoGrid(double grid)
{
    if (!std::isfinite(grid) || grid < MusicalTime::MIN_GRID || grid > MusicalTime::MAX_GRID)
        return false;
    int exponent = 0;
    return std::frexp(grid, &exponent) == 0.5;
}

}  // namespace

double SongEditor::snapGrid(const Song& s)
{
    return isPowerOfTwoGrid(s.grid) ? double(s.grid) : double(Song::DEFAULT_GRID);
}

double SongEditor::viewGrid(const Song& s)
{
    const double grid = s.view.gridStep(s.bpm);
    return isPowerOfTwoGrid(grid) ? grid : double(Song::DEFAULT_GRID);
}

void SongEditor::setGridFromView(Song& s)
{
    const float grid = float(viewGrid(s));
    if (s.grid != grid)
        s.grid = grid;
}

bool SongEditor::sanitizeSong(Song& s)
{
    bool changed = false;
    // Rows are at most a quarter of the area high (the waveform buffer's
    // bound) and the range lies inside the song's tracks.
    std::int64_t count = std::int64_t(s.lastVisibleTrack) - std::int64_t(s.firstVisibleTrack);
    count = std::clamp<std::int64_t>(count, MIN_VISIBLE_TRACKS, Song::TRACK_COUNT);
    const std::int64_t first = std::clamp<std::int64_t>(s.firstVisibleTrack, 0, Song::TRACK_COUNT - count);
    if (first != s.firstVisibleTrack || first + count != s.lastVisibleTrack) {
        s.firstVisibleTrack = std::int32_t(first);
        s.lastVisibleTrack = std::int32_t(first + count);
        changed = true;
    }
    if (s.trackCount != Song::TRACK_COUNT) {
        s.trackCount = Song::TRACK_COUNT;
        changed = true;
    }
    if (!isPowerOfTwoGrid(s.grid)) {
        s.grid = Song::DEFAULT_GRID;
        changed = true;
    }
    TimelineView& view = s.view;
    if (!std::isfinite(view.lowerLimit) || !std::isfinite(view.upperLimit) || view.lowerLimit > view.upperLimit) {
        view.lowerLimit = 0.0;
        view.upperLimit = 1.0;
        changed = true;
    }
    if (!std::isfinite(view.minWidth) || view.minWidth < 0.0) {
        view.minWidth = Song::MIN_VIEW_WIDTH;
        changed = true;
    }
    if (!std::isfinite(view.viewStart) || !std::isfinite(view.viewEnd) || view.viewStart > view.viewEnd) {
        view.viewStart = view.lowerLimit;
        view.viewEnd = view.upperLimit;
        changed = true;
    }
    return changed;
}

void SongEditor::layoutTrackRows()
{
    MajorPluginRecord* rec = record();
    Song* s = song();
    if (rec == nullptr || s == nullptr)
        return;
    (void)sanitizeSong(*s);
    const int32_t v = s->lastVisibleTrack - s->firstVisibleTrack;
    const int32_t height = rec->mainRect.bottom - rec->mainRect.top;
    // The step is single precision; the running position keeps full
    // precision, so the rounding carries into the next row.
    const float step = float(height) / float(v);
    double y = double(rec->mainRect.top);
    for (int32_t i = s->firstVisibleTrack; i < s->lastVisibleTrack; ++i) {
        Track& track = s->tracks[std::size_t(i)];
        track.rowTop = int32_t(y);
        y += double(step);
        track.rowHeight = int32_t(y) - track.rowTop;
    }
}

int32_t SongEditor::dropSampleAt(void* samplePointer, int32_t x, int32_t y)
{
    Song* s = song();
    auto* sample = static_cast<Sample*>(samplePointer);
    if (s == nullptr || sample == nullptr)
        return 0;
    (void)sanitizeSong(*s);
    // The row under y; the pixel row the layout's rounding can leave below
    // the last row (and anything above the first) goes to the nearest row.
    int32_t track = s->lastVisibleTrack - 1;
    for (int32_t i = s->firstVisibleTrack; i < s->lastVisibleTrack; ++i) {
        const Track& row = s->tracks[std::size_t(i)];
        if (y < row.rowTop && i == s->firstVisibleTrack) {
            track = i;
            break;
        }
        if (y >= row.rowTop && y < row.rowTop + row.rowHeight) {
            track = i;
            break;
        }
    }
    MusicalTime start;
    (void)start.setTempo(s->bpm, snapGrid(*s));
    (void)start.setSecondsQuantized(s->view.pixelToTime(x));
    const bool wasEmpty = s->boxCount() == 0;
    SampleBox* box = nullptr;
    {
        songeditor::EditGuard guard;
        box = static_cast<SampleBox*>(songeditor::addBoxToCurrentSong(&start, sample, track));
    }
    if (box == nullptr)
        return 0;
    if (wasEmpty) {
        // The first box hands its tempo to the song: now when it is known,
        // else when the analysis has found it.
        if (sample->functions.hasTempo != nullptr && sample->functions.hasTempo(sample))
            applySampleBpmToSong(sample);
        else
            sample->firstTempo = 1;
    }
    songeditor::updateSongLength(s);
    songeditor::updateSongScrollBars(s);
    songeditor::deselectAllInCurrentSong();
    SongEditorState& st = state();
    st.pressX = x;
    st.pressY = y;
    st.pressTime = s->view.pixelToTime(x);
    songeditor::openEffectChainFor(box);
    // The new box is already being moved: no threshold, no undo state.
    st.currentX = st.pressX;
    st.currentY = st.pressY;
    st.dragTime = st.pressTime;
    st.moveStarted = 1;
    st.moveArmed = 1;
    songeditor::redrawTrackViews();
    return 1;
}
