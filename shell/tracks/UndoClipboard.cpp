/*
 * Keeps one step of undo and redo for sample boxes, plus copy and paste, using two spare songs
 * held by the track interface. saveUndoState runs before an edit and fills the undo song;
 * undoLastEdit and redoLastEdit then act on it and pass availability back and forth through the
 * flags. A deletion is undone by inserting copies and redone by deleting them, while a move goes
 * both ways through the same exchange in swapWithUndoCopies. Copy links between boxes are looked
 * up in the current song before they are followed.
 */
#include "shell/tracks/UndoClipboard.h"

#include "core/Song.h"
#include "core/SongUndo.h"
#include "engine/plugins/ItemEffects.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/SongEditGuard.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/commands/UserCommand.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

constexpr std::int32_t CONTROL_ID_UNDO = 52;
constexpr std::int32_t CONTROL_ID_REDO = 53;
constexpr std::int32_t AREA_ID_RULER = 3;
constexpr std::int32_t AREA_ID_OVERVIEW = 6;

bool currentMajorSupportsUndo()
{
    const MajorPluginRecord* major = pluginSystem().currentMajor();
    return major != nullptr && major->undoSupport != 0;
}

void setEnabled(std::int32_t id, bool enabled)
{
    if (SkinUi* skin = skinUi())
        skin->setControlEnabled(id, enabled);
}

// The song the track interface keeps in `slot`, made when first needed.
Song* ownSong(Song* TrackInterface::*slot)
{
    TrackInterface* ti = trackInterface();
    if (ti == nullptr)
        return nullptr;
    // The song is made once and then reused, so a caller has to empty it before refilling it. A
    // failed allocation gives null, which both callers test for.
    if (ti->*slot == nullptr)
        ti->*slot = new (std::nothrow) Song();
    return ti->*slot;
}

Song* currentSong()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->currentSong : nullptr;
}

void redrawSongAreas()
{
    if (SkinUi* skin = skinUi()) {
        skin->invalidateArea(AREA_ID_RULER);
        skin->invalidateArea(AREA_TRACKS);
        skin->invalidateArea(AREA_ID_OVERVIEW);
    }
}

// The track of `song` that holds `box`, found by identity alone: the box
// may have been deleted, so it is never read.
std::int32_t trackHoldingBox(const SampleBox* box, const Song& song)
{
    // A cleared link arrives here as null and gets the same answer as a box that has left the
    // song.
    if (box == nullptr)
        return -1;
    for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t)
        for (const TimedItem* item = song.tracks[t].first(); item != nullptr; item = item->nextInTrack)
            if (item == box)
                return t;
    return -1;
}

// The effect panel lets go of a box about to be deleted.
void closeEffectOf(const SampleBox* box)
{
    PluginSystem& plugins = pluginSystem();
    if (const EffectRecord* current = plugins.currentEffect(); current != nullptr && current->object == box)
        plugins.closeCurrentEffect();
}

// A copy of the box with a copy of its effect chain, inserted into `track`.
void insertCopyWithEffects(SampleBox& box, Track& track)
{
    // Cloning and copying the effects happen before the guard is taken, which keeps the locked
    // stretch short. The copy belongs to this function until insert accepts it, so a refused one
    // is deleted here.
    SampleBox* copy = cloneBox(box);
    if (copy == nullptr)
        return;
    copyEffectChain(box, *copy);
    SongEditGuard guard;
    if (!track.insert(copy))
        delete copy;
}

// The clipboard box's times given the tempo of the song it is pasted into,
// keeping its place in seconds (the clipboard may come from another tempo).
void takeTempoOf(const Song& song, SampleBox& box)
{
    for (MusicalTime* time : {&box.start, &box.end}) {
        // A time already in the song's tempo and grid is spared the round trip through seconds.
        // The comparison is exact, so even a tiny tempo difference leads to a conversion.
        if (time->tempoValid && time->bpm == song.bpm && time->grid == double(song.grid))
            continue;
        double seconds = 0.0;
        if (!time->seconds(seconds))
            continue;
        // The seconds were read above, under the old tempo, and are written back under the new
        // one. A start at 2.0 s in a 120 bpm clipboard thus stays at 2.0 s in a 60 bpm song.
        if (time->setTempo(song.bpm, double(song.grid)))
            (void)time->setSeconds(seconds);
    }
}

void exchangeState(SampleBox& a, SampleBox& b)
{
    // Sample, effects and copy links are not exchanged. The box in the current song therefore
    // stays the same object, and the undo box's copiedFrom still names it for the next exchange.
    std::swap(a.start, b.start);
    std::swap(a.end, b.end);
    std::swap(a.selected, b.selected);
    std::swap(a.speed, b.speed);
    std::swap(a.pitch, b.pitch);
    std::swap(a.offset, b.offset);
}

bool songPlaysSample(const Song* song, const Sample& sample)
{
    // A song that was not made yet plays nothing, so callers may pass the undo or clipboard
    // pointer unchecked.
    if (song == nullptr)
        return false;
    for (const Track& track : song->tracks)
        for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (static_cast<const void*>(item->sample) == static_cast<const void*>(&sample))
                return true;
    return false;
}

// Undo and redo exchange boxes of the current editor's song: a gesture of
// the editor that still holds one of them ends now.
void tellEditorBoxesChanged()
{
    if (const MajorPluginRecord* major = pluginSystem().currentMajor(); major != nullptr && major->songChanged != nullptr)
        major->songChanged();
}

class UndoLevel final : public SongUndo {
public:
    // The leading :: is needed: without it the name would find this member and the call would
    // recurse without end.
    void saveUndoState(Song& song, UndoKind kind) override { ::saveUndoState(song, kind); }
};

UndoLevel undoLevel;

}  // namespace

SongUndo& shellSongUndo() { return undoLevel; }

SampleBox* cloneBox(SampleBox& box)
{
    auto* copy = new (std::nothrow) SampleBox();
    if (copy != nullptr)
        SampleBox::copyInto(*copy, box);
    return copy;
}

// Reads box->listNode, so the box must still exist; for links that may be stale there is
// trackHoldingBox. The node's list and a walk of the track must agree, so a box of another song
// gives -1.
std::int32_t trackIndexOfBox(const SampleBox* box, const Song& song)
{
    if (box == nullptr || box->listNode == nullptr)
        return -1;
    for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t)
        if (box->listNode->list == &song.tracks[t] && trackHoldingBox(box, song) == t)
            return t;
    return -1;
}

void clearTrackBoxLists(Song& song)
{
    SongEditGuard guard;
    for (Track& track : song.tracks)
        track.clear();
}

void setUndoAvailable(std::uint8_t available)
{
    if (TrackInterface* ti = trackInterface())
        ti->undoAvailable = available;
    setEnabled(CONTROL_ID_UNDO, available != 0);
    if (available == 0)
        setEnabled(CONTROL_ID_REDO, false);
}

void clearUndo()
{
    TrackInterface* ti = trackInterface();
    if (ti == nullptr)
        return;
    // The song is emptied but stays allocated for the next saveUndoState.
    if (ti->undoSong != nullptr)
        clearTrackBoxLists(*ti->undoSong);
    ti->undoAvailable = 0;
    ti->redoAvailable = 0;
    setEnabled(CONTROL_ID_UNDO, false);
    setEnabled(CONTROL_ID_REDO, false);
}

void showUndoState()
{
    const TrackInterface* ti = trackInterface();
    // Only the controls depend on the editor's support. The flags are left as they are, so an
    // available step shows again once an editor with undo support is current.
    const bool support = currentMajorSupportsUndo();
    setEnabled(CONTROL_ID_UNDO, support && ti != nullptr && ti->undoAvailable != 0);
    setEnabled(CONTROL_ID_REDO, support && ti != nullptr && ti->redoAvailable != 0);
}

void saveUndoState(Song& song, UndoKind kind)
{
    TrackInterface* ti = trackInterface();
    // Without undo support nothing is removed either: for a deletion, the selected boxes are still
    // in the song on return.
    if (ti == nullptr || !currentMajorSupportsUndo())
        return;
    Song* undo = ownSong(&TrackInterface::undoSong);
    if (undo == nullptr)
        return;
    {
        SongEditGuard guard;
        undo->clear();
        if (kind == UndoKind::Deletion || kind == UndoKind::Move) {
            for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t) {
                for (TimedItem* item = song.tracks[t].first(); item != nullptr;) {
                    // Read before the box is touched: once it is removed and inserted elsewhere,
                    // nextInTrack no longer leads through this track.
                    TimedItem* following = item->nextInTrack;
                    auto* box = static_cast<SampleBox*>(item);
                    if (box->selected) {
                        // A deletion moves the box object itself, while a move leaves it in place
                        // and stores a clone. Either way the index t of the undo track is the
                        // record of which track the box was in.
                        if (kind == UndoKind::Deletion) {
                            (void)song.tracks[t].remove(box);
                            if (!undo->tracks[t].insert(box))
                                delete box;
                        } else if (SampleBox* copy = cloneBox(*box); copy != nullptr) {
                            if (!undo->tracks[t].insert(copy))
                                delete copy;
                        }
                    }
                    item = following;
                }
            }
        }
    }
    // An Insertion ends here with an empty undo song, undoAvailable 0 and both controls disabled.
    // The flag follows from the kind alone, not from how many boxes were stored.
    const bool stored = kind == UndoKind::Deletion || kind == UndoKind::Move;
    ti->undoAvailable = stored ? 1 : 0;
    ti->undoKind = std::int32_t(kind);
    ti->redoAvailable = 0;
    setEnabled(CONTROL_ID_UNDO, stored);
    setEnabled(CONTROL_ID_REDO, false);
}

void forgetUndoLinksTo(const SampleBox* box)
{
    const TrackInterface* ti = trackInterface();
    if (box == nullptr || ti == nullptr || ti->undoSong == nullptr)
        return;
    for (Track& track : ti->undoSong->tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack) {
            auto* u = static_cast<SampleBox*>(item);
            // The exchange of a move follows copiedFrom, the redo of a deletion follows
            // latestCopy. Once cleared, either link counts as not found.
            if (u->copiedFrom == box)
                u->copiedFrom = nullptr;
            if (u->latestCopy == box)
                u->latestCopy = nullptr;
        }
}

void swapWithUndoCopies(Song& undo, Song& current)
{
    SongEditGuard guard;
    // Exchanged undo boxes wait here until the walk is over. Put straight into
    // undo.tracks[target], a box whose target lies above t would be met again by the outer loop
    // and exchanged back.
    std::array<TimeList, Song::TRACK_COUNT> moved;
    for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t) {
        for (TimedItem* item = undo.tracks[t].first(); item != nullptr;) {
            TimedItem* following = item->nextInTrack;
            auto* u = static_cast<SampleBox*>(item);
            (void)undo.tracks[t].remove(u);
            // The two boxes trade tracks. If a box was moved from track 2 to track 5, t is 2 and
            // target is 5: the original returns to current.tracks[2] and the undo box ends in
            // undo.tracks[5]. The next call finds t 5 and target 2 and puts both back.
            const std::int32_t target = trackHoldingBox(u->copiedFrom, current);
            if (target < 0) {
                // Its original is gone: nothing to give back.
                delete u;
                item = following;
                continue;
            }
            SampleBox* o = u->copiedFrom;
            (void)current.tracks[target].remove(o);
            // Both boxes are out of their lists at this point, so no list holds a box while its
            // times change, and the inserts below already see the new times.
            exchangeState(*o, *u);
            if (!moved[target].insert(u))
                delete u;
            if (!current.tracks[t].insert(o))
                delete o;
            item = following;
        }
    }
    // The walk has taken every box out of the undo tracks, so the waiting ones go into empty
    // lists.
    for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t)
        moved[t].moveAllTo(undo.tracks[t]);
}

bool undoLastEdit()
{
    TrackInterface* ti = trackInterface();
    if (ti == nullptr || ti->undoAvailable == 0 || !currentMajorSupportsUndo())
        return false;
    Song* undo = ti->undoSong;
    Song* current = ti->currentSong;
    // Both songs must exist and the kind must be one that stores boxes. Otherwise nothing is
    // changed in the songs, and both flags end up 0.
    const bool undone = undo != nullptr && current != nullptr &&
                        (ti->undoKind == std::int32_t(UndoKind::Deletion) || ti->undoKind == std::int32_t(UndoKind::Move));
    if (undone && ti->undoKind == std::int32_t(UndoKind::Deletion)) {
        // The undo song keeps its boxes and the current song gets copies, so the deletion can be
        // redone and then undone again.
        for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t)
            for (TimedItem* item = undo->tracks[t].first(); item != nullptr; item = item->nextInTrack)
                insertCopyWithEffects(*static_cast<SampleBox*>(item), current->tracks[t]);
    } else if (undone) {
        swapWithUndoCopies(*undo, *current);
    }
    ti->undoAvailable = 0;
    ti->redoAvailable = undone ? 1 : 0;
    setEnabled(CONTROL_ID_REDO, undone);
    if (undone)
        tellEditorBoxesChanged();
    redrawSongAreas();
    return false;
}

bool redoLastEdit()
{
    TrackInterface* ti = trackInterface();
    if (ti == nullptr || ti->redoAvailable == 0 || !currentMajorSupportsUndo())
        return false;
    Song* undo = ti->undoSong;
    Song* current = ti->currentSong;
    const bool redone = undo != nullptr && current != nullptr &&
                        (ti->undoKind == std::int32_t(UndoKind::Deletion) || ti->undoKind == std::int32_t(UndoKind::Move));
    if (redone && ti->undoKind == std::int32_t(UndoKind::Deletion)) {
        // The walk runs over the undo song, so deleting boxes from the current song does not
        // disturb item->nextInTrack.
        SongEditGuard guard;
        for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t) {
            for (TimedItem* item = undo->tracks[t].first(); item != nullptr; item = item->nextInTrack) {
                auto* u = static_cast<SampleBox*>(item);
                // Only the restored copy still in the song is deleted again.
                const std::int32_t at = trackHoldingBox(u->latestCopy, *current);
                if (at >= 0) {
                    // The order matters: the effect panel lets go, the box leaves its track, and
                    // only then is it deleted, so neither is left with a pointer to freed memory.
                    closeEffectOf(u->latestCopy);
                    (void)current->tracks[at].remove(u->latestCopy);
                    delete u->latestCopy;
                }
                // Cleared even if the copy was not found, so that a later box at the same address
                // is not taken for it.
                u->latestCopy = nullptr;
            }
        }
    } else if (redone) {
        swapWithUndoCopies(*undo, *current);
    }
    ti->undoAvailable = redone ? 1 : 0;
    ti->redoAvailable = 0;
    setEnabled(CONTROL_ID_UNDO, true);
    setEnabled(CONTROL_ID_REDO, false);
    if (redone)
        tellEditorBoxesChanged();
    redrawSongAreas();
    return false;
}

std::int32_t copySelectionToClipboard()
{
    Song* current = currentSong();
    Song* clipboard = current != nullptr ? ownSong(&TrackInterface::clipboardSong) : nullptr;
    if (clipboard == nullptr)
        return 0;
    for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t) {
        // Each track is emptied as it is reached, so copying with nothing selected leaves an empty
        // clipboard, and pasteClipboard then does nothing.
        clipboard->tracks[t].clear();
        for (TimedItem* item = current->tracks[t].first(); item != nullptr; item = item->nextInTrack)
            if (item->selected) {
                SampleBox* copy = cloneBox(*static_cast<SampleBox*>(item));
                if (copy == nullptr)
                    continue;
                copyEffectChain(*static_cast<SampleBox*>(item), *copy);
                if (!clipboard->tracks[t].insert(copy))
                    delete copy;
            }
    }
    // The number of tracks walked, whether or not a box was copied.
    return Song::TRACK_COUNT;
}

void pasteClipboard()
{
    TrackInterface* ti = trackInterface();
    Song* current = currentSong();
    Song* clipboard = ti != nullptr ? ti->clipboardSong : nullptr;
    if (current == nullptr || clipboard == nullptr || clipboard->boxCount() == 0)
        return;
    // A paste empties the undo level and stores nothing in its place, so it cannot be undone.
    if (currentMajorSupportsUndo()) {
        clearUndo();
        ti->undoKind = std::int32_t(UndoKind::Insertion);
    }
    // The clipboard boxes first take the current song's tempo (their place
    // in seconds stays), so the shift below is measured in its time.
    double lastEnd = 0.0;
    double firstStart = current->view.upperLimit;
    for (Track& track : clipboard->tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack) {
            auto* box = static_cast<SampleBox*>(item);
            takeTempoOf(*current, *box);
            double s = 0.0;
            double e = 0.0;
            if (box->start.seconds(s))
                firstStart = std::min(firstStart, s);
            if (box->end.seconds(e))
                lastEnd = std::max(lastEnd, e);
        }
    // The shift is the length of the copied range and is applied to the clipboard boxes
    // themselves. A range from 2 s to 5 s gives 3 and is pasted at 5 s to 8 s; the clipboard now
    // lies there too, so a second paste lands at 8 s to 11 s.
    const double shift = lastEnd - firstStart;
    for (Track& track : clipboard->tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack) {
            item->start.addSeconds(shift);
            item->end.addSeconds(shift);
        }
    (void)current->deselectAll();
    // Deselecting came first, so it does not reach the copies inserted here.
    for (std::int32_t t = 0; t < Song::TRACK_COUNT; ++t)
        for (TimedItem* item = clipboard->tracks[t].first(); item != nullptr; item = item->nextInTrack)
            insertCopyWithEffects(*static_cast<SampleBox*>(item), current->tracks[t]);
}

void clearClipboard()
{
    TrackInterface* ti = trackInterface();
    if (ti != nullptr && ti->clipboardSong != nullptr)
        clearTrackBoxLists(*ti->clipboardSong);
}

bool clipboardUsesSample(const Sample& sample)
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr && songPlaysSample(ti->clipboardSong, sample);
}

std::uint32_t undoClipboardUseBits(const Sample& sample)
{
    const TrackInterface* ti = trackInterface();
    if (ti == nullptr)
        return 0;
    // Each song has its own bit, so a sample used in both gives 6.
    return (songPlaysSample(ti->clipboardSong, sample) ? 2u : 0u) | (songPlaysSample(ti->undoSong, sample) ? 4u : 0u);
}

void invalidateBoxesOfSample(const Sample& sample)
{
    const MajorPluginRecord* major = pluginSystem().currentMajor();
    SkinUi* skin = skinUi();
    const TrackInterface* ti = trackInterface();
    if (skin == nullptr || ti == nullptr)
        return;
    if (major == nullptr || major->song == nullptr) {
        // No editor's song to search (the track interface's own song is
        // shown by no editor): the whole track area.
        skin->invalidateArea(AREA_TRACKS);
        return;
    }
    const Song& song = *static_cast<const Song*>(major->song);
    const TimelineView& view = song.view;
    for (const Track& track : song.tracks)
        for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack) {
            if (static_cast<const void*>(item->sample) != static_cast<const void*>(&sample))
                continue;
            double start = 0.0;
            if (!item->start.seconds(start))
                continue;
            const double playEnd = item->playEnd();
            // A box that begins before the view but still plays into it is kept. The tests are
            // strict, so one that ends exactly at viewStart is kept as well.
            if (start > view.viewEnd || playEnd < view.viewStart)
                continue;
            // Cut to the track area: with trackAreaLeft at 100, a box starting at pixel 40 is
            // marked from 100 on.
            const std::int32_t left = std::max(view.timeToPixel(start), ti->trackAreaLeft);
            const std::int32_t right = std::min(view.timeToPixel(playEnd), ti->trackAreaRight);
            skin->invalidateRect(ui::Rect{left, track.rowTop, right, track.rowTop + track.rowHeight});
        }
}
