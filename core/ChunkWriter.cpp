/*
 * Writes little-endian values and nested chunks into a buffer, or only counts their bytes when
 * measuring. Both modes advance the position alike, so the same calls can first measure an image
 * and then fill it. A chunk is opened with a zero size, its content is written, and endChunk
 * patches the size in.
 */
#include "core/ChunkWriter.h"

#include <bit>
#include <cstring>

bool ChunkWriter::fits(std::size_t count) {
    if (measuring)
        return false;
    // The position can already lie past the end after an earlier failure; testing that first keeps
    // the subtraction from wrapping.
    if (pos > out.size() || count > out.size() - pos) {
        good = false;
        return false;
    }
    return true;
}

void ChunkWriter::u8(std::uint8_t v) {
    if (fits(1))
        out[pos] = v;
    pos += 1;
}

void ChunkWriter::u16(std::uint16_t v) {
    if (fits(2)) {
        out[pos] = static_cast<std::uint8_t>(v);
        out[pos + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    pos += 2;
}

void ChunkWriter::u32(std::uint32_t v) {
    if (fits(4))
        for (int i = 0; i < 4; ++i)
            out[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    pos += 4;
}

void ChunkWriter::f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }

void ChunkWriter::f64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    u32(static_cast<std::uint32_t>(bits));
    u32(static_cast<std::uint32_t>(bits >> 32));
}

void ChunkWriter::bytes(std::span<const std::uint8_t> data) {
    if (!data.empty() && fits(data.size()))
        std::memcpy(out.data() + pos, data.data(), data.size());
    pos += data.size();
}

void ChunkWriter::tag(const char (&t)[5]) {
    bytes({reinterpret_cast<const std::uint8_t*>(t), 4});
}

void ChunkWriter::terminatedText(std::string_view text) {
    bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    u8(0);
}

void ChunkWriter::zeros(std::size_t count) {
    if (count != 0 && fits(count))
        std::memset(out.data() + pos, 0, count);
    pos += count;
}

std::size_t ChunkWriter::beginChunk(const char (&t)[5]) {
    tag(t);
    const std::size_t at = pos;
    u32(0);
    return at;
}

// With the size at 4 and the position at 18, the content is 18 - 4 - 4 = 10 bytes. Inner chunks
// must be ended before the outer one, whose size includes their headers.
void ChunkWriter::endChunk(std::size_t sizeAt) {
    patchU32(sizeAt, static_cast<std::uint32_t>(pos - sizeAt - 4));
}

void ChunkWriter::patchU32(std::size_t at, std::uint32_t v) {
    if (measuring)
        return;
    if (at > out.size() || out.size() - at < 4) {
        good = false;
        return;
    }
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::span<std::uint8_t> ChunkWriter::room() {
    if (measuring || pos >= out.size())
        return {};
    return out.subspan(pos);
}

// Counts bytes the caller has already put into room(); a count larger than that room marks the
// writer failed.
void ChunkWriter::advance(std::size_t count) {
    if (!measuring && (pos > out.size() || count > out.size() - pos))
        good = false;
    pos += count;
}
