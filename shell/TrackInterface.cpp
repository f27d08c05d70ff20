#include "shell/TrackInterface.h"

#include "core/Song.h"
#include "engine/Players.h"
#include "shell/DirtyRegions.h"
#include "shell/ShellTrace.h"
#include "shell/SkinUi.h"

#include <new>

namespace {
TrackInterface* theInterface = nullptr;

void redrawWindow()
{
    if (DirtyRegions* regions = dirtyRegions())
        regions->addRect(ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT});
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
    ti->currentSong = nullptr;
    ti->ownsCurrentSong = false;
}

void setCurrentSong(Song* song)
{
    TrackInterface* ti = theInterface;
    if (ti == nullptr)
        return;
    if (song != nullptr && song != ti->currentSong) {
        Song* previous = ti->ownsCurrentSong ? ti->currentSong : nullptr;
        if (songPlayer() != nullptr) {
            stopPlayback();
            setSongSource(song);
        }
        ti->currentSong = song;
        ti->ownsCurrentSong = true;
        ti->tempoCopy.store(song->bpm);
        delete previous;
    }
    redrawWindow();
}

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
    const double now = ti->currentSong->setBpm(bpm);
    ti->tempoCopy.store(now);
    return now;
}
