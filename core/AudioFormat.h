#pragma once

#include <cstdint>

// What one frame of interleaved PCM looks like: channel count (1 or 2),
// bytes per sample (2 = 16-bit signed, 4 = 32-bit signed sums) and the
// sample rate, which only labels the data. A small value type; any thread.
class AudioFormat {
public:
    AudioFormat() = default;
    AudioFormat(std::uint16_t channels, std::uint16_t bytesPerSample, std::uint32_t sampleRate)
        : channels(channels), bytesPerSample(bytesPerSample), sampleRate(sampleRate) {}
    AudioFormat(const AudioFormat&) = default;
    AudioFormat& operator=(const AudioFormat&) = default;
    virtual ~AudioFormat() = default;

    // Bytes of one frame: channels x bytes per sample, a 16-bit value.
    [[nodiscard]] std::uint16_t frameSize() const
    {
        return static_cast<std::uint16_t>(channels * bytesPerSample);
    }

    // The only formats the conversions handle: 1 or 2 channels, 2 or 4 bytes.
    [[nodiscard]] bool isSupported() const
    {
        return (channels == 1 || channels == 2) && (bytesPerSample == 2 || bytesPerSample == 4);
    }

    std::uint16_t channels = 0;
    std::uint16_t bytesPerSample = 0;
    std::uint32_t sampleRate = 0;
};
