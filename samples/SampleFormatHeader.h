#pragma once
// Format of sound data handed over in memory or stored in a song file.

#include <cstdint>

inline constexpr std::uint32_t SAMPLE_DATA_PCM = 1;
inline constexpr std::uint32_t SAMPLE_DATA_MP3 = 32;

struct SampleFormatHeader {
    std::uint32_t rate = 0;  // Hz
    std::uint8_t bitsPerSample = 0;
    std::uint8_t channels = 0;
    std::uint16_t unused = 0;  // carries nothing
    std::uint32_t frames = 0;
    std::uint32_t dataType = SAMPLE_DATA_PCM;
};
