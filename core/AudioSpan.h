#pragma once

#include "core/AudioFormat.h"

#include <cstddef>
#include <cstdint>

// A format plus a frame count: describes a block of PCM that someone else
// holds. A small value type; any thread.
class AudioSpan : public AudioFormat {
public:
    AudioSpan() = default;
    AudioSpan(const AudioFormat& format, std::uint32_t frames) : AudioFormat(format), frames(frames) {}
    AudioSpan(std::uint16_t channels, std::uint16_t bytesPerSample, std::uint32_t sampleRate,
              std::uint32_t frames)
        : AudioFormat(channels, bytesPerSample, sampleRate), frames(frames) {}
    AudioSpan(const AudioSpan&) = default;
    AudioSpan& operator=(const AudioSpan&) = default;
    ~AudioSpan() override = default;

    // Bytes the frames take: frames x frame size.
    [[nodiscard]] std::size_t byteCount() const { return std::size_t{frames} * frameSize(); }

    std::uint32_t frames = 0;
};
