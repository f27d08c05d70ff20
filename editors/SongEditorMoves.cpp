// Moves of boxes in time and across tracks, and the edge drags that loop or
// stretch a box. Every change of a box's place in its track list happens
// under the edit guard: the players may be rendering the song.
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorHost.h"
#include "editors/SongEditorModel.h"
#include "samples/Sample.h"

#include <algorithm>
#include <cmath>

using namespace songeditor;

// Moves boxes along the time axis and between tracks, and resizes one box by its edge. A drag
// enters at dragMoveStep, which turns each mouse step into a row shift for moveSelectionTracks and
// a time shift for moveSelection; that one sends the first selected box through moveBox, then
// shifts the rest by the distance it really went. dragResizeBox is a separate path that works from
// values stored at the press. A box leaves its track list before its start changes and is inserted
// again afterwards, because the lists are walked in start order.
double SongEditor::moveBox(SampleBox* box, double delta, int32_t mode, Song* s)
{
    MajorPluginRecord* rec = record();
    if (box == nullptr || s == nullptr || rec == nullptr)
        return 0.0;
    // Taken before anything changes: s0 and e0 are needed for the repaint and the returned
    // distance, and len lets the end be rebuilt after the start was clamped or snapped.
    const double s0 = secondsOf(box->start);
    const double e0 = secondsOf(box->end);
    const double len = box->lengthSeconds();
    const int32_t track = trackOf(box, *s);
    if (track < 0)
        return 0.0;
    Track& list = s->tracks[std::size_t(track)];
    {
        EditGuard guard;
        (void)list.remove(box);
        box->start.addSeconds(delta);
        if (box->start.isBefore(0.0))
            (void)box->start.setSeconds(0.0);
        // Mode 1 snaps to the visible grid, mode 2 to the fine grid, and other values leave the
        // start where the delta put it.
        if (mode == 1)
            (void)box->start.setTempoQuantized(s->bpm, snapGrid(*s));
        else if (mode == 2)
            (void)box->start.setTempoQuantized(s->bpm, FINE_GRID);
        (void)box->setLength(len);
        (void)list.insert(box);
        // Tells the walk in moveSelection that this box is done.
        box->editMark = false;
    }
    if (box->end.isAfter(s->view.upperLimit)) {
        updateSongLength(s);
        updateSongScrollBars(s);
    }
    // The distance really moved, which clamping and snapping can make differ from delta: a start
    // at 1.0 moved by -3.0 without snapping stops at 0.0 and gives -1.0.
    const double d = secondsOf(box->start) - s0;
    // The span covers the old and the new place: a box at 2 to 4 moved by +1 repaints 2 to 5,
    // moved by -1 it repaints 1 to 4.
    const double from = d < 0.0 ? s0 + d : s0;
    const double to = d > 0.0 ? e0 + d : e0;
    if (s->view.viewEnd > from && s->view.viewStart < to) {
        const int32_t left = std::max(s->view.timeToPixel(from), rec->mainRect.left);
        const int32_t right = std::min(s->view.timeToPixel(to), rec->mainRect.right);
        invalidateRect(PluginRect{left, list.rowTop, right, list.rowTop + list.rowHeight});
    }
    return d;
}

void SongEditor::moveSelection(double delta, int32_t mode)
{
    Song* s = song();
    if (s == nullptr)
        return;
    SampleBox* lead = s->firstSelectedBox();
    if (lead == nullptr)
        return;
    // All marks are set before the first move. A box inserted again further along its list can be
    // met a second time by the walk below, and its cleared mark stops it from moving twice.
    for (Track& track : s->tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (item->selected)
                static_cast<SampleBox*>(item)->editMark = true;
    // In mode 3 only the lead box snaps and the others follow by the same distance unsnapped,
    // which keeps the spacing within the selection. In modes 1 and 2 each box snaps for itself.
    const double d = moveBox(lead, delta, mode == 3 ? 1 : mode, s);
    const int32_t others = mode == 3 ? 0 : mode;
    for (Track& track : s->tracks) {
        TimedItem* next = nullptr;
        for (TimedItem* item = track.first(); item != nullptr; item = next) {
            // Read ahead, because moveBox unlinks the item and may link it elsewhere.
            next = item->nextInTrack;
            auto* box = static_cast<SampleBox*>(item);
            if (box->selected && box != lead && box->editMark)
                (void)moveBox(box, d, others, s);
        }
    }
    invalidateArea(SONG_EDITOR_AREA_EFFECT_PANEL);
    invalidateArea(SONG_EDITOR_AREA_PANEL_STRIP);
}

void SongEditor::moveSelectionTracks(int32_t delta)
{
    Song* s = song();
    if (s == nullptr)
        return;
    int32_t minT = 100;
    int32_t maxT = -1;
    for (int32_t i = 0; i < Song::TRACK_COUNT; ++i) {
        for (TimedItem* item = s->tracks[std::size_t(i)].first(); item != nullptr; item = item->nextInTrack) {
            if (item->selected) {
                minT = std::min(minT, i);
                maxT = std::max(maxT, i);
            }
        }
    }
    if (maxT < 0)
        return;
    const int32_t count = std::min(s->trackCount, Song::TRACK_COUNT);
    // With 8 tracks and the lowest selected box on track 6, a delta of 3 is cut to 1, so the
    // selection shifts as a block and keeps its shape.
    if (maxT + delta >= count)
        delta = count - maxT - 1;
    if (minT + delta < 0)
        delta = -minT;
    if (delta == 0)
        return;
    const auto moveTrack = [&](int32_t i) {
        Track& from = s->tracks[std::size_t(i)];
        Track& to = s->tracks[std::size_t(i + delta)];
        TimedItem* next = nullptr;
        for (TimedItem* item = from.first(); item != nullptr; item = next) {
            // Saved first, since inserting the box into the other track rewrites its link.
            next = item->nextInTrack;
            if (!item->selected)
                continue;
            auto* box = static_cast<SampleBox*>(item);
            PluginRect r{};
            boxRect(box, i, &r);
            {
                EditGuard guard;
                (void)from.remove(box);
                // A refused insert puts the box back on its old track, so it is not left outside
                // every list.
                if (!to.insert(box))
                    (void)from.insert(box);
            }
            if (delta < 0)
                r.top -= to.rowHeight;
            else
                r.bottom += to.rowHeight;
            invalidateRect(r);
        }
    };
    // Only the tracks holding the selection move, and the clamps above keep
    // each of them inside the song; boxes arrive on tracks already done.
    if (delta < 0) {
        for (int32_t i = minT; i <= maxT; ++i)
            moveTrack(i);
    } else {
        // Moving down starts at the bottom. With boxes on tracks 2 and 3 and a delta of 1, track 3
        // empties into 4 before 2 fills 3; the other order would carry the boxes of track 2 on to
        // 4.
        for (int32_t i = maxT; i >= minT; --i)
            moveTrack(i);
    }
}

// Leaves out untouched when an argument is out of range, so callers should fill it beforehand, as
// moveTrack does.
void SongEditor::boxRect(SampleBox* box, int32_t track, PluginRect* out)
{
    MajorPluginRecord* rec = record();
    Song* s = song();
    if (box == nullptr || out == nullptr || rec == nullptr || s == nullptr || track < 0 ||
        track >= Song::TRACK_COUNT)
        return;
    const Track& row = s->tracks[std::size_t(track)];
    const auto clampX = [&](int32_t x) { return std::clamp(x, rec->mainRect.left, rec->mainRect.right); };
    out->left = clampX(s->view.timeToPixel(secondsOf(box->start)));
    out->right = clampX(s->view.timeToPixel(secondsOf(box->end)));
    out->top = row.rowTop;
    out->bottom = row.rowTop + row.rowHeight;
}

void SongEditor::dragMoveStep(int32_t x, int32_t y)
{
    Song* s = song();
    if (s == nullptr)
        return;
    SongEditorState& st = state();
    // Until the mouse has gone DRAG_THRESHOLD pixels on either axis, the press counts as a click.
    // Undo is saved once, before the first change, and the reference point is set to the press so
    // that the first step includes the travel so far.
    if (st.moveStarted == 0) {
        if (std::abs(x - st.pressX) < DRAG_THRESHOLD && std::abs(y - st.pressY) < DRAG_THRESHOLD)
            return;
        saveUndoState(s, UNDO_MOVE);
        st.currentX = st.pressX;
        st.currentY = st.pressY;
        st.moveStarted = 1;
        st.dragTime = st.pressTime;
    }
    const int32_t r0 = trackRowAtY(st.currentY, s);
    const int32_t r1 = trackRowAtY(y, s);
    if (r0 >= 0 && r1 >= 0 && r1 != r0)
        moveSelectionTracks(r1 - r0);
    const double t = s->view.pixelToTime(x);
    const double d = t - st.dragTime;
    if (d != 0.0)
        moveSelection(d, 0);
    st.currentX = x;
    st.currentY = y;
    st.dragTime = t;
}

void SongEditor::dragResizeBox(int32_t x, int32_t y)
{
    (void)y;
    MajorPluginRecord* rec = record();
    Song* s = song();
    SongEditorState& st = state();
    SampleBox* box = st.edgeBox;
    if (rec == nullptr || s == nullptr || box == nullptr)
        return;
    // Measured from the press on each call. Unlike in dragMoveStep, dragTime stays fixed here as
    // the edge's time at the press, so steps do not add up rounding.
    const double d = s->view.pixelToTime(x) - st.pressTime;
    const double s0 = secondsOf(box->start);
    const double grid = snapGrid(*s);
    {
    EditGuard guard;
    if (st.edgeMode == 0) {
        const double duration = durationOf(box->sample);
        (void)box->end.setSeconds(st.dragTime + d);
        const double l0 = st.dragTime - s0;
        // Without a length, a speed or a duration at the press there is no
        // ratio to stretch by: the end just follows the mouse.
        if (l0 > 0.0 && st.speedAtPress > 0.0 && duration > 0.0) {
            // The speed is the song time the whole sample takes. A 4 second sample may range from
            // 0.5 to 32 when in memory, otherwise from 2 to 8.
            const double limit = isInMemory(box->sample) ? 8.0 : 2.0;
            double speed = st.speedAtPress * (box->lengthSeconds() / l0);
            speed = std::clamp(speed, duration / limit, duration * limit);
            (void)box->setLength(l0 * speed / st.speedAtPress);
            const double e = secondsOf(box->end);
            // The end is snapped only to work out a speed that fits the grid, then put back at e
            // so that the edge keeps following the mouse.
            if (e != st.dragTime) {
                (void)box->end.setTempoQuantized(s->bpm, grid);
                // Snapping can drop the end onto the start; stepping it on avoids a speed of zero.
                if (std::fabs(box->lengthSeconds()) < 0.001)
                    stepBeatForm(box->end, 1);
                box->speed = st.speedAtPress * box->lengthSeconds() / l0;
                (void)box->end.setSeconds(e);
            }
            box->pitch = float(boxStretchSemitones(box));
        }
    } else {
        const int32_t track = trackOf(box, *s);
        Track* list = track >= 0 ? &s->tracks[std::size_t(track)] : nullptr;
        if (st.edgeMode == 1) {
            (void)box->end.setSeconds(st.dragTime + d);
        } else {
            if (list != nullptr)
                (void)list->remove(box);
            (void)box->start.setSeconds(st.dragTime + d);
            if (box->start.isBefore(0.0))
                (void)box->start.setSeconds(0.0);
        }
        const double least = gridStepSeconds(s->bpm, grid);
        // Also catches an edge dragged past the other one, where the length is negative: the end
        // is pushed to one grid step after the start.
        if (box->lengthSeconds() < least) {
            (void)box->setLength(least);
            (void)box->end.setTempoQuantized(s->bpm, grid);
        }
        if (st.edgeMode == 3) {
            if (list != nullptr)
                (void)list->insert(box);
            const double duration = durationOf(box->sample);
            if (duration > 0.0 && box->speed > 0.0) {
                // Keeps the sound in place while the start moves. With a duration of 4 and a speed
                // of 8, a start 1 second later skips 0.5 seconds of the sample. Since s0 was read
                // in this call, only this step's shift is added.
                box->offset += duration / box->speed * (secondsOf(box->start) - s0);
                box->offset = wrapOffset(box->offset, duration);
            }
        }
    }
    }
    const int32_t track = trackOf(box, *s);
    if (track >= 0) {
        const Track& row = s->tracks[std::size_t(track)];
        invalidateRect(PluginRect{rec->mainRect.left, row.rowTop, rec->mainRect.right, row.rowTop + row.rowHeight});
    }
    if (box->end.isAfter(s->view.viewEnd)) {
        updateSongLength(s);
        updateSongScrollBars(s);
    }
}
