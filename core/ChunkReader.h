#pragma once

// Bounded read cursor over a window [begin, end) of a ByteSource, for the
// little-endian chunked song file. Nothing is ever read outside the window:
// a read that would pass its end reads nothing, yields 0 and marks the cursor
// failed, so that every size, count, length and offset taken from a file is
// checked against its chunk before it drives a loop or an allocation.
// Sub-cursors (`take`, `chunk`) narrow the window to a chunk's content.
//
// A cursor is a small value that refers to its source; one thread at a time.

#include "core/ByteSource.h"

#include <cstdint>
#include <span>
#include <string>

class ChunkReader {
public:
    ChunkReader() = default;   // an empty, failed cursor
    explicit ChunkReader(ByteSource& source);
    ChunkReader(ByteSource& source, std::uint64_t begin, std::uint64_t end);

    // Absolute positions in the source.
    [[nodiscard]] std::uint64_t position() const { return pos; }
    [[nodiscard]] std::uint64_t begin() const { return first; }
    [[nodiscard]] std::uint64_t end() const { return last; }
    [[nodiscard]] std::uint64_t remaining() const { return last - pos; }
    [[nodiscard]] std::uint64_t size() const { return last - first; }
    [[nodiscard]] bool atEnd() const { return pos == last; }

    // False once any read, skip or seek went out of the window.
    [[nodiscard]] bool ok() const { return good; }
    void fail() { good = false; }

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int32_t i32();
    float f32();
    double f64();
    [[nodiscard]] bool bytes(std::span<std::uint8_t> out);
    [[nodiscard]] bool skip(std::uint64_t count);
    // Moves to an absolute position inside the window (its end included).
    [[nodiscard]] bool seek(std::uint64_t absolute);

    // Reads 4 bytes and compares them with the tag.
    [[nodiscard]] bool expectTag(const char (&tag)[5]);
    // True when the next 4 bytes are the tag; the position stays.
    [[nodiscard]] bool peekTag(const char (&tag)[5]);

    // A cursor over the next `count` bytes; this one moves past them. When
    // fewer remain, both this cursor and the result are failed.
    [[nodiscard]] ChunkReader take(std::uint64_t count);

    // Reads a chunk header: the tag, a u32 size that must fit the rest of the
    // window, and yields a cursor over the content (this one moves past it).
    [[nodiscard]] bool chunk(const char (&tag)[5], ChunkReader& content);
    // Reads a chunk header whatever its tag.
    [[nodiscard]] bool anyChunk(char (&tag)[4], ChunkReader& content);

    // Looks for the tag: at the current position first, otherwise scanning the
    // window from its start to 5 bytes before its end. On a hit the cursor
    // stands at the tag; else its position is restored. Failure state is kept.
    [[nodiscard]] bool seekTag(const char (&tag)[5]);

    // A zero-terminated text inside the next `length` bytes (all consumed);
    // false when there is no zero within them.
    [[nodiscard]] bool terminatedText(std::uint64_t length, std::string& out);

private:
    [[nodiscard]] bool read(void* out, std::size_t count);

    ByteSource* source = nullptr;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t pos = 0;
    bool good = false;
};
