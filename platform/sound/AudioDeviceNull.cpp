/*
 * Simulates a playing sound buffer without a device: samples go into plain memory, and the play
 * cursor is computed from the clock whenever it is needed. A writer locks a region, fills it and
 * unlocks it; unlock turns the region into a position in the written stream. Unlock and cursor
 * queries then compare that position with the cursor to record leads and underruns. Stopping or
 * moving the cursor renumbers the frames, so both drop the stream.
 */
#include "platform/sound/AudioDeviceNull.h"

#include <algorithm>

// 8-bit samples are unsigned, so their silence is 0x80, not 0.
AudioDeviceNullRing::AudioDeviceNullRing(const AudioDeviceClock& clock, const AudioRingFormat& format,
                                         std::uint32_t sizeBytes, AudioUnderrunWatch* watch)
    : clock(clock), ringFormat(format), memory(sizeBytes, format.bitsPerSample == 8 ? 0x80 : 0),
      ringFrames(sizeBytes / format.blockAlign()), sharedWatch(watch) {}

void AudioDeviceNullRing::checkLead(std::uint64_t now) {
    if (!playing || !streaming || ringFrames == 0) return;
    // Converted before subtracting, since the unsigned difference would wrap once the cursor is
    // past the end. With 1000 ring frames and streamEnd 1500, now 1250 gives 0.25 and now 1600
    // gives -0.1.
    const double lead = (double(streamEnd) - double(now)) / double(ringFrames);
    ownWatch.seeLead(lead);
    if (sharedWatch != nullptr) sharedWatch->seeLead(lead);
    if (now <= streamEnd) {
        starving = false;
        return;
    }
    if (starving) return;
    starving = true;
    ownWatch.addUnderrun();
    if (sharedWatch != nullptr) sharedWatch->addUnderrun();
}

std::uint64_t AudioDeviceNullRing::framesNow() const {
    if (!playing) return baseFrame;
    std::uint64_t elapsed = clock.nowMicroseconds() - startMicroseconds;
    // Whole frames played since the start: elapsed x rate / 1e6 without overflow.
    std::uint64_t rate = ringFormat.sampleRate;
    // 2500000 microseconds at 44100 Hz give 88200 + 22050 = 110250 frames.
    std::uint64_t frames = (elapsed / 1000000u) * rate + (elapsed % 1000000u) * rate / 1000000u;
    return baseFrame + frames;
}

AudioLockResult AudioDeviceNullRing::lock(std::uint32_t offsetBytes, std::uint32_t countBytes, AudioRegion* region) {
    if (region == nullptr) return AudioLockResult::Failed;
    *region = {};
    if (lost) return AudioLockResult::BufferLost;
    const std::uint32_t size = sizeBytes();
    if (offsetBytes >= size || countBytes == 0 || countBytes > size) return AudioLockResult::Failed;
    region->part1 = memory.data() + offsetBytes;
    // A region past the end wraps: 300 bytes at offset 900 of 1000 become 100 bytes there and 200
    // at the start.
    region->bytes1 = std::min(countBytes, size - offsetBytes);
    if (region->bytes1 < countBytes) {
        region->part2 = memory.data();
        region->bytes2 = countBytes - region->bytes1;
    }
    ++held;
    return AudioLockResult::Ok;
}

bool AudioDeviceNullRing::unlock(const AudioRegion& region) {
    if (lost || held == 0) return false;
    const std::uint8_t* begin = memory.data();
    const std::uint8_t* end = begin + memory.size();
    auto inside = [&](const void* p, std::uint32_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        return p == nullptr ? n == 0 : (b >= begin && n <= std::uint32_t(end - b));
    };
    if (!inside(region.part1, region.bytes1) || !inside(region.part2, region.bytes2)) return false;
    --held;
    const std::uint32_t align = ringFormat.blockAlign();
    const std::uint32_t frames = (region.bytes1 + region.bytes2) / align;
    if (frames == 0 || region.part1 == nullptr) return true;
    const auto offset = std::uint32_t(static_cast<const std::uint8_t*>(region.part1) - begin) / align;
    std::lock_guard guard(stateLock);
    const std::uint64_t now = framesNow();
    // Must precede the change of streamEnd, or a late write would hide the gap before it.
    checkLead(now);
    if (frames >= ringFrames) {
        streaming = false;  // the clearing: silence, not the stream
    } else if (streaming && offset == nextOffset) {
        streamEnd += frames;
    } else {
        // A new stream: its first frame is the next time the cursor reaches offset.
        streamEnd = now + (offset + ringFrames - now % ringFrames) % ringFrames + frames;
        // With 1000 ring frames, now 2300, offset 100 and 200 frames, the cursor is 800 frames
        // away and streamEnd becomes 3300.
        streaming = true;
        starving = false;
    }
    nextOffset = (offset + frames) % ringFrames;
    return true;
}

bool AudioDeviceNullRing::restore() {
    restoreCalls.fetch_add(1);
    if (restoreFails) return false;
    lost = false;
    // Unlock refuses regions while the buffer is lost, so locks open at the loss are forgotten
    // here. The ring's bytes stay as they were.
    held = 0;
    return true;
}

bool AudioDeviceNullRing::isPlaying() const {
    std::lock_guard guard(stateLock);
    return playing;
}

bool AudioDeviceNullRing::play() {
    std::lock_guard guard(stateLock);
    // Taking a new start time here would throw the running cursor back to baseFrame.
    if (playing) return true;
    startMicroseconds = clock.nowMicroseconds();
    playing = true;
    return true;
}

bool AudioDeviceNullRing::stop() {
    std::lock_guard guard(stateLock);
    // Read before playing is cleared, because framesNow returns the old baseFrame for a stopped
    // ring.
    baseFrame = framesNow() % std::max<std::uint32_t>(ringFrames, 1);
    playing = false;
    streaming = false;
    return true;
}

bool AudioDeviceNullRing::setPlayCursor(std::uint32_t bytes) {
    if (bytes >= sizeBytes()) return false;
    std::lock_guard guard(stateLock);
    // Rounds down to a whole frame: with 4-byte frames, byte 10 becomes frame 2.
    baseFrame = bytes / ringFormat.blockAlign();
    startMicroseconds = clock.nowMicroseconds();
    streaming = false;
    return true;
}

bool AudioDeviceNullRing::playCursor(std::uint32_t* bytes) {
    if (bytes == nullptr || cursorFails || ringFrames == 0) return false;
    std::lock_guard guard(stateLock);
    const std::uint64_t now = framesNow();
    checkLead(now);
    *bytes = std::uint32_t(now % ringFrames) * ringFormat.blockAlign();
    return true;
}

bool AudioDeviceNullRing::setVolume(std::int32_t hundredthsDb) {
    // Out-of-range values are clamped, not refused, and volume reports the clamped one.
    attenuation = std::clamp(hundredthsDb, AUDIO_VOLUME_MIN, AUDIO_VOLUME_MAX);
    return true;
}

bool AudioDeviceNullRing::volume(std::int32_t* hundredthsDb) const {
    if (hundredthsDb == nullptr) return false;
    *hundredthsDb = attenuation;
    return true;
}

std::unique_ptr<AudioRing> AudioDeviceNull::createRing(const AudioRingFormat& format, std::uint32_t sizeBytes) {
    // Whole frames only, so that the cursor wraps exactly at the end of the memory.
    if (!audioRingFormatValid(format) || sizeBytes == 0 || sizeBytes % format.blockAlign() != 0) return nullptr;
    return std::make_unique<AudioDeviceNullRing>(clock, format, sizeBytes, watch);
}

std::vector<AudioDeviceInfo> AudioDeviceNull::listDevices() { return {{"No sound output", "null"}}; }
