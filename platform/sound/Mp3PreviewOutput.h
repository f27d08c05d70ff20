#pragma once

#include "platform/sound/AudioDevice.h"
#include "platform/codecs/Mp3Decoder.h"

#include <cstdint>
#include <memory>

// The decoder's own sound output for MP3 previews: decoded frames are queued
// into a looping device ring of about half a second, which the device plays
// while playFrame adds more. The part of the ring after the last queued
// frame is kept silent, so a decoder that falls behind is heard as a gap,
// never as old sound played again.
//
// Threads: one thread (the preview thread) calls everything after open; the
// device's own thread plays the ring. Owns its ring; the device must outlive
// the output.
class Mp3PreviewOutput {
public:
    Mp3PreviewOutput() = default;
    ~Mp3PreviewOutput() { close(); }
    Mp3PreviewOutput(const Mp3PreviewOutput&) = delete;
    Mp3PreviewOutput& operator=(const Mp3PreviewOutput&) = delete;

    // A silent ring in the decoder's format on the device, playing.
    [[nodiscard]] bool open(AudioDevice& device, std::uint32_t sampleRate, std::uint16_t channels);
    void close();
    [[nodiscard]] bool isOpen() const { return ring != nullptr; }

    // Decodes the decoder's next frame and queues it, waiting while the ring
    // has no room for it (never longer than the ring's own length). End and
    // Error come from the decoder; Error also when the device stops moving.
    // While the device is lost it is tried again at each call, which then
    // decodes nothing and gives Ok (a frame decoded as it went is dropped).
    [[nodiscard]] Mp3Decoder::Status playFrame(Mp3Decoder& decoder);

private:
    // False (after a short pause) while the device is lost and cannot be restored.
    [[nodiscard]] bool usable();
    [[nodiscard]] bool write(const std::uint8_t* bytes, std::uint32_t count);
    [[nodiscard]] bool zero(std::uint32_t at, std::uint32_t count);
    [[nodiscard]] std::uint64_t playedBytes();

    std::unique_ptr<AudioRing> ring;
    std::uint32_t blockAlign = 0;
    std::uint32_t rate = 0;
    std::uint64_t queued = 0;   // bytes queued since open
    std::uint64_t played = 0;   // bytes the cursor has passed since open
    std::uint32_t lastCursor = 0;
};
