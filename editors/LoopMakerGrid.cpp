// The grid operations: cells on and off (each on-cell is a box of the own
// song), rows emptied, the grid resized, and the redraws they ask for.
#include "editors/LoopMaker.h"

#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/LoopMakerHost.h"
#include "shell/tracks/SongEditGuard.h"

#include <algorithm>
#include <cstring>

namespace {

// The name is compared by strcmp in dropVolumePanning, so it must match the effect's own name to
// the letter, spaces and slash included.
constexpr const char* VOLUME_PANNING = "Volume / Panning";
constexpr std::int32_t MAX_SIDE = 16;
constexpr std::int32_t KIND_ROW = 1;
constexpr std::int32_t KIND_CELL = 2;

// Dereferences the state without a test, so the functions here that use it may run only between
// init and destroy.
LoopMakerState& st() { return *LoopMaker::state(); }

// The inverse of decodeCell. Ids depend on the current perRow(): with 16 cells per row, row 2,
// column 3 is 2064 + 2 * 16 + 3 = 2099, and after a grid change that same id names another cell.
std::int32_t cellId(std::int32_t r, std::int32_t c) { return LOOP_CELL_BASE + r * LoopMaker::perRow() + c; }

// With no target there is no value to show, and the knob keeps its last position.
void setKnob(std::int32_t id, const float* target, double minimum, double maximum)
{
    SkinControl* knob = loopmaker::findControl(id);
    if (knob == nullptr || target == nullptr)
        return;
    loopmaker::setKnobValue(knob, minimum, maximum, *target);
    loopmaker::refreshControl(id);
}

// The saved copy of a box's chain without its "Volume / Panning": the new
// box has one already, and the cell's volume and pan go into that.
void dropVolumePanning(EffectInstance*& chain)
{
    // The walk holds the address of the link, not the node, so removing the first effect updates
    // the caller's head pointer as well.
    EffectInstance** link = &chain;
    while (*link != nullptr) {
        EffectInstance* instance = *link;
        if (instance->effect != nullptr && std::strcmp(instance->effect->name, VOLUME_PANNING) == 0) {
            *link = instance->next;
            // Cut off from its successors first, because destroyEffectList takes a whole list and
            // would otherwise take the rest of the chain too. The link then already holds the
            // successor, so it does not advance.
            instance->next = nullptr;
            loopmaker::destroyEffectList(&instance);
        } else {
            link = &instance->next;
        }
    }
}

// Changes the caller's values in place. Hits give way before beats: 10 x 4 makes 40 cells, over
// 36, so it becomes 10 x 3; 16 x 16 becomes 16 x 2.
void setGridBounds(std::int32_t& b, std::int32_t& h)
{
    b = std::clamp(b, 1, MAX_SIDE);
    h = std::clamp(h, 1, MAX_SIDE);
    while (b * h > LOOP_MAX_CELLS && h > 1)
        --h;
    while (b * h > LOOP_MAX_CELLS && b > 1)
        --b;
}

}  // namespace

void LoopMaker::decodeCell(int32_t id)
{
    LoopMakerState& s = st();
    // At least 1, so that the division and remainder below never divide by zero.
    const std::int32_t n = std::max(1, perRow());
    // Ids below the base fall to the first cell, and ids past the end fall to the last row. With
    // 16 per row, 2099 gives index 35, hence row 2, column 3.
    const std::int32_t index = std::max(0, id - LOOP_CELL_BASE);
    s.selectedRow = std::min(index / n, s.rowCount - 1);
    s.selectedColumn = std::min(index % n, n - 1);
}

int32_t LoopMaker::setCell(int32_t id, bool on)
{
    decodeCell(id);
    LoopMakerState& s = st();
    const std::int32_t r = s.selectedRow;
    const std::int32_t c = s.selectedColumn;
    LoopRow& row = s.rows[r];
    // A row without a sample has nothing to place: the cell is selected, but its on flag stays as
    // it was.
    if (row.sample == nullptr) {
        selectItem(id, KIND_CELL);
        return 0;
    }
    LoopCell& cell = s.cells[r][c];
    cell.on = on ? 1 : 0;
    // Switching off forgets the settings, so a cell switched on again starts at full volume,
    // centred and unpitched.
    if (!on) {
        cell.volume = 100.0f;
        cell.pan = 0.0f;
        cell.pitch = 0;
    }
    // A nested call for the same cell skips the box work, so it can neither make a second box nor
    // delete one twice.
    if (cell.busy == 0) {
        cell.busy = 1;
        if (!on && cell.box != nullptr) {
            loopmaker::deleteBoxObject(cell.box);
            cell.box = nullptr;
        } else if (on && cell.box == nullptr) {
            const std::int32_t h = s.hitsPerBeat;
            MusicalTime position;
            // The column splits into a beat and a hit within it: with 4 hits per beat, column 6 is
            // beat 1, hit 2 of 4.
            position.setBeat(c / h, c % h, h);
            cell.box = loopmaker::addBoxToCurrentSong(&position, row.sample, r);
            if (cell.box == nullptr) {
                cell.on = 0;
                // The guard must be released on this early exit too, or the cell could never make
                // or delete a box again.
                cell.busy = 0;
                return 0;
            }
            (void)loopmaker::volumePanningInstance(cell.box);
            // The new box takes the cell's stored levels. Pitch is not applied here; setGrid does
            // that itself when it remakes boxes.
            loopmaker::setBoxVolumePan(cell.box, cell.volume, cell.pan);
        }
        cell.busy = 0;
    }
    selectItem(id, KIND_CELL);
    return cell.on;
}

void LoopMaker::clearRow(int32_t row, bool redraw)
{
    LoopMakerState& s = st();
    if (row < 0 || row >= s.rowCount)
        return;
    // Must run while the row still has its sample: setCell returns early without one and would
    // leave the boxes in the song.
    for (std::int32_t c = 0; c < perRow(); ++c)
        (void)setCell(cellId(row, c), false);
    // Cells beyond the grid have no box but would come back lit when the
    // grid grows: the row's cells all go off with its sample.
    for (std::int32_t c = std::max(perRow(), 0); c < LOOP_MAX_CELLS; ++c) {
        LoopCell& cell = s.cells[row][c];
        if (cell.savedChain != nullptr)
            loopmaker::destroyEffectList(&cell.savedChain);
        cell.on = 0;
        cell.volume = 100.0f;
        cell.pan = 0.0f;
        cell.pitch = 0;
    }
    s.rows[row].sample = nullptr;
    setLabel(s.rows[row], "---");
    if (SkinControl* tag = loopmaker::findControl(LOOP_ROW_TAG_BASE + row)) {
        // Copies the full size of the tag's name, so a label must never be shorter than that
        // array.
        std::memcpy(tag->name, s.rows[row].label, sizeof(tag->name));
        loopmaker::refreshControl(tag->id);
    }
    // Without redraw, the grid, knobs and strip are left for the caller to bring up to date.
    if (redraw) {
        syncControls();
        refreshKnobs();
        invalidateStrip();
    }
}

void LoopMaker::setGrid(int32_t b, int32_t h)
{
    LoopMakerState& s = st();
    setGridBounds(b, h);
    loopmaker::call(loopmaker::services().stopPlayback);
    // Read before beats and hits change, because the old controls and boxes are found by the old
    // row width.
    const std::int32_t oldPerRow = perRow();
    for (std::int32_t r = 0; r < s.rowCount; ++r)
        loopmaker::deleteControl(LOOP_ROW_TAG_BASE + r);
    for (std::int32_t id = LOOP_CELL_BASE; id < LOOP_CELL_BASE + s.rowCount * oldPerRow; ++id)
        loopmaker::deleteControl(id);
    // The boxes go; their effects wait in the cells.
    for (std::int32_t r = 0; r < s.rowCount; ++r)
        for (std::int32_t c = 0; c < oldPerRow; ++c)
            if (LoopCell& cell = s.cells[r][c]; cell.box != nullptr) {
                // A chain left from an earlier change is stale: the box's own one holds.
                if (cell.savedChain != nullptr)
                    loopmaker::destroyEffectList(&cell.savedChain);
                // The copy has to be taken before clearTrackBoxLists below, while the box and its
                // chain still exist.
                loopmaker::copyEffectList(&cell.box->effectChain, &cell.savedChain);
                dropVolumePanning(cell.savedChain);
            }
    s.beats = b;
    s.hitsPerBeat = h;
    Song* own = song();
    loopmaker::clearTrackBoxLists(own);
    // Covers the full arrays, not just the visible grid. A pointer left here would refer to a
    // removed box, and setCell makes a new box only where the pointer is null.
    for (auto& row : s.cells)
        for (LoopCell& cell : row)
            cell.box = nullptr;
    if (own != nullptr) {
        {
            SongEditGuard guard;
            own->leftMarker.setBeat(0, 0, 1);
            // The markers enclose exactly the grid: with 4 beats the right one stands at beat 4,
            // where the last beat ends.
            own->rightMarker.setBeat(s.beats, 0, 1);
        }
        loopmaker::updateSongLength(own);
    }
    layoutPads();
    for (std::int32_t r = 0; r < s.rowCount; ++r)
        for (std::int32_t c = 0; c < perRow(); ++c) {
            const std::int32_t id = cellId(r, c);
            SkinControl* control = loopmaker::findControl(id);
            LoopCell& cell = s.cells[r][c];
            // Cells outside the new grid are not visited and keep their on flag, settings and
            // saved chain. Kept cells hold their column, not their time: column 5 is beat 1, hit 1
            // at 4 hits per beat, but beat 1, hit 2 at 3.
            if (control == nullptr || cell.on != 1)
                continue;
            const std::int32_t v = setCell(id, true);
            // The pad shows what setCell achieved, so a cell whose box could not be made goes
            // dark.
            control->state = v;
            control->currentFrame = v;
            if (v == 1 && cell.box != nullptr) {
                if (cell.savedChain != nullptr) {
                    {
                        SongEditGuard guard;
                        // The saved chain has lost its "Volume / Panning", so the one setCell
                        // requested for the new box is not doubled.
                        loopmaker::copyEffectList(&cell.savedChain, &cell.box->effectChain);
                    }
                    loopmaker::destroyEffectList(&cell.savedChain);
                }
                loopmaker::setBoxVolumePan(cell.box, cell.volume, cell.pan);
                loopmaker::setBoxPitch(cell.box, float(cell.pitch));
            }
            redrawHighlights();
        }
    syncControls();
}

void LoopMaker::syncControls()
{
    LoopMakerState& s = st();
    for (std::int32_t r = 0; r < s.rowCount; ++r) {
        if (SkinControl* tag = loopmaker::findControl(LOOP_ROW_TAG_BASE + r); tag != nullptr && s.rows[r].sample)
            std::memcpy(tag->name, s.rows[r].label, sizeof(tag->name));
        for (std::int32_t c = 0; c < perRow(); ++c)
            if (SkinControl* cell = loopmaker::findControl(cellId(r, c))) {
                // The on flag serves both as control state and as picture frame: 0 is off, 1 is
                // on.
                cell->state = s.cells[r][c].on;
                cell->currentFrame = s.cells[r][c].on;
            }
    }
    loopmaker::invalidateArea(2);
}

void LoopMaker::refreshKnobs()
{
    setKnob(LOOP_CONTROL_VOLUME, st().volumeTarget, 0.0, 100.0);
    setKnob(LOOP_CONTROL_PANNING, st().panTarget, -100.0, 100.0);
}

void LoopMaker::redrawHighlights()
{
    // The previous highlight is redrawn too, so that its old frame disappears when the selection
    // moves.
    for (const LoopHighlight* h : {&st().highlight, &st().previousHighlight}) {
        const std::int32_t id = h->kind == KIND_ROW ? LOOP_ROW_TAG_BASE + h->row : h->kind == KIND_CELL ? h->cellId : 0;
        if (id == 0)
            continue;
        if (const SkinControl* control = loopmaker::findControl(id)) {
            PluginRect r = loopmaker::controlRect(*control);
            // Widened by 2 on each side to take in a frame around the control: 10 to 40 becomes 8
            // to 42.
            r.left -= 2;
            r.top -= 2;
            r.right += 2;
            r.bottom += 2;
            loopmaker::invalidateRect(r);
        }
    }
}

void LoopMaker::invalidateStrip()
{
    const MajorPluginRecord* rec = record();
    if (rec == nullptr)
        return;
    // Just the bottom 32 units of the main rectangle: with a bottom of 600, that is 568 to 600.
    loopmaker::invalidateRect(
        PluginRect{rec->mainRect.left, rec->mainRect.bottom - 32, rec->mainRect.right, rec->mainRect.bottom});
}
