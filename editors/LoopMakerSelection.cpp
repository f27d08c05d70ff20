// The highlight of LoopMaker's grid and what the arrow keys, the knobs, the
// value fields and the pitch commands do to the highlighted row or cell.
#include "editors/LoopMaker.h"

#include "editors/LoopMakerHost.h"

#include <algorithm>
#include <cmath>

namespace {

// Values of highlight.kind; 0 stands for no highlight.
constexpr std::int32_t KIND_ROW = 1;
constexpr std::int32_t KIND_CELL = 2;

// Dereferences without a test, so the state must exist. The confirm functions therefore test
// LoopMaker::state() before they do anything.
LoopMakerState& st() { return *LoopMaker::state(); }

std::int32_t cellId(std::int32_t r, std::int32_t c) { return LOOP_CELL_BASE + r * LoopMaker::perRow() + c; }

// Depends on selectedRow and selectedColumn, so decodeCell has to run first for the cell that is
// meant.
LoopCell& selectedCell() { return st().cells[st().selectedRow][st().selectedColumn]; }

// The host call takes pointers and the row is const, so it gets copies and the stored volume and
// pan stay as they are.
void reopenRowTrack(const LoopRow& row)
{
    if (row.track != nullptr) {
        float volume = row.volume;
        float pan = row.pan;
        loopmaker::openVolumePanningFor(row.track, &volume, &pan);
    }
}

void redrawRowCells(std::int32_t r)
{
    for (std::int32_t c = 0; c < LoopMaker::perRow(); ++c)
        loopmaker::refreshControl(cellId(r, c));
}

// Confirmations of the value fields: the editor calls them without the UI lock.
void confirmVolume(double value)
{
    // The lock is taken before the state is tested, so the test and the changes after it happen
    // under one hold of the lock.
    loopmaker::lockUi();
    if (LoopMaker::state() != nullptr) {
        LoopMaker::setSelectionVolume(value);
        LoopMaker::refreshKnobs();
        LoopMaker::invalidateStrip();
    }
    loopmaker::unlockUi();
}
void confirmPan(double value)
{
    loopmaker::lockUi();
    if (LoopMaker::state() != nullptr) {
        LoopMaker::setSelectionPan(value);
        LoopMaker::refreshKnobs();
        LoopMaker::invalidateStrip();
    }
    loopmaker::unlockUi();
}
// Rounds down and limits to -1000..1000 before the cast, because casting a double that does not
// fit an int is undefined. 4.9 gives 4, -1.5 gives -2, and infinity or NaN gives 0.
std::int32_t wholeValue(double value)
{
    if (!std::isfinite(value))
        return 0;
    return std::int32_t(std::clamp(std::floor(value), -1000.0, 1000.0));
}
// Changes one side of the grid and passes the current hits per beat on; confirmHits does the
// reverse.
void confirmBeats(double value)
{
    loopmaker::lockUi();
    if (LoopMaker::state() != nullptr)
        LoopMaker::setGrid(wholeValue(value), st().hitsPerBeat);
    loopmaker::unlockUi();
}
void confirmHits(double value)
{
    loopmaker::lockUi();
    if (LoopMaker::state() != nullptr)
        LoopMaker::setGrid(st().beats, wholeValue(value));
    loopmaker::unlockUi();
}

}  // namespace

// Makes a row or a cell the target of the knobs and value fields. The targets are pointers into
// the state, so later edits and paintField work on the stored numbers themselves.
void LoopMaker::selectItem(int32_t id, int32_t kind)
{
    LoopMakerState& s = st();
    // Copied before the highlight changes, since its old value is overwritten below.
    s.previousHighlight = s.highlight;
    s.highlight.kind = kind;
    loopmaker::deselectAll();
    if (kind == KIND_ROW) {
        // An id outside the tags lands on the nearest row. There must be at least one row, because
        // std::clamp needs its upper bound not to be below the lower.
        const std::int32_t r = std::clamp(id - LOOP_ROW_TAG_BASE, 0, s.rowCount - 1);
        s.highlight.row = r;
        s.highlight.cellId = 0;
        s.volumeTarget = &s.rows[r].volume;
        s.panTarget = &s.rows[r].pan;
        if (s.rows[r].track != nullptr)
            loopmaker::openVolumePanningFor(s.rows[r].track, s.volumeTarget, s.panTarget);
    } else if (kind == KIND_CELL) {
        s.highlight.row = 0;
        s.highlight.cellId = id;
        // Has to come before selectedCell, which reads the row and column that this sets.
        decodeCell(id);
        LoopCell& cell = selectedCell();
        s.volumeTarget = &cell.volume;
        s.panTarget = &cell.pan;
        if (cell.box != nullptr)
            loopmaker::openVolumePanningFor(cell.box, s.volumeTarget, s.panTarget);
    } else {
        s.highlight = LoopHighlight{0, 0, 0};
    }
    refreshKnobs();
    invalidateStrip();
}

// Directions 1 to 4 are left, right, up and down. The rows do not wrap around: a step past the
// first or last row stays there.
void LoopMaker::moveSelection(int32_t direction)
{
    LoopMakerState& s = st();
    const std::int32_t columnStep = direction == 1 ? -1 : direction == 2 ? 1 : 0;
    const std::int32_t rowStep = direction == 3 ? -1 : direction == 4 ? 1 : 0;
    const std::int32_t current = s.highlight.kind == KIND_ROW ? LOOP_ROW_TAG_BASE + s.highlight.row
                                 : s.highlight.kind == KIND_CELL ? s.highlight.cellId
                                                                 : 0;
    // With nothing highlighted, or when the highlighted control no longer exists, any arrow key
    // goes to the first cell.
    if (s.highlight.kind == 0 || loopmaker::findControl(current) == nullptr) {
        selectItem(LOOP_CELL_BASE, KIND_CELL);
    } else if (s.highlight.kind == KIND_ROW) {
        const std::int32_t r = std::clamp(s.highlight.row + rowStep, 0, s.rowCount - 1);
        // From a tag, right enters the row's first cell. Left stays on the tag, and up and down go
        // to the tag of the next row.
        if (columnStep == 1)
            selectItem(cellId(r, 0), KIND_CELL);
        else
            selectItem(LOOP_ROW_TAG_BASE + r, KIND_ROW);
    } else {
        decodeCell(s.highlight.cellId);
        const std::int32_t r = std::clamp(s.selectedRow + rowStep, 0, s.rowCount - 1);
        // Only the right end is limited here. Left from column 0 gives -1, which is kept on
        // purpose and selects the row's tag below.
        const std::int32_t c = std::min(s.selectedColumn + columnStep, perRow() - 1);
        if (c < 0)
            selectItem(LOOP_ROW_TAG_BASE + r, KIND_ROW);
        else
            selectItem(cellId(r, c), KIND_CELL);
    }
    redrawHighlights();
}

void LoopMaker::setSelectionVolume(double value)
{
    LoopMakerState& s = st();
    // Limited to 0..100, and a value that is not finite becomes full volume. Without that test NaN
    // would pass through std::clamp.
    const float v = float(std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : 100.0);
    if (s.highlight.kind == KIND_ROW) {
        LoopRow& row = s.rows[s.highlight.row];
        row.volume = v;
        if (row.track != nullptr)
            loopmaker::setBoxVolumePan(row.track, v, row.pan);
    } else if (s.highlight.kind == KIND_CELL) {
        decodeCell(s.highlight.cellId);
        LoopCell& cell = selectedCell();
        cell.volume = v;
        if (cell.box != nullptr)
            loopmaker::setBoxVolumePan(cell.box, v, cell.pan);
    }
}

// Works like setSelectionVolume, with both values sent to the host together, so the stored volume
// goes along unchanged.
void LoopMaker::setSelectionPan(double value)
{
    LoopMakerState& s = st();
    // Limited to -100..100; a value that is not finite becomes 0, the middle of the range.
    const float v = float(std::isfinite(value) ? std::clamp(value, -100.0, 100.0) : 0.0);
    if (s.highlight.kind == KIND_ROW) {
        LoopRow& row = s.rows[s.highlight.row];
        row.pan = v;
        if (row.track != nullptr)
            loopmaker::setBoxVolumePan(row.track, row.volume, v);
    } else if (s.highlight.kind == KIND_CELL) {
        decodeCell(s.highlight.cellId);
        LoopCell& cell = selectedCell();
        cell.pan = v;
        if (cell.box != nullptr)
            loopmaker::setBoxVolumePan(cell.box, cell.volume, v);
    }
}

// For a row, only whether step is positive counts, and the host moves all its boxes at once. For a
// cell, the full step is added to the stored pitch.
void LoopMaker::stepPitch(int32_t step)
{
    LoopMakerState& s = st();
    if (s.highlight.kind == KIND_ROW) {
        const std::int32_t r = s.highlight.row;
        // Clears the host's selection first, so that the pitch command reaches this row's boxes
        // and no others.
        loopmaker::deselectAll();
        bool any = false;
        for (std::int32_t c = 0; c < perRow(); ++c)
            if (SampleBox* box = s.cells[r][c].box) {
                loopmaker::selectBox(box);
                any = true;
            }
        if (any) {
            if (step > 0)
                loopmaker::pitchSelectedBoxesUp();
            else
                loopmaker::pitchSelectedBoxesDown();
        }
        loopmaker::deselectAll();
        // The selection was used for the boxes and is now cleared, so volume and panning are
        // opened again for the highlighted row's track.
        reopenRowTrack(s.rows[r]);
        if (any) {
            // The host did the change for the row, so the stored pitches are read back from the
            // boxes instead of being calculated here. The cast drops any fraction.
            for (std::int32_t c = 0; c < perRow(); ++c)
                if (LoopCell& cell = s.cells[r][c]; cell.box != nullptr)
                    cell.pitch = std::int32_t(loopmaker::boxPitch(cell.box));
            redrawRowCells(r);
        }
    } else if (s.highlight.kind == KIND_CELL) {
        decodeCell(s.highlight.cellId);
        LoopCell& cell = selectedCell();
        if (cell.box == nullptr)
            return;
        // No box is selected in this branch: the host call below acts on whatever is selected
        // already, so the highlighted cell's box must be the host's current selection.
        cell.pitch += step;
        loopmaker::setSelectedBoxesPitch(float(cell.pitch));
        loopmaker::refreshControl(s.highlight.cellId);
    }
}

// Sets an absolute pitch, where stepPitch moves by an amount. The new number is therefore stored
// directly in the cells and needs no reading back.
void LoopMaker::setSelectionPitch(int32_t semitones)
{
    LoopMakerState& s = st();
    if (s.highlight.kind == KIND_ROW) {
        const std::int32_t r = s.highlight.row;
        loopmaker::deselectAll();
        bool any = false;
        for (std::int32_t c = 0; c < perRow(); ++c)
            if (LoopCell& cell = s.cells[r][c]; cell.box != nullptr) {
                cell.pitch = semitones;
                loopmaker::selectBox(cell.box);
                any = true;
            }
        // Skipped for a row without boxes, so the host is not asked to change an empty selection.
        if (any)
            loopmaker::setSelectedBoxesPitch(float(semitones));
        loopmaker::deselectAll();
        reopenRowTrack(s.rows[r]);
        if (any)
            redrawRowCells(r);
    } else if (s.highlight.kind == KIND_CELL) {
        decodeCell(s.highlight.cellId);
        LoopCell& cell = selectedCell();
        if (cell.box == nullptr)
            return;
        cell.pitch = semitones;
        loopmaker::setSelectedBoxesPitch(float(semitones));
        loopmaker::refreshControl(s.highlight.cellId);
    }
}

// Opens the host's value editor over the field. It must be called with the UI lock held, and holds
// it again on return.
void LoopMaker::editValueField(int32_t areaId)
{
    LoopMakerState& s = st();
    const SkinArea* area = loopmaker::findArea(areaId);
    if (area == nullptr)
        return;
    const PluginRect rect{area->rect.left, area->rect.top, area->rect.right, area->rect.bottom};
    HostEditCommitFn commit = nullptr;
    const void* value = nullptr;
    // Kind 1 goes with the whole numbers, Beats and Hits, and kind 2 with the float values, Vol
    // and Pan. It must match the type behind the untyped value pointer.
    std::int32_t kind = 1;
    switch (areaId) {
    case LOOP_AREA_VOL: commit = confirmVolume; value = s.volumeTarget; kind = 2; break;
    case LOOP_AREA_PAN: commit = confirmPan; value = s.panTarget; kind = 2; break;
    case LOOP_AREA_BEATS: commit = confirmBeats; value = &s.beats; break;
    case LOOP_AREA_HITS: commit = confirmHits; value = &s.hitsPerBeat; break;
    default: return;
    }
    // Vol and Pan have no target until a row or cell has been selected, so there is nothing to
    // edit.
    if (value == nullptr)
        return;
    // The confirm functions take the lock themselves, so it is released while the editor runs. The
    // state may change in that time, which is why nothing read earlier is used after the lock is
    // taken again.
    loopmaker::unlockUi();
    loopmaker::editValue(commit, value, kind, rect);
    loopmaker::lockUi();
}
