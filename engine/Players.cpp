/*
 * Holds the program's one song source, song player and sample preview, and turns transport
 * requests into calls on them. createPlayers has to run first, because the player's operations
 * test these pointers and otherwise do nothing or give an empty result. Playing attaches a song to
 * the source, hands the source to the player and starts it. A preview takes one of three paths:
 * boxes mixed into the playing song, a separate output for PCM, or the decoder's own output for
 * MP3. Play time passes from the stream's tick through a pair of atomics to the timer's tick,
 * which may call the plug-in.
 */
#include "engine/Players.h"

#include "core/Saturate.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/TimeList.h"
#include "engine/AudioDeviceProvider.h"
#include "engine/BoxPreview.h"
#include "engine/BoxPreviewPlayer.h"
#include "engine/FrameTime.h"
#include "engine/PlayerHost.h"
#include "engine/RenderLock.h"
#include "engine/SamplePreviewPlayer.h"
#include "engine/SongPlayer.h"
#include "engine/SongSource.h"
#include "engine/plugins/PluginSystem.h"
#include "resources/StringTable.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr double DEFAULT_TEMPO = 125.0;

SongSource* theSource = nullptr;
SongPlayer* thePlayer = nullptr;
// Can be set while its device is not open, so a non-null pointer alone does not mean that a
// preview sounds.
SamplePreviewPlayer* thePreview = nullptr;
// Borrowed: startPreview sets it and stopPreview clears it, and neither deletes the sample.
Sample* theSample = nullptr;
std::int32_t theMp3Stream = 0;  // the stream of an MP3 preview that plays
// The last position the stream's tick noted, until the timer's tick takes it.
std::atomic<double> tickedSeconds{0.0};
std::atomic<bool> tickedPending{false};

double hostTempo()
{
    const double tempo = playerHost() ? playerHost()->songTempo() : DEFAULT_TEMPO;
    // A tempo of 0, below 0 or not finite would spoil the beat length that layPreviewBoxes divides
    // out of it.
    return tempo > 0.0 && std::isfinite(tempo) ? tempo : DEFAULT_TEMPO;
}

// MulDiv: a x b / c rounded to the nearest integer, halves away from zero.
std::int32_t mulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    const std::int64_t p = std::int64_t{a} * b;
    // Division truncates toward zero, so half of c is added in the direction of the sign: 7 x 1 /
    // 2 becomes (7 + 1) / 2 = 4, and -7 gives -4. c must be positive.
    const std::int64_t half = c / 2;
    return static_cast<std::int32_t>(p >= 0 ? (p + half) / c : (p - half) / c);
}

// The preview boxes of a sample played while the song plays: one long box
// for a sample longer than a beat, starting on the play position and
// repeating every d seconds inside it; one box per beat for a shorter hit.
void layPreviewBoxes(Sample* sample, Song& song, TimeList& out)
{
    if (!sample->functions.getDuration)
        return;
    const double d = sample->functions.getDuration(sample);
    // Seconds per beat: 125 beats a minute give 0.48.
    const double beat = 1.0 / (hostTempo() * (1.0 / 60.0));
    const double songEnd = song.view.upperLimit;
    // The negated test also turns away NaN. A length of 0 would keep the stepping loop below from
    // ending.
    if (!(d > 0.0) || !std::isfinite(d))
        return;
    // The list owns a box only once insert has accepted it; a box with a refused time or a refused
    // insert is deleted here.
    auto makeBox = [&](double start, double end) {
        auto* box = new SampleBox;
        box->sample = sample;
        box->speed = d;
        if (!box->start.setSeconds(start) || !box->end.setSeconds(end) || !out.insert(box))
            delete box;
    };
    if (d > beat) {
        double t = framesToSeconds(song.playPosition);
        // Stepping back by whole lengths keeps a repeat starting exactly on the play position:
        // from 5 s with d = 2 the box starts at -1, and its repeats fall on 1, 3 and 5.
        while (t > 0.0)
            t -= d;
        makeBox(t, songEnd);
    } else if (songEnd > 0.0) {
        // Each start is multiplied out from k, not summed, so rounding errors do not pile up along
        // the song. At 125 beats a minute the boxes start at 0, 0.48, 0.96 and so on, each d long.
        for (std::int64_t k = 0; static_cast<double>(k) * beat < songEnd; ++k)
            makeBox(static_cast<double>(k) * beat, static_cast<double>(k) * beat + d);
    }
}

MajorPluginRecord* majorOwning(const Song* song)
{
    if (!song)
        return nullptr;
    PluginSystem& system = pluginSystem();
    if (!system.isSetUp())
        return nullptr;
    for (int slot = 0; slot < MAJOR_SLOTS; ++slot) {
        MajorPluginRecord* record = system.major(slot);
        if (record && record->song == song)
            return record;
    }
    return nullptr;
}

void showPlayTimeText(double seconds);

// The MP3 preview's device: the one the outputs play on.
std::unique_ptr<AudioDevice> makeChosenDevice()
{
    AudioDeviceProvider& provider = audioDeviceProvider();
    std::int32_t index = DirectSoundOutput::chosenDevice();
    std::vector<AudioDeviceInfo> listed;
    // The chosen index may outlive its device. When the list cannot be read or has become too
    // short, the default device is used; a negative index skips the check.
    if (index >= 0 && (!provider.listDevices(listed) || index >= static_cast<std::int32_t>(listed.size())))
        index = DirectSoundOutput::DEFAULT_DEVICE;
    return provider.createDevice(index);
}

}  // namespace

SongPlayer* songPlayer() { return thePlayer; }
SongSource* songSource() { return theSource; }
SamplePreviewPlayer* samplePreviewPlayer() { return thePreview; }
Sample* previewSample() { return theSample; }

bool createPlayers()
{
    // A second call keeps the existing player and source.
    if (thePlayer)
        return true;
    // The outputs start on the default device until the settings choose one.
    DirectSoundOutput::chooseDevice(DirectSoundOutput::DEFAULT_DEVICE);
    // The source comes first because the player's constructor takes it; setStream then gives the
    // source its way back to the player.
    theSource = new SongSource(PLAYER_CHUNK_FRAMES);
    thePlayer = new SongPlayer(PLAYER_CHUNK_FRAMES, theSource);
    theSource->setStream(thePlayer);
    thePreview = nullptr;
    if (SamplePool* pool = SamplePool::instance())
        pool->decoder.setPreviewDeviceMaker(&makeChosenDevice);
    // A new player stands at 0, whatever an earlier one showed.
    showPlayTimeText(0.0);
    return true;
}

void deletePlayers()
{
    // Runs while the source still exists, since the preview boxes are reached through it.
    stopPreview();
    if (SamplePool* pool = SamplePool::instance())
        pool->decoder.setPreviewDeviceMaker(nullptr);
    // The player goes before the source, because it holds a pointer to it.
    delete thePlayer;
    thePlayer = nullptr;
    delete theSource;
    theSource = nullptr;
}

bool playSong(Song* song)
{
    // An editor without a song leaves nothing to play.
    if (!thePlayer || !theSource || song == nullptr)
        return false;
    setSongSource(song);
    return thePlayer->start();
}

void setSongSource(Song* song)
{
    if (!thePlayer || !theSource)
        return;
    theSource->attach(song);
    thePlayer->setSource(theSource);
}

void stopPlayback()
{
    if (thePlayer)
        thePlayer->stop();
}

void stopOrRewind()
{
    if (!thePlayer)
        return;
    // With the left marker at 44100 and the source stopped at 88200, one press seeks to 44100; the
    // next finds the position no longer past the marker and seeks to 0.
    if (thePlayer->isPlaying()) {
        thePlayer->stop();
        return;
    }
    AudioSource* source = thePlayer->audioSource();
    if (!source)
        return;
    const std::int64_t left = source->markerSamples(0);
    source->seek(source->position() > left ? left : 0);
}

bool isPlaying() { return thePlayer && thePlayer->isPlaying(); }

double playerPlayTime() { return thePlayer ? thePlayer->playTime() : 0.0; }

std::uint32_t playerBufferFrames() { return thePlayer ? thePlayer->bufferFrames() : 0; }

std::int32_t playerBufferMs()
{
    if (!thePlayer)
        return 0;
    // The cast drops the fraction: 8820 frames give 200 ms, 1000 frames give 22.
    return static_cast<std::int32_t>(double(thePlayer->bufferFrames()) / 44100.0 * 1000.0);
}

std::uint32_t setPlayerBufferMs(std::int32_t ms)
{
    // The added 0.01 lifts a product that floating point leaves just under a whole frame; 200 ms
    // give 8820. The count is returned even without a player.
    const std::uint32_t frames = saturateToInt<std::uint32_t>(ms * 44100.0 * 0.001 + 0.01);
    if (thePlayer && frames != thePlayer->bufferFrames())
        thePlayer->reopen(frames);
    return frames;
}

void reopenAudioOutput(std::int32_t deviceIndex)
{
    if (!thePlayer)
        return;
    // Set before anything opens, so that outputs made later, and the decoder's device from
    // makeChosenDevice, use the new choice.
    DirectSoundOutput::chooseDevice(deviceIndex);
    BoxPreviewPlayer* const box = boxPreviewPlayer();
    // An output that does not exist has nothing to move and does not count.
    auto elsewhere = [deviceIndex](const DirectSoundOutput* out) {
        return out && out->deviceIndex() != deviceIndex;
    };
    // An MP3 preview always takes the full move, as its device belongs to the decoder and has no
    // index to compare here.
    if (deviceIndex == DirectSoundOutput::DEFAULT_DEVICE ||
        !(elsewhere(thePlayer) || elsewhere(box) || elsewhere(thePreview) || theMp3Stream != 0)) {
        // Nothing moves: the song player tries its device again.
        thePlayer->reopenOn(deviceIndex);
        return;
    }
    // Every output moves to the chosen device, and every output made later
    // opens there. They all let their device go before the first opens on
    // the new one: a device that gives one stream is then free for them.
    const bool songPlayed = thePlayer->isPlaying();
    // What was playing is noted before the first stop, since afterwards the outputs can no longer
    // tell.
    const bool boxPlayed = box && box->isPlaying();
    const bool trayPlayed = thePreview && thePreview->isRunning();
    const std::int32_t mp3Stream = theMp3Stream;
    SamplePool* const pool = SamplePool::instance();
    if (mp3Stream != 0 && pool)
        pool->decoder.stop(mp3Stream);
    if (songPlayed)
        thePlayer->stop();
    if (boxPlayed)
        box->stop();
    if (thePreview)
        thePreview->close();
    thePlayer->close();
    if (box)
        box->close();

    // The song player is the first to claim the new device; the previews follow.
    thePlayer->reopenOn(deviceIndex);
    if (songPlayed)
        (void)thePlayer->start();
    if (box) {
        box->reopenOn(deviceIndex);
        if (boxPlayed)
            (void)box->start();
    }
    // A preview's device that fails is not told of: the preview is silent.
    if (thePreview && thePreview->open(thePreview->chunkFrames(), 2, thePreview->sampleRate(), 16, deviceIndex, 0) &&
        trayPlayed)
        thePreview->start();
    if (mp3Stream != 0 && pool)
        pool->decoder.play(mp3Stream);
}

void placePlayPosition(Song* song, std::int64_t frames)
{
    if (!song)
        return;
    // One hold of the lock covers the new position and its marker, so no block is rendered between
    // the two. The lock is recursive, so a caller may already hold it.
    std::scoped_lock guard(RenderLock::instance());
    song->playPosition = frames;
    if (thePlayer)
        thePlayer->pushMarker(frames);
}

void setPlayPosition(Song* song, std::int64_t frames)
{
    if (!song)
        return;
    placePlayPosition(song, frames);
    // Comes after placePlayPosition has let go of the lock, because the display calls the plug-in,
    // which may need the UI lock.
    updatePlayTimeDisplay(framesToSeconds(frames));
}

void setSongLoop(bool on)
{
    if (!thePlayer || !thePlayer->audioSource())
        return;
    thePlayer->audioSource()->setLoop(on);
    if (PlayerHost* host = playerHost())
        host->showLoopButton(on);
}

void setMasterVolume(std::int32_t v)
{
    if (!thePlayer)
        return;
    // Maps 0..65536 onto -10000..0: 65536 gives 0, 32768 gives 5000 - 10000 = -5000, and 0 gives
    // -10000.
    v = std::clamp(v, 0, 65536);
    (void)thePlayer->setVolume(mulDiv(10000, v, 65536) - 10000);
}

std::uint16_t songPlayerLevel() { return thePlayer ? thePlayer->level() : 0; }

void formatPlayTime(double t, char* out)
{
    // For t = 3725.25, s is 3725, m is 62 and h is 1, so the fields are 1, 2, 5 and 25:
    // "01:02:05:25". The added 0.001 stops a product just below a whole number from showing one
    // too low.
    const auto s = saturateToInt<std::int32_t>(t);
    const double minutes = s * 0.016666666666666666;
    const auto m = saturateToInt<std::int32_t>(minutes);
    const double f = minutes - m;
    const auto h = saturateToInt<std::int32_t>(m / 60.0);
    const std::int32_t fields[4] = {
        h,
        m - 60 * h,
        saturateToInt<std::int32_t>(f * 60.0 + 0.001),
        saturateToInt<std::int32_t>((t - s) * 100.0 + 0.001),
    };
    // Each field gives its first two characters (100 hours show as "10").
    for (int i = 0; i < 4; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d", fields[i]);
        out[i * 3] = text[0];
        out[i * 3 + 1] = text[1];
        // The fourth separator is the terminator at out[11], which is why out needs 12 bytes.
        out[i * 3 + 2] = i < 3 ? ':' : '\0';
    }
}

namespace {
void showPlayTimeText(double seconds)
{
    if (PlayerHost* host = playerHost()) {
        char text[12];
        formatPlayTime(seconds, text);
        host->showPlayTime(text);
    }
}
}  // namespace

void deliverPlayTime(double seconds)
{
    if (theSource) {
        if (MajorPluginRecord* major = majorOwning(theSource->song()); major && major->playTime)
            major->playTime(seconds);
    }
}

void updatePlayTimeDisplay(double seconds)
{
    deliverPlayTime(seconds);
    showPlayTimeText(seconds);
}

void noteTickedPlayTime(double seconds)
{
    showPlayTimeText(seconds);
    // The time is stored before the flag is released, so a reader that sees the flag also sees
    // this time or a newer one.
    tickedSeconds.store(seconds);
    tickedPending.store(true, std::memory_order_release);
}

bool takeTickedPlayTime(double* seconds)
{
    // The exchange reads and clears the flag in one step. Ticks that come before the timer
    // overwrite each other, so only the latest time is delivered.
    if (!tickedPending.exchange(false, std::memory_order_acquire))
        return false;
    *seconds = tickedSeconds.load();
    return true;
}

void storeOrRecallCue(std::int32_t i, bool store)
{
    if (!thePlayer || !thePlayer->audioSource())
        return;
    // Checked before i is used as an index into the cue array.
    if (i < 0 || i >= static_cast<std::int32_t>(PlaybackStream::CUE_SLOTS))
        return;
    AudioSource* source = thePlayer->audioSource();
    // Refreshed on each call, before the store or recall, so recalling cue 1 or 2 goes to the
    // current loop marker.
    thePlayer->cues[1] = source->markerSamples(0);
    thePlayer->cues[2] = source->markerSamples(1);
    if (store)
        thePlayer->cues[std::size_t(i)] = secondsToFrames(thePlayer->playTime());
    else
        source->seek(thePlayer->cues[std::size_t(i)]);
}

void startPreview(Sample* sample, Song* song)
{
    if (!sample || !thePlayer)
        return;
    theSample = sample;
    if (thePlayer->isPlaying() && song && theSource) {
        // The boxes are built in a private list first, so the render lock is held only for the
        // move.
        TimeList boxes;
        layPreviewBoxes(sample, *song, boxes);
        std::scoped_lock guard(RenderLock::instance());
        TimeList* list = theSource->playerMixer().previewBoxes;
        if (list->count() == 0) {
            boxes.moveAllTo(*list);
        } else {
            while (TimedItem* box = boxes.first()) {
                // Taken out of the private list before the insert, so that a box never has two
                // owners; one that the song's list refuses is deleted.
                boxes.remove(box);
                if (!list->insert(box))
                    delete box;
            }
        }
        return;
    }
    if (thePreview) {
        // The old output is gone before a new one asks for a device.
        delete thePreview;
        thePreview = nullptr;
    }
    if (sample->kind == SAMPLE_KIND_MP3) {
        // An MP3 that is still read from its stream plays through the
        // decoder's own preview output.
        SamplePool* pool = SamplePool::instance();
        if (pool && sample->sourceInfo && sample->sourceInfo->primaryStream != 0) {
            theMp3Stream = static_cast<std::int32_t>(sample->sourceInfo->primaryStream);
            pool->decoder.play(theMp3Stream);
        }
        return;
    }
    if (sample->kind != SAMPLE_KIND_PCM)
        return;
    auto preview = std::make_unique<SamplePreviewPlayer>(sample);
    if (preview->isOpen())
        preview->start();
    // Kept even when the device did not open, so previewedSample still names the sample.
    thePreview = preview.release();
}

void stopPreview()
{
    theSample = nullptr;
    if (theSource) {
        TimeList* list = theSource->playerMixer().previewBoxes;
        bool had = false;
        // Declared outside the locked scope, so its boxes are freed only after the renderer can go
        // on.
        TimeList gone;
        {
            std::scoped_lock guard(RenderLock::instance());
            had = list->count() > 0;
            if (had)
                list->moveAllTo(gone);
        }
        if (had)
            return;  // the boxes go with `gone`, outside the lock
    }
    delete thePreview;
    thePreview = nullptr;
    if (theMp3Stream != 0) {
        if (SamplePool* pool = SamplePool::instance())
            pool->decoder.stop(theMp3Stream);
        theMp3Stream = 0;
    }
}

// Knows only the separate PCM output; previewSample also covers boxes in the song and MP3 streams.
Sample* previewedSample() { return thePreview ? thePreview->previewed() : nullptr; }
