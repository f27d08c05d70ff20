#pragma once
// The interface through which a sample writes itself into a song file: the
// song writer asks storedSize first, then write, and records storeId in front
// of the body. Called on the thread that saves the song.

#include <cstdint>

inline constexpr std::uint32_t SAMPLE_STORE_DATA = 256;
inline constexpr std::uint32_t SAMPLE_STORE_NAME = 4096;

class SampleStore {
public:
    virtual ~SampleStore() = default;
    // Writes the stored body into dest; returns the bytes written.
    virtual std::uint32_t write(std::uint8_t* dest, bool embed, bool compress) = 0;
    // Bytes write will produce for the same flags; 0 when it cannot be stored.
    [[nodiscard]] virtual std::uint32_t storedSize(bool embed, bool compress) = 0;
    [[nodiscard]] virtual std::uint32_t storeId() const = 0;
};
