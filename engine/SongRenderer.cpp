#include "engine/SongRenderer.h"

#include "core/BlockLoops.h"
#include "core/Saturate.h"
#include "core/Song.h"
#include "engine/DenormalGuard.h"
#include "engine/FrameTime.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/ItemEffects.h"
#include "samples/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

constexpr std::uint32_t STEREO_FRAME_BYTES = 8;

// Start of an item in frames; false when its start cannot be read.
bool startFrames(const TimedItem& item, std::int64_t& out)
{
    double seconds = 0.0;
    if (!item.start.seconds(seconds))
        return false;
    out = secondsToFrames(seconds);
    return true;
}

bool endFrames(const TimedItem& item, std::int64_t& out)
{
    double seconds = 0.0;
    if (!item.end.seconds(seconds))
        return false;
    out = secondsToFrames(seconds);
    return true;
}

}  // namespace

SongRenderer::SongRenderer(std::uint32_t frames, Song* song) : AudioBuffer(2, 4, ENGINE_RATE), song(song)
{
    if (frames > 0)
        (void)allocateBlocks(frames);
}

SongRenderer::SongRenderer(std::int32_t* data, const AudioSpan& span, Song* song)
    : AudioBuffer(span, data), song(song), scratchFrames(span.frames)
{
}

SongRenderer::~SongRenderer()
{
    freeBlocks();
}

bool SongRenderer::allocateBlocks(std::uint32_t frames)
{
    // A renderer holds either both blocks or none, so its capacity is always
    // what both can take.
    auto* newScratch = static_cast<std::int32_t*>(std::malloc(std::size_t{frames} * STEREO_FRAME_BYTES));
    if (!newScratch || !allocate(frames)) {
        std::free(newScratch);
        freeData();
        this->frames = 0;
        return false;
    }
    scratch = newScratch;
    scratchFrames = frames;
    // Without these the sums are added one track at a time.
    moreScratch = static_cast<std::int32_t*>(
        std::malloc(std::size_t{frames} * STEREO_FRAME_BYTES * std::size_t(TRACKS_PER_SUM - 1)));
    return true;
}

void SongRenderer::freeBlocks()
{
    std::free(moreScratch);
    moreScratch = nullptr;
    std::free(scratch);
    scratch = nullptr;
    scratchFrames = 0;
    freeData();
}

bool SongRenderer::resize(std::uint32_t newFrames)
{
    if (!ownsData)
        return false;
    freeBlocks();
    frames = 0;
    if (newFrames == 0)
        return true;
    return allocateBlocks(newFrames);
}

void SongRenderer::setPosition(std::int64_t position)
{
    if (!song)
        return;
    std::scoped_lock guard(RenderLock::instance());
    song->playPosition = position;
    resetSongEffects(*song);
}

void SongRenderer::stop()
{
    if (!song)
        return;
    std::scoped_lock guard(RenderLock::instance());
    stopSongEffects(*song);
}

std::int64_t SongRenderer::markerSamples(std::int32_t i) const
{
    if (!song || (i != 0 && i != 1))
        return 0;
    double seconds = 0.0;
    const MusicalTime& marker = i == 0 ? song->leftMarker : song->rightMarker;
    if (!marker.seconds(seconds))
        return 0;
    return secondsToFrames(seconds);
}

bool SongRenderer::setMarkerSamples(std::int32_t i, std::int64_t position)
{
    if (!song || (i != 0 && i != 1))
        return false;
    MusicalTime& marker = i == 0 ? song->leftMarker : song->rightMarker;
    std::scoped_lock guard(RenderLock::instance());
    return marker.setSeconds(framesToSeconds(position));
}

void SongRenderer::addFrames(std::int32_t* destination, const std::int32_t* source, std::uint32_t frameCount)
{
    // Mixing sums wrap, as 32-bit integers do on the device side.
    blockloops::addWrapping(destination, source, std::size_t{frameCount} * 2);
}

void SongRenderer::renderBox(TimedItem* box, std::int32_t from, std::int32_t to, std::int32_t mode,
                             std::int32_t* out)
{
    renderBoxFrames(box, from, to, mode, out, false);
}

void SongRenderer::renderBoxFrames(TimedItem* box, std::int32_t from, std::int32_t to, std::int32_t mode,
                                   std::int32_t* out, bool clearUnwritten)
{
    if (!out)
        out = static_cast<std::int32_t*>(data);
    if (!box || !out || to <= from)
        return;
    const std::int32_t n = to - from;
    std::scoped_lock guard(RenderLock::instance());
    DenormalGuard denormals;

    Sample* sample = box->sample;
    const bool playable = sample && sample->functions.getDuration && sample->functions.readFrames &&
                          sample->functions.getChannels && sample->functions.getFrameCount;
    double duration = 0.0;
    std::int32_t channels = 0;
    if (playable) {
        duration = sample->functions.getDuration(sample);
        channels = sample->functions.getChannels(sample);
    }
    // A box that would divide by its speed, or read from before the sample,
    // or from a sample with nothing in it, plays silence.
    if (!playable || !std::isfinite(box->speed) || box->speed <= 0.0 || !std::isfinite(box->offset) ||
        box->offset < 0.0 || !std::isfinite(duration) || duration <= 0.0 ||
        sample->functions.getFrameCount(sample) <= 0 || (channels != 1 && channels != 2)) {
        std::memset(out, 0, std::size_t(n) * STEREO_FRAME_BYTES);
        return;
    }

    // Positions for readFrames are counted at 44100 frames a second whatever
    // the sample's own rate; the ratio makes a stretched box read more or
    // fewer sample frames than it writes.
    const double ratio = duration / box->speed;
    const double base = ENGINE_RATE * box->offset;
    const std::int32_t start = saturateToInt<std::int32_t>(base + ratio * from);
    std::int32_t end = saturateToInt<std::int32_t>(base + ratio * to);
    if (end < start)
        end = start;

    SampleReadRequest request;
    request.data = out;
    request.frames = n;
    request.rate = ENGINE_RATE;
    request.channels = channels;
    request.bits = 32;
    request.source = mode;
    // A read may leave its last frames alone (per-chunk rounding); where the
    // caller wants zeros there they are written first, unless the read is
    // known to write every frame.
    if (clearUnwritten &&
        !(sample->functions.readFrames == &Sample::readFrames && Sample::readWritesAll(sample, start, end, request)))
        std::memset(out, 0, std::size_t(n) * std::size_t(channels) * 4);
    if (sample->functions.readFrames(sample, start, end, &request) == 0)
        std::memset(out, 0, std::size_t(n) * std::size_t(channels) * 4);

    AudioBlock block{out, n, ENGINE_RATE, channels, 32, mode};
    (void)processBoxEffects(box, box->effectChain, from, to, &block);

    if (block.channels == 1)
        blockloops::monoToStereoInPlace(out, std::size_t(n));
}

void SongRenderer::renderTrackBoxes(const TimeList* boxes, std::int64_t pos, std::int32_t frameCount,
                                    std::int32_t mode, std::int32_t* out)
{
    if (!out)
        out = static_cast<std::int32_t*>(data);
    if (!out || frameCount <= 0)
        return;
    std::scoped_lock guard(RenderLock::instance());
    const std::int64_t end = pos + frameCount;
    // Frames that no box writes are cleared: the gaps between boxes here,
    // the frames a box's read leaves alone in renderBoxFrames.
    std::int64_t cleared = pos;
    auto clearUpTo = [&](std::int64_t upTo) {
        if (upTo > cleared)
            std::memset(out + 2 * (cleared - pos), 0, std::size_t(upTo - cleared) * STEREO_FRAME_BYTES);
        cleared = std::max(cleared, upTo);
    };
    if (!boxes || boxes->count() == 0) {
        clearUpTo(end);
        return;
    }

    for (TimedItem* box = boxes->findFrom(framesToSeconds(pos)); box; box = box->nextInTrack) {
        std::int64_t s = 0;
        std::int64_t e = 0;
        if (!startFrames(*box, s) || !endFrames(*box, e))
            continue;
        if (s >= end)
            break;
        // Boxes of one track never sound at once: a box ends at the next
        // one's start at the latest.
        std::int64_t nextStart = 0;
        if (box->nextInTrack && startFrames(*box->nextInTrack, nextStart) && nextStart < e)
            e = nextStart;
        if (e <= pos)
            continue;
        const std::int64_t a = std::max(s, pos);
        e = std::min(e, end);
        if (e <= a)
            continue;
        // Positions inside a box are 32-bit frame counts: a box that began
        // more than 2^31 frames (13.5 hours) earlier cannot be placed.
        if (static_cast<double>(e) - static_cast<double>(s) > static_cast<double>(INT32_MAX))
            continue;
        if (a < cleared) {
            // Boxes never overlap here; should one ever reach back into frames
            // already written, it overwrites them as it always did: what its
            // read leaves alone keeps the earlier box's frames, or zeros.
            clearUpTo(e);
            renderBoxFrames(box, static_cast<std::int32_t>(a - s), static_cast<std::int32_t>(e - s), mode,
                            out + 2 * (a - pos), false);
            continue;
        }
        clearUpTo(a);
        renderBoxFrames(box, static_cast<std::int32_t>(a - s), static_cast<std::int32_t>(e - s), mode,
                        out + 2 * (a - pos), true);
        cleared = e;
    }
    clearUpTo(end);
}

std::int32_t SongRenderer::renderTrack(Track* track, std::int64_t pos, std::int32_t frameCount,
                                       std::int32_t mode, std::int32_t* out)
{
    if (!out)
        out = static_cast<std::int32_t*>(data);
    if (!track || !out || frameCount <= 0)
        return 0;
    std::scoped_lock guard(RenderLock::instance());
    DenormalGuard denormals;
    renderTrackBoxes(track, pos, frameCount, mode, out);
    const auto from = static_cast<std::int32_t>(static_cast<std::uint32_t>(pos));
    AudioBlock block{out, frameCount, ENGINE_RATE, 2, 32, mode};
    return processBoxEffects(track, track->effectChain, from,
                             static_cast<std::int32_t>(static_cast<std::uint32_t>(from) +
                                                       static_cast<std::uint32_t>(frameCount)),
                             &block)
               ? 1
               : 0;
}

void SongRenderer::mixTracks(std::int64_t pos, std::uint32_t offset, std::int32_t frameCount,
                             std::int32_t mode)
{
    if (!song || !data || !scratch)
        return;
    if (frameCount <= 0 || offset >= scratchFrames)
        return;
    if (static_cast<std::uint32_t>(frameCount) > scratchFrames - offset)
        frameCount = static_cast<std::int32_t>(scratchFrames - offset);
    std::scoped_lock guard(RenderLock::instance());
    DenormalGuard denormals;

    std::int32_t* dst = static_cast<std::int32_t*>(data) + 2 * std::size_t{offset};

    // One block for the whole call: a track chain that changes its fields
    // changes them for the tracks after it.
    AudioBlock block{scratch, frameCount, ENGINE_RATE, 2, 32, mode};
    const auto from = static_cast<std::int32_t>(static_cast<std::uint32_t>(pos));
    const auto to = static_cast<std::int32_t>(static_cast<std::uint32_t>(from) +
                                              static_cast<std::uint32_t>(frameCount));
    const std::int32_t count = std::min<std::int32_t>(song->trackCount, Song::TRACK_COUNT);
    // An off or empty track runs nothing; one with boxes runs its chain even
    // on a silent block so that effect tails go on.
    auto sounds = [this](std::int32_t i) {
        const Track& track = song->tracks[std::size_t(i)];
        return track.on && track.count() != 0;
    };
    std::int32_t last = count - 1;
    while (last >= 0 && !sounds(last))
        --last;
    const std::size_t samples = std::size_t(frameCount) * 2;
    // Up to TRACKS_PER_SUM tracks are rendered, each into a block of its own,
    // and added into the output in one pass (wrapping sums come out the same
    // in any grouping). The output starts as the first track itself (0 plus
    // it), rendered straight into it when no chain runs on it; the song's
    // gain goes with the last addition. With no track at all the block is
    // zero under any gain.
    std::int32_t* slots[TRACKS_PER_SUM] = {scratch};
    int slotCount = 1;
    if (moreScratch) {
        for (int k = 1; k < TRACKS_PER_SUM; ++k)
            slots[k] = moreScratch + std::size_t(k - 1) * scratchFrames * 2;
        slotCount = TRACKS_PER_SUM;
    }
    int pending = 0;
    bool started = false;
    for (std::int32_t i = 0; i <= last; ++i) {
        if (!sounds(i))
            continue;
        Track& track = song->tracks[std::size_t(i)];
        if (!started && pending == 0 && !track.effectChain) {
            renderTrackBoxes(&track, pos, frameCount, mode, dst);
            if (i == last)
                blockloops::scaleQ15(dst, dst, samples, song->gainQ15);
            started = true;
            continue;
        }
        std::int32_t* target = slots[pending];
        renderTrackBoxes(&track, pos, frameCount, mode, target);
        block.data = target;
        (void)processBoxEffects(&track, track.effectChain, from, to, &block);
        ++pending;
        if (pending == slotCount || i == last) {
            blockloops::sumWrapping(dst, slots, std::size_t(pending), samples, !started, i == last, song->gainQ15);
            started = true;
            pending = 0;
        }
    }
    if (!started)
        std::memset(dst, 0, samples * sizeof(std::int32_t));

    channels = 2;
    bytesPerSample = 4;
    sampleRate = ENGINE_RATE;
    frames = offset + static_cast<std::uint32_t>(frameCount);
}
