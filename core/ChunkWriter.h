#pragma once

// Little-endian writer of the chunked song file into a caller's buffer, or,
// without a buffer, a counter that measures what would be written. Writing
// never passes the buffer's end: a write that does not fit writes nothing and
// marks the writer failed (the position still advances, so the failure can be
// told apart from a short image). One thread at a time; the caller owns the
// buffer.

#include <cstdint>
#include <span>
#include <string_view>

class ChunkWriter {
public:
    ChunkWriter() = default;   // measuring only
    explicit ChunkWriter(std::span<std::uint8_t> buffer) : out(buffer), measuring(false) {}

    [[nodiscard]] std::size_t position() const { return pos; }
    [[nodiscard]] bool isMeasuring() const { return measuring; }
    // False once a write did not fit the buffer.
    [[nodiscard]] bool ok() const { return good; }

    void u8(std::uint8_t v);
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v);
    void f64(double v);
    void bytes(std::span<const std::uint8_t> data);
    void tag(const char (&tag)[5]);
    // The text's bytes followed by a zero.
    void terminatedText(std::string_view text);
    void zeros(std::size_t count);

    // Writes the tag and a placeholder size; returns where the size stands.
    std::size_t beginChunk(const char (&tag)[5]);
    // Sets the size at `sizeAt` to the bytes written after it.
    void endChunk(std::size_t sizeAt);
    // Overwrites a u32 written earlier.
    void patchU32(std::size_t at, std::uint32_t v);

    // Writable room from the current position (0 when measuring); for
    // writers that fill bytes in place and then `advance`.
    [[nodiscard]] std::span<std::uint8_t> room();
    void advance(std::size_t count);

private:
    [[nodiscard]] bool fits(std::size_t count);

    std::span<std::uint8_t> out;
    std::size_t pos = 0;
    bool measuring = true;
    bool good = true;
};
