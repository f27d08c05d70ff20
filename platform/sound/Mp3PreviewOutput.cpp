#include "platform/sound/Mp3PreviewOutput.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>

namespace {

constexpr std::uint32_t MAX_FRAME_SAMPLES = 1152;
constexpr std::uint32_t POLL_MS = 5;

}  // namespace

bool Mp3PreviewOutput::open(AudioDevice& device, std::uint32_t sampleRate, std::uint16_t channels) {
    close();
    AudioRingFormat format{channels, sampleRate, 16};
    if (!audioRingFormatValid(format)) return false;
    // Half a second, and room for several of the largest frames.
    std::uint32_t frames = std::max(sampleRate / 2, 8 * MAX_FRAME_SAMPLES);
    ring = device.createRing(format, frames * format.blockAlign());
    if (ring == nullptr) return false;
    blockAlign = format.blockAlign();
    rate = sampleRate;
    queued = 0;
    played = 0;
    lastCursor = 0;
    if (!ring->setPlayCursor(0)) {
        close();
        return false;
    }
    return true;
}

void Mp3PreviewOutput::close() {
    if (ring != nullptr) ring->stop();
    ring.reset();
    blockAlign = 0;
    rate = 0;
}

std::uint64_t Mp3PreviewOutput::playedBytes() {
    std::uint32_t c = 0;
    if (ring->playCursor(&c)) {
        played += (c + ring->sizeBytes() - lastCursor) % ring->sizeBytes();
        lastCursor = c;
    }
    return played;
}

bool Mp3PreviewOutput::write(const std::uint8_t* bytes, std::uint32_t count) {
    const std::uint32_t at = std::uint32_t(queued % ring->sizeBytes());
    AudioRegion r;
    AudioLockResult result = ring->lock(at, count, &r);
    if (result == AudioLockResult::BufferLost && ring->restore()) result = ring->lock(at, count, &r);
    if (result != AudioLockResult::Ok) return false;
    if (bytes != nullptr) {
        std::memcpy(r.part1, bytes, r.bytes1);
        if (r.part2 != nullptr) std::memcpy(r.part2, bytes + r.bytes1, r.bytes2);
    } else {
        std::memset(r.part1, 0, r.bytes1);
        if (r.part2 != nullptr) std::memset(r.part2, 0, r.bytes2);
    }
    return ring->unlock(r);
}

bool Mp3PreviewOutput::zero(std::uint32_t afterBytes, std::uint32_t count) {
    const std::uint64_t saved = queued;
    queued += afterBytes;
    bool ok = write(nullptr, count);
    queued = saved;
    return ok;
}

bool Mp3PreviewOutput::usable() {
    if (!ring->isLost()) return true;
    if (ring->restore()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    return false;
}

Mp3Decoder::Status Mp3PreviewOutput::playFrame(Mp3Decoder& decoder) {
    if (ring == nullptr) return Mp3Decoder::Status::Error;
    // A lost device is tried again at every frame; nothing is decoded
    // meanwhile, so the preview goes on where it was once the device is back.
    if (!usable()) return Mp3Decoder::Status::Ok;
    Mp3Decoder::Status status = decoder.decodeFrame();
    if (status != Mp3Decoder::Status::Ok) return status;
    std::span<const std::int16_t> samples = decoder.frameSamples();
    const std::uint32_t count = std::uint32_t(samples.size() * sizeof(std::int16_t));
    if (count == 0) return status;
    const std::uint32_t size = ring->sizeBytes();
    if (count % blockAlign != 0 || count > size / 4) return Mp3Decoder::Status::Error;

    // Wait until the frame and a silent stretch of its length after it fit
    // before the part that has not been played yet.
    const std::uint64_t limitMs = std::uint64_t(size / blockAlign) * 1000 / rate + 1000;
    for (std::uint64_t waited = 0;; waited += POLL_MS) {
        if (ring->isLost()) return Mp3Decoder::Status::Ok;  // the frame is lost with the device
        std::uint64_t p = playedBytes();
        if (queued < p) queued = p;  // fell behind: continue where the cursor is
        if (queued - p + 2ull * count <= size) break;
        if (waited > limitMs) return Mp3Decoder::Status::Error;  // the device stopped moving
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
    // Little-endian 16-bit samples, as the ring plays them.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    if (!write(bytes, count) || !zero(count, count))
        return ring->isLost() ? Mp3Decoder::Status::Ok : Mp3Decoder::Status::Error;
    queued += count;
    // Start once two frames are queued, so that the start is not a gap.
    if (!ring->isPlaying() && queued >= 2ull * count && !ring->play()) return Mp3Decoder::Status::Error;
    return Mp3Decoder::Status::Ok;
}
