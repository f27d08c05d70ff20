/*
 * Enters the editor's callbacks in the host's plug-in record and carries out its commands, status
 * texts and play position updates. The callbacks receive no context, so init keeps the record in a
 * file-wide pointer through which song() and services() work; shutdown clears it, and both then
 * fall back to null or an empty table. Commands that change the song's content or view first end a
 * box gesture where boxes may vanish, then edit, and afterwards bring length, grid, scroll bars
 * and dirty rectangles up to date as needed. playTime takes the UI lock itself when a skin exists.
 */
#include "editors/SongEditor.h"

#include "core/Song.h"
#include "editors/SongEditorHost.h"
#include "samples/Sample.h"
#include "shell/controls/SkinControl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t STATUS_SIZE = 128;
constexpr int32_t CURSOR_ARROW = 0;
constexpr int32_t CURSOR_LEFT_RIGHT = 1;
constexpr int32_t CURSOR_FOUR_WAY = 5;
// Frame of the Move/Zoom control that means Move.
constexpr int32_t MOVE_FRAME = 0;

// Null before init, after shutdown and after a failed init. It doubles as the "is the editor set
// up" test, so code using it checks for null first.
MajorPluginRecord* editorRecord = nullptr;
SongEditorState editorState;
// Shared by the track area texts: each new text overwrites the last, and statusRecord refers to
// this same storage, so a returned record shows whatever was written most recently.
char statusBuffer[STATUS_SIZE] = {};
TooltipRecord statusRecord{statusBuffer, CURSOR_ARROW};
char rulerText[] = "Use right mouse button to set loop start, or left mouse button to set loop stop.";
TooltipRecord rulerRecord{rulerText, CURSOR_LEFT_RIGHT};
// Lets services() hand out a reference even without a record. formatPlayTime then finds no host
// formatter here and writes its fixed text instead.
const HostServiceTable emptyServices{};

// Copies a text into the status buffer, cut to what it holds.
void setStatus(const char* text)
{
    // The text goes through "%s" because it can be a sample name: a percent sign in it must not be
    // taken as a format. At most 127 characters and the terminator are kept.
    std::snprintf(statusBuffer, STATUS_SIZE, "%s", text);
}

// A fixed label followed by a formatted play time, from character `at` on.
void setStatusWithTime(const char* label, std::size_t at, double seconds)
{
    // `at` has to equal the label's length. "Play at " has 8 characters, so the time starts at
    // index 8, on the label's terminator; a larger value would leave that terminator in front of
    // the time and hide it, a smaller one would overwrite the label.
    setStatus(label);
    // Room for 11 characters and the terminator, exactly what the fallback text of formatPlayTime
    // fills. A formatter supplied by the host has to stay within the same 12 bytes.
    char time[12] = {};
    songeditor::formatPlayTime(seconds, time);
    if (at < STATUS_SIZE)
        std::snprintf(statusBuffer + at, STATUS_SIZE - at, "%s", time);
}

// Does just the removing half. The caller lays the rows out anew and then calls the two build
// services, as the New command does.
void rebuildTrackButtons()
{
    const HostServiceTable& h = songeditor::services();
    songeditor::call(h.removeTrackOnoffButtons);
    songeditor::call(h.removeTrackSelectButtons);
}

}  // namespace

namespace songeditor {

// The reference points into the record, so it must not be kept beyond shutdown; callers fetch it
// again in each function.
const HostServiceTable& services() { return editorRecord != nullptr ? editorRecord->host : emptyServices; }

void formatPlayTime(double seconds, char* out)
{
    // The host stores its services as untyped function pointers; slot gives this one back its real
    // signature, which has to match what the host put there.
    const HostFn fn = services().formatPlayTime;
    if (fn != nullptr) {
        slot<void (*)(double, char*)>(fn)(seconds, out);
        return;
    }
    // Copies the terminator too: 11 visible characters plus one byte.
    std::memcpy(out, "00:00:00:00", 12);
}

void redrawAllViews()
{
    if (editorRecord == nullptr)
        return;
    invalidateRect(editorRecord->mainRect);
    invalidateRect(editorRecord->overviewRect);
    invalidateRect(editorRecord->rulerRect);
}

// Leaves the ruler alone, for changes such as a paste that concern the boxes and not the visible
// time range.
void redrawTrackViews()
{
    if (editorRecord == nullptr)
        return;
    invalidateRect(editorRecord->mainRect);
    invalidateRect(editorRecord->overviewRect);
}

}  // namespace songeditor

MajorPluginRecord* SongEditor::record() { return editorRecord; }
SongEditorState& SongEditor::state() { return editorState; }
Song* SongEditor::song() { return editorRecord != nullptr ? static_cast<Song*>(editorRecord->song) : nullptr; }

// Returns 1 when the editor is ready and 0 for a null record or when the waveform buffer can't be
// allocated. May be called again without a shutdown in between.
int32_t SongEditor::init(MajorPluginRecord* rec)
{
    if (rec == nullptr)
        return 0;
    // Both buffers are released before the state is reset, since the assignment overwrites their
    // pointers and would leak them. On the first call they are null, which free accepts.
    std::free(editorState.selectionSnapshot);
    std::free(editorState.waveformBuffer);
    editorState = SongEditorState{};
    std::snprintf(rec->name, PLUGIN_NAME_LENGTH, "%s", NAME);
    editorRecord = rec;
    rec->activate = activate;
    rec->deactivate = deactivate;
    rec->destroy = shutdown;
    rec->paintMain = paintTrackArea;
    rec->paintOverview = paintOverview;
    rec->paintRuler = paintRuler;
    rec->mouseMain = onTrackAreaMouse;
    rec->mouseOverview = onOverviewMouse;
    rec->mouseRuler = onRulerMouse;
    rec->statusText = statusText;
    rec->dropOnMain = dropSampleAt;
    rec->onCommand = onCommand;
    rec->onControl = onControl;
    rec->onKey = onKey;
    rec->songLength = songLength;
    rec->songChanged = songChanged;
    rec->onScroll = onScrollBar;
    rec->playTime = playTime;
    rec->optionsChanged = onOptionsChanged;
    rec->wantsSong = 1;
    rec->tempoGridInPanel = 1;
    rec->undoSupport = 1;
    rec->openUsesDialog = 1;
    // One box at a time is drawn here: at most one track row (a quarter of
    // the area, plus the rounding of the layout) by the area's width.
    const std::size_t rows = std::size_t(rec->mainHeight > 0 ? rec->mainHeight : 0) / 4 + 2;
    // For an area 600 wide and 400 high this gives 400 / 4 + 2 = 102 rows of 600 columns, or 61200
    // pixels of 4 bytes. Negative sizes count as 0.
    const std::size_t columns = std::size_t(rec->mainWidth > 0 ? rec->mainWidth : 0);
    // At least one column is requested, because calloc may answer a request for zero bytes with
    // null, which would look like a failure below.
    editorState.waveformBuffer = static_cast<std::uint32_t*>(std::calloc(rows * (columns > 0 ? columns : 1), 4));
    if (editorState.waveformBuffer == nullptr) {
        // Without the buffer the editor counts as not set up, so song() returns null again.
        editorRecord = nullptr;
        return 0;
    }
    // Counted in pixels, not bytes: drawSampleBox compares a box's width times height with it
    // before it renders into the buffer.
    editorState.waveformPixels = rows * (columns > 0 ? columns : 1);
    editorState.fastDraw = 0;
    return 1;
}

void SongEditor::shutdown()
{
    // Pointers and counts are reset along with the free, so a second shutdown or a later init
    // doesn't release the same memory twice.
    std::free(editorState.selectionSnapshot);
    editorState.selectionSnapshot = nullptr;
    editorState.snapshotCount = 0;
    std::free(editorState.waveformBuffer);
    editorState.waveformBuffer = nullptr;
    editorState.waveformPixels = 0;
    editorRecord = nullptr;
}

void SongEditor::activate()
{
    const HostServiceTable& h = songeditor::services();
    layoutTrackRows();
    // The song may have changed its view (or be another one) since the editor was current.
    if (Song* s = song())
        setGridFromView(*s);
    // The bars have to exist before they are given the song's range. They and the two button
    // groups are taken away again by deactivate.
    songeditor::call(h.createSongScrollBars);
    songeditor::updateSongScrollBars(song());
    songeditor::call(h.buildTrackOnoffButtons);
    songeditor::call(h.buildTrackSelectButtons);
}

void SongEditor::deactivate()
{
    const HostServiceTable& h = songeditor::services();
    songeditor::call(h.removeSongScrollBars);
    songeditor::call(h.removeTrackOnoffButtons);
    songeditor::call(h.removeTrackSelectButtons);
}

void SongEditor::songChanged()
{
    // Boxes came, went or were exchanged under the gesture: it holds none of them.
    endBoxGesture();
    layoutTrackRows();
    // A loaded song brings its own view, and the grid stored with it.
    if (Song* s = song())
        setGridFromView(*s);
}

void SongEditor::onOptionsChanged()
{
    // Options are cached here so that playTime needn't ask for them at each tick. The mask keeps
    // the low byte alone, so that byte decides whether the option is on.
    editorState.fasterNavigationOn = songeditor::fasterNavigation() & 0xFF;
    editorState.playFollowOn = songeditor::playFollow() & 0xFF;
}

void SongEditor::onControl(void* control, int32_t event)
{
    (void)control;
    (void)event;
}

void SongEditor::onCommand(int32_t controlId)
{
    Song* s = song();
    if (s == nullptr)
        return;
    const HostServiceTable& h = songeditor::services();
    switch (controlId) {
    case SONG_EDITOR_CONTROL_NEW:
        // The gesture goes first, because clear removes the boxes it may still point to.
        endBoxGesture();
        songeditor::stopAllPlayback();
        {
            // The inner block ends the guard's life before the length, buttons and scroll bars are
            // updated.
            songeditor::EditGuard guard;
            s->clear();
        }
        songeditor::updateSongLength(s);
        rebuildTrackButtons();
        // The whole track range becomes visible again, and this must be set before
        // layoutTrackRows, which works out the rows.
        s->firstVisibleTrack = 0;
        s->lastVisibleTrack = s->trackCount;
        layoutTrackRows();
        setGridFromView(*s);
        songeditor::updateSongScrollBars(s);
        songeditor::call(h.buildTrackOnoffButtons);
        songeditor::call(h.buildTrackSelectButtons);
        songeditor::redrawAllViews();
        break;
    case SONG_EDITOR_CONTROL_TEMPO:
        songeditor::updateSongLength(s);
        setGridFromView(*s);
        songeditor::updateSongScrollBars(s);
        songeditor::redrawAllViews();
        break;
    case SONG_EDITOR_CONTROL_COPY:
        songeditor::copySelectionToClipboard();
        break;
    case SONG_EDITOR_CONTROL_PASTE:
        endBoxGesture();
        songeditor::call(h.pasteClipboard);
        songeditor::updateSongLength(s);
        songeditor::updateSongScrollBars(s);
        songeditor::redrawTrackViews();
        break;
    case SONG_EDITOR_CONTROL_ERASE:
        // A dragged edge or box may be among the deleted ones.
        endBoxGesture();
        {
            songeditor::EditGuard guard;
            s->deleteSelection();
        }
        // Deleting the last boxes can shorten the song, so the length comes first and the view is
        // checked against its limits afterwards; the scroll bars then show the corrected view.
        songeditor::updateSongLength(s);
        if (s->view.isOutsideLimits())
            s->view.clamp();
        songeditor::updateSongScrollBars(s);
        songeditor::redrawAllViews();
        break;
    case SONG_EDITOR_CONTROL_PLUS1:
    case SONG_EDITOR_CONTROL_PLUS2:
    case SONG_EDITOR_CONTROL_MINUS1:
    case SONG_EDITOR_CONTROL_MINUS2: {
        const bool in = controlId == SONG_EDITOR_CONTROL_PLUS1 || controlId == SONG_EDITOR_CONTROL_PLUS2;
        // Zooming holds the middle of the view: for a view from 10 to 30 seconds the centre is 10
        // + 20 * 0.5 = 20. The grid follows because the width has changed.
        const double centre = s->view.viewStart + (s->view.viewEnd - s->view.viewStart) * 0.5;
        s->view.zoomAt(in ? 10 : -10, centre);
        setGridFromView(*s);
        songeditor::updateSongScrollBars(s);
        songeditor::redrawAllViews();
        break;
    }
    case SONG_EDITOR_CONTROL_PITCH_UP:
        songeditor::pitchSelectedBoxesUp();
        songeditor::updateSongLength(s);
        songeditor::redrawAllViews();
        break;
    case SONG_EDITOR_CONTROL_PITCH_DOWN:
        songeditor::pitchSelectedBoxesDown();
        songeditor::updateSongLength(s);
        songeditor::redrawAllViews();
        break;
    case SONG_EDITOR_CONTROL_LOOP: {
        songeditor::EditGuard guard;
        s->loopOn = !s->loopOn;
        break;
    }
    default:
        break;
    }
}

// The returned record is owned by the editor and reused. Null means the editor has no text for
// that area.
TooltipRecord* SongEditor::statusText(int32_t areaId, int32_t x, int32_t y)
{
    if (areaId == SONG_EDITOR_AREA_TRACKS)
        return trackAreaStatus(x, y);
    if (areaId == SONG_EDITOR_AREA_RULER)
        return &rulerRecord;
    return nullptr;
}

// The first match wins: the play cursor, a running move, a dragged edge, the box under the mouse,
// and last the hint for the background. Reordering the tests changes which text shows where they
// overlap.
TooltipRecord* SongEditor::trackAreaStatus(int32_t x, int32_t y)
{
    statusRecord.kind = CURSOR_ARROW;
    // Within two pixels of the play cursor counts as on it: a distance of 2 gives 4, a distance of
    // 3 gives 9. The widening keeps the subtraction from wrapping.
    const int64_t dx = int64_t(x) - editorState.cursorX;
    if (editorState.cursorDragActive != 0 || dx * dx <= 4) {
        setStatusWithTime("Play at ", 8, editorState.playSeconds);
        statusRecord.kind = CURSOR_LEFT_RIGHT;
        return &statusRecord;
    }
    // Just the cursor shape changes here; the text stays as the previous call left it.
    if (editorState.moveArmed != 0) {
        statusRecord.kind = CURSOR_FOUR_WAY;
        return &statusRecord;
    }
    if (editorState.edgeBox != nullptr) {
        setStatus(editorState.edgeMode != 0 ? "Loop sound" : "Stretch sound");
        statusRecord.kind = CURSOR_LEFT_RIGHT;
        return &statusRecord;
    }
    Song* s = song();
    if (s == nullptr) {
        setStatus("");
        return &statusRecord;
    }
    const double t = s->view.pixelToTime(x);
    // The stored range is cut to the track array, since it serves as an index below.
    const int32_t first = s->firstVisibleTrack < 0 ? 0 : s->firstVisibleTrack;
    const int32_t last = s->lastVisibleTrack > Song::TRACK_COUNT ? Song::TRACK_COUNT : s->lastVisibleTrack;
    for (int32_t i = first; i < last; ++i) {
        const Track& track = s->tracks[std::size_t(i)];
        if (y < track.rowTop || y >= track.rowTop + track.rowHeight)
            continue;
        auto* box = static_cast<SampleBox*>(track.findAt(t));
        // An empty spot in the row leaves the loop and gets the background hint.
        if (box == nullptr)
            break;
        const int32_t zone = edgeZoneAt(box, x, y);
        if (zone == 1 || zone == 3) {
            setStatus("Loop sound");
            statusRecord.kind = CURSOR_LEFT_RIGHT;
        } else if (zone == 2) {
            setStatus("Stretch sound");
            statusRecord.kind = CURSOR_LEFT_RIGHT;
        } else {
            // Names longer than the buffer are cut.
            setStatus(box->sample != nullptr ? box->sample->name.c_str() : "");
        }
        return &statusRecord;
    }
    const SkinControl* moveZoom = songeditor::findControl(SONG_EDITOR_CONTROL_MOVE_ZOOM);
    // With no Move/Zoom control in the skin, the mode counts as Move.
    const bool move = moveZoom == nullptr || moveZoom->currentFrame == MOVE_FRAME;
    if (move) {
        if (editorState.viewDragActive != 0)
            setStatusWithTime("View at ", 8, s->view.viewStart);
        else
            setStatus("Right click to move track");
    } else {
        // "View range " has 11 characters, hence the 11 as the time's position; "View at " above
        // has 8.
        if (editorState.viewDragActive != 0)
            setStatusWithTime("View range ", 11, s->view.viewEnd - s->view.viewStart);
        else
            setStatus("Right click to zoom track");
    }
    return &statusRecord;
}

void SongEditor::songLength(double lastEnd, void* lengthPointer)
{
    if (lengthPointer == nullptr)
        return;
    auto& length = *static_cast<MusicalTime*>(lengthPointer);
    // Starts as a copy of the caller's length so that anything else the value carries is kept and
    // just the time is replaced.
    MusicalTime end = length;
    (void)end.setSeconds(lastEnd);
    int32_t whole = 0;
    int32_t numerator = 0;
    int32_t denominator = 1;
    if (!end.beat(whole, numerator, denominator))
        whole = 0;
    // A last box ending at beat 10 and 1/4 gives a length of 10 + 32 = 42 and 1/4 beats. If the
    // end can't be read as a beat, the whole beats count from 0.
    length.setBeat(whole + TAIL_BEATS, numerator, denominator);
}

void SongEditor::playTime(double t)
{
    MajorPluginRecord* rec = editorRecord;
    Song* s = song();
    if (rec == nullptr || s == nullptr)
        return;
    // The view, the dirty region and the scroll bars belong to the UI lock.
    // The time comes from the refresh timer's own tick (never from inside
    // its listener walk) or from the UI thread, both free to wait for it; it
    // is recursive, so callers that already hold it pass.
    CriticalSection* ui = skinUi() != nullptr ? &skinUi()->lock : nullptr;
    // Stays empty when there is no skin; otherwise it holds the lock until the function returns,
    // including the rewind at the end.
    std::unique_lock<CriticalSection> held;
    if (ui != nullptr)
        held = std::unique_lock<CriticalSection>(*ui);
    editorState.playSeconds = t;
    const PluginRect& area = rec->mainRect;
    // The column painted last and the new one are both marked, so the old cursor is wiped. cursorX
    // isn't changed here: it stands for what is on screen.
    songeditor::invalidateRect(PluginRect{editorState.cursorX, area.top, editorState.cursorX + 1, area.bottom});
    const int32_t x = s->view.timeToPixel(t);
    if (x >= area.left && x < area.right)
        songeditor::invalidateRect(PluginRect{x, area.top, x + 1, area.bottom});
    // A held press suspends following, otherwise the view would move away under the user's drag.
    if (editorState.playFollowOn != 0 && editorState.interacting == 0) {
        TimelineView& view = s->view;
        const double width = view.viewEnd - view.viewStart;
        if (editorState.fasterNavigationOn != 0) {
            const double w = view.viewEnd - view.viewStart;
            bool moved = false;
            // Paging needs a width; a bounded number of pages guards a view
            // that stays put (a time far outside the song).
            for (int pages = 0; w > 0.0 && view.viewStart > t && pages < 100000; ++pages) {
                // Pages back by whole widths: with a view of 20 to 30 and t = 5 it goes to 10 to
                // 20, then 0 to 10.
                view.scrollBy(-w);
                moved = true;
            }
            for (int pages = 0; w > 0.0 && view.viewEnd < t && pages < 100000; ++pages) {
                // The same forwards: a view of 0 to 10 and t = 25 needs two pages and ends at 20
                // to 30.
                view.scrollBy(w);
                moved = true;
            }
            view.clamp();
            // Paging saves redraws: while t stays inside the view nothing moves, whereas the
            // centring branch redraws at each call.
            if (moved) {
                songeditor::redrawAllViews();
                songeditor::updateSongScrollBars(s);
            }
        } else {
            view.centerOn(t);
            songeditor::redrawAllViews();
            songeditor::updateSongScrollBars(s);
        }
        // Paging and centring keep the width but where the song's limits cut it.
        if (view.viewEnd - view.viewStart != width)
            setGridFromView(*s);
    }
    // The rewind reports time 0 back here: a song of length 0 must not
    // stop and rewind again from inside it.
    static bool rewinding = false;
    if (s->view.upperLimit <= t && !rewinding) {
        // Set before the two calls, and static, so that a nested playTime sees it. With a limit of
        // 0 and t = 0 the test 0 <= 0 would hold again in each nested call.
        rewinding = true;
        songeditor::call(songeditor::services().stopPlayback);
        songeditor::setPlayPosition(s, 0);
        rewinding = false;
    }
}
