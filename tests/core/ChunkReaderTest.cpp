/*
 * Checks the writer and reader of tagged, length-prefixed chunks against bytes spelled out by
 * hand. The writer fills a caller's buffer, or only counts when it has none, and puts a chunk's
 * size in once its content is written. The reader is a cursor over a window of a byte source, in
 * memory or on disk, and a chunk or a taken part becomes a smaller window with its own cursor. A
 * failure sticks on both sides, so a caller can run through a series of fields and ask once
 * whether all went well.
 */
#include "core/ChunkReader.h"
#include "core/ChunkWriter.h"
#include "core/FileByteSource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ChunkWriter, WritesLittleEndianFieldsAndPatchesChunkSizes) {
    Bytes buffer(64, 0xEE);
    ChunkWriter w(buffer);
    // The returned position is that of the size field, which endChunk needs to fill it in. The
    // content is 1 + 2 + 4 + 4 + 4 + 8 + 3 = 26 bytes; the eight bytes of tag and size are not
    // counted.
    const std::size_t sizeAt = w.beginChunk("TEST");
    w.u8(0x01);
    w.u16(0x0302);
    w.u32(0x07060504);
    w.i32(-2);
    w.f32(1.0f);
    w.f64(-2.0);
    w.terminatedText("ab");
    w.endChunk(sizeAt);
    ASSERT_TRUE(w.ok());
    const Bytes expected = {'T', 'E', 'S', 'T', 26, 0, 0, 0,
                            0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE, 0xFF, 0xFF, 0xFF,
                            0x00, 0x00, 0x80, 0x3F,
                            0, 0, 0, 0, 0, 0, 0, 0xC0, 'a', 'b', 0};
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(w.position())), expected);
    EXPECT_EQ(buffer[w.position()], 0xEE);
}

TEST(ChunkWriter, MeasuresWithoutBufferAndNeverPassesTheEnd) {
    ChunkWriter measure;
    measure.tag("ABCD");
    measure.f64(1.0);
    measure.zeros(10);
    EXPECT_TRUE(measure.isMeasuring());
    EXPECT_EQ(measure.position(), 22u);

    Bytes small(6, 0xEE);
    ChunkWriter w(small);
    w.u32(1);
    w.u32(2);   // does not fit: nothing written
    w.u8(3);
    // The last byte would have fitted at offset 4, but after the failed write nothing more is
    // stored. The position still counts all three fields, 4 + 4 + 1 = 9, so it tells how much room
    // was needed.
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(small, (Bytes{1, 0, 0, 0, 0xEE, 0xEE}));
    EXPECT_EQ(w.position(), 9u);
}

TEST(ChunkReader, ReadsFieldsAndFailsStickyAtTheWindowEnd) {
    const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    MemoryByteSource src(data);
    ChunkReader r(src);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u32(), 0x06050403u);
    EXPECT_TRUE(r.ok());
    // A read that does not fit consumes nothing, so the position stays at 6.
    EXPECT_EQ(r.u32(), 0u);   // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0u);    // stays failed
    EXPECT_EQ(r.position(), 6u);
}

TEST(ChunkReader, ChunkSizesMustFitTheirWindow) {
    // Outer chunk of 12 bytes holding an inner chunk that claims 9.
    const Bytes data = {'O', 'U', 'T', 'R', 12, 0, 0, 0,
                        'I', 'N', 'N', 'R', 9, 0, 0, 0, 1, 2, 3, 4,
                        'X', 'X', 'X', 'X'};
    MemoryByteSource src(data);
    ChunkReader file(src);
    ChunkReader outer;
    ASSERT_TRUE(file.chunk("OUTR", outer));
    EXPECT_EQ(outer.size(), 12u);
    // The parent moves past the whole chunk at once, 8 + 12 = 20, before any of the content is
    // read.
    EXPECT_EQ(file.position(), 20u);
    ChunkReader inner;
    EXPECT_FALSE(outer.chunk("INNR", inner));   // 9 > 4 bytes left in OUTR
    EXPECT_FALSE(outer.ok());
    EXPECT_FALSE(inner.ok());
    // A huge size is refused, not followed.
    const Bytes huge = {'B', 'I', 'G', ' ', 0xFF, 0xFF, 0xFF, 0xFF, 0};
    MemoryByteSource hs(huge);
    ChunkReader h(hs);
    ChunkReader content;
    // Computed in 32 bits, 8 + 0xFFFFFFFF would wrap to 7 and look as if it fitted.
    EXPECT_FALSE(h.chunk("BIG ", content));
    // A wrong tag with a fitting size reads the content but reports false.
    ChunkReader again(src);
    EXPECT_FALSE(again.chunk("NOPE", content));
    EXPECT_TRUE(again.ok());
}

TEST(ChunkReader, TakeSkipSeekAndTexts) {
    const Bytes data = text(std::string("abc\0defgh", 9));
    MemoryByteSource src(data);
    ChunkReader r(src);
    std::string s;
    // The field takes its full five bytes however short the text is, so the next read starts at 5.
    ASSERT_TRUE(r.terminatedText(5, s));   // "abc", zero, 'd'
    EXPECT_EQ(s, "abc");
    ChunkReader part = r.take(3);
    ASSERT_TRUE(part.ok());
    EXPECT_EQ(part.begin(), 5u);
    EXPECT_EQ(part.u8(), 'e');
    // Only two bytes are left in the part. Its failure stays its own and the parent can go on.
    EXPECT_FALSE(part.skip(3));
    EXPECT_TRUE(r.ok());
    EXPECT_FALSE(r.terminatedText(1, s));  // 'h' without a zero
    ChunkReader again(src);
    EXPECT_TRUE(again.seek(9));
    EXPECT_FALSE(again.seek(10));
    ChunkReader big(src);
    ChunkReader none = big.take(10);
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(big.ok());
}

TEST(ChunkReader, SeekTagScansLikeStoredFilesWereSearched) {
    const struct { std::string data; bool found; std::size_t at; } cases[] = {
        {"....SBOX....", true, 4},
        {"SBOX........", true, 0},
        // A mismatch after a first-byte hit resumes after the four bytes read,
        // so the tag right behind it is passed over; a later one is found.
        {"xSSBOX......", false, 0},
        {"xSSBOX..SBOX.....", true, 8},
        {"........SBOX", false, 0},   // the scan stops 5 bytes before the end
        {".......SBOX.", true, 7},
        {"SBO", false, 0},
    };
    for (const auto& c : cases) {
        const Bytes data = text(c.data);
        MemoryByteSource src(data);
        ChunkReader r(src);
        // The scan begins at the start of the window, not at the cursor: a tag at 0 is found even
        // after this skip. A failed scan leaves the cursor where it was.
        ASSERT_TRUE(r.skip(1));   // not at the tag: the scan runs
        const std::uint64_t before = r.position();
        EXPECT_EQ(r.seekTag("SBOX"), c.found) << c.data;
        EXPECT_EQ(r.position(), c.found ? c.at : before) << c.data;
    }
    // A large window with the tag across the scan's internal pieces.
    Bytes large(200000, '.');
    std::copy_n("SBOX", 4, large.begin() + 65534);
    MemoryByteSource src(large);
    ChunkReader r(src);
    ASSERT_TRUE(r.seekTag("SBOX"));
    EXPECT_EQ(r.position(), 65534u);
}

TEST(FileByteSource, ReadsAFileThroughACursor) {
    const auto path = std::filesystem::temp_directory_path() / ("chunkreader_" + std::to_string(::getpid()) + ".bin");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const Bytes data = {'R', 'M', 'L', ' ', 4, 0, 0, 0, 9, 8, 7, 6};
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    FileByteSource file;
    ASSERT_TRUE(file.open(path.string()));
    EXPECT_EQ(file.size(), 12u);
    ChunkReader r(file);
    ChunkReader content;
    ASSERT_TRUE(r.chunk("RML ", content));
    EXPECT_EQ(content.u32(), 0x06070809u);
    EXPECT_TRUE(content.atEnd());
    Bytes out(2);
    EXPECT_TRUE(file.readAt(0, out));
    // Only one of the two bytes asked for exists, and a partial read counts as a failure.
    EXPECT_FALSE(file.readAt(11, out));
    file.close();
    std::filesystem::remove(path);
    FileByteSource missing;
    EXPECT_FALSE(missing.open((path.string() + ".none")));
}

} // namespace
