/*
 * Carries a source's blocks to the device and translates the device's played count back into the
 * song position being heard. The output thread renders, records peaks and counts frames in mix,
 * while position jumps wait in a marker queue until the play cursor reaches them in playTime.
 * Starting resets the offset, count, peaks and queue before the output thread runs; stopping reads
 * the audible position first, ends the thread, then moves the source back. Opening failures are
 * remembered across all streams so that one broken device does not raise the same alert
 * repeatedly.
 */
#include "engine/PlaybackStream.h"

#include "core/AudioBuffer.h"
#include "engine/AudioSource.h"
#include "engine/FrameTime.h"
#include "engine/PlayerHost.h"
#include "engine/RenderLock.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr std::uint32_t DEVICE_FRAME_BYTES = 4;  // 2 channels of 16 bits

// Every output on a device that fails finds the failure (the song player
// and the box preview at start-up, both again at a new mix-buffer length):
// the user is told once per device, until an output opens on it again or
// every stream is gone.
constexpr std::int32_t NO_FAILURE = DirectSoundOutput::DEFAULT_DEVICE - 1;
// Starts at -2, because -1 already means the default device and can itself be the one that failed.
std::atomic<std::int32_t> reportedFailure{NO_FAILURE};
std::atomic<std::int32_t> liveStreams{0};

void showDeviceFailure(std::int32_t device)
{
    // The exchange stores and compares in one step, so two failures in a row on device 1 give one
    // alert, and a following one on device 2 gives another.
    if (reportedFailure.exchange(device) == device)
        return;
    if (PlayerHost* host = playerHost())
        host->showAlert(STR_AUDIO_DEVICE_FAILED);
}

void deviceOpened(std::int32_t device)
{
    // Clears the record only if it names this device; a failure remembered for another device
    // stays. The local copy is needed because a failed exchange overwrites its expected value.
    std::int32_t failed = device;
    (void)reportedFailure.compare_exchange_strong(failed, NO_FAILURE);
}

}  // namespace

void PlaybackStream::forgetReportedFailure() { reportedFailure.store(NO_FAILURE); }

PlaybackStream::PlaybackStream(std::uint32_t chunkFrames, AudioSource* source)
    : DirectSoundOutput(true), source(source), markerPool(new PositionMarker[MARKER_POOL_SIZE])
{
    liveStreams.fetch_add(1);
    chunk = chunkFrames;
    if (!openStream(chunkFrames, DEFAULT_DEVICE)) {
        showDeviceFailure(deviceIndex());
        return;
    }
    cues.fill(0);
    setPriority(THREAD_PRIORITY_TIME_CRITICAL);
}

PlaybackStream::~PlaybackStream()
{
    // mix uses this object's members: end the output thread while they exist.
    endThreads();
    // fetch_sub returns the count before the subtraction, so 1 means this was the last stream.
    if (liveStreams.fetch_sub(1) == 1)
        reportedFailure.store(NO_FAILURE);
}

// Calls the base class's stop by name, so the source is not touched and onStop is not called. A
// second call does nothing: the listener flag is already cleared and the base ignores an output
// that is not running.
void PlaybackStream::endThreads()
{
    if (timerRegistered) {
        if (PlayerHost* host = playerHost())
            host->removeRefreshListener(this);
        timerRegistered = false;
    }
    DirectSoundOutput::stop();
}

bool PlaybackStream::openStream(std::uint32_t frames, std::int32_t device)
{
    if (!open(frames, 2, ENGINE_RATE, 16, device, 0))
        return false;
    deviceOpened(deviceIndex());
    // The output may have clamped the chunk (0 means its default): the
    // source renders exactly what the output asks for.
    chunk = chunkFrames();
    return true;
}

void PlaybackStream::clearMarkers()
{
    // Returns each queued marker to the pool; next is read before the link is cleared. lastMarker
    // and offset are left alone, as start sets them itself.
    CriticalSectionLock guard(markerLock);
    for (PositionMarker* m = markerHead; m;) {
        PositionMarker* next = m->next;
        m->inUse = 0;
        m->next = nullptr;
        m = next;
    }
    markerHead = markerTail = nullptr;
    queued = 0;
}

bool PlaybackStream::start()
{
    AudioSource* const src = source.load();
    if (!src)
        return false;
    if (playing.load())
        return true;
    const std::int64_t position = src->position();
    {
        // The new run counts from stream frame 0, so the offset is the start position itself:
        // starting at song frame 1000, 4000 played frames give 5000.
        CriticalSectionLock guard(markerLock);
        offset = position;
        lastMarker.writePos = 0;
        lastMarker.songPos = position;
    }
    onPlay();
    streamWritten.store(0);
    for (std::uint32_t i = 0; i < LEVEL_SLOTS; ++i) {
        levelsLeft[i].store(0);
        levelsRight[i].store(0);
    }
    levelsLive.store(true);
    clearMarkers();
    src->setPosition(position);
    DirectSoundOutput::start();
    playing.store(true);
    if (!timerRegistered) {
        if (PlayerHost* host = playerHost())
            host->addRefreshListener(this);
        timerRegistered = true;
    }
    return playing.load();
}

void PlaybackStream::stop()
{
    if (!playing.load())
        return;
    // Must come before playing is cleared: afterwards playTime would return the source's own
    // position, which is ahead of what was heard.
    const double heard = playTime();
    if (timerRegistered) {
        if (PlayerHost* host = playerHost())
            host->removeRefreshListener(this);
        timerRegistered = false;
    }
    playing.store(false);
    // Waits for the output thread, so no render is in progress when the source is stopped and
    // moved below.
    DirectSoundOutput::stop();
    if (AudioSource* const src = source.load()) {
        src->stop();
        // The source rendered ahead: go back to what was last heard.
        src->seek(secondsToFrames(heard));
    }
    levelsLive.store(false);
    onStop();
}

void PlaybackStream::reopen(std::uint32_t chunkFrames) { reopenWith(chunkFrames, DEFAULT_DEVICE); }

void PlaybackStream::reopenOn(std::int32_t device) { reopenWith(chunk, device); }

void PlaybackStream::reopenWith(std::uint32_t chunkFrames, std::int32_t device)
{
    const bool wasPlaying = playing.load();
    if (wasPlaying)
        stop();
    if (!openStream(chunkFrames, device)) {
        // The device asked for, even when it could not be made.
        showDeviceFailure(device == DEFAULT_DEVICE ? deviceIndex() : device);
        return;
    }
    // Uses the member, not the parameter, since openStream has stored the chunk length the output
    // really took. This happens before the restart, so the first render finds the block resized.
    if (AudioSource* const src = source.load())
        src->resize(chunk);
    if (wasPlaying)
        (void)start();
}

void PlaybackStream::pushMarkerAt(std::int32_t delta, std::int64_t songPos)
{
    CriticalSectionLock guard(markerLock);
    for (std::int32_t i = 0; i < poolSize; ++i) {
        PositionMarker& m = markerPool[std::size_t(i)];
        if (m.inUse)
            continue;
        // A negative delta works through unsigned wrap-around: -100 at a count of 5000 gives 4900.
        m.writePos = streamWritten.load() + static_cast<std::uint32_t>(delta);
        m.songPos = songPos;
        m.inUse = 1;
        m.next = nullptr;
        if (markerTail)
            markerTail->next = &m;
        else
            markerHead = &m;
        markerTail = &m;
        ++queued;
        return;
    }
    // All in use: dropped; the play time keeps the previous offset until a
    // later marker is passed.
}

double PlaybackStream::playTime()
{
    if (!playing.load()) {
        AudioSource* const src = source.load();
        return src ? framesToSeconds(src->position()) : 0.0;
    }
    const std::int64_t played = playedSamples();
    // The offset and the last marker are shared by the UI and timer threads.
    CriticalSectionLock guard(markerLock);
    // lastMarker has left the queue but may still lie ahead of the play cursor; until it is
    // passed, the older offset holds.
    if (played <= std::int64_t{lastMarker.writePos})
        return framesToSeconds(offset + played);
    offset = lastMarker.songPos - std::int64_t{lastMarker.writePos};
    // Takes markers until one reaches the played count, keeping the offset of the marker before
    // it. Say lastMarker is (0, 1000) and (4410, 50000) is queued: at 4000 played the queued one
    // becomes lastMarker, but the offset stays 1000 and the result is frame 5000. At 4500 played
    // the offset becomes 45590 and the result is 50090.
    while (markerHead && std::int64_t{lastMarker.writePos} < played) {
        offset = lastMarker.songPos - std::int64_t{lastMarker.writePos};
        PositionMarker* head = markerHead;
        markerHead = head->next;
        if (!markerHead)
            markerTail = nullptr;
        --queued;
        lastMarker.writePos = head->writePos;
        lastMarker.songPos = head->songPos;
        head->inUse = 0;
        head->next = nullptr;
    }
    if (std::int64_t{lastMarker.writePos} <= played)
        offset = lastMarker.songPos - std::int64_t{lastMarker.writePos};
    return framesToSeconds(offset + played);
}

void PlaybackStream::recordLevels(std::span<std::atomic<std::uint8_t>, LEVEL_SLOTS> left,
                                  std::span<std::atomic<std::uint8_t>, LEVEL_SLOTS> right,
                                  std::uint32_t written, const AudioBuffer& block)
{
    if (!block.data || block.bytesPerSample != 4 || block.frames == 0)
        return;
    const auto* samples = static_cast<const std::int32_t*>(block.data);
    const std::uint32_t step = block.channels == 1 ? 1 : 2;
    // At a write count of 1000 the block enters slot 1 at phase 118, so the first piece is at most
    // 764 frames and later pieces start on slot boundaries.
    std::uint32_t slot = (written / LEVEL_SLOT_FRAMES) % LEVEL_SLOTS;
    const std::uint32_t phase = written % LEVEL_SLOT_FRAMES;
    std::uint32_t at = 0;
    bool first = true;
    while (at < block.frames) {
        const std::uint32_t room = first && phase != 0 ? LEVEL_SLOT_FRAMES - phase : LEVEL_SLOT_FRAMES;
        const std::uint32_t piece = std::min(room, block.frames - at);
        std::int32_t maxL = 0, minL = 0, maxR = 0, minR = 0;
        for (std::uint32_t i = at; i < at + piece; ++i) {
            const std::int32_t l = samples[i * step];
            // With one channel step is 1 and both reads hit the same sample, so left and right get
            // equal peaks.
            const std::int32_t r = samples[i * step + step - 1];
            maxL = std::max(maxL, l);
            minL = std::min(minL, l);
            maxR = std::max(maxR, r);
            minR = std::min(minR, r);
        }
        // The span of a full-range block does not fit 32 bits.
        auto peak = [](std::int32_t hi, std::int32_t lo) {
            const std::int64_t span = (std::int64_t{hi} - std::int64_t{lo}) >> 8;
            return static_cast<std::uint8_t>(std::clamp<std::int64_t>(span, 0, 255));
        };
        const std::uint8_t pl = peak(maxL, minL);
        const std::uint8_t pr = peak(maxR, minR);
        if (first && phase != 0) {
            // The slot's earlier frames came from the previous block, so its peak is merged; other
            // slots still hold values from a previous lap and are overwritten.
            left[slot].store(std::max(left[slot].load(), pl));
            right[slot].store(std::max(right[slot].load(), pr));
        } else {
            left[slot].store(pl);
            right[slot].store(pr);
        }
        first = false;
        slot = (slot + 1) % LEVEL_SLOTS;
        at += piece;
    }
}

std::uint16_t PlaybackStream::level()
{
    if (!levelsLive.load())
        return 0;
    // The ring spans 150 x 882 = 132300 frames, more than the three largest chunks (98304) that
    // can be written ahead, so the slot being heard has not been overwritten yet.
    const auto slot = static_cast<std::size_t>((playedSamples() / LEVEL_SLOT_FRAMES) % LEVEL_SLOTS);
    return static_cast<std::uint16_t>(levelsRight[slot].load() << 8 | levelsLeft[slot].load());
}

void PlaybackStream::convertPart(const AudioBuffer* block, std::uint32_t from, void* part, std::uint32_t count)
{
    if (!part || count == 0)
        return;
    // Testing from against the block length first keeps the unsigned subtraction from wrapping.
    // With 4000 frames in the block and parts of 3000 and 1410, the second part gets 1000 frames
    // and 410 of silence.
    const std::uint32_t have = block && block->data && from < block->frames ? std::min(count, block->frames - from) : 0;
    if (have > 0 && !block->convertRange(from, have, part, AudioSpan(2, 2, ENGINE_RATE, have)))
        std::memset(part, 0, std::size_t{have} * DEVICE_FRAME_BYTES);
    // Frames the source did not render would replay old ring audio.
    if (have < count)
        std::memset(static_cast<std::uint8_t*>(part) + std::size_t{have} * DEVICE_FRAME_BYTES, 0,
                    std::size_t{count - have} * DEVICE_FRAME_BYTES);
}

void PlaybackStream::mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2)
{
    const std::uint32_t total = frames1 + (part2 ? frames2 : 0);
    AudioSource* const src = source.load();
    AudioBuffer* block = src ? src->buffer() : nullptr;
    {
        // The block and the write count move together: a seek (which takes
        // the same lock) then pairs its position with the right stream frame.
        std::scoped_lock guard(RenderLock::instance());
        if (block) {
            src->render(total);
            // Runs before the count advances, so the peaks are filed under the block's first
            // stream frame.
            recordLevels(levelsLeft, levelsRight, streamWritten.load(), *block);
        }
        // Advances without a source too, since the device plays the silent frames and its played
        // count includes them.
        streamWritten.fetch_add(total);
    }
    convertPart(block, 0, part1, frames1);
    convertPart(block, frames1, part2, part2 ? frames2 : 0);
}

void PlaybackStream::onPlay() {}
void PlaybackStream::onStop() {}
void PlaybackStream::onTick() {}
