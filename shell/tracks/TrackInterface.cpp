#include "shell/tracks/TrackInterface.h"

#include "core/Song.h"
#include "core/TimedItem.h"
#include "engine/FrameTime.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/SamplePool.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/commands/ControlActions.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackButtons.h"
#include "shell/tracks/TrackScrollBars.h"
#include "shell/tracks/Trays.h"
#include "shell/tracks/UndoClipboard.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

namespace {

TrackInterface* theInterface = nullptr;

constexpr std::int32_t CONTROL_ID_LOOP = 4;
constexpr std::int32_t CONTROL_ID_NEW = 9;
constexpr std::int32_t CONTROL_ID_UNDO = 52;
constexpr std::int32_t CONTROL_ID_REDO = 53;
constexpr std::int32_t AREA_LED_DIGITS = 4;
constexpr std::int32_t AREA_ID_RULER = 3;
constexpr std::int32_t LOOP_ON_FRAME = 2;
// The major plug-in's control event for "the value changed".
constexpr std::int32_t CONTROL_EVENT_CHANGED = 2;

MajorPluginRecord* currentMajor()
{
    return pluginSystem().isSetUp() ? pluginSystem().currentMajor() : nullptr;
}

SongLengthCallback songLengthRule()
{
    MajorPluginRecord* major = currentMajor();
    return major != nullptr ? major->songLength : nullptr;
}

void closeCurrentEffect()
{
    if (pluginSystem().isSetUp())
        pluginSystem().closeCurrentEffect();
}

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
    if (knob == nullptr || knob->type != SKIN_CONTROL_KNOB || !(maximum > minimum))
        return;
    const double f = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
    const std::int32_t low = 8 * knob->initialFrame;
    const std::int32_t high = 8 * knob->frames;
    knob->state = low + std::int32_t(f * double(high - low));
    knob->currentFrame = knob->state / 8;
    skin->invalidateControl(*knob);
}

// The tempo knob and display follow the song; the major plug-in hears of it.
void showTempo(double bpm)
{
    setKnobValue(CONTROL_ID_TEMPO, Song::MIN_BPM, Song::MAX_BPM, bpm);
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    // The knob is not the plug-in's own control: it arrives as the command of
    // its id, on which an editor recomputes its song's length.
    if (SkinControl* knob = skin->findControl(CONTROL_ID_TEMPO))
        majorPluginActions().notifyMajorPlugin(knob, nullptr, CONTROL_EVENT_CHANGED);
    skin->invalidateArea(AREA_ID_TEMPO);
}

void showLoop(bool on)
{
    setSongLoop(on);
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    if (SkinControl* loop = skin->findControl(CONTROL_ID_LOOP)) {
        loop->state = on ? LOOP_ON_FRAME : 0;
        loop->currentFrame = loop->state;
        skin->invalidateControl(*loop);
    }
}

bool songUses(const Song* song, const Sample* sample)
{
    if (song == nullptr)
        return false;
    for (const Track& track : song->tracks)
        for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (item->sample == sample)
                return true;
    return false;
}

// Releases the pool's samples from its head up to and including `mark`
// (the samples of the song a load replaced), or all of them without a mark.
// A sample the songs still use or the preview plays stays, whatever the
// pool's host says.
void releaseSamples(const TrackInterface& ti, const Sample* mark)
{
    SamplePool* pool = SamplePool::instance();
    if (pool == nullptr)
        return;
    for (Sample* sample = pool->firstSample(); sample != nullptr;) {
        Sample* following = sample->next;
        const bool last = sample == mark;
        if (sample != previewSample() && !songUses(ti.currentSong, sample) && !songUses(ti.clipboardSong, sample) &&
            !songUses(ti.undoSong, sample))
            (void)pool->releaseSample(sample);
        if (last)
            break;
        sample = following;
    }
}

// Areas 2 (tracks) and 3 (ruler) ask the current major plug-in what to show.
const SkinTooltip* majorAreaTooltip(std::uintptr_t, std::int32_t id, std::int32_t x, std::int32_t y)
{
    static SkinTooltip tip;
    MajorPluginRecord* major = currentMajor();
    if (major == nullptr || major->statusText == nullptr)
        return nullptr;
    const TooltipRecord* record = major->statusText(id, x, y);
    if (record == nullptr)
        return nullptr;
    tip = SkinTooltip{record->text, record->kind};
    return &tip;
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
    MajorPluginRecord* major = currentMajor();
    if (major != nullptr && major->song != nullptr) {
        ti->currentSong = static_cast<Song*>(major->song);
        ti->ownsCurrentSong = false;
        if (songPlayer() != nullptr)
            setSongSource(ti->currentSong);
    }
    const SongLengthCallback rule = songLengthRule();
    ti->clipboardSong = new (std::nothrow) Song(rule);
    ti->undoSong = new (std::nothrow) Song(rule);
    if (ti->clipboardSong == nullptr || ti->undoSong == nullptr) {
        delete ti->clipboardSong;
        delete ti->undoSong;
        ti->clipboardSong = nullptr;
        ti->undoSong = nullptr;
        return false;
    }
    setKnobValue(CONTROL_ID_VOLUME, 0.0, 1.0, 1.0);
    if (SkinUi* skin = skinUi())
        for (std::int32_t id : {AREA_ID_TRACKS, AREA_ID_RULER})
            if (SkinArea* area = skin->findArea(id))
                area->tooltip = &majorAreaTooltip;
    if (ti->currentSong == nullptr) {
        // No major plug-in holds a song: the interface keeps one of its own.
        Song* song = new (std::nothrow) Song(rule);
        if (song == nullptr)
            return false;
        setCurrentSong(song);
    } else {
        ti->tempoCopy.store(ti->currentSong->bpm);
        setKnobValue(CONTROL_ID_TEMPO, Song::MIN_BPM, Song::MAX_BPM, ti->currentSong->bpm);
        setKnobValue(CONTROL_ID_GAIN, 0.0, 32768.0, ti->currentSong->gainQ15);
    }
    return true;
}

void shutdownTrackInterface()
{
    traceStep("shutdownTrackInterface");
    TrackInterface* ti = theInterface;
    if (ti == nullptr)
        return;
    // The buttons and bars made for the songs go with the interface.
    removeSongScrollBars();
    deleteTrackButtons();
    delete ti->clipboardSong;
    ti->clipboardSong = nullptr;
    delete ti->undoSong;
    ti->undoSong = nullptr;
    // The players must not keep a song that is freed here or, a plug-in's
    // song, with the plug-in system.
    if (songPlayer() != nullptr)
        setSongSource(nullptr);
    if (ti->ownsCurrentSong)
        delete ti->currentSong;
    ti->currentSong = nullptr;
    ti->ownsCurrentSong = false;
}

void adoptMajorPluginSong(MajorPluginRecord& current)
{
    TrackInterface* ti = theInterface;
    auto* song = static_cast<Song*>(current.song);
    if (ti == nullptr || song == ti->currentSong)
        return;
    // The song of the plug-in that was current stays with that plug-in; the
    // interface's own song has no one else to keep it.
    Song* own = ti->ownsCurrentSong ? ti->currentSong : nullptr;
    if (songPlayer() != nullptr) {
        stopPlayback();
        setSongSource(song);
    }
    ti->currentSong = song;
    ti->ownsCurrentSong = false;
    if (song != nullptr)
        ti->tempoCopy.store(song->bpm);
    delete own;
}

void showSongOnMainControls()
{
    const TrackInterface* ti = theInterface;
    const Song* song = ti != nullptr ? ti->currentSong : nullptr;
    if (song == nullptr)
        return;
    setKnobValue(CONTROL_ID_TEMPO, Song::MIN_BPM, Song::MAX_BPM, song->bpm);
    showLoop(song->loopOn);
    setKnobValue(CONTROL_ID_GAIN, 0.0, 32768.0, song->gainQ15);
}

void setCurrentSong(Song* song)
{
    TrackInterface* ti = theInterface;
    if (ti == nullptr)
        return;
    closeCurrentEffect();
    if (SkinUi* skin = skinUi())
        skin->invalidateSongTitle();
    if (song == nullptr || song == ti->currentSong) {
        if (song != nullptr)
            showTempo(song->bpm);
        relayoutTrays();
        redrawWindow();
        return;
    }
    Song* previous = ti->currentSong;
    MajorPluginRecord* major = currentMajor();
    // The previous song is destroyed here: the interface's own, or the one
    // the major plug-in held until now.
    const bool previousOwned = ti->ownsCurrentSong || (major != nullptr && major->song == previous);
    if (songPlayer() != nullptr) {
        stopPlayback();
        setSongSource(song);
    }
    // The undo level names boxes of the previous song.
    clearUndo();
    ti->currentSong = song;
    if (major != nullptr) {
        major->song = song;
        ti->ownsCurrentSong = false;
        if (major->songChanged != nullptr)
            major->songChanged();
    } else {
        ti->ownsCurrentSong = true;
    }
    ti->tempoCopy.store(song->bpm);
    showLoop(song->loopOn);
    showTempo(song->bpm);
    setKnobValue(CONTROL_ID_GAIN, 0.0, 32768.0, song->gainQ15);
    song->updateLength(songLengthRule());
    updateSongScrollBars(*song);
    buildTrackOnoffButtons();
    buildTrackSelectButtons();
    if (previous != nullptr && previousOwned) {
        previous->clear();
        if (previous->poolMark != nullptr)
            releaseSamples(*ti, previous->poolMark);
        relayoutTrays();
        delete previous;
    }
    relayoutTrays();
    redrawWindow();
}

void newSong()
{
    TrackInterface* ti = theInterface;
    if (ti == nullptr)
        return;
    MajorPluginRecord* major = currentMajor();
    const bool pluginClears = major != nullptr && major->onCommand != nullptr;
    // Without a major plug-in the interface's own song is cleared as a
    // plug-in would clear its song.
    const bool ownClears = major == nullptr && ti->ownsCurrentSong && ti->currentSong != nullptr;
    if (!pluginClears && !ownClears)
        return;
    closeCurrentEffect();
    if (pluginClears) {
        major->onCommand(CONTROL_ID_NEW);
        updateTrackButtons(static_cast<Song*>(major->song));
    } else {
        {
            std::scoped_lock guard(RenderLock::instance());
            ti->currentSong->clear();
        }
        updateTrackButtons(ti->currentSong);
        if (SkinUi* skin = skinUi())
            skin->invalidateArea(AREA_ID_TRACKS);
    }
    // The cleared song is "Untitled": the title area must not go on showing
    // the name of the song that was there.
    if (SkinUi* skin = skinUi())
        skin->invalidateSongTitle();
    if (ti->clipboardSong != nullptr)
        ti->clipboardSong->clear();
    if (ti->undoSong != nullptr)
        ti->undoSong->clear();
    ti->undoAvailable = 0;
    if (SkinUi* skin = skinUi()) {
        skin->setControlEnabled(CONTROL_ID_UNDO, false);
        skin->setControlEnabled(CONTROL_ID_REDO, false);
    }
    releaseSamples(*ti, nullptr);
    relayoutTrays();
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
    // The re-timing moves boxes, markers and the play position of the song
    // that may be playing: one render lock for all of it.
    Song* song = ti->currentSong;
    double now = 0.0;
    std::int64_t before = 0;
    std::int64_t after = 0;
    {
        std::scoped_lock guard(RenderLock::instance());
        before = song->playPosition;
        now = song->setBpm(bpm);
        after = song->playPosition;
    }
    if (after != before && songPlayer() != nullptr)
        updatePlayTimeDisplay(framesToSeconds(after));
    ti->tempoCopy.store(now);
    showTempo(now);
    return now;
}

void setSongGain(std::int32_t gainQ15)
{
    TrackInterface* ti = theInterface;
    if (ti == nullptr || ti->currentSong == nullptr)
        return;
    std::scoped_lock guard(RenderLock::instance());
    ti->currentSong->gainQ15 = gainQ15;
}

std::uint32_t bpmDisplayValue()
{
    const double bpm = currentBpm();
    if (!(bpm > 0.0))
        return 0;
    return std::uint32_t(std::min(bpm + 0.5, 99999.0));
}

void drawBpmDisplay(PixelView& dest)
{
    const TrackInterface* ti = theInterface;
    SkinUi* skin = skinUi();
    if (ti == nullptr || ti->currentSong == nullptr || skin == nullptr || !skin->isReady())
        return;
    ui::Rect target;
    const SkinArea* digits = skin->findArea(AREA_LED_DIGITS);
    if (digits == nullptr || !skin->areaRect(AREA_ID_TEMPO, target))
        return;
    drawLedNumber(dest, skin->skin.picture(), *digits, target, bpmDisplayValue());
}
