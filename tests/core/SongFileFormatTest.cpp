/*
 * Checks the chunk and record layouts of the song format byte by byte. Expected images are built
 * with the writer functions, then looked at twice: through plain offset readers, which would
 * notice a field moved in the writer and the reader alike, and through the matching read
 * functions. Damaged, shortened or older images are made by patching or slicing those bytes, and
 * the readers have to refuse them or fill in defaults. The tests share only helpers, so their
 * order does not matter.
 */
#include "core/BlockPacker.h"
#include "core/SongFileFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs fn twice: first on a writer without a buffer, which only counts, then on one whose buffer
// has exactly the counted size. fn must therefore write the same bytes both times and must not
// depend on being called once. A mismatch between the passes shows as a failed ok() or position.
template <typename Fn>
Bytes build(Fn&& fn) {
    ChunkWriter measure;
    fn(measure);
    Bytes out(measure.position());
    ChunkWriter w(out);
    fn(w);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.position(), out.size());
    return out;
}

// Little readers of raw offsets, independent of ChunkReader.
std::uint32_t u32At(const Bytes& b, std::size_t at) {
    // The top byte is cast before its shift because a byte promotes to int, and 128 or more
    // shifted by 24 would not fit a positive int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int32_t i32At(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(u32At(b, at)); }
double f64At(const Bytes& b, std::size_t at) {
    const std::uint64_t v = u32At(b, at) | (static_cast<std::uint64_t>(u32At(b, at + 4)) << 32);
    return std::bit_cast<double>(v);
}
float f32At(const Bytes& b, std::size_t at) { return std::bit_cast<float>(u32At(b, at)); }
std::string tagAt(const Bytes& b, std::size_t at) { return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4)); }

TEST(SongFileFormat, VersionTextParsesExactly) {
    const struct { const char* text; int version; } cases[] = {
        {"1.06", 106}, {"1.05", 105}, {"1.04", 104}, {"1.07", 107}, {"1.03", 103},
        {"2.00", 200}, {"1.1 ", 110}, {"10.5", 1050}, {"1.0x", 100}, {"abcd", 0}, {" 1.0", 0}};
    for (const auto& c : cases) {
        std::array<char, 4> t;
        // Exactly four characters are copied, so the parser gets text without a terminating zero.
        std::memcpy(t.data(), c.text, 4);
        EXPECT_EQ(parseSongVersionText(t), c.version) << c.text;
    }
}

TEST(SongFileFormat, VersionChunkLayout) {
    const Bytes b = build([](ChunkWriter& w) { writeVersionChunk(w, 5); });
    EXPECT_EQ(b, (Bytes{'V', 'E', 'R', '$', 8, 0, 0, 0, '1', '.', '0', '6', 5, 0, 0, 0}));
    MemoryByteSource src(b);
    ChunkReader r(src);
    ChunkReader content;
    ASSERT_TRUE(r.chunk(SONG_VERSION_TAG, content));
    VersionRecord v;
    ASSERT_TRUE(readVersionContent(content, v));
    EXPECT_EQ(parseSongVersionText(v.text), 106);
    EXPECT_EQ(v.flags, 5u);
}

// Nearly every field gets a value of its own, so that two swapped fields show up in the layout
// test. A track without boxes has the first box index -1.
SongRecord sampleSong() {
    SongRecord s;
    s.bpm = 120.0;
    s.firstBoxIndex.fill(-1);
    s.firstBoxIndex[0] = 0;
    s.firstBoxIndex[3] = 2;
    s.lowerLimit = 0.0;
    s.upperLimit = 12.5;
    s.viewStart = 1.0;
    s.viewEnd = 9.0;
    s.leftMarker = 0.5;
    s.rightMarker = 8.0;
    s.loopOn = 1;
    s.firstVisibleTrack = 2;
    s.visibleTrackCount = 10;
    s.grid = 16.0f;
    s.gainQ15 = 12000;
    return s;
}

TEST(SongFileFormat, SongChunkOfSixteenTracksIs144Bytes) {
    const Bytes b = build([](ChunkWriter& w) { writeSongChunk(w, sampleSong()); });
    ASSERT_EQ(b.size(), 8u + 144u);
    EXPECT_EQ(tagAt(b, 0), "SONG");
    EXPECT_EQ(u32At(b, 4), 144u);
    EXPECT_EQ(i32At(b, 8), 16);
    EXPECT_EQ(f64At(b, 12), 120.0);
    EXPECT_EQ(i32At(b, 20), 0);
    EXPECT_EQ(i32At(b, 24), -1);
    EXPECT_EQ(i32At(b, 32), 2);
    // The table of 16 indexes starts at 20: 8 bytes of chunk header, 4 of track count, 8 of tempo.
    // It takes 64 bytes, so the next field is at 84, and the last one ends at 84 + 68 = 152, which
    // is 8 + 144.
    const std::size_t after = 20 + 64;
    EXPECT_EQ(f64At(b, after), 0.0);
    EXPECT_EQ(f64At(b, after + 8), 12.5);
    EXPECT_EQ(f64At(b, after + 16), 1.0);
    EXPECT_EQ(f64At(b, after + 24), 9.0);
    EXPECT_EQ(f64At(b, after + 32), 0.5);
    EXPECT_EQ(f64At(b, after + 40), 8.0);
    EXPECT_EQ(u32At(b, after + 48), 1u);
    EXPECT_EQ(i32At(b, after + 52), 2);
    EXPECT_EQ(i32At(b, after + 56), 10);
    EXPECT_EQ(f32At(b, after + 60), 16.0f);
    EXPECT_EQ(i32At(b, after + 64), 12000);

    MemoryByteSource src(b);
    ChunkReader r(src);
    ChunkReader content;
    ASSERT_TRUE(r.chunk(SONG_CHUNK_TAG, content));
    SongRecord back;
    ASSERT_TRUE(readSongContent(content, back));
    EXPECT_EQ(back.firstBoxIndex, sampleSong().firstBoxIndex);
    EXPECT_EQ(back.viewEnd, 9.0);
    EXPECT_TRUE(back.hasGain);
    EXPECT_EQ(back.gainQ15, 12000);
}

TEST(SongFileFormat, SongContentWithoutGainOrWithBadTrackCount) {
    Bytes b = build([](ChunkWriter& w) { writeSongChunk(w, sampleSong()); });
    Bytes noGain(b.begin() + 8, b.end() - 4);   // ends after the grid
    MemoryByteSource src(noGain);
    // The slice starts after the 8-byte chunk header, so the reader lies directly on the content
    // and no chunk() call comes first.
    ChunkReader content(src);
    SongRecord s;
    ASSERT_TRUE(readSongContent(content, s));
    EXPECT_FALSE(s.hasGain);
    EXPECT_EQ(s.gainQ15, 16384);

    // 17 is one more than the table holds; the largest value would also overflow a 32-bit table
    // size when multiplied by four.
    for (std::int32_t tracks : {-1, 17, 0x7FFFFFFF}) {
        Bytes bad(b.begin() + 8, b.end());
        std::memcpy(bad.data(), &tracks, 4);
        MemoryByteSource bs(bad);
        ChunkReader c(bs);
        SongRecord t;
        EXPECT_FALSE(readSongContent(c, t)) << tracks;
    }
    // Fewer tracks: the table is shorter, the rest of the record follows it.
    SongRecord few = sampleSong();
    few.trackCount = 4;
    const Bytes f = build([&](ChunkWriter& w) { writeSongChunk(w, few); });
    // Twelve indexes of 4 bytes fewer than with 16 tracks: 144 - 48 = 96. On reading, the entries
    // beyond the stored ones are -1.
    EXPECT_EQ(u32At(f, 4), 96u);
    MemoryByteSource fs(f);
    ChunkReader fr(fs);
    ChunkReader fc;
    ASSERT_TRUE(fr.chunk(SONG_CHUNK_TAG, fc));
    SongRecord back;
    ASSERT_TRUE(readSongContent(fc, back));
    EXPECT_EQ(back.trackCount, 4);
    EXPECT_EQ(back.firstBoxIndex[3], 2);
    EXPECT_EQ(back.firstBoxIndex[4], -1);
    EXPECT_EQ(back.grid, 16.0f);
    // A truncated record is refused.
    Bytes cut(b.begin() + 8, b.begin() + 60);
    MemoryByteSource cs(cut);
    ChunkReader cc(cs);
    EXPECT_FALSE(readSongContent(cc, back));
}

BoxRecord sampleBox() {
    BoxRecord r;
    // The four values are whole beats, the numerator and denominator of the rest, and seconds:
    // beat 3 and 0/8, at 1.5 s.
    r.start = {3, 0, 8, 1.5};
    r.end = {5, 4, 8, 2.75};
    r.anchoredInSeconds = 1;
    r.speed = 4.0;
    r.offset = 0.25;
    r.sampleIndex = 2;
    r.selected = 1;
    r.pitch = -3;
    r.next = 1;
    return r;
}

TEST(SongFileFormat, BoxRecordLayoutAndOlderRecords) {
    const Bytes b = build([](ChunkWriter& w) { writeBoxRecord(w, sampleBox()); });
    // Two positions of 24 bytes, then 4 for the anchoring, two doubles for speed and offset, and
    // four 32-bit fields: 48 + 4 + 16 + 16 = 84.
    ASSERT_EQ(b.size(), 84u);
    EXPECT_EQ(i32At(b, 0), 3);
    EXPECT_EQ(i32At(b, 4), 0);
    EXPECT_EQ(i32At(b, 8), 8);
    EXPECT_EQ(u32At(b, 12), 0u);   // reserved
    EXPECT_EQ(f64At(b, 16), 1.5);
    EXPECT_EQ(i32At(b, 24), 5);
    EXPECT_EQ(i32At(b, 28), 4);
    EXPECT_EQ(f64At(b, 40), 2.75);
    EXPECT_EQ(u32At(b, 48), 1u);
    EXPECT_EQ(f64At(b, 52), 4.0);
    EXPECT_EQ(f64At(b, 60), 0.25);
    EXPECT_EQ(i32At(b, 68), 2);
    EXPECT_EQ(u32At(b, 72), 1u);
    EXPECT_EQ(i32At(b, 76), -3);
    EXPECT_EQ(u32At(b, 80), 1u);

    // A 76-byte record: no offset, the fields after it 8 bytes earlier.
    Bytes old(b.begin(), b.begin() + 60);
    old.insert(old.end(), b.begin() + 68, b.end());
    MemoryByteSource src(old);
    ChunkReader r(src);
    BoxRecord back;
    ASSERT_TRUE(readBoxRecord(r, BOX_RECORD_SIZE_NO_OFFSET, back));
    EXPECT_EQ(back.offset, 0.0);
    EXPECT_EQ(back.sampleIndex, 2);
    EXPECT_EQ(back.pitch, -3);
    EXPECT_EQ(back.next, 1u);
    EXPECT_TRUE(r.atEnd());
    ChunkReader r2(src);
    // A record size of 80 is neither the current 84 nor the older 76, so it is refused whatever
    // the data holds.
    EXPECT_FALSE(readBoxRecord(r2, 80, back));
    EXPECT_FALSE(readBoxRecord(r2, BOX_RECORD_SIZE, back));   // 84 > 76 left
}

TEST(SongFileFormat, BoxChunkFraming) {
    const std::vector<BoxRecord> boxes = {sampleBox(), sampleBox()};
    const Bytes b = build([&](ChunkWriter& w) { writeBoxChunk(w, boxes); });
    // Two records give 8 + 4 + 168 = 180 bytes. The 4 is the record size, which stands once before
    // the records and is written even when there are none.
    EXPECT_EQ(b.size(), boxChunkSize(2));
    EXPECT_EQ(tagAt(b, 0), "SBOX");
    EXPECT_EQ(u32At(b, 4), 84u * 2 + 4);
    EXPECT_EQ(u32At(b, 8), 84u);
    const Bytes empty = build([](ChunkWriter& w) { writeBoxChunk(w, {}); });
    EXPECT_EQ(empty, (Bytes{'S', 'B', 'O', 'X', 4, 0, 0, 0, 84, 0, 0, 0}));
}

EffectEntry sampleEntry() {
    EffectEntry e;
    // Negative owners are tracks, counted from -1: track t is -(t + 1), so -16 is track 15. The
    // first instance has values and two envelopes; the second has none, which covers the zero
    // counts.
    e.owner = -16;
    InstanceRecord a;
    a.nameIndex = 1;
    a.values = {std::bit_cast<std::uint32_t>(0.5f), 7};
    a.envelopes = {{{0.0, 1.0f}, {2.5, 0.25f}}, {{0.0, -1.0f}}};
    a.enabled = 1;
    InstanceRecord b;
    b.nameIndex = 0;
    e.instances = {a, b};
    return e;
}

TEST(SongFileFormat, EnvelopeChunkLayout) {
    const EffectNameTable table{{"Echo", "Reverb"}, 1};
    const std::vector<EffectEntry> entries = {sampleEntry()};
    const Bytes b = build([&](ChunkWriter& w) { writeEnvelopeChunk(w, table, entries); });
    EXPECT_EQ(b.size(), envelopeChunkSize(table, entries));
    // Name count, then each name as a length and its characters with the final zero, then the
    // owner count: 4 + 9 + 11 + 4 = 28. That puts the owner count at offset 36.
    const std::uint32_t tableSize = 4 + (4 + 5) + (4 + 7) + 4;
    EXPECT_EQ(tagAt(b, 0), "ENVS");
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    EXPECT_EQ(u32At(b, 8), tableSize);
    EXPECT_EQ(u32At(b, 12), 2u);
    EXPECT_EQ(u32At(b, 16), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[20])), "Echo");
    EXPECT_EQ(u32At(b, 25), 7u);
    EXPECT_EQ(u32At(b, 36), 1u);   // owner count
    const std::size_t entryAt = 12 + tableSize + 4;
    // The word before the entries holds the size of the entries plus that of the name table, not
    // of the entries alone. This is why an empty chunk has 8 there.
    EXPECT_EQ(u32At(b, 12 + tableSize), b.size() - entryAt + tableSize);
    EXPECT_EQ(i32At(b, entryAt), -16);
    EXPECT_EQ(u32At(b, entryAt + 4), 2u);
    EXPECT_EQ(u32At(b, entryAt + 8), 1u);            // name index
    EXPECT_EQ(u32At(b, entryAt + 12), 2u);           // value count
    EXPECT_EQ(f32At(b, entryAt + 16), 0.5f);
    EXPECT_EQ(u32At(b, entryAt + 24), 2u);           // knob count
    EXPECT_EQ(u32At(b, entryAt + 28), 2u);           // points of knob 0
    EXPECT_EQ(f64At(b, entryAt + 48), 2.5);          // second point's time
    EXPECT_EQ(f32At(b, entryAt + 56), 0.25f);
    EXPECT_EQ(u32At(b, entryAt + 60), 0u);           // reserved

    MemoryByteSource src(b);
    ChunkReader r(src);
    ChunkReader content;
    ASSERT_TRUE(r.chunk(ENVELOPE_CHUNK_TAG, content));
    EffectNameTable t;
    ASSERT_TRUE(readEnvelopeHeader(content, t));
    EXPECT_EQ(t.names, table.names);
    EXPECT_EQ(t.ownerCount, 1u);
    EffectEntry e;
    // The number of names is passed in because each name index in the entry must be below it.
    ASSERT_TRUE(readEffectEntry(content, 2, e));
    EXPECT_TRUE(content.atEnd());
    ASSERT_EQ(e.instances.size(), 2u);
    EXPECT_EQ(e.instances[0].envelopes[0][1].time, 2.5);
    EXPECT_EQ(e.instances[0].values, sampleEntry().instances[0].values);
    EXPECT_EQ(e.instances[0].enabled, 1u);

    // The empty chunk: name table of 8 bytes, chunk size 16.
    const Bytes none = build([](ChunkWriter& w) { writeEnvelopeChunk(w, {}, {}); });
    EXPECT_EQ(none, (Bytes{'E', 'N', 'V', 'S', 16, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0}));
}

TEST(SongFileFormat, DamagedEffectEntriesAreRefused) {
    const Bytes good = build([](ChunkWriter& w) { writeEffectEntry(w, sampleEntry()); });
    auto readWith = [](Bytes b, std::uint32_t names) {
        MemoryByteSource src(b);
        ChunkReader r(src);
        EffectEntry e;
        return readEffectEntry(r, names, e);
    };
    EXPECT_TRUE(readWith(good, 2));
    EXPECT_FALSE(readWith(good, 1));   // name index 1 equals the name count
    // Overwrites one word of a copy of the sound entry. The offsets count from the owner: instance
    // count at 4, value count at 12, knob count at 24 after the two values, points of the first
    // knob at 28.
    auto patched = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    EXPECT_FALSE(readWith(patched(4, 0x40000000), 2));  // instance count past the data
    EXPECT_FALSE(readWith(patched(12, 33), 2));         // too many values
    EXPECT_FALSE(readWith(patched(24, 13), 2));         // too many knobs
    EXPECT_FALSE(readWith(patched(28, 0xFFFFFFFF), 2)); // points past the data
    // No field at the end is optional, so every proper prefix has to fail.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(readWith(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), 2)) << cut;
}

TEST(SongFileFormat, DamagedNameTablesAreRefused) {
    // Builds a table from little-endian words and a tail. Callers give the tail an explicit
    // length, since a string made from a plain literal would end at its first zero.
    auto table = [](std::vector<std::uint32_t> words, std::string tail = {}) {
        Bytes b;
        for (std::uint32_t w : words)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    auto read = [](const Bytes& b) {
        MemoryByteSource src(b);
        ChunkReader r(src);
        EffectNameTable t;
        return readEffectNameTable(r, t);
    };
    EXPECT_TRUE(read(table({1, 3}, std::string("ab\0\0\0\0\0\0\0\0\0", 11))));
    EXPECT_FALSE(read(table({65})));                                 // more than 64 names
    EXPECT_FALSE(read(table({1, 129}, std::string(129, 'x'))));     // name longer than 128
    EXPECT_FALSE(read(table({1, 3}, std::string("abc\0\0\0\0\0\0\0\0", 11))));   // no zero in it
    EXPECT_FALSE(read(table({1, 0})));                               // empty length
    EXPECT_FALSE(read(table({2, 3}, std::string("ab\0", 3))));      // second name missing
}

TEST(SongFileFormat, SampleRecordHeaderMustFitItsChunk) {
    const Bytes b = build([](ChunkWriter& w) {
        // The header is 12 bytes and states a stored size of 4, which the word after it supplies.
        // With one byte cut off only 3 remain, and the header itself is refused.
        writeSampleRecordHeader(w, {3, 256, 4});
        w.u32(0xABCD);
    });
    EXPECT_EQ(b.size(), 16u);
    EXPECT_EQ(u32At(b, 0), 3u);
    EXPECT_EQ(u32At(b, 4), 256u);
    EXPECT_EQ(u32At(b, 8), 4u);
    MemoryByteSource src(b);
    ChunkReader r(src);
    SampleRecordHeader h;
    EXPECT_TRUE(readSampleRecordHeader(r, h));
    const Bytes bad(b.begin(), b.end() - 1);
    MemoryByteSource bs(bad);
    ChunkReader br(bs);
    EXPECT_FALSE(readSampleRecordHeader(br, h));
}

TEST(SongFileFormat, PackedBoxDataRoundTripAndDamage) {
    Bytes unpacked;
    // Each stretch of 84 bytes starts with 20 zeros, which gives the packer both runs and changing
    // bytes.
    for (int i = 0; i < 3000; ++i) unpacked.push_back(static_cast<std::uint8_t>(i % 84 < 20 ? 0 : i % 7));
    const Bytes b = build([&](ChunkWriter& w) { ASSERT_TRUE(writePackedBoxData(w, unpacked)); });
    EXPECT_LE(b.size(), packedBoxDataChunkBound(unpacked.size()));
    EXPECT_EQ(tagAt(b, 0), "BOXD");
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    EXPECT_EQ(u32At(b, 8), unpacked.size());

    auto read = [](const Bytes& chunk, std::vector<std::uint8_t>& out, std::size_t limit = 1u << 24) {
        MemoryByteSource src(chunk);
        ChunkReader r(src);
        ChunkReader content;
        EXPECT_TRUE(r.chunk(BOX_DATA_CHUNK_TAG, content));
        return readPackedBoxData(content, out, limit);
    };
    std::vector<std::uint8_t> out;
    EXPECT_EQ(read(b, out), BoxDataStatus::Ok);
    EXPECT_EQ(out, unpacked);
    // A length beyond what a song's box data can be is a damaged field, not
    // a memory failure: nothing is unpacked.
    EXPECT_EQ(read(b, out, 100), BoxDataStatus::Corrupt);
    EXPECT_TRUE(out.empty());

    // An unpacked length that the packed bytes cannot produce.
    Bytes lying = b;
    // This length is also far above the default limit of 1 << 24, so no buffer of that size may be
    // made.
    const std::uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(&lying[8], &huge, 4);
    EXPECT_EQ(read(lying, out), BoxDataStatus::Corrupt);
    EXPECT_TRUE(out.empty() || out.size() < huge);
    // Packed bytes cut short: what was decoded is kept, the rest is reported.
    Bytes cut(b.begin(), b.begin() + 140);
    // The chunk size is set to 140 - 8 = 132 so that the chunk itself is whole and the damage lies
    // only in the packed data, which then ends early.
    const std::uint32_t size = 132;
    std::memcpy(&cut[4], &size, 4);
    EXPECT_EQ(read(cut, out), BoxDataStatus::Corrupt);
    EXPECT_LT(out.size(), unpacked.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), unpacked.begin()));
}

TEST(SongFileFormat, MaxUnpackedSizeBoundsWhatDecodingCanProduce) {
    EXPECT_EQ(lzwMaxUnpackedSize(0), 0u);
    EXPECT_EQ(lzwMaxUnpackedSize(8), 0u);
    // 36 is the sum 1 + 2 + ... + 8.
    EXPECT_EQ(lzwMaxUnpackedSize(9), 36u);   // codes of 1..8 bytes
    // Zeros pack to references of growing length: they reach the bound's order.
    const Bytes zeros(5000, 0);
    Bytes packed(lzwMaxPackedSize(zeros.size()));
    const LzwResult r = lzwCompress(zeros, packed);
    ASSERT_EQ(r.status, LzwStatus::Ok);
    // The bound is taken from the bytes really packed. Were it below the 5000 zeros they came
    // from, a reader using it would refuse valid data.
    EXPECT_GE(lzwMaxUnpackedSize(r.bytes), zeros.size());
}

} // namespace

namespace {

Bytes words(std::initializer_list<std::uint32_t> ws) {
    Bytes b;
    for (std::uint32_t w : ws)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return b;
}

TEST(SongFileFormat, Version104LinkedPaths) {
    // All lengths come first, then all paths: 6 for "a.wav" with its zero, 4 for "b" padded with
    // zeros. The padding counts in the length but not in the path read back.
    Bytes b = words({6, 4});
    const std::string paths = std::string("a.wav\0", 6) + std::string("b\0\0\0", 4);
    b.insert(b.end(), paths.begin(), paths.end());
    MemoryByteSource src(b);
    ChunkReader r(src);
    std::vector<std::string> out;
    ASSERT_TRUE(readV104LinkedPaths(r, 2, out));
    EXPECT_EQ(out, (std::vector<std::string>{"a.wav", "b"}));
    EXPECT_TRUE(r.atEnd());

    // A new reader on the same source starts again at the first length.
    ChunkReader big(src);
    EXPECT_FALSE(readV104LinkedPaths(big, 0x40000000, out));   // count past the chunk
    Bytes longer = words({60});
    MemoryByteSource ls(longer);
    ChunkReader lr(ls);
    EXPECT_FALSE(readV104LinkedPaths(lr, 1, out));              // length past the chunk
}

TEST(SongFileFormat, Version104EmbeddedEntry) {
    for (bool compressed : {false, true}) {
        const std::string name("kick", 5);
        const Bytes data = {1, 2, 3, 4, 5, 6};
        Bytes b;
        {
            // The size counts itself, the name length, the name, the 16 format bytes and the data:
            // 4 + 4 + 5 + 16 + 6 = 35. The two extra words of a compressed entry are not in it.
            const std::uint32_t entrySize = 4 + 4 + 5 + 16 + static_cast<std::uint32_t>(data.size());
            b = words({entrySize, 5});
            b.insert(b.end(), name.begin(), name.end());
            Bytes fmt(16);
            ChunkWriter w(fmt);
            writeStoredSampleFormat(w, {44100, 16, 2, 3, 1});
            b.insert(b.end(), fmt.begin(), fmt.end());
            if (compressed) {
                const Bytes extra = words({7, 1});
                b.insert(b.end(), extra.begin(), extra.end());
            }
            b.insert(b.end(), data.begin(), data.end());
            // Reading this byte right after the entry shows that the reader stopped exactly at its
            // end, with and without the extra words.
            b.push_back(0xAA);   // next entry
        }
        EXPECT_EQ(b[4 + 4 + 5 + 4], 16);   // bits after the rate
        MemoryByteSource src(b);
        ChunkReader r(src);
        V104EmbeddedEntry e;
        ASSERT_TRUE(readV104EmbeddedEntry(r, compressed, e));
        EXPECT_EQ(e.name, "kick");
        EXPECT_EQ(e.format.rate, 44100u);
        EXPECT_EQ(e.format.channels, 2);
        EXPECT_EQ(e.format.frames, 3u);
        EXPECT_EQ(e.firstSoundFrame, compressed ? 7u : 0u);
        EXPECT_EQ(e.data.size(), data.size());
        EXPECT_EQ(r.u8(), 0xAA);

        Bytes shortSize = b;
        shortSize[0] = 10;   // smaller than its own fields
        MemoryByteSource ss(shortSize);
        ChunkReader sr(ss);
        EXPECT_FALSE(readV104EmbeddedEntry(sr, compressed, e));
        Bytes bigSize = b;
        // Setting the top byte turns the size 35 into 0x7F000023.
        bigSize[3] = 0x7F;   // data past the chunk
        MemoryByteSource bs(bigSize);
        ChunkReader br(bs);
        EXPECT_FALSE(readV104EmbeddedEntry(br, compressed, e));
    }
}

} // namespace
