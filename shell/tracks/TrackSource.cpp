/*
 * Makes a track's Sample answer like an ordinary sound by filling its function table with the
 * functions below. Reads find the track by its Sample pointer in the current song and then walk
 * its boxes, passing each overlapping part on to that box's own sample. The tempo, length and beat
 * slots ignore their sample argument and describe the current song, so they answer even for a
 * track of another song, while a read then gives 0.
 */
#include "shell/tracks/TrackSource.h"

#include "core/MusicalTime.h"
#include "core/Saturate.h"
#include "core/Song.h"
#include "core/TimeList.h"
#include "core/Track.h"
#include "engine/FrameTime.h"
#include "samples/Sample.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace {

constexpr std::int32_t TRACK_SOURCE_RATE = 44100;
constexpr std::int32_t TRACK_SOURCE_CHANNELS = 2;
constexpr std::int32_t TRACK_SOURCE_BITS = 16;

Song* currentSong()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->currentSong : nullptr;
}

// The track of the current song whose source `sample` is; null when none.
Track* owningTrack(const void* sample)
{
    Song* song = currentSong();
    if (song == nullptr || sample == nullptr)
        return nullptr;
    for (Track& track : song->tracks)
        if (track.sample == sample)
            return &track;
    return nullptr;
}

// The song's length is the upper limit of its view, in seconds; it is 0 without a song.
double songLengthSeconds()
{
    const Song* song = currentSong();
    return song != nullptr ? song->view.upperLimit : 0.0;
}

// On failure `out` keeps its old value, so callers must test the result before using it.
bool frameOf(const MusicalTime& time, std::int64_t& out)
{
    double seconds = 0.0;
    if (!time.seconds(seconds))
        return false;
    out = secondsToFrames(seconds);
    return true;
}

std::int32_t readTrack(void* sample, std::int32_t start, std::int32_t end, SampleReadRequest* request)
{
    const Track* track = owningTrack(sample);
    if (track == nullptr)
        return 0;
    return readTrackRegion(*track, start, end, request);
}

std::uint8_t yes(void*) { return 1; }

double songBpm(void*)
{
    const Song* song = currentSong();
    return song != nullptr ? song->bpm : 0.0;
}

// The tempo belongs to the song, so an effect that sets it on a track source changes nothing.
void ignoreBpm(void*, double) {}

std::int32_t songBeats(void*)
{
    const Song* song = currentSong();
    if (song == nullptr)
        return 0;
    MusicalTime length;
    std::int32_t beats = 0;
    std::int32_t numerator = 0;
    std::int32_t denominator = 1;
    // The tempo and grid are set before the length is converted to beats; if one of the steps
    // fails, the answer is 0 beats.
    if (!length.setTempo(song->bpm, song->grid) || !length.setSecondsQuantized(song->view.upperLimit) ||
        !length.beat(beats, numerator, denominator))
        return 0;
    return beats;
}

void ignoreBeats(void*, std::int32_t) {}
double songDuration(void*) { return songLengthSeconds(); }
std::int32_t bitsPerSample(void*) { return TRACK_SOURCE_BITS; }

std::int32_t songFrames(void*)
{
    return saturateToInt<std::int32_t>(double(secondsToFrames(songLengthSeconds())));
}

std::int32_t sampleRate(void*) { return TRACK_SOURCE_RATE; }
std::int32_t channels(void*) { return TRACK_SOURCE_CHANNELS; }
std::int32_t blockAlign(void*) { return TRACK_SOURCE_CHANNELS * TRACK_SOURCE_BITS / 8; }

}  // namespace

Sample* createTrackSource(Track& track, std::int32_t index)
{
    auto* sample = new (std::nothrow) Sample;
    if (sample == nullptr)
        return nullptr;
    // The Sample is attached before the call because initTrackSource fills whatever the track
    // points to and does nothing on null.
    track.sample = sample;
    initTrackSource(track, index);
    return sample;
}

void initTrackSource(Track& track, std::int32_t index)
{
    Sample* sample = track.sample;
    if (sample == nullptr)
        return;
    sample->kind = SAMPLE_KIND_TRACK;
    sample->name = "Track " + std::to_string(index + 1);
    SampleFunctionTable& f = sample->functions;
    f.getKind = &Sample::getKind;
    f.readFrames = &readTrack;
    f.isInMemory = &yes;
    f.hasTempo = &yes;
    f.getBpm = &songBpm;
    f.setBpm = &ignoreBpm;
    f.getBeats = &songBeats;
    f.setBeats = &ignoreBeats;
    f.getDuration = &songDuration;
    f.getBitsPerSample = &bitsPerSample;
    f.getFrameCount = &songFrames;
    f.getSampleRate = &sampleRate;
    f.getChannels = &channels;
    f.getBlockAlign = &blockAlign;
}

std::int32_t readTrackRegion(const TimeList& boxes, std::int32_t first, std::int32_t end,
                             SampleReadRequest* request)
{
    if (request == nullptr || request->data == nullptr)
        return 0;
    // The start of the caller's buffer is kept because request->data is moved for each box;
    // offsets must be counted from here, not from the last box.
    auto* const base = static_cast<std::uint8_t*>(request->data);
    const std::int64_t frameBytes = std::int64_t(request->bits / 8) * std::int64_t(request->channels);
    for (const TimedItem* box = boxes.first(); box != nullptr; box = box->nextInTrack) {
        std::int64_t start = 0;
        std::int64_t stop = 0;
        if (!frameOf(box->start, start) || !frameOf(box->end, stop))
            continue;
        // A box is cut where the next one begins.
        std::int64_t nextStart = 0;
        // Only the direct successor is looked at, so this relies on the boxes being linked in
        // start order. If the successor's start cannot be converted, the box keeps its own end.
        if (box->nextInTrack != nullptr && frameOf(box->nextInTrack->start, nextStart) && nextStart < stop)
            stop = nextStart;
        if (!(start < end && stop > first))
            continue;
        const std::int64_t from = std::max<std::int64_t>(start, first);
        const std::int64_t to = std::min<std::int64_t>(stop, end);
        // Catches an empty request and a box cut down to nothing: of two boxes with the same
        // start, only the later one in the list is read.
        if (to <= from)
            continue;
        // Boxes read from song files may have no sample or a speed that would
        // divide by zero: they are skipped.
        Sample* sample = box->sample;
        if (sample == nullptr || sample->functions.readFrames == nullptr || sample->functions.getDuration == nullptr)
            continue;
        if (!std::isfinite(box->speed) || box->speed <= 0.0)
            continue;
        const double ratio = sample->functions.getDuration(sample) / box->speed;
        if (!std::isfinite(ratio) || ratio < 0.0)
            continue;
        // Positions count from the box start, not from the request. With duration 4 and speed 2
        // the ratio is 2; a box at frame 1000 read from 1500 to 2500 takes source frames 1000 to
        // 3000 for 1000 output frames.
        const auto sourceFrom = saturateToInt<std::int32_t>(double(from - start) * ratio);
        const auto sourceTo = saturateToInt<std::int32_t>(double(to - start) * ratio);
        request->frames = std::int32_t(to - from);
        // A box that starts 200 frames into the request is written 200 * frameBytes into the
        // buffer, which is 800 bytes for 16-bit stereo.
        request->data = base + (from - first) * frameBytes;
        (void)sample->functions.readFrames(sample, sourceFrom, sourceTo, request);
    }
    return request->frames;
}
