/*
 * Makes a song current and keeps what depends on it in step: the song source, the tempo copy, the
 * tempo and gain knobs and the window. The work is done on one record set from outside through
 * setTrackInterface. initTrackInterface creates an empty song when there is none and passes it to
 * setCurrentSong, where ownership changes hands; shutdownTrackInterface frees what is still owned.
 * Tempo changes go through setBpm, so that song, copy and knob agree.
 */
#include "shell/TrackInterface.h"

#include "core/Song.h"
#include "core/TimedItem.h"
#include "engine/Players.h"
#include "shell/DirtyRegions.h"
#include "shell/ShellTrace.h"
#include "shell/SkinControl.h"
#include "shell/SkinUi.h"

#include <algorithm>
#include <new>

namespace {
TrackInterface* theInterface = nullptr;

void redrawWindow()
{
    if (DirtyRegions* regions = dirtyRegions())
        regions->addRect(ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT});
}

// Puts a knob at `value` of the range [minimum, maximum] and redraws it, so
// the knob shows what the players and the song use (a drag starts from there).
void setKnobValue(std::int32_t id, double minimum, double maximum, double value)
{
    SkinUi* skin = skinUi();
    SkinControl* knob = skin != nullptr ? skin->findControl(id) : nullptr;
    // The range test also keeps the division below from a zero or NaN range.
    if (knob == nullptr || knob->type != SKIN_CONTROL_KNOB || !(maximum > minimum))
        return;
    const double f = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
    // The state counts eighths of a frame. With initialFrame 0 and frames 64, a tempo of 125 in
    // [50, 200] gives f = 0.5, state 256 and currentFrame 32.
    const std::int32_t low = 8 * knob->initialFrame;
    const std::int32_t high = 8 * knob->frames;
    knob->state = low + std::int32_t(f * double(high - low));
    knob->currentFrame = knob->state / 8;
    skin->invalidateControl(*knob);
}

void showSongOnKnobs(const Song& song)
{
    setKnobValue(CONTROL_ID_TEMPO, 50.0, 200.0, song.bpm);
    setKnobValue(CONTROL_ID_GAIN, 0.0, 32768.0, song.gainQ15);
}
}  // namespace

TrackInterface* trackInterface() { return theInterface; }
void setTrackInterface(TrackInterface* record) { theInterface = record; }

bool initTrackInterface()
{
    traceStep("initTrackInterface");
    if (traceFailStep("initTrackInterface"))
        return false;
    TrackInterface* ti = theInterface;
    if (ti == nullptr)
        return false;
    ui::Rect area;
    if (SkinUi* skin = skinUi(); skin != nullptr && skin->areaRect(AREA_ID_TRACKS, area)) {
        ti->trackAreaLeft = area.left;
        ti->trackAreaTop = area.top;
        ti->trackAreaRight = area.right;
        ti->trackAreaBottom = area.bottom;
    }
    setKnobValue(CONTROL_ID_VOLUME, 0.0, 1.0, 1.0);
    if (ti->currentSong == nullptr) {
        Song* song = new (std::nothrow) Song();
        if (song == nullptr)
            return false;
        setCurrentSong(song);
    }
    return true;
}

void shutdownTrackInterface()
{
    traceStep("shutdownTrackInterface");
    TrackInterface* ti = theInterface;
    if (ti == nullptr)
        return;
    delete ti->clipboardSong;
    ti->clipboardSong = nullptr;
    delete ti->undoSong;
    ti->undoSong = nullptr;
    if (ti->ownsCurrentSong) {
        // The players must not render a freed song.
        if (songPlayer() != nullptr)
            setSongSource(nullptr);
        delete ti->currentSong;
    }
    // A song owned elsewhere is only let go of here, not freed.
    ti->currentSong = nullptr;
    ti->ownsCurrentSong = false;
}

void setCurrentSong(Song* song)
{
    TrackInterface* ti = theInterface;
    // Without a record the song is not taken over and stays the caller's.
    if (ti == nullptr)
        return;
    // The song already current is left out: it would otherwise be deleted below as its own
    // predecessor.
    if (song != nullptr && song != ti->currentSong) {
        Song* previous = ti->ownsCurrentSong ? ti->currentSong : nullptr;
        // The source moves to the new song before the previous one is deleted, or the players
        // would be left with a freed song.
        if (songPlayer() != nullptr) {
            stopPlayback();
            setSongSource(song);
        }
        ti->currentSong = song;
        ti->ownsCurrentSong = true;
        ti->tempoCopy.store(song->bpm);
        delete previous;
    }
    if (ti->currentSong != nullptr)
        showSongOnKnobs(*ti->currentSong);
    redrawWindow();
}

// Reads the song itself, so it needs the UI thread or the UI lock; other threads read tempoCopy,
// which does not depend on the song staying alive.
double currentBpm()
{
    const TrackInterface* ti = theInterface;
    return ti != nullptr && ti->currentSong != nullptr ? ti->currentSong->bpm : 0.0;
}

double setBpm(double bpm)
{
    TrackInterface* ti = theInterface;
    if (ti == nullptr || ti->currentSong == nullptr)
        return 0.0;
    // The song may settle on another tempo than the one asked for, so copy and knob take the value
    // it returns.
    const double now = ti->currentSong->setBpm(bpm);
    ti->tempoCopy.store(now);
    setKnobValue(CONTROL_ID_TEMPO, 50.0, 200.0, now);
    return now;
}

void newSong() {}
void buildTrackOnoffButtons() {}
void buildTrackSelectButtons() {}
void removeTrackOnoffButtons() {}
void removeTrackSelectButtons() {}
void updateTrackButtons(Song*) {}
void toggleOtherTracks(std::int32_t) {}
void setTrackOn(std::int32_t, std::uint8_t) {}
void selectBox(TimedItem* item)
{
    if (item != nullptr)
        item->selected = true;
}
void deselectBox(TimedItem* item)
{
    if (item != nullptr)
        item->selected = false;
}
