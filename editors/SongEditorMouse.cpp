// The mouse and the arrow keys in the track area: selection by click and
// rubber band, move and edge drags, the play cursor drag, the view drag
// with the right button, the wheel, and the hit tests they share.
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "editors/SongEditorHost.h"
#include "editors/SongEditorModel.h"
#include "shell/controls/SkinControl.h"

#include <algorithm>
#include <cstdlib>
#include <new>

using namespace songeditor;

namespace {

constexpr uint32_t KEY_CTRL = 8;
// The four arrow codes are consecutive, which onKey relies on for its range check.
constexpr int32_t KEY_LEFT = 37;
constexpr int32_t KEY_UP = 38;
constexpr int32_t KEY_RIGHT = 39;
constexpr int32_t KEY_DOWN = 40;
constexpr double ARROW_STEP = 0.015625;  // seconds; then snapped to 1/64 beat

// x1 and x2 are the columns of the box's real edges and may lie outside the track area; cx1 and
// cx2 are the same edges cut to the area. An edge is in view when both values agree. For a box
// wholly outside, cx2 is less than cx1, so its width comes out negative and no handle is found.
struct Span {
    int32_t x1;
    int32_t x2;
    int32_t cx1;
    int32_t cx2;
};

Span spanOf(const SampleBox& box)
{
    const Song* s = SongEditor::song();
    const MajorPluginRecord* rec = SongEditor::record();
    Span span{0, 0, 0, 0};
    if (s == nullptr || rec == nullptr)
        return span;
    span.x1 = s->view.timeToPixel(secondsOf(box.start));
    span.x2 = s->view.timeToPixel(secondsOf(box.end));
    span.cx1 = std::max(span.x1, rec->mainRect.left);
    span.cx2 = std::min(span.x2, rec->mainRect.right);
    return span;
}

// Targets are tried in order: the play cursor, the box body, the box edge, and last the rubber
// band. The choice is left in the state (cursorDragActive, moveArmed, edgeBox or bandActive),
// which onLeftDrag and onLeftRelease read to carry the gesture on.
void onLeftPress(Song& s, int32_t x, int32_t y, uint32_t keyFlags)
{
    SongEditorState& st = SongEditor::state();
    st.pressX = x;
    st.pressY = y;
    st.pressTime = s.view.pixelToTime(x);
    st.interacting = 1;
    const bool ctrl = (keyFlags & KEY_CTRL) != 0;
    const int64_t dx = int64_t(x) - st.cursorX;
    // Two columns either side grab the cursor: at cursorX 100, that is 98 to 102. While the song
    // plays the press goes to whatever lies under it instead.
    if (dx * dx <= 4 && !isSongPlaying()) {
        st.cursorDragActive = 1;
        return;
    }
    if (SampleBox* box = boxAt(s, x, y)) {
        // The body must be tested before the edges. edgeZoneAt accepts both ends as soon as one
        // has a handle, so the columns next to an end cut off by the area are claimed as body here
        // first.
        if (SongEditor::isInBoxBody(box, x, y)) {
            if (!box->selected) {
                if (!ctrl)
                    deselectAllInCurrentSong();
                openEffectChainFor(box);
                st.pressTime = s.view.pixelToTime(x);
                st.moveStarted = 0;
                st.moveArmed = 1;
                redrawTrackViews();
            } else if (ctrl) {
                deselectObject(box);
                redrawTrackViews();
            } else {
                // A selected box pressed without Ctrl leaves the rest of the selection alone, so a
                // group is not lost when a drag of it begins.
                openEffectChainFor(box);
                st.pressTime = s.view.pixelToTime(x);
                st.moveStarted = 0;
                st.moveArmed = 1;
            }
            return;
        }
        const int32_t zone = SongEditor::edgeZoneAt(box, x, y);
        if (zone != 0) {
            // The upper right zone gives mode 1, the lower right zone mode 0 and the left zone
            // mode 3. snapEdge treats mode 3 as the start and the others as the end.
            st.edgeMode = zone == 2 ? 0 : zone;
            if (!ctrl)
                deselectAllInCurrentSong();
            openEffectChainFor(box);
            // Saved before the first drag step, since the undo state has to hold the boxes as they
            // were.
            saveUndoState(&s, UNDO_MOVE);
            st.pressTime = s.view.pixelToTime(x);
            st.currentX = st.pressX;
            // The drag counts from the edge's own time, not from the pointer, which may be some
            // columns inside the handle.
            st.dragTime = secondsOf(zone == 3 ? box->start : box->end);
            st.edgeBox = box;
            st.speedAtPress = box->speed;
            return;
        }
    }
    // With Ctrl the present selection is remembered, so the band can flip boxes against it;
    // otherwise the band starts from nothing.
    if (ctrl)
        SongEditor::snapshotSelection();
    else
        deselectAllInCurrentSong();
    st.moveArmed = 0;
    st.edgeBox = nullptr;
    st.cursorDragActive = 0;
    st.bandActive = 1;
    st.pressTime = s.view.pixelToTime(x);
    st.pressY = st.currentY = y;
    st.currentX = st.pressX;
}

void onLeftDrag(Song& s, const MajorPluginRecord& rec, int32_t x, int32_t y)
{
    SongEditorState& st = SongEditor::state();
    // Outside the area each drag event scrolls the view one step and pins x to the border column.
    // This comes before the drag steps below, so they convert x with the scrolled view.
    if (x < rec.mainRect.left || x >= rec.mainRect.right) {
        const bool left = x < rec.mainRect.left;
        x = left ? rec.mainRect.left : rec.mainRect.right - 1;
        s.view.scrollStep(left ? 1 : 2);
        updateSongScrollBars(&s);
        redrawAllViews();
    }
    y = std::clamp(y, rec.mainRect.top, rec.mainRect.bottom - 1);
    if (st.bandActive != 0)
        SongEditor::updateRubberBand(x, y);
    if (st.moveArmed != 0)
        SongEditor::dragMoveStep(x, y);
    if (st.edgeBox != nullptr)
        SongEditor::dragResizeBox(x, y);
    if (st.cursorDragActive != 0) {
        const double t = s.view.pixelToTime(x);
        {
            // The guard covers only the write of the position the player may be reading; playTime
            // runs after it is released.
            EditGuard guard;
            s.playPosition = secondsToFrames(t);
        }
        SongEditor::playTime(t);
    }
    invalidateRect(rec.overviewRect);
}

// The dragged edge snaps to the grid, at least one grid step from the other.
void snapEdge(Song& s, SampleBox& box, int32_t mode)
{
    const double grid = SongEditor::snapGrid(s);
    EditGuard guard;
    if (mode == 3) {
        // Kept from before the snap, as the offset below is corrected by how far the start really
        // moved.
        const double s0 = secondsOf(box.start);
        // The start keys the box's place in its list: out while it changes.
        const int32_t track = trackOf(&box, s);
        Track* list = track >= 0 ? &s.tracks[std::size_t(track)] : nullptr;
        if (list != nullptr)
            (void)list->remove(&box);
        (void)box.start.setTempoQuantized(s.bpm, grid);
        // Equal edges would leave an empty box. At 120 bpm and grid 4 a step is 0.125 s: with both
        // at 1.0 s the start goes to 0.875, with both at 0 the end goes to 0.125.
        if (box.start.equals(box.end)) {
            // A start at 0 cannot move left: the end moves out instead.
            if (gridStepSeconds(s.bpm, grid) <= secondsOf(box.start))
                stepBeatForm(box.start, -1);
            else
                stepBeatForm(box.end, 1);
        }
        if (list != nullptr)
            (void)list->insert(&box);
        // As at every step of the drag: the sample time under the start
        // moves at the box's playback ratio and stays inside the sample.
        const double duration = durationOf(box.sample);
        if (duration > 0.0 && box.speed > 0.0) {
            // With a duration of 2 and a speed of 4 the ratio is 0.5, so a start moved right by
            // 0.125 s advances the offset by 0.0625. A start moved left can take it below 0, and
            // wrapOffset then brings it in from the sample's end.
            box.offset += duration / box.speed * (secondsOf(box.start) - s0);
            box.offset = wrapOffset(box.offset, duration);
        }
    } else {
        (void)box.end.setTempoQuantized(s.bpm, grid);
        // The end steps to the right, so this branch needs no check against 0.
        if (box.start.equals(box.end))
            stepBeatForm(box.end, 1);
    }
}

// What a left press set returns to 0.
void releaseLeftGesture(SongEditorState& st)
{
    // Frees the array snapshotSelection allocated; the pointer is cleared so that the next gesture
    // cannot free it twice. The boxes themselves, edgeBox included, belong to the song and are
    // only forgotten.
    std::free(st.selectionSnapshot);
    st.selectionSnapshot = nullptr;
    st.snapshotCount = 0;
    st.moveArmed = 0;
    st.edgeBox = nullptr;
    st.edgeMode = 0;
    st.moveStarted = 0;
    st.interacting = 0;
    st.bandActive = 0;
    st.cursorDragActive = 0;
}

// Takes one last drag step at the release point, then settles the edit and updates length, view
// and scroll bars in that order, so the bars follow the final view. The gesture state is cleared
// last because the steps before it still read edgeBox and edgeMode.
void onLeftRelease(Song& s, int32_t x, int32_t y)
{
    SongEditorState& st = SongEditor::state();
    if (st.moveArmed != 0) {
        SongEditor::dragMoveStep(x, y);
        // A press that never became a move leaves the boxes where they were.
        if (st.moveStarted != 0) {
            SongEditor::moveSelection(0.0, 3);
            updateSongLength(&s);
            if (s.view.isOutsideLimits())
                s.view.clamp();
            updateSongScrollBars(&s);
        }
    }
    if (SampleBox* box = st.edgeBox) {
        SongEditor::dragResizeBox(x, y);
        snapEdge(s, *box, st.edgeMode);
        // A shorter last box shortens the song, as after a move: the length
        // is the one the song gets again whenever it is opened.
        updateSongLength(&s);
        if (s.view.isOutsideLimits())
            s.view.clamp();
        updateSongScrollBars(&s);
        openEffectChainFor(box);
        invalidateArea(SONG_EDITOR_AREA_EFFECT_PANEL);
    }
    releaseLeftGesture(st);
    redrawAllViews();
}

// Event 5 is the press, 6 the drag and 7 the release. A press on a box starts nothing, so its
// release finds no view drag and opens the effect picker; a press on empty space drags the view,
// and its release ends that drag even over a box.
void onRightButton(Song& s, const MajorPluginRecord& rec, int32_t event, int32_t x, int32_t y)
{
    SongEditorState& st = SongEditor::state();
    if (event == 5) {
        if (boxAt(s, x, y) != nullptr)
            return;
        st.pressX = x;
        st.pressY = y;
        st.pressTime = s.view.pixelToTime(x);
        st.viewDragActive = 1;
        st.fastDraw = st.fasterNavigationOn;
        st.interacting = 1;
    } else if (event == 6) {
        if (st.viewDragActive == 0)
            return;
        const SkinControl* moveZoom = findControl(SONG_EDITOR_CONTROL_MOVE_ZOOM);
        if (moveZoom == nullptr || moveZoom->currentFrame == 0) {
            // Start minus current: a drag from column 300 to 310 scrolls by -10. The press point
            // is moved along below, so each event applies only its own distance.
            const int32_t d = st.pressX - x;
            if (d != 0)
                s.view.scrollPixels(d);
        } else {
            // pressTime is not renewed during the drag, so the zoom stays anchored at the time
            // first pressed.
            s.view.zoomAt(st.pressY - y, st.pressTime);
            SongEditor::setGridFromView(s);
        }
        updateSongScrollBars(&s);
        st.pressX = x;
        st.pressY = y;
        redrawAllViews();
    } else if (event == 7) {
        if (st.viewDragActive != 0) {
            st.viewDragActive = 0;
            st.fastDraw = 0;
            st.interacting = 0;
            invalidateRect(rec.mainRect);
        } else if (SampleBox* box = boxAt(s, x, y)) {
            deselectAllInCurrentSong();
            selectBox(box);
            openEffectPicker(x, y);
            redrawTrackViews();
        }
    }
}

}  // namespace

// Side 0 is the left edge, any other value the right. The part in view must be wider than two
// handles, so they cannot meet and some body remains between them; an edge outside the area has no
// handle.
bool SongEditor::hasEdgeHandle(SampleBox* box, int32_t side)
{
    if (box == nullptr)
        return false;
    const Span span = spanOf(*box);
    if (span.cx2 - span.cx1 <= 2 * HANDLE_WIDTH)
        return false;
    return side == 0 ? span.x1 == span.cx1 : span.x2 == span.cx2;
}

// Only columns are compared, and a box without handles answers true for any x. The caller must
// already have found the box under the point, as onLeftPress does with boxAt.
bool SongEditor::isInBoxBody(SampleBox* box, int32_t x, int32_t y)
{
    (void)y;
    if (box == nullptr)
        return false;
    const bool left = hasEdgeHandle(box, 0);
    const bool right = hasEdgeHandle(box, 1);
    if (!left && !right)
        return true;
    const Span span = spanOf(*box);
    const int32_t from = left ? span.x1 + HANDLE_WIDTH : span.x1;
    const int32_t to = right ? span.x2 - HANDLE_WIDTH : span.x2;
    return x >= from && x < to;
}

// Gives 0 for no zone, 1 for the upper half of the right edge, 2 for its lower half and 3 for the
// left edge. In a row at 60 with height 41 the halves meet at 80: y 79 is zone 1, y 80 is zone 2.
int32_t SongEditor::edgeZoneAt(SampleBox* box, int32_t x, int32_t y)
{
    Song* s = song();
    if (box == nullptr || s == nullptr || (!hasEdgeHandle(box, 0) && !hasEdgeHandle(box, 1)))
        return 0;
    const int32_t track = trackOf(box, *s);
    if (track < 0 || track >= Song::TRACK_COUNT)
        return 0;
    const Track& row = s->tracks[std::size_t(track)];
    if (y < row.rowTop || y >= row.rowTop + row.rowHeight)
        return 0;
    const Span span = spanOf(*box);
    if (x >= span.x2 - HANDLE_WIDTH && x < span.x2)
        return y < row.rowTop + row.rowHeight / 2 ? 1 : 2;
    if (x >= span.x1 && x < span.x1 + HANDLE_WIDTH)
        return 3;
    return 0;
}

// Replaces any earlier snapshot. With nothing selected, or when the allocation fails, it stays
// null, which updateRubberBand reads as an empty selection.
void SongEditor::snapshotSelection()
{
    SongEditorState& st = state();
    std::free(st.selectionSnapshot);
    st.selectionSnapshot = nullptr;
    st.snapshotCount = 0;
    Song* s = song();
    const int32_t n = s != nullptr ? s->selectedBoxCount() : 0;
    if (n <= 0)
        return;
    auto** boxes = static_cast<SampleBox**>(std::malloc(std::size_t(n) * sizeof(SampleBox*)));
    if (boxes == nullptr)
        return;
    int32_t filled = 0;
    for (Track& track : s->tracks)
        for (TimedItem* item = track.first(); item != nullptr && filled < n; item = item->nextInTrack)
            if (item->selected)
                boxes[filled++] = static_cast<SampleBox*>(item);
    st.selectionSnapshot = boxes;
    st.snapshotCount = filled;
}

// Corners may come in any order, since a band dragged up or left has its right below its left. The
// comparison is strict: 10 to 20 and 20 to 30 only touch and do not overlap, and a band without
// width or height overlaps nothing.
bool SongEditor::rectsOverlap(const PluginRect& a, const PluginRect& b)
{
    const int32_t aLeft = std::min(a.left, a.right);
    const int32_t aRight = std::max(a.left, a.right);
    const int32_t aTop = std::min(a.top, a.bottom);
    const int32_t aBottom = std::max(a.top, a.bottom);
    const int32_t bLeft = std::min(b.left, b.right);
    const int32_t bRight = std::max(b.left, b.right);
    const int32_t bTop = std::min(b.top, b.bottom);
    const int32_t bBottom = std::max(b.top, b.bottom);
    return std::max(aLeft, bLeft) < std::min(aRight, bRight) && std::max(aTop, bTop) < std::min(aBottom, bBottom);
}

void SongEditor::updateRubberBand(int32_t x, int32_t y)
{
    Song* s = song();
    if (s == nullptr)
        return;
    SongEditorState& st = state();
    // The anchor column is worked out again from its time because onLeftDrag may have scrolled the
    // view since the press.
    st.pressX = s->view.timeToPixel(st.pressTime);
    st.currentX = x;
    st.currentY = y;
    const PluginRect band{st.pressX, st.pressY, st.currentX, st.currentY};
    for (Track& track : s->tracks) {
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack) {
            auto* box = static_cast<SampleBox*>(item);
            const PluginRect r{s->view.timeToPixel(secondsOf(box->start)), track.rowTop,
                               s->view.timeToPixel(secondsOf(box->end)), track.rowTop + track.rowHeight};
            const bool inBand = rectsOverlap(band, r);
            const bool inSnapshot =
                st.selectionSnapshot != nullptr &&
                std::find(st.selectionSnapshot, st.selectionSnapshot + st.snapshotCount, box) !=
                    st.selectionSnapshot + st.snapshotCount;
            // A box ends up selected when just one of the two holds, so the band flips what the
            // snapshot had. Since each step compares with the snapshot and not with the last step,
            // a box the band leaves again gets its earlier state back.
            if (inBand != inSnapshot)
                selectBox(box);
            else
                box->selected = false;
        }
    }
    redrawTrackViews();
}

// Drops a move, edge drag or band without the snapping and length update of a release. A cursor
// drag alone does not count as a box gesture and goes on.
void SongEditor::endBoxGesture()
{
    SongEditorState& st = state();
    if (st.moveArmed == 0 && st.edgeBox == nullptr && st.bandActive == 0 && st.selectionSnapshot == nullptr)
        return;
    releaseLeftGesture(st);
    // A right-button view drag held meanwhile goes on until its release.
    st.interacting = st.viewDragActive;
    redrawAllViews();
}

void SongEditor::onTrackAreaMouse(int32_t x, int32_t y, int32_t event, uint32_t keyFlags)
{
    MajorPluginRecord* rec = record();
    Song* s = song();
    if (rec == nullptr || s == nullptr)
        return;
    switch (event) {
    case 1:
        onLeftPress(*s, x, y, keyFlags);
        break;
    case 2:
        onLeftDrag(*s, *rec, x, y);
        break;
    case 3:
        onLeftRelease(*s, x, y);
        break;
    case 5:
    case 6:
    case 7:
        onRightButton(*s, *rec, event, x, y);
        break;
    case 13:
    case 14:
        // Zooms around the time under the pointer. The grid is taken from the view afterwards, as
        // its step depends on the new zoom.
        s->view.zoomAt(event == 13 ? 25 : -40, s->view.pixelToTime(x));
        setGridFromView(*s);
        updateSongScrollBars(s);
        redrawAllViews();
        break;
    default:
        break;
    }
}

void SongEditor::onKey(int32_t virtualKey, int32_t ctrl, int32_t shift)
{
    (void)ctrl;
    (void)shift;
    Song* s = song();
    if (s == nullptr || virtualKey < KEY_LEFT || virtualKey > KEY_DOWN)
        return;
    // With a selection the arrows edit the boxes: left and right shift them in time, up and down
    // across tracks. Without one they scroll the view or the visible rows.
    if (s->selectedBoxCount() > 0) {
        if (virtualKey == KEY_LEFT)
            moveSelection(-ARROW_STEP, 2);
        else if (virtualKey == KEY_RIGHT)
            moveSelection(ARROW_STEP, 2);
        else
            moveSelectionTracks(virtualKey == KEY_UP ? -1 : 1);
        updateSongLength(s);
        redrawAllViews();
        return;
    }
    if (virtualKey == KEY_LEFT || virtualKey == KEY_RIGHT) {
        s->view.scrollStep(virtualKey == KEY_LEFT ? 1 : 2);
    } else {
        const int32_t d = virtualKey == KEY_UP ? -1 : 1;
        // Both ends shift together or not at all, so the number of visible rows stays the same at
        // the first and last track.
        const bool fits = s->firstVisibleTrack + d >= 0 && s->lastVisibleTrack + d <= s->trackCount;
        if (fits) {
            s->firstVisibleTrack += d;
            s->lastVisibleTrack += d;
        }
        const HostServiceTable& h = services();
        // The row buttons are taken away before the layout and built after it, so they are made
        // against the new row positions.
        call(h.removeTrackOnoffButtons);
        call(h.removeTrackSelectButtons);
        layoutTrackRows();
        call(h.buildTrackOnoffButtons);
        call(h.buildTrackSelectButtons);
    }
    updateSongScrollBars(s);
    redrawAllViews();
}
