/*
 * Carries out a major plug-in's requests on boxes and tracks, turning the untyped pointers and
 * indexes it passes into song objects and doing nothing when they are null or out of range. The
 * pitch setters meet in storePitch, which limits and stores the semitones and then calls retime to
 * derive the box's speed and length; setBoxSample enters at retime with the pitch the box already
 * has. Volume and panning live in the first two envelopes of the last "Volume / Panning" effect in
 * an object's chain. Writes of pitch, speed, sample and envelope values take SongEditGuard in
 * short scopes.
 */
#include "shell/hosts/MajorBoxServices.h"

#include "core/Song.h"
#include "core/TimelineView.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/SongEditGuard.h"
#include "shell/tracks/TrackScrollBars.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/UndoClipboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* VOLUME_PANNING = "Volume / Panning";
constexpr float STREAMED_PITCH_LIMIT = 12.0f;
constexpr float IN_MEMORY_PITCH_LIMIT = 36.0f;

Song* currentSong()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->currentSong : nullptr;
}

// The pointer must hold the address of the TimedItem part of a box or track, since the cast from
// void* cannot adjust it. trackRecord hands out exactly that address.
TimedItem* itemOf(void* object) { return static_cast<TimedItem*>(object); }

// Gives null for a null pointer and for a track, so the box-only services need a single null test
// to refuse both.
SampleBox* boxOf(void* object)
{
    TimedItem* item = itemOf(object);
    return item != nullptr && !item->isTrack() ? static_cast<SampleBox*>(item) : nullptr;
}

Sample* sampleOf(const SampleBox& box) { return reinterpret_cast<Sample*>(box.sample); }

// The sample's duration in seconds through its table; 0 when it has none.
double durationOf(Sample* sample)
{
    if (sample == nullptr || sample->functions.getDuration == nullptr)
        return 0.0;
    const double d = sample->functions.getDuration(sample);
    // NaN, infinite and negative durations become 0 too, so callers need only test for a positive
    // value.
    return std::isfinite(d) && d > 0.0 ? d : 0.0;
}

// Walks the whole chain without stopping at the first match: when the effect occurs twice, the
// later instance is the one read and written.
EffectInstance* lastVolumePanning(TimedItem& item)
{
    EffectInstance* found = nullptr;
    for (EffectInstance* i = item.effectChain; i != nullptr; i = i->next)
        if (i->effect != nullptr && std::strncmp(i->effect->name, VOLUME_PANNING, PLUGIN_NAME_LENGTH) == 0)
            found = i;
    return found;
}

// The object's "Volume / Panning" instance, made and switched on when missing.
EffectInstance* volumePanningOf(TimedItem& item)
{
    if (EffectInstance* existing = lastVolumePanning(item))
        return existing;
    EffectRecord* effect = pluginSystem().findEffectByName(VOLUME_PANNING);
    // Null here means the effect is not registered, so callers must be ready for an object without
    // an instance.
    if (effect == nullptr)
        return nullptr;
    EffectInstance* made = createEffectInstance(effect, &item.effectChain);
    if (made != nullptr)
        (void)setEffectInstanceActive(made, true);
    return made;
}

void moveFocusToTrackArea()
{
    if (SkinUi* skin = skinUi())
        skin->keyFocus = 1;
}

// The selection steps of opening an object: a track clears the song's
// selection first; the current effect is closed; the object is selected;
// the effect panel opens on it.
void selectForPanel(TimedItem& item)
{
    // Selecting a box leaves the other selected objects as they are; only a track starts a new
    // selection.
    if (item.isTrack())
        if (Song* song = currentSong())
            (void)song->deselectAll();
    pluginSystem().closeCurrentEffect();
    item.selected = true;
    moveFocusToTrackArea();
    openEffectView(&item);
}

// The box's speed for its pitch, and its end so that it keeps its number of
// passes through the sample (unless the pitch-box lock keeps its length).
void retime(SampleBox& box)
{
    Sample* sample = sampleOf(box);
    if (sample == nullptr || sample->functions.getFrameCount == nullptr || sample->functions.getSampleRate == nullptr)
        return;
    const double frames = sample->functions.getFrameCount(sample);
    const double rate = sample->functions.getSampleRate(sample);
    const double ratio = std::exp2(double(box.pitch) / 12.0);
    // The negated comparisons also reject NaN, which a plain "<= 0" test would let through into
    // the speed.
    if (!(frames > 0.0) || !(rate > 0.0))
        return;
    // Speed is the time of one pass through the sample: its duration divided by 2^(pitch/12). A 4
    // second sample at pitch 12 has ratio 2 and speed 2; at pitch -12 it has speed 8.
    const double newSpeed = frames / (ratio * rate);
    // This must be read before box.speed is overwritten. A box of 8 seconds at speed 4 holds 2
    // passes; when the speed becomes 2, its length becomes 4. A speed that is not positive counts
    // as one pass.
    const double passes = box.speed > 0.0 ? box.lengthSeconds() / box.speed : 1.0;
    SongEditGuard guard;
    box.speed = newSpeed;
    const TrackInterface* ti = trackInterface();
    // A missing track interface counts as unlocked. With the lock on, the 8 second box keeps its
    // length and holds 4 passes at speed 2.
    if (ti == nullptr || ti->pitchBoxLock == 0)
        (void)box.setLength(passes * newSpeed);
}

// A sample that is missing, or cannot say whether it is in memory, gets the narrower limit of 12
// semitones either way instead of 36.
float pitchLimitOf(const SampleBox& box)
{
    Sample* sample = sampleOf(box);
    const bool inMemory = sample != nullptr && sample->functions.isInMemory != nullptr &&
                          sample->functions.isInMemory(sample) != 0;
    return inMemory ? IN_MEMORY_PITCH_LIMIT : STREAMED_PITCH_LIMIT;
}

void storePitch(SampleBox& box, float semitones)
{
    // NaN would pass through std::clamp unchanged, so it has to be refused here; infinities are
    // refused as well rather than clamped.
    if (!std::isfinite(semitones))
        return;
    const float limit = pitchLimitOf(box);
    {
        // The inner block releases this guard before retime takes its own.
        SongEditGuard guard;
        box.pitch = std::clamp(semitones, -limit, limit);
    }
    retime(box);
}

// The link to the next item is read after fn returns, so fn must not delete the box or unlink it
// from its track. The selected flag of the tracks themselves is not looked at.
template <typename Fn>
void forSelectedBoxes(Fn fn)
{
    Song* song = currentSong();
    if (song == nullptr)
        return;
    for (Track& track : song->tracks)
        for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
            if (item->selected)
                fn(*static_cast<SampleBox*>(item));
}

}  // namespace

namespace hostservices {

void* addBoxToCurrentSong(void* start, void* sample, int32_t track)
{
    Song* song = currentSong();
    if (song == nullptr || start == nullptr)
        return nullptr;
    auto* time = static_cast<MusicalTime*>(start);
    // The caller's MusicalTime is adapted in place to the song's tempo and grid before the box is
    // added; if that fails, no box is made.
    if (!time->setTempo(song->bpm, double(song->grid)))
        return nullptr;
    SongEditGuard guard;
    return song->addBox(*time, track, static_cast<Sample*>(sample));
}

EffectInstance* volumePanningInstance(void* object)
{
    return object != nullptr ? volumePanningOf(*itemOf(object)) : nullptr;
}

void* trackRecord(int32_t index)
{
    Song* song = currentSong();
    if (song == nullptr || index < 0 || index >= Song::TRACK_COUNT)
        return nullptr;
    // The conversion to TimedItem* comes before the one to void*, because itemOf casts straight
    // back to TimedItem* and the base may lie at a different address than the Track.
    return static_cast<TimedItem*>(&song->tracks[index]);
}

// Selects the object and opens the panel first, then finds or creates the instance. When none can
// be made, the result is null and volume and pan keep the caller's values.
EffectInstance* openVolumePanningFor(void* object, float* volume, float* pan)
{
    if (object == nullptr)
        return nullptr;
    TimedItem& item = *itemOf(object);
    selectForPanel(item);
    EffectInstance* instance = volumePanningOf(item);
    if (instance != nullptr) {
        if (volume != nullptr)
            *volume = instance->envelopes[0].value;
        if (pan != nullptr)
            *pan = instance->envelopes[1].value;
    }
    return instance;
}

void openEffectChainFor(void* object)
{
    if (object != nullptr)
        selectForPanel(*itemOf(object));
}

void deselectObject(void* object)
{
    if (object == nullptr)
        return;
    itemOf(object)->selected = false;
    moveFocusToTrackArea();
    pluginSystem().closeCurrentEffect();
}

// Gives 1 only when there is a current song and its deselectAll returned true.
uint8_t deselectAllInCurrentSong()
{
    Song* song = currentSong();
    return song != nullptr && song->deselectAll() ? 1 : 0;
}

void setBoxVolumePan(void* object, float volume, float pan)
{
    if (object == nullptr)
        return;
    // Only an existing instance is changed; unlike volumePanningInstance, this does not add the
    // effect to an object that lacks it.
    EffectInstance* instance = lastVolumePanning(*itemOf(object));
    if (instance == nullptr)
        return;
    {
        SongEditGuard guard;
        instance->envelopes[0].value = volume;
        instance->envelopes[1].value = pan;
    }
    const EffectRecord* current = pluginSystem().currentEffect();
    if (current != nullptr && std::strncmp(current->name, VOLUME_PANNING, PLUGIN_NAME_LENGTH) == 0) {
        // Knobs 0 and 1 follow the same order as envelopes 0 and 1. They are refreshed only when
        // the current effect bears this name, since otherwise the panel's knobs belong to other
        // parameters.
        showPanelKnobValue(0, volume);
        showPanelKnobValue(1, pan);
        if (SkinUi* skin = skinUi()) {
            skin->invalidateArea(8);
            skin->invalidateArea(7);
        }
    }
}

void setBoxSample(void* box, void* sample)
{
    SampleBox* b = boxOf(box);
    if (b == nullptr || sample == nullptr)
        return;
    auto* s = static_cast<Sample*>(sample);
    const double duration = durationOf(s);
    {
        SongEditGuard guard;
        (void)b->setLength(duration);
        // Speed equal to length makes exactly one pass, which retime then keeps while applying the
        // box's pitch. A 4 second sample in a box at pitch 12 ends with speed 2 and length 2, or
        // length 4 when the pitch-box lock is on.
        b->speed = duration;
        b->sample = s;
    }
    retime(*b);
}

// The references to the box go before the box does: the effect panel is closed if it shows this
// box, the undo links are forgotten, the box leaves its list, and only then is it deleted. Any
// other order could leave a pointer to freed memory. The plug-in's own pointer is invalid
// afterwards.
void deleteBoxObject(void* object)
{
    SampleBox* box = boxOf(object);
    if (box == nullptr)
        return;
    PluginSystem& plugins = pluginSystem();
    if (EffectRecord* current = plugins.currentEffect(); current != nullptr && current->object == object)
        plugins.closeCurrentEffect();
    forgetUndoLinksTo(box);
    SongEditGuard guard;
    if (box->listNode != nullptr && box->listNode->list != nullptr)
        (void)box->listNode->list->remove(box);
    delete box;
}

int32_t trackIndexOfBox(void* box, void* song)
{
    if (song == nullptr)
        return -1;
    // The leading :: selects the global function of the same name. A track passed as box reaches
    // it as null.
    return ::trackIndexOfBox(boxOf(box), *static_cast<Song*>(song));
}

int32_t trackRowAtY(int32_t y, void* song)
{
    if (song == nullptr)
        return -1;
    const Song& s = *static_cast<Song*>(song);
    const std::int32_t first = std::clamp(s.firstVisibleTrack, 0, Song::TRACK_COUNT - 1);
    // lastVisibleTrack is exclusive, hence the -1. The lower bound first + 1 keeps at least one
    // row: with both fields at 4, first and last are both 4. As first is at most TRACK_COUNT - 1,
    // the bounds given to clamp stay in order.
    const std::int32_t last = std::clamp(s.lastVisibleTrack, first + 1, Song::TRACK_COUNT) - 1;
    if (y < s.tracks[first].rowTop)
        return first;
    // Positions above the first or below the last visible row snap to that row, so a drag that
    // leaves the area still finds a track.
    if (y >= s.tracks[last].rowTop + s.tracks[last].rowHeight)
        return last;
    for (std::int32_t t = first; t <= last; ++t)
        if (y >= s.tracks[t].rowTop && y < s.tracks[t].rowTop + s.tracks[t].rowHeight)
            return t;
    // Reached only when y falls between two rows that do not touch.
    return -1;
}

float boxPitch(void* box)
{
    const SampleBox* b = boxOf(box);
    return b != nullptr ? b->pitch : 0.0f;
}

void setSelectedBoxesPitch(float semitones)
{
    forSelectedBoxes([semitones](SampleBox& box) { storePitch(box, semitones); });
}

void setBoxPitch(void* box, float semitones)
{
    if (SampleBox* b = boxOf(box))
        storePitch(*b, semitones);
}

void pitchSelectedBoxesUp()
{
    // Truncation drops the fraction toward zero before the step: 2.7 becomes 3, and -2.7 becomes
    // -1. The limit in storePitch stops further steps.
    forSelectedBoxes([](SampleBox& box) { storePitch(box, std::trunc(box.pitch) + 1.0f); });
}

void pitchSelectedBoxesDown()
{
    // The same truncation going down: 2.7 becomes 1, and -2.7 becomes -3.
    forSelectedBoxes([](SampleBox& box) { storePitch(box, std::trunc(box.pitch) - 1.0f); });
}

// Works from the box's speed and not from its stored pitch, so it can differ from boxPitch when
// the speed was set in another way.
double boxStretchSemitones(void* box) { return semitonesOfBox(boxOf(box)); }

void updateSongScrollBars(void* song)
{
    if (song != nullptr)
        ::updateSongScrollBars(*static_cast<Song*>(song));
}

void updateSongLength(void* song)
{
    if (song == nullptr)
        return;
    const MajorPluginRecord* major = pluginSystem().currentMajor();
    SongEditGuard guard;
    // The current plug-in's songLength callback is handed to the song, or null when there is no
    // plug-in.
    static_cast<Song*>(song)->updateLength(major != nullptr ? major->songLength : nullptr);
}

}  // namespace hostservices

double semitonesOfBox(const SampleBox* box)
{
    if (box == nullptr)
        return 0.0;
    const double duration = durationOf(sampleOf(*box));
    if (!(duration > 0.0) || !(box->speed > 0.0) || !std::isfinite(box->speed))
        return 0.0;
    // The inverse of the speed formula in retime: for a 4 second sample, speed 2 gives 12
    // semitones, speed 4 gives 0 and speed 8 gives -12.
    return -12.0 * std::log2(box->speed / duration);
}

// Any non-zero lock turns to 0. Boxes are not touched here; the new setting takes effect the next
// time retime runs on them. Without a track interface nothing changes and the result is false.
bool togglePitchBoxLock()
{
    TrackInterface* ti = trackInterface();
    if (ti == nullptr)
        return false;
    ti->pitchBoxLock = ti->pitchBoxLock != 0 ? 0 : 1;
    return ti->pitchBoxLock != 0;
}
