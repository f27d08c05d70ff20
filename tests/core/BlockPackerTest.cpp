#include "core/BlockPacker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes pack(const Bytes& input) {
    Bytes out(lzwMaxPackedSize(input.size()));
    const LzwResult r = lzwCompress(input, out);
    EXPECT_EQ(r.status, LzwStatus::Ok);
    out.resize(r.bytes);
    return out;
}

// Reads the bit planes back into codes on its own, following the width
// schedule 9..16 bits and the 32768-code blocks.
std::vector<std::uint16_t> readCodes(const Bytes& packed) {
    std::vector<std::uint16_t> codes;
    std::size_t pos = 0, inBlock = 0;
    static const unsigned widthSteps[] = {256, 512, 1024, 2048, 4096, 8192, 16384};
    while (pos < packed.size()) {
        unsigned width = 9;
        for (unsigned step : widthSteps)
            width += inBlock >= step ? 1 : 0;
        EXPECT_LE(pos + width, packed.size());
        for (int c = 0; c < 8; ++c) {
            unsigned code = 0;
            for (unsigned b = 0; b < width; ++b)
                code |= ((packed[pos + b] >> (7 - c)) & 1u) << b;
            codes.push_back(static_cast<std::uint16_t>(code));
        }
        pos += width;
        inBlock = (inBlock + 8) % 32768;
    }
    return codes;
}

Bytes unpack(const Bytes& packed, std::size_t n, LzwStatus expect = LzwStatus::Ok) {
    Bytes out(n);
    const LzwResult r = lzwDecompress(packed, out);
    EXPECT_EQ(r.status, expect);
    out.resize(r.bytes);
    return out;
}

// De Bruijn sequence of order 2 over 256 symbols: every pair of adjacent
// bytes is distinct, so the packer finds no phrase and writes literals only.
Bytes deBruijnPairs() {
    Bytes seq;
    std::vector<int> a(3 * 256, 0);
    auto db = [&](auto&& self, int t, int p) -> void {
        if (t > 2) {
            if (2 % p == 0)
                for (int j = 1; j <= p; ++j) seq.push_back(static_cast<std::uint8_t>(a[j]));
            return;
        }
        a[t] = a[t - p];
        self(self, t + 1, p);
        for (int j = a[t - p] + 1; j < 256; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    db(db, 1, 1);
    seq.push_back(seq[0]);   // linear form: 65537 bytes, 65536 distinct pairs
    return seq;
}

TEST(BlockPacker, WorkedExampleGivesFiveCodesInOneGroup) {
    const Bytes packed = pack(bytesOf("abababab"));
    // Codes 97, 98, 256, 258, 98 and three padding zeros, bit j of each code in byte j.
    const Bytes expected = {0x80, 0x58, 0x00, 0x00, 0x00, 0xC8, 0xC8, 0x00, 0x30};
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(readCodes(packed), (std::vector<std::uint16_t>{97, 98, 256, 258, 98, 0, 0, 0}));
    EXPECT_EQ(unpack(packed, 8), bytesOf("abababab"));
}

TEST(BlockPacker, ReferenceToThePreviousCodeCopiesFrontToBack) {
    const Bytes packed = pack(bytesOf("aaaa"));
    EXPECT_EQ(readCodes(packed), (std::vector<std::uint16_t>{97, 256, 97, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unpack(packed, 4), bytesOf("aaaa"));
}

TEST(BlockPacker, EmptyAndSingleByte) {
    EXPECT_TRUE(pack({}).empty());
    EXPECT_TRUE(unpack({}, 0).empty());
    const Bytes one = pack({0x41});
    ASSERT_EQ(one.size(), 9u);
    EXPECT_EQ(readCodes(one), (std::vector<std::uint16_t>{0x41, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(unpack(one, 1), Bytes{0x41});
}

TEST(BlockPacker, CodeWidthSchedule) {
    const struct { std::size_t codes; unsigned width; } widths[] = {
        {0, 9}, {248, 9}, {256, 10}, {504, 10}, {512, 11}, {1024, 12}, {2048, 13},
        {4096, 14}, {8192, 15}, {16376, 15}, {16384, 16}, {32760, 16}};
    for (const auto& w : widths)
        EXPECT_EQ(lzwCodeWidth(w.codes), w.width) << w.codes;

    const struct { std::size_t n, bytes; } sizes[] = {
        {0, 0}, {1, 9}, {8, 9}, {9, 18}, {256, 288}, {257, 298}, {264, 298}, {265, 308},
        {32768, 61472}, {32769, 61481}, {65536, 122944}, {65537, 122953}};
    for (const auto& s : sizes)
        EXPECT_EQ(lzwMaxPackedSize(s.n), s.bytes) << s.n;
}

TEST(BlockPacker, FullBlockOfLiteralsThenANewBlockAtNineBits) {
    const Bytes seq = deBruijnPairs();
    const Bytes input(seq.begin(), seq.begin() + 32769);
    const Bytes packed = pack(input);
    // Incompressible data: the output is larger than the input, exactly the worst case.
    ASSERT_EQ(packed.size(), 61472u + 9u);
    EXPECT_EQ(packed.size(), lzwMaxPackedSize(input.size()));
    const auto codes = readCodes(packed);
    ASSERT_EQ(codes.size(), 32776u);
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(codes[i], input[i]) << i;
    EXPECT_EQ(unpack(packed, input.size()), input);

    // The group of codes 256..263 is 10 bytes wide, that of 16384..16391 16 bytes.
    Bytes codes264(264);
    for (std::size_t i = 0; i < 264; ++i) codes264[i] = input[i];
    EXPECT_EQ(pack(codes264).size(), 288u + 10u);
    const Bytes first16392(input.begin(), input.begin() + 16392);
    EXPECT_EQ(pack(first16392).size() - lzwMaxPackedSize(16384), 16u);
}

TEST(BlockPacker, DictionaryRestartsAfter32768Codes) {
    const Bytes seq = deBruijnPairs();
    Bytes input(seq.begin(), seq.begin() + 32768);
    // Tail t u: the pair t u is in the first block's dictionary, while the
    // pair (last byte, t) is not, so the first block ends with a literal.
    std::vector<bool> followsLast(256, false);
    for (std::size_t i = 0; i + 1 < input.size(); ++i)
        if (input[i] == input.back()) followsLast[input[i + 1]] = true;
    int t = -1;
    for (int b = 0; b < 256 && t < 0; ++b)
        if (!followsLast[static_cast<std::size_t>(b)]) t = b;
    ASSERT_GE(t, 0);
    std::uint8_t u = 0;
    for (std::size_t i = 0; i + 1 < input.size(); ++i)
        if (input[i] == t) { u = input[i + 1]; break; }
    input.push_back(static_cast<std::uint8_t>(t));
    input.push_back(u);
    input.push_back(static_cast<std::uint8_t>(t));
    input.push_back(u);

    const Bytes packed = pack(input);
    const auto codes = readCodes(packed);
    ASSERT_EQ(codes.size(), 32768u + 8u);
    for (std::size_t i = 0; i < 32768; ++i)
        ASSERT_LT(codes[i], 256) << i;
    // Second block: t and u are literals (unknown there), then t u refers to its own code 0.
    EXPECT_EQ(std::vector<std::uint16_t>(codes.begin() + 32768, codes.begin() + 32771),
              (std::vector<std::uint16_t>{static_cast<std::uint16_t>(t), u, 256}));
    EXPECT_EQ(unpack(packed, input.size()), input);
}

TEST(BlockPacker, RoundTrips) {
    std::mt19937 rng(1234);
    std::vector<Bytes> inputs;
    for (std::size_t n : {1u, 7u, 8u, 9u, 255u, 1000u, 70000u, 140000u}) {
        Bytes random(n);
        for (auto& b : random) b = static_cast<std::uint8_t>(rng());
        inputs.push_back(random);
    }
    // Repetitive record-like data: 84-byte records that differ in a few bytes.
    Bytes records;
    for (int r = 0; r < 3000; ++r)
        for (int b = 0; b < 84; ++b)
            records.push_back(static_cast<std::uint8_t>(b % 12 == 0 ? r & 0xFF : (b < 24 ? 0 : b)));
    inputs.push_back(records);
    inputs.push_back(Bytes(200000, 0));
    inputs.push_back(Bytes(100001, 0xAB));
    Bytes runs;
    for (int r = 0; r < 5000; ++r) runs.insert(runs.end(), static_cast<std::size_t>(r % 37 + 1), static_cast<std::uint8_t>(r));
    inputs.push_back(runs);

    for (const Bytes& input : inputs) {
        const Bytes packed = pack(input);
        EXPECT_LE(packed.size(), lzwMaxPackedSize(input.size()));
        EXPECT_EQ(unpack(packed, input.size()), input) << input.size();
    }
    // Random data grows, repetitive data shrinks a lot.
    EXPECT_GT(pack(inputs[5]).size(), inputs[5].size());
    EXPECT_LT(pack(records).size(), records.size() / 4);
    EXPECT_LT(pack(Bytes(200000, 0)).size(), 2000u);
}

TEST(BlockPacker, OutputBufferBelowTheWorstCaseIsRefused) {
    const Bytes input = bytesOf("abababab");
    Bytes out(lzwMaxPackedSize(input.size()) - 1, 0xEE);
    const LzwResult r = lzwCompress(input, out);
    EXPECT_EQ(r.status, LzwStatus::NoRoom);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(out, Bytes(out.size(), 0xEE));

    const std::uint16_t codes[] = {1, 2, 3};
    Bytes small(8);
    EXPECT_EQ(lzwPackCodes(codes, small, 0), 0u);
    Bytes room(12);
    EXPECT_EQ(lzwPackCodes(codes, room, 3), 12u);
}

TEST(BlockPacker, CorruptForwardReferenceStopsDecoding) {
    const struct { std::vector<std::uint16_t> codes; std::size_t producedBeforeStop; } cases[] = {
        {{256}, 0},                    // the first code cannot refer to anything
        {{97, 257}, 1},                // refers to itself
        {{97, 98, 99, 300, 97}, 3},    // refers to a code far ahead
        {{97, 256, 65535}, 3},
    };
    for (const auto& c : cases) {
        Bytes packed(64);
        const std::size_t length = lzwPackCodes(c.codes, packed, 0);
        ASSERT_GT(length, 0u);
        packed.resize(length);
        const Bytes out = unpack(packed, 100, LzwStatus::Corrupt);
        EXPECT_EQ(out.size(), c.producedBeforeStop);
    }
    // Direct block decoding says the same.
    const std::uint16_t bad[] = {65, 258};
    Bytes out(10);
    const LzwResult r = lzwDecodeBlock(bad, out);
    EXPECT_EQ(r.status, LzwStatus::Corrupt);
    EXPECT_EQ(r.bytes, 1u);
}

TEST(BlockPacker, TruncatedStreamAndShortOutput) {
    Bytes input;
    for (int i = 0; i < 5000; ++i) input.push_back(static_cast<std::uint8_t>(i * 7 % 251));
    const Bytes packed = pack(input);
    // Cut mid-stream: fewer bytes produced, what was produced is right.
    const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    const Bytes partial = unpack(cut, input.size());
    EXPECT_LT(partial.size(), input.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), input.begin()));
    // An output shorter than the data: copies are cut at its end.
    for (std::size_t n : {0u, 1u, 999u, 4999u}) {
        const Bytes head = unpack(packed, n);
        EXPECT_EQ(head, Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n)));
    }
}

} // namespace
