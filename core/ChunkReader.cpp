/*
 * Reads little-endian values and tagged chunks from a window of a byte source, checking each
 * request against the bytes left. The numeric readers share one bounds-checked read, and the chunk
 * readers hand out sub-cursors made by take. A failed cursor stays failed and its numeric reads
 * give 0, so a caller can read several fields in a row and test ok() once before using them.
 */
#include "core/ChunkReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

ChunkReader::ChunkReader(ByteSource& source) : ChunkReader(source, 0, source.size()) {}

ChunkReader::ChunkReader(ByteSource& src, std::uint64_t begin, std::uint64_t end)
    : source(&src), first(begin), last(end), pos(begin), good(begin <= end && end <= src.size()) {
    // A bad window becomes an empty one at 0, so remaining() and size() give 0 instead of wrapping
    // below zero.
    if (!good)
        first = last = pos = 0;
}

bool ChunkReader::read(void* out, std::size_t count) {
    if (!good || source == nullptr || count > remaining()) {
        good = false;
        // The numeric readers ignore the result and use their buffer anyway, so it has to hold
        // zeros after a failure.
        std::memset(out, 0, count);
        return false;
    }
    if (!source->readAt(pos, {static_cast<std::uint8_t*>(out), count})) {
        good = false;
        std::memset(out, 0, count);
        return false;
    }
    pos += count;
    return true;
}

std::uint8_t ChunkReader::u8() {
    std::uint8_t b = 0;
    (void)read(&b, 1);
    return b;
}

std::uint16_t ChunkReader::u16() {
    std::uint8_t b[2];
    (void)read(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ChunkReader::u32() {
    std::uint8_t b[4];
    (void)read(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::int32_t ChunkReader::i32() { return static_cast<std::int32_t>(u32()); }

float ChunkReader::f32() { return std::bit_cast<float>(u32()); }

double ChunkReader::f64() {
    // Two statements fix the order of the reads: inside one expression the compiler could call the
    // second u32 first and swap the halves.
    const std::uint64_t low = u32();
    const std::uint64_t high = u32();
    return std::bit_cast<double>(low | (high << 32));
}

bool ChunkReader::bytes(std::span<std::uint8_t> out) { return read(out.data(), out.size()); }

bool ChunkReader::skip(std::uint64_t count) {
    if (!good || count > remaining()) {
        good = false;
        return false;
    }
    pos += count;
    return true;
}

bool ChunkReader::seek(std::uint64_t absolute) {
    if (!good || absolute < first || absolute > last) {
        good = false;
        return false;
    }
    pos = absolute;
    return true;
}

bool ChunkReader::expectTag(const char (&tag)[5]) {
    std::uint8_t b[4];
    if (!read(b, 4))
        return false;
    return std::memcmp(b, tag, 4) == 0;
}

// Too few bytes give false without failing the cursor, so a caller can probe for an optional chunk
// at the end of a window.
bool ChunkReader::peekTag(const char (&tag)[5]) {
    if (!good || remaining() < 4)
        return false;
    std::uint8_t b[4];
    if (!source->readAt(pos, b))
        return false;
    return std::memcmp(b, tag, 4) == 0;
}

ChunkReader ChunkReader::take(std::uint64_t count) {
    if (!good || count > remaining()) {
        good = false;
        return {};
    }
    ChunkReader part(*source, pos, pos + count);
    pos += count;
    return part;
}

// With the tag at position 100 and a size of 10, the size stands at 104, the content covers 108 to
// 117 and this cursor ends at 118.
bool ChunkReader::anyChunk(char (&tag)[4], ChunkReader& content) {
    std::uint8_t b[4];
    if (!read(b, 4))
        return false;
    std::memcpy(tag, b, 4);
    const std::uint32_t size = u32();
    if (!good)
        return false;
    content = take(size);
    return good;
}

// A different tag gives false, but the chunk is already consumed: the cursor stays good and stands
// after it, and `content` covers the chunk found.
bool ChunkReader::chunk(const char (&tag)[5], ChunkReader& content) {
    char found[4];
    if (!anyChunk(found, content))
        return false;
    return std::memcmp(found, tag, 4) == 0;
}

bool ChunkReader::seekTag(const char (&tag)[5]) {
    if (!good)
        return false;
    if (peekTag(tag))
        return true;
    if (size() < 5)
        return false;
    // Byte-wise scan from the window's start: a byte equal to the tag's first
    // one is compared with the three after it, and a mismatch resumes after
    // those four bytes, as stored files have always been searched.
    const std::uint64_t stop = last - 5;   // last start position examined
    constexpr std::size_t PIECE = 65536;
    std::vector<std::uint8_t> buffer(PIECE);
    std::uint64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    auto load = [&](std::uint64_t at) {
        bufferStart = at;
        bufferLength = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, last - at));
        return source->readAt(at, {buffer.data(), bufferLength});
    };
    for (std::uint64_t at = first; at <= stop;) {
        // Reloads when the four bytes at `at` are not all buffered, as on the first pass, when the
        // buffer is empty. At 65533 in a piece loaded from 0 they would end at 65537, past 65536,
        // so the next piece starts at 65533 and no tag is missed across a border.
        if (at < bufferStart || at + 4 > bufferStart + bufferLength) {
            if (!load(at))
                return false;
        }
        const std::uint8_t* here = buffer.data() + (at - bufferStart);
        if (here[0] != static_cast<std::uint8_t>(tag[0])) {
            ++at;
            continue;
        }
        if (std::memcmp(here, tag, 4) == 0) {
            pos = at;
            return true;
        }
        at += 4;
    }
    return false;
}

bool ChunkReader::terminatedText(std::uint64_t length, std::string& out) {
    if (!good || length > remaining()) {
        good = false;
        return false;
    }
    // The length comes from the file, so it is checked against the window before it sizes this
    // buffer.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(length));
    if (!bytes(raw))
        return false;
    const auto zero = std::find(raw.begin(), raw.end(), std::uint8_t{0});
    if (zero == raw.end())
        return false;
    // Bytes after the first zero are dropped: 'a', 'b', 0, 'c' gives "ab" with all four consumed.
    out.assign(raw.begin(), zero);
    return true;
}
