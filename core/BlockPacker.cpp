#include "core/BlockPacker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned CODES_PER_GROUP = 8;
constexpr unsigned FIRST_WIDTH = 9;
constexpr unsigned LAST_WIDTH = 16;
constexpr std::int32_t NO_ENTRY = -1;

// Packed bytes of a block's first `codeCount` codes.
std::size_t packedSizeInBlock(std::size_t codeCount) {
    std::size_t bytes = 0;
    for (std::size_t done = 0; done < codeCount; done += CODES_PER_GROUP)
        bytes += lzwCodeWidth(done);
    return bytes;
}

} // namespace

unsigned lzwCodeWidth(std::size_t codesInBlock) {
    // 9 bits below 256 codes, one more bit at every doubling up to 16384.
    unsigned width = FIRST_WIDTH;
    for (std::size_t limit = 256; codesInBlock >= limit && width < LAST_WIDTH; limit *= 2)
        ++width;
    return width;
}

std::size_t lzwPackedSizeOfCodes(std::size_t codeCount) {
    static const std::size_t fullBlock = packedSizeInBlock(LZW_BLOCK_CODES);
    return (codeCount / LZW_BLOCK_CODES) * fullBlock + packedSizeInBlock(codeCount % LZW_BLOCK_CODES);
}

std::size_t lzwMaxPackedSize(std::size_t inputLength) {
    // Every code consumes at least one input byte and the packed size grows
    // with the number of codes, so all-literal input is the worst case.
    return lzwPackedSizeOfCodes(inputLength);
}

std::size_t lzwMaxUnpackedSize(std::size_t packedLength) {
    static const std::size_t fullBlockBytes = packedSizeInBlock(LZW_BLOCK_CODES);
    auto triangle = [](std::size_t codes) { return codes * (codes + 1) / 2; };
    const std::size_t fullBlocks = packedLength / fullBlockBytes;
    std::size_t rest = packedLength % fullBlockBytes;
    std::size_t codes = 0;
    while (lzwCodeWidth(codes) <= rest) {
        rest -= lzwCodeWidth(codes);
        codes += CODES_PER_GROUP;
    }
    return fullBlocks * triangle(LZW_BLOCK_CODES) + triangle(codes);
}

std::size_t lzwPackCodes(std::span<const std::uint16_t> codes, std::span<std::uint8_t> output,
                         std::size_t outputLength) {
    if (codes.size() > LZW_BLOCK_CODES || outputLength > output.size())
        return 0;
    if (output.size() - outputLength < packedSizeInBlock(codes.size()))
        return 0;
    std::size_t out = outputLength;
    for (std::size_t first = 0; first < codes.size(); first += CODES_PER_GROUP) {
        std::array<std::uint16_t, CODES_PER_GROUP> group{};   // the last group is padded with 0
        const std::size_t count = std::min<std::size_t>(CODES_PER_GROUP, codes.size() - first);
        std::copy_n(codes.begin() + static_cast<std::ptrdiff_t>(first), count, group.begin());
        const unsigned width = lzwCodeWidth(first);
        // Byte j holds bit j of the eight codes, the first code in bit 7.
        for (unsigned bit = 0; bit < width; ++bit) {
            std::uint8_t plane = 0;
            for (unsigned c = 0; c < CODES_PER_GROUP; ++c)
                plane |= static_cast<std::uint8_t>(((group[c] >> bit) & 1u) << (7 - c));
            output[out++] = plane;
        }
    }
    return out;
}

LzwResult lzwCompress(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
    const std::size_t n = input.size();
    if (output.size() < lzwMaxPackedSize(n))
        return {0, LzwStatus::NoRoom};
    if (n == 0)
        return {0, LzwStatus::Ok};

    // One dictionary entry per code of the block; entry number = code number.
    // For each first byte a chain of its entries, newest first.
    const std::size_t entries = std::min(n, LZW_BLOCK_CODES);
    std::vector<std::uint32_t> entryStart(entries);
    std::vector<std::uint32_t> entryLength(entries);   // bytes of the entry minus one
    std::vector<std::int32_t> entryNext(entries);
    std::array<std::int32_t, 256> chainHead;
    chainHead.fill(NO_ENTRY);
    std::vector<std::uint16_t> codes;
    codes.reserve(entries);

    const std::uint8_t* in = input.data();
    std::size_t packed = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t first = in[i];
        std::int32_t match = NO_ENTRY;
        // First match, not the longest; only entries that end inside the input.
        for (std::int32_t e = chainHead[first]; e != NO_ENTRY; e = entryNext[e]) {
            const std::size_t length = entryLength[e];
            if (i + length < n && std::memcmp(in + entryStart[e] + 1, in + i + 1, length) == 0) {
                match = e;
                break;
            }
        }
        const auto number = static_cast<std::int32_t>(codes.size());
        std::uint32_t newLength = 1;
        std::size_t advance = 1;
        if (match != NO_ENTRY) {
            codes.push_back(static_cast<std::uint16_t>(LZW_FIRST_REFERENCE + match));
            newLength = entryLength[match] + 1;
            advance = entryLength[match] + 1;
        } else {
            codes.push_back(first);
        }
        entryStart[number] = static_cast<std::uint32_t>(i);
        entryLength[number] = newLength;
        entryNext[number] = chainHead[first];
        chainHead[first] = number;
        i += advance;

        if (codes.size() == LZW_BLOCK_CODES) {
            packed = lzwPackCodes(codes, output, packed);
            codes.clear();
            chainHead.fill(NO_ENTRY);
        }
    }
    if (!codes.empty())
        packed = lzwPackCodes(codes, output, packed);
    return {packed, LzwStatus::Ok};
}

LzwResult lzwDecodeBlock(std::span<const std::uint16_t> codes, std::span<std::uint8_t> output) {
    // For every code: where its bytes began in the output and the length of
    // the entry it made (its bytes plus the next one).
    std::vector<std::size_t> codeStart(codes.size());
    std::vector<std::size_t> entryLength(codes.size());
    const std::size_t room = output.size();
    std::size_t out = 0;
    for (std::size_t j = 0; j < codes.size() && out < room; ++j) {
        const std::uint16_t code = codes[j];
        codeStart[j] = out;
        if (code < LZW_FIRST_REFERENCE) {
            output[out++] = static_cast<std::uint8_t>(code);
            entryLength[j] = 2;
            continue;
        }
        const std::size_t k = code - LZW_FIRST_REFERENCE;
        if (k >= j)
            return {out, LzwStatus::Corrupt};
        // Front-to-back byte copy: a reference to the code just before reads
        // the byte it is writing (the source always lies behind `out`).
        const std::size_t length = std::min(entryLength[k], room - out);
        const std::size_t source = codeStart[k];
        for (std::size_t m = 0; m < length; ++m)
            output[out + m] = output[source + m];
        out += length;
        entryLength[j] = entryLength[k] + 1;
    }
    return {out, LzwStatus::Ok};
}

LzwResult lzwDecompress(std::span<const std::uint8_t> packed, std::span<std::uint8_t> output) {
    std::vector<std::uint16_t> codes;
    codes.reserve(LZW_BLOCK_CODES);
    std::size_t produced = 0;
    std::size_t pos = 0;
    auto decode = [&]() {
        const LzwResult block = lzwDecodeBlock(codes, output.subspan(produced));
        produced += block.bytes;
        codes.clear();
        return block.status;
    };
    while (produced < output.size()) {
        const unsigned width = lzwCodeWidth(codes.size());
        if (packed.size() - pos < width)
            break;
        std::array<std::uint16_t, CODES_PER_GROUP> group{};
        for (unsigned bit = 0; bit < width; ++bit) {
            const std::uint8_t plane = packed[pos + bit];
            for (unsigned c = 0; c < CODES_PER_GROUP; ++c)
                group[c] = static_cast<std::uint16_t>(group[c] | (((plane >> (7 - c)) & 1u) << bit));
        }
        pos += width;
        codes.insert(codes.end(), group.begin(), group.end());
        if (codes.size() == LZW_BLOCK_CODES && decode() != LzwStatus::Ok)
            return {produced, LzwStatus::Corrupt};
    }
    if (!codes.empty() && produced < output.size() && decode() != LzwStatus::Ok)
        return {produced, LzwStatus::Corrupt};
    return {produced, LzwStatus::Ok};
}
