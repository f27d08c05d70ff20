/*
 * Runs a step grid in which each row holds a sample and each cell can be switched on or off. init
 * fills the host's record with static callbacks and creates the state they share; activate then
 * builds the controls and sets the song's loop to the grid's length. Mouse events arrive with a
 * control, whose id range tells cells from row tags. Rows and cells point into one song, so
 * layoutTracks has to run after a song change to drop the pointers into the old one.
 */
#include "editors/LoopMaker.h"

#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/LoopMakerHost.h"
#include "samples/Sample.h"
#include "shell/tracks/SongEditGuard.h"

#include <cstdlib>
#include <cstring>

namespace {

// Borrowed from the host: set by init, forgotten by destroy and not freed here.
MajorPluginRecord* theRecord = nullptr;
// Allocated by the first init and kept until destroy, so the grid outlives a deactivate. Most
// callbacks return early while it is null.
LoopMakerState* theState = nullptr;
// The song whose boxes and tracks the cells and rows point into.
Song* boundSong = nullptr;
const HostServiceTable emptyServices{};

constexpr std::int32_t EVENT_LEFT_PRESS = 1;
constexpr std::int32_t EVENT_LEFT_MOVE = 2;
constexpr std::int32_t EVENT_LEFT_RELEASE = 3;
constexpr std::int32_t EVENT_LEFT_DOUBLE = 4;
constexpr std::int32_t EVENT_RIGHT_PRESS = 5;
constexpr std::int32_t EVENT_RIGHT_MOVE = 6;
constexpr std::int32_t EVENT_RIGHT_RELEASE = 7;

constexpr std::int32_t COMMAND_TEMPO = 8;
constexpr std::int32_t COMMAND_NEW = 9;
constexpr std::int32_t COMMAND_PITCH_DOWN = 15;
constexpr std::int32_t COMMAND_PITCH_UP = 16;
constexpr std::int32_t COMMAND_COPY = 22;

constexpr std::int32_t KEY_LEFT = 37;
constexpr std::int32_t KEY_UP = 38;
constexpr std::int32_t KEY_RIGHT = 39;
constexpr std::int32_t KEY_DOWN = 40;

constexpr std::size_t LABEL_KEPT = 126;

// There is no upper bound: every id from LOOP_CELL_BASE up counts as a cell, and the row tags fill
// the range just below it.
bool isCell(std::int32_t id) { return id >= LOOP_CELL_BASE; }
bool isRowTag(std::int32_t id) { return id >= LOOP_ROW_TAG_BASE && id < LOOP_CELL_BASE; }

// Sets the resting state and the displayed frame together, so that a later return to state shows
// the same picture. Accepts null, as findControl may find nothing.
void setControlFrame(SkinControl* control, std::int32_t v)
{
    if (control == nullptr)
        return;
    control->state = v;
    control->currentFrame = v;
    loopmaker::refreshControl(control->id);
}

// Every cell under the mouse takes the stroke's mode.
void paintCellsUnderMouse(bool on)
{
    LoopMakerState& s = *theState;
    // One past the last cell id. With 4 beats of 4 hits each row takes 16 ids.
    const std::int32_t last = LOOP_CELL_BASE + s.rowCount * LoopMaker::perRow();
    for (std::int32_t id = LOOP_CELL_BASE; id < last; ++id) {
        if (!loopmaker::controlUnderMouse(id))
            continue;
        // setCell returns the frame to show for the cell, which is passed on to its control.
        const std::int32_t v = LoopMaker::setCell(id, on);
        setControlFrame(loopmaker::findControl(id), v);
        LoopMaker::redrawHighlights();
    }
}

// The row tag's caption follows the row's label (names fit: both are 128 bytes).
void showLabel(std::int32_t r)
{
    // Without a control for the row there is nothing to update; the label itself stays in the
    // state.
    if (SkinControl* tag = loopmaker::findControl(LOOP_ROW_TAG_BASE + r)) {
        static_assert(sizeof(tag->name) == sizeof(LoopRow::label));
        std::memcpy(tag->name, theState->rows[r].label, sizeof(tag->name));
        loopmaker::refreshControl(tag->id);
    }
}

// Carries out the click once onControlEvent has decided that the release counts. Pan and volume
// also refresh the knobs, which show those two values; resetting the pitch does not.
void releasedOnControl(SkinControl& control)
{
    const std::int32_t id = control.id;
    if (isRowTag(id)) {
        LoopMaker::selectItem(id, 1);
        LoopMaker::redrawHighlights();
        return;
    }
    switch (id) {
    case LOOP_CONTROL_MAKE_LOOP: LoopMaker::makeLoop(); return;
    case LOOP_CONTROL_RESET_PAN:
        LoopMaker::setSelectionPan(0.0);
        LoopMaker::refreshKnobs();
        return;
    case LOOP_CONTROL_RESET_PITCH: LoopMaker::setSelectionPitch(0); return;
    case LOOP_CONTROL_RESET_VOL:
        LoopMaker::setSelectionVolume(100.0);
        LoopMaker::refreshKnobs();
        return;
    default: return;
    }
}

}  // namespace

namespace loopmaker {
// Returns a reference, so the empty table used without a record has to be a static object. Callers
// can read the services before init and after destroy.
const HostServiceTable& services() { return theRecord != nullptr ? theRecord->host : emptyServices; }
}  // namespace loopmaker

MajorPluginRecord* LoopMaker::record() { return theRecord; }
LoopMakerState* LoopMaker::state() { return theState; }
Song* LoopMaker::song() { return theRecord != nullptr ? static_cast<Song*>(theRecord->song) : nullptr; }

// Beats times hits per beat, 4 * 4 = 16 after init. It is 0 without a state, so loops over a row's
// cells then do nothing.
int32_t LoopMaker::perRow() { return theState != nullptr ? theState->beats * theState->hitsPerBeat : 0; }

// Can run again on an existing state: the allocation is kept, while the grid size and the rows go
// back to their defaults. Returns 0 for a null record or when memory runs out.
int32_t LoopMaker::init(MajorPluginRecord* record)
{
    if (record == nullptr)
        return 0;
    std::strncpy(record->name, NAME, sizeof(record->name) - 1);
    record->activate = activate;
    record->deactivate = deactivate;
    record->destroy = destroy;
    record->paintMain = paintGrid;
    record->paintRuler = paintRuler;
    record->mouseMain = [](int32_t, int32_t, int32_t, uint32_t) {};
    record->statusText = tooltip;
    record->usesSample = usesSample;
    record->dropOnTray = onDropSample;
    record->onCommand = onCommand;
    record->onControl = onControlEvent;
    record->onArea = onAreaEvent;
    record->onKey = onKey;
    record->songLength = songLength;
    record->songChanged = layoutTracks;
    record->sampleNameChanged = onSampleNameChanged;
    record->boxSampleReplaced = onSampleReplaced;
    record->skinLoaded = onSkinLoaded;
    record->playTime = onPlayTime;
    record->wantsSong = 1;
    theRecord = record;
    if (theState == nullptr) {
        // The memory has to be zeroed, because resetRows tests each cell's savedChain before it
        // writes the cell.
        theState = static_cast<LoopMakerState*>(std::calloc(1, sizeof(LoopMakerState)));
        if (theState == nullptr)
            return 0;
    }
    pickTextColour();
    theState->labelColour = 0xFFFFFF;
    theState->beats = 4;
    theState->hitsPerBeat = 4;
    theState->rowCount = LOOP_ROWS;
    resetRows();
    // With no bound song, the next layoutTracks simply adopts the current one and does not treat
    // it as a song change.
    boundSong = nullptr;
    return 1;
}

// Covers all LOOP_ROWS rows, not just rowCount. It leaves row.track alone and takes no box out of
// the song, so the New command clears the rows and the song before it calls this.
void LoopMaker::resetRows()
{
    LoopMakerState& s = *theState;
    for (std::int32_t r = 0; r < LOOP_ROWS; ++r) {
        LoopRow& row = s.rows[r];
        row.volume = 100.0f;
        row.pan = 0.0f;
        row.sample = nullptr;
        std::memset(row.label, 0, sizeof(row.label));
        std::strcpy(row.label, "---");
        for (LoopCell& cell : s.cells[r]) {
            // A chain kept across a grid change is ours: freed, not forgotten.
            if (cell.savedChain != nullptr)
                loopmaker::destroyEffectList(&cell.savedChain);
            cell = LoopCell{0, 0, 100.0f, 0.0f, 0, nullptr, nullptr};
        }
    }
}

// The controls have to exist first: syncControls and layoutTracks work on them, and layoutTracks
// reads the row tags' positions to place the tracks.
void LoopMaker::activate()
{
    if (theState == nullptr)
        return;
    createTemplatedControls();
    layoutPads();
    createValueFields();
    // Without a target, onControlEvent ignores moves of the volume and panning knobs.
    theState->volumeTarget = nullptr;
    theState->panTarget = nullptr;
    refreshKnobs();
    invalidateStrip();
    selectItem(0, 0);
    syncControls();
    layoutTracks();
    loopmaker::call(loopmaker::services().buildTrackOnoffButtons);
    if (Song* own = song()) {
        SongEditGuard guard;
        // The loop runs from beat 0 to beat theState->beats, the same position that songLength
        // reports, so playback repeats exactly one pass of the grid. The guard covers all three
        // song changes.
        own->leftMarker.setBeat(0, 0, 1);
        own->rightMarker.setBeat(theState->beats, 0, 1);
        own->loopOn = true;
    }
}

// The state is kept, so the next activate can show the same grid again.
void LoopMaker::deactivate() { loopmaker::call(loopmaker::services().removeTrackOnoffButtons); }

// The saved chains are released before the state that holds their pointers. theRecord is cleared
// last, because services() returns the empty table once it is null.
void LoopMaker::destroy()
{
    if (theState != nullptr) {
        for (auto& row : theState->cells)
            for (LoopCell& cell : row)
                if (cell.savedChain != nullptr)
                    loopmaker::destroyEffectList(&cell.savedChain);
        std::free(theState);
    }
    theState = nullptr;
    boundSong = nullptr;
    theRecord = nullptr;
}

void LoopMaker::onCommand(int32_t controlId)
{
    if (theState == nullptr)
        return;
    switch (controlId) {
    case COMMAND_TEMPO: loopmaker::updateSongLength(song()); return;
    case COMMAND_NEW:
        // The rows are cleared while their cells still point to boxes. Only then is the song
        // emptied and the grid reset, and the controls are synchronised last, from the final
        // state.
        for (std::int32_t r = 0; r < theState->rowCount; ++r)
            clearRow(r, false);
        if (Song* own = song()) {
            SongEditGuard guard;
            own->clear();
        }
        theState->loopCounter = 0;
        resetRows();
        syncControls();
        refreshKnobs();
        invalidateStrip();
        return;
    case COMMAND_PITCH_DOWN: stepPitch(-1); return;
    case COMMAND_PITCH_UP: stepPitch(1); return;
    case COMMAND_COPY: loopmaker::copySelectionToClipboard(); return;
    default: return;
    }
}

// moveSelection numbers the directions 1 left, 2 right, 3 up and 4 down.
void LoopMaker::onKey(int32_t virtualKey, int32_t, int32_t)
{
    switch (virtualKey) {
    case KEY_LEFT: moveSelection(1); return;
    case KEY_RIGHT: moveSelection(2); return;
    case KEY_UP: moveSelection(3); return;
    case KEY_DOWN: moveSelection(4); return;
    default: return;
    }
}

// A press on a cell starts a stroke, moves extend it and the release ends it. The left button
// switches cells on and the right one switches them off, each with its own flag.
void LoopMaker::onControlEvent(void* control, int32_t event)
{
    auto* c = static_cast<SkinControl*>(control);
    if (c == nullptr || theState == nullptr)
        return;
    LoopMakerState& s = *theState;
    const std::int32_t id = c->id;
    switch (event) {
    case EVENT_LEFT_PRESS:
        if (isCell(id)) {
            decodeCell(id);
            s.leftPaint = 1;
            setControlFrame(c, setCell(id, true));
            redrawHighlights();
        } else if (c->type == SKIN_CONTROL_SMALL) {
            // Shows the pressed picture, one frame after the resting one; state itself does not
            // change.
            c->currentFrame = c->state + 1;
        }
        return;
    case EVENT_LEFT_MOVE:
        if (isCell(id)) {
            decodeCell(id);
            // The event's own control need not be the cell the mouse is on now, so the cells are
            // searched by mouse position.
            if (s.leftPaint != 0)
                paintCellsUnderMouse(true);
        } else if (isRowTag(id)) {
            // The tag looks pressed only while the mouse is over it, so dragging off it shows that
            // a release there will not select the row.
            c->currentFrame = loopmaker::controlUnderMouse(id) ? c->state + 1 : c->state;
        } else if (id == LOOP_CONTROL_VOLUME && s.volumeTarget != nullptr) {
            setSelectionVolume(loopmaker::knobValue(c, 0.0, 100.0));
            loopmaker::invalidateArea(LOOP_AREA_VOL);
        } else if (id == LOOP_CONTROL_PANNING && s.panTarget != nullptr) {
            setSelectionPan(loopmaker::knobValue(c, -100.0, 100.0));
            loopmaker::invalidateArea(LOOP_AREA_PAN);
        }
        return;
    case EVENT_LEFT_RELEASE:
        if (isRowTag(id))
            c->currentFrame = c->state;
        // Buttons come here only when the release was over them.
        if (!isCell(id) && (c->type == SKIN_CONTROL_BUTTON || loopmaker::controlUnderMouse(id)))
            releasedOnControl(*c);
        // Cleared whatever control the release belongs to, so that no stroke stays open.
        s.leftPaint = 0;
        return;
    case EVENT_RIGHT_PRESS:
        if (isCell(id)) {
            decodeCell(id);
            s.rightPaint = 1;
            setControlFrame(c, setCell(id, false));
            redrawHighlights();
        }
        return;
    case EVENT_RIGHT_MOVE:
        if (isCell(id)) {
            decodeCell(id);
            if (s.rightPaint != 0)
                paintCellsUnderMouse(false);
        }
        return;
    case EVENT_RIGHT_RELEASE:
        // A right click on a row tag clears the row; subtracting the base turns the id into the
        // row index.
        if (isRowTag(id))
            clearRow(id - LOOP_ROW_TAG_BASE, true);
        s.rightPaint = 0;
        return;
    default: return;
    }
}

// The value field areas have consecutive ids from LOOP_AREA_VOL to LOOP_AREA_HITS, so a range test
// is enough. Other areas and other events are ignored.
void LoopMaker::onAreaEvent(void* area, int32_t event)
{
    const auto* a = static_cast<const SkinArea*>(area);
    if (a != nullptr && event == EVENT_LEFT_DOUBLE && a->id >= LOOP_AREA_VOL && a->id <= LOOP_AREA_HITS)
        editValueField(a->id);
}

// The records and texts are static because the caller receives pointers to them. Other ids give
// null.
TooltipRecord* LoopMaker::tooltip(int32_t id, int32_t, int32_t)
{
    static char volumeText[] = "Alter selection volume";
    static char panText[] = "Alter selection panning";
    static TooltipRecord volumeTip{volumeText, 2};
    static TooltipRecord panTip{panText, 2};
    if (id == LOOP_CONTROL_VOLUME)
        return &volumeTip;
    if (id == LOOP_CONTROL_PANNING)
        return &panTip;
    return nullptr;
}

// Looks through every row of the table, including any beyond rowCount.
int32_t LoopMaker::usesSample(void* sample)
{
    if (theState == nullptr || sample == nullptr)
        return 0;
    for (const LoopRow& row : theState->rows)
        if (row.sample == sample)
            return 1;
    return 0;
}

void LoopMaker::setLabel(LoopRow& row, const char* name)
{
    // The zero fill provides the terminator: strncpy adds none when the name has 126 characters or
    // more, and the last two of the 128 bytes then stay zero. A null name leaves an empty label.
    std::memset(row.label, 0, sizeof(row.label));
    if (name == nullptr)
        return;
    // Cut at 126 characters whatever the name's length.
    std::strncpy(row.label, name, LABEL_KEPT);
}

void LoopMaker::onDropSample(void* sample, int32_t x, int32_t y)
{
    if (theState == nullptr || sample == nullptr)
        return;
    // The first row tag that contains the point takes the sample, edges included: a tag at left 10
    // with width 20 accepts x from 10 to 30. A drop elsewhere changes nothing.
    for (std::int32_t r = 0; r < theState->rowCount; ++r) {
        const SkinControl* tag = loopmaker::findControl(LOOP_ROW_TAG_BASE + r);
        if (tag == nullptr || x < tag->left || x > tag->left + tag->width || y < tag->top ||
            y > tag->top + tag->height)
            continue;
        LoopRow& row = theState->rows[r];
        auto* s = static_cast<Sample*>(sample);
        setLabel(row, s->name.c_str());
        showLabel(r);
        // Dropping the same sample again only renews the label. A different one is also given to
        // the boxes already placed in this row, so they do not keep the old sample.
        if (row.sample != s) {
            row.sample = s;
            for (std::int32_t c = 0; c < perRow(); ++c)
                if (LoopCell& cell = theState->cells[r][c]; cell.box != nullptr)
                    loopmaker::setBoxSample(cell.box, s);
        }
        loopmaker::refreshControl(LOOP_ROW_TAG_BASE + r);
        return;
    }
}

// The length is that of one grid pass and depends only on the beats, not on which cells are on.
void LoopMaker::songLength(double, void* length)
{
    if (length != nullptr && theState != nullptr)
        static_cast<MusicalTime*>(length)->setBeat(theState->beats, 0, 1);
}

void LoopMaker::layoutTracks()
{
    Song* own = song();
    if (theState == nullptr || own == nullptr)
        return;
    // The first song is only remembered. A later change of song drops the pointers into the old
    // one before anything can follow them.
    if (own != boundSong) {
        if (boundSong != nullptr) {
            // Another song took the place of ours: the boxes and tracks the
            // grid pointed at went with the old one, so the grid starts empty.
            for (auto& row : theState->cells)
                for (LoopCell& cell : row)
                    cell.box = nullptr;
            resetRows();
            for (std::int32_t r = 0; r < theState->rowCount; ++r) {
                // resetRows does not touch the track pointers, so they are fetched again for the
                // new song.
                theState->rows[r].track = loopmaker::trackRecord(r);
                showLabel(r);
            }
            theState->highlight = theState->previousHighlight = LoopHighlight{0, 0, 0};
            theState->volumeTarget = theState->panTarget = nullptr;
            syncControls();
        }
        boundSong = own;
    }
    for (std::int32_t r = 0; r < theState->rowCount; ++r)
        if (const SkinControl* tag = loopmaker::findControl(LOOP_ROW_TAG_BASE + r)) {
            // Copies the tag's position to the track on every call, so track and row tag stay
            // level. The song needs at least rowCount tracks, as the index is not checked.
            own->tracks[std::size_t(r)].rowTop = tag->top;
            own->tracks[std::size_t(r)].rowHeight = tag->height;
        }
}

void LoopMaker::onSampleNameChanged(void* sample)
{
    if (theState == nullptr || sample == nullptr)
        return;
    // Several rows may hold the same sample, so the search does not stop at the first match.
    for (std::int32_t r = 0; r < theState->rowCount; ++r)
        if (theState->rows[r].sample == sample) {
            setLabel(theState->rows[r], static_cast<Sample*>(sample)->name.c_str());
            showLabel(r);
        }
}

// Replays a drop for each affected row, at a point one pixel inside its tag, so that label, row
// and boxes change through the same code as a real drop.
void LoopMaker::onSampleReplaced(void*, void* oldSample, void* newSample)
{
    if (theState == nullptr || oldSample == nullptr)
        return;
    for (std::int32_t r = 0; r < theState->rowCount; ++r)
        if (theState->rows[r].sample == oldSample)
            if (const SkinControl* tag = loopmaker::findControl(LOOP_ROW_TAG_BASE + r))
                onDropSample(newSample, tag->left + 1, tag->top + 1);
}

void LoopMaker::onSkinLoaded()
{
    if (theState == nullptr)
        return;
    pickTextColour();
    theState->labelColour = 0xFFFFFF;
}
