// Song file writer and reader: golden layout checked by a small parser of
// its own, byte identity at the fixpoint, older layouts, damaged files.
#include "core/SampleQueries.h"
#include "core/BlockPacker.h"
#include "core/FileByteSource.h"
#include "core/Song.h"
#include "core/SongHost.h"
#include "core/SongFileReader.h"
#include "core/SongWriter.h"
#include "resources/StringTable.h"
#include "support/SongFileFakes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- a small independent parser of the image ----
std::uint32_t u32At(const Bytes& b, std::size_t at) {
    // at() throws on an offset outside the image, so a wrong layout fails the test instead of
    // reading stray memory.
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}
std::int32_t i32At(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(u32At(b, at)); }
double f64At(const Bytes& b, std::size_t at) {
    return std::bit_cast<double>(u32At(b, at) | (static_cast<std::uint64_t>(u32At(b, at + 4)) << 32));
}
void putU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
void putF64(Bytes& b, std::size_t at, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    putU32(b, at, static_cast<std::uint32_t>(bits));
    putU32(b, at + 4, static_cast<std::uint32_t>(bits >> 32));
}
std::string tagAt(const Bytes& b, std::size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

struct Chunk {
    std::string tag;
    std::size_t content;   // offset of the content
    std::uint32_t size;
};

// Top-level chunks after the "RML " header.
std::vector<Chunk> chunksOf(const Bytes& b, std::size_t from = 8) {
    std::vector<Chunk> out;
    // Each step skips an 8-byte header and the stated size. A chunk whose size runs past the end
    // is still listed and ends the walk; fewer than 8 bytes left at the end are ignored.
    for (std::size_t at = from; at + 8 <= b.size();) {
        const Chunk c{tagAt(b, at), at + 8, u32At(b, at + 4)};
        out.push_back(c);
        at = c.content + c.size;
    }
    return out;
}

// Returns the first match. A missing tag fails the test but does not stop it: the caller goes on
// with a chunk at offset 0 and size 0.
Chunk find(const std::vector<Chunk>& chunks, const std::string& tag) {
    for (const Chunk& c : chunks)
        if (c.tag == tag) return c;
    ADD_FAILURE() << "no chunk " << tag;
    return {};
}

Bytes boxData(const Bytes& image) {
    const Chunk boxd = find(chunksOf(image), "BOXD");
    // The content starts with the unpacked length; the packed bytes follow 4 bytes later. The
    // output buffer has exactly that length, so the decoder must fill it completely.
    const std::uint32_t unpacked = u32At(image, boxd.content);
    Bytes out(unpacked);
    const LzwResult r = lzwDecompress({image.data() + boxd.content + 4, boxd.size - 4}, out);
    EXPECT_EQ(r.status, LzwStatus::Ok);
    EXPECT_EQ(r.bytes, unpacked);
    return out;
}

// Replaces the box data of an image (packed again) and fixes the sizes.
Bytes withBoxData(const Bytes& image, const Bytes& data) {
    const Chunk boxd = find(chunksOf(image), "BOXD");
    // Everything from the "BOXD" header on is dropped and rebuilt, so that chunk must be the last
    // of the image, as the writer leaves it.
    Bytes out(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(boxd.content - 8));
    Bytes packed(lzwMaxPackedSize(data.size()));
    const LzwResult r = lzwCompress(data, packed);
    packed.resize(r.bytes);
    const std::string tag = "BOXD";
    out.insert(out.end(), tag.begin(), tag.end());
    // The chunk size counts the 4 bytes of the unpacked length, and the second word is that
    // length. The file size at offset 4 can only be set once everything is appended.
    Bytes header(8);
    putU32(header, 0, static_cast<std::uint32_t>(packed.size() + 4));
    putU32(header, 4, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), packed.begin(), packed.end());
    putU32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

// ---- building songs ----
SampleBox* addBox(Song& song, int track, double start, double end, Sample* sample, double speed = 2.0) {
    auto box = std::make_unique<SampleBox>();
    // Tempo and grid are the song's own, so the seconds set next have a beat form on the song's
    // grid: 1.5 s at 120 bpm is beat 3.
    EXPECT_TRUE(box->start.setTempo(song.bpm, song.grid));
    EXPECT_TRUE(box->end.setTempo(song.bpm, song.grid));
    EXPECT_TRUE(box->start.setSeconds(start));
    EXPECT_TRUE(box->end.setSeconds(end));
    box->speed = speed;
    box->sample = sample;
    EXPECT_TRUE(song.tracks[static_cast<std::size_t>(track)].insert(box.get()));
    // The track's list now links this box, so the unique_ptr has to let go; otherwise the box
    // would be deleted here while still in the list.
    return box.release();
}

struct Written {
    Bytes image;
    std::size_t bound = 0;
};

Written writeSong(const Song& song, const std::vector<Sample*>& samples, FakeSongSamples& fs, FakeSongEffects& fe,
                  bool embed = true, bool compress = false) {
    SongWriter writer(song, samples, "/songs", fs, fe);
    // Both settings come before totalSize(), because the size depends on whether sample bodies are
    // embedded and compressed.
    writer.setEmbedSamples(embed);
    writer.setCompressSamples(compress);
    Written w;
    w.bound = writer.totalSize();
    // The filler makes a byte the writer skipped differ from a zero it should have written.
    // totalSize() is an upper bound, so the image is cut to what write() returned; a refused write
    // returns 0 and leaves it empty.
    w.image.assign(w.bound, 0xEE);
    const std::size_t n = writer.write(w.image);
    EXPECT_LE(n, w.bound);
    w.image.resize(n);
    return w;
}

// Keeps the song together with the fakes that the reader filled, since the boxes point at samples
// of the pool and the effect chains are found by the addresses of boxes and tracks.
struct Loaded {
    std::unique_ptr<Song> song = std::make_unique<Song>();
    FakeSongSamples samples;
    FakeSongEffects effects{{"Volume / Panning", "Echo", "Reverb", "Chorus"}};
    RecordingSongFileReport report;
    std::vector<Sample*> table;
    bool ok = false;
};

std::unique_ptr<Loaded> readSong(const Bytes& image, std::function<void(Loaded&)> prepare = {}) {
    auto l = std::make_unique<Loaded>();
    // The hook runs before the version is read, so it can set the registry, existing files, dialog
    // answers or a cancel for the whole load.
    if (prepare) prepare(*l);
    MemoryByteSource source(image);
    const int version = readSongFileVersion(source, l->report);
    // Other versions never get a reader: ok stays false, and the alerts are those of the version
    // check alone.
    if (version >= SONG_FILE_OLDEST_VERSION && version <= SONG_FILE_VERSION) {
        SongFileReader reader(l->samples, l->effects, l->report);
        l->ok = reader.read(source, version, *l->song, "/songs", "test.vks");
        // Taken after a failed read too, so tests can see which samples had been made by then.
        l->table = reader.samples();
    }
    return l;
}

std::vector<SampleBox*> boxesOf(const Song& song, int track) {
    std::vector<SampleBox*> out;
    for (TimedItem* i = song.tracks[static_cast<std::size_t>(track)].first(); i != nullptr; i = i->nextInTrack)
        out.push_back(static_cast<SampleBox*>(i));
    return out;
}

// A song of three samples, boxes on tracks 0, 3 and 15, effects on boxes and tracks.
struct Fixture {
    Song song;
    FakeSongSamples samples;
    FakeSongEffects effects{{"Volume / Panning", "Echo", "Reverb", "Chorus"}};
    std::vector<Sample*> list;

    Fixture() {
        (void)song.setBpm(120.0);
        list.push_back(samples.add("kick.wav", Bytes(100, 1)));
        list.push_back(samples.add("loop.mp3", Bytes(37, 2), 4));
        list.push_back(samples.add("pad.wav", Bytes(5, 3)));
        // In file order, track by track, the boxes get the indexes 0 and 1 (track 0), 2 (track 3)
        // and 3 (track 15). Many expected offsets below rest on this order and on the four records
        // it gives.
        SampleBox* a = addBox(song, 0, 1.5, 3.0, list[0]);
        SampleBox* b = addBox(song, 0, 4.0, 6.5, list[1], 4.0);
        b->offset = 0.25;
        b->selected = true;
        SampleBox* c = addBox(song, 3, 0.5, 1.0, list[2]);
        addBox(song, 15, 8.0, 9.0, list[0]);
        song.updateLength();
        // The second argument is the slot in the registry above: 1 is "Echo", 2 "Reverb", 0
        // "Volume / Panning". Three boxes and two tracks get effects; the box on track 15 gets
        // none, so the file has five owners. The second box has an inactive effect and two points
        // at the same time, 0.5.
        effects.give(*a, 1, {std::bit_cast<std::uint32_t>(0.5f)}, {{{0.0, 0.2f}, {1.0, 0.8f}}, {{0.0, 1.0f}}});
        effects.give(*b, 1, {0}, {{{0.0, 0.1f}}, {{0.0, 0.0f}, {0.5, 0.5f}, {0.5, 0.6f}}}, false);
        effects.give(*c, 1, {}, {{{0.0, 0.3f}}});
        effects.give(song.tracks[15], 2, {1, 2, 3}, {{{0.0, 0.9f}, {2.0, 0.1f}}});
        effects.give(song.tracks[0], 0, {}, {{{0.0, 0.5f}}, {{0.0, 0.25f}}});
    }
};

// ---- the writer's layout ----
TEST(SongWriter, GoldenLayout) {
    Fixture f;
    const Written w = writeSong(f.song, f.list, f.samples, f.effects);
    const Bytes& b = w.image;
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(tagAt(b, 0), "RML ");
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    const auto chunks = chunksOf(b);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].tag, "VER$");
    EXPECT_EQ(chunks[1].tag, "SONG");
    EXPECT_EQ(chunks[2].tag, "SMPS");
    EXPECT_EQ(chunks[3].tag, "BOXD");
    // The last chunk ends exactly at the end of the image, so nothing follows the box data.
    EXPECT_EQ(chunks[3].content + chunks[3].size, b.size());
    EXPECT_EQ(chunks[0].size, 8u);
    EXPECT_EQ(tagAt(b, chunks[0].content), "1.06");
    EXPECT_EQ(u32At(b, chunks[0].content + 4), 5u);

    // "SONG": 144 bytes for 16 tracks; first box indexes 0 -1 -1 2 ... 3.
    const Chunk song = chunks[1];
    EXPECT_EQ(song.size, 144u);
    EXPECT_EQ(i32At(b, song.content), 16);
    EXPECT_EQ(f64At(b, song.content + 4), 120.0);
    std::vector<std::int32_t> first;
    // The table starts at 12, after the track count and the tempo.
    for (int t = 0; t < 16; ++t) first.push_back(i32At(b, song.content + 12 + 4 * static_cast<std::size_t>(t)));
    std::vector<std::int32_t> expected(16, -1);
    expected[0] = 0;
    expected[3] = 2;
    expected[15] = 3;
    EXPECT_EQ(first, expected);
    // 76 bytes precede the limits, 48 hold six times, and four fields of 4 bytes bring the gain to
    // 140. 16384 is its value in a song that never set one.
    EXPECT_EQ(i32At(b, song.content + 140), 16384);

    // "SMPS": count, then kind, store id, stored size and body per sample.
    const Chunk smps = chunks[2];
    EXPECT_EQ(u32At(b, smps.content), 3u);
    EXPECT_EQ(u32At(b, smps.content + 4), 3u);
    EXPECT_EQ(u32At(b, smps.content + 8), 256u);
    // The fake stores 8 bytes in front of each body, so 100 bytes of data are stored as 108. Each
    // record also has 12 bytes of kind, store id and stored size, which the next record's offset
    // must skip.
    EXPECT_EQ(u32At(b, smps.content + 12), 108u);
    const std::size_t second = smps.content + 16 + 108;
    EXPECT_EQ(u32At(b, second), 4u);
    EXPECT_EQ(smps.size, 4u + (12 + 108) + (12 + 45) + (12 + 13));

    // Box data: "SBOX" of 4 records, next fields 1 0 0 0, then "ENVS".
    const Bytes data = boxData(b);
    EXPECT_EQ(tagAt(data, 0), "SBOX");
    EXPECT_EQ(u32At(data, 4), 84u * 4 + 4);
    EXPECT_EQ(u32At(data, 8), 84u);
    std::vector<std::uint32_t> next;
    // The next field holds the index of the following box on the same track. Zero ends the chain,
    // which is unambiguous because record 0 comes first and follows no other. Only the first two
    // boxes share a track, so only record 0 has a successor.
    for (std::size_t r = 0; r < 4; ++r) next.push_back(u32At(data, 12 + 84 * r + 80));
    EXPECT_EQ(next, (std::vector<std::uint32_t>{1, 0, 0, 0}));
    // The box at 1.5 s at 120 bpm, grid 8: 3 + 0/8 beats, 1.5 s.
    EXPECT_EQ(i32At(data, 12 + 0), 3);
    EXPECT_EQ(i32At(data, 12 + 4), 0);
    EXPECT_EQ(i32At(data, 12 + 8), 8);
    EXPECT_EQ(u32At(data, 12 + 12), 0u);
    EXPECT_EQ(f64At(data, 12 + 16), 1.5);
    EXPECT_EQ(u32At(data, 12 + 48), 1u);
    EXPECT_EQ(i32At(data, 12 + 68), 0);                 // sample index
    // The second record starts 84 bytes after the first, and its offset field lies 60 bytes into
    // it.
    EXPECT_EQ(f64At(data, 12 + 84 + 60), 0.25);          // offset of the second box
    EXPECT_EQ(i32At(data, 12 + 84 + 68), 1);
    EXPECT_EQ(u32At(data, 12 + 84 + 72), 1u);            // selected
    EXPECT_EQ(i32At(data, 12 + 2 * 84 + 68), 2);

    // "ENVS": "Echo" on three boxes stands once; names in registry slot order.
    const std::size_t envs = 12 + 84 * 4;
    EXPECT_EQ(tagAt(data, envs), "ENVS");
    EXPECT_EQ(u32At(data, envs + 4), data.size() - envs - 8);
    // 8 bytes of chunk header and the table size come before the name table.
    const std::size_t table = envs + 12;
    EXPECT_EQ(u32At(data, table), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[table + 8])), "Volume / Panning");
    // 4 bytes of name count, 4 of length, then 16 characters and their zero. "Chorus" is
    // registered but unused, so the table has three names.
    const std::size_t name2 = table + 4 + 4 + 17;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[name2 + 4])), "Echo");
    const std::size_t name3 = name2 + 4 + 5;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[name3 + 4])), "Reverb");
    const std::size_t owners = name3 + 4 + 7;
    EXPECT_EQ(u32At(data, owners), 5u);
    EXPECT_EQ(u32At(data, envs + 8), owners + 4 - table);   // name table size
    // Entries: box 0, box 1, track 0's chain, box 2, box 3, track 15's chain.
    std::size_t at = owners + 8;
    // Walks the entries without any help from the reader. The expected owners are 0, 1, -1, 2 and
    // -16: boxes by record index, track t as -(t + 1), and a track's chain after the boxes of that
    // track. The name indexes refer to the table in the file, not to the registry.
    std::vector<std::int32_t> ownerList;
    std::vector<std::uint32_t> nameIndexes;
    while (at < data.size()) {
        ownerList.push_back(i32At(data, at));
        const std::uint32_t instances = u32At(data, at + 4);
        at += 8;
        for (std::uint32_t i = 0; i < instances; ++i) {
            nameIndexes.push_back(u32At(data, at));
            const std::uint32_t values = u32At(data, at + 4);
            at += 8 + 4 * values;
            const std::uint32_t knobs = u32At(data, at);
            at += 4;
            // Each knob has a point count and 16 bytes per point: time, value and a reserved word.
            // The 4 bytes after the knobs are the enabled flag. A wrong step here would end the
            // walk off the end of the data.
            for (std::uint32_t k = 0; k < knobs; ++k) at += 4 + 16 * u32At(data, at);
            at += 4;
        }
    }
    EXPECT_EQ(at, data.size());
    EXPECT_EQ(ownerList, (std::vector<std::int32_t>{0, 1, -1, 2, -16}));
    EXPECT_EQ(nameIndexes, (std::vector<std::uint32_t>{1, 1, 0, 1, 2}));
}

// Each box record holds the box's own times: a box set on a beat of a finer
// grid than the song's keeps that beat form and is anchored in beats; a box
// set in seconds gives the beat form its seconds have on its own grid.
TEST(SongWriter, BoxRecordsKeepTheBoxesOwnBeatFormsAndAnchoring) {
    Song song;
    ASSERT_EQ(song.setBpm(120.0), 120.0);
    ASSERT_EQ(song.grid, 8.0);
    FakeSongSamples samples;
    FakeSongEffects effects;
    std::vector<Sample*> list{samples.add("kick.wav", Bytes(10, 1))};
    auto onBeat = std::make_unique<SampleBox>();
    ASSERT_TRUE(onBeat->start.setTempo(120.0, 32.0));
    ASSERT_TRUE(onBeat->end.setTempo(120.0, 32.0));
    // Beat 1 and 7/32 is 1.21875 beats, or 0.609375 s at half a second per beat. On the song's
    // grid of 8 this position would not be a whole step.
    onBeat->start.setBeat(1, 7, 32);
    onBeat->end.setBeat(2, 0, 32);
    onBeat->sample = list[0];
    // The grid of 16 rounds the beat form to 6 + 10/16, which alone would be 3.3125 s. The record
    // must still hold exactly 3.3 s, and its anchoring says that the seconds count.
    auto inSeconds = std::make_unique<SampleBox>();
    ASSERT_TRUE(inSeconds->start.setTempo(120.0, 16.0));
    ASSERT_TRUE(inSeconds->end.setTempo(120.0, 16.0));
    ASSERT_TRUE(inSeconds->start.setSeconds(3.3));   // 6.6 beats: 6 + 10/16
    ASSERT_TRUE(inSeconds->end.setSeconds(4.0));
    inSeconds->sample = list[0];
    // Beats 1 to 2 come before 3.3 s, so the records stand in the order of the expected table.
    ASSERT_TRUE(song.tracks[0].insert(onBeat.release()));
    ASSERT_TRUE(song.tracks[0].insert(inSeconds.release()));
    song.updateLength();

    const Bytes data = boxData(writeSong(song, list, samples, effects).image);
    ASSERT_EQ(u32At(data, 8), 84u);
    struct Expected {
        std::uint32_t anchored;
        std::int32_t start[3], end[3];
        double startSeconds;
    } const expected[] = {
        {0, {1, 7, 32}, {2, 0, 32}, (1.0 + 7.0 / 32.0) * 0.5},
        {1, {6, 10, 16}, {8, 0, 16}, 3.3},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::size_t record = 12 + 84 * i;
        EXPECT_EQ(u32At(data, record + 48), expected[i].anchored);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(i32At(data, record + 4 * k), expected[i].start[k]) << "start field " << k;
            EXPECT_EQ(i32At(data, record + 24 + 4 * k), expected[i].end[k]) << "end field " << k;
        }
        EXPECT_EQ(f64At(data, record + 16), expected[i].startSeconds);
    }
}

TEST(SongWriter, FlagsOfSongsProjectsAndCompressedSongs) {
    Fixture f;
    // Offset 20 is the flags word: 8 bytes of file header, 8 of chunk header, 4 of version text.
    // Bit 0 is set when samples are embedded, bit 1 when they are compressed, and bit 2, for
    // packed box data, in all three cases.
    EXPECT_EQ(u32At(writeSong(f.song, f.list, f.samples, f.effects, true, false).image, 20), 5u);
    EXPECT_EQ(u32At(writeSong(f.song, f.list, f.samples, f.effects, true, true).image, 20), 7u);
    EXPECT_EQ(u32At(writeSong(f.song, f.list, f.samples, f.effects, false, false).image, 20), 4u);
}

TEST(SongWriter, EmptySong) {
    Song song;
    FakeSongSamples samples;
    FakeSongEffects effects;
    const Written w = writeSong(song, {}, samples, effects);
    ASSERT_FALSE(w.image.empty());
    const Bytes data = boxData(w.image);
    // "SBOX" of 12 bytes, "ENVS" with an empty name table: table size 8, chunk size 16.
    EXPECT_EQ(data, (Bytes{'S', 'B', 'O', 'X', 4, 0, 0, 0, 84, 0, 0, 0,
                           'E', 'N', 'V', 'S', 16, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0}));
    EXPECT_EQ(u32At(w.image, find(chunksOf(w.image), "SMPS").content), 0u);
}

TEST(SongWriter, SampleThatCannotBeStoredWritesNothing) {
    Fixture f;
    // The second sample reports no size, and one such sample makes the whole total 0.
    f.samples.failStoredSizeOf = 1;
    SongWriter writer(f.song, f.list, "/songs", f.samples, f.effects);
    EXPECT_EQ(writer.totalSize(), 0u);
    Bytes buffer(100000);
    EXPECT_EQ(writer.write(buffer), 0u);

    Fixture g;
    g.samples.writeShort = true;   // a body shorter than its size would break the framing
    EXPECT_TRUE(writeSong(g.song, g.list, g.samples, g.effects).image.empty());

    Fixture h;
    SongWriter small(h.song, h.list, "/songs", h.samples, h.effects);
    // write() wants the full bound: a buffer one byte short is refused before anything is written,
    // even if the packed result might have fitted.
    Bytes tooSmall(small.totalSize() - 1);
    EXPECT_EQ(small.write(tooSmall), 0u);
    // Samples of more than 4 GB together: the 32-bit chunk and file sizes
    // cannot state them, so nothing is written.
    Fixture huge;
    // Each body alone fits in 32 bits, but three of about 2 GB come to roughly 6 GB. The size is
    // refused while measuring, so no memory of that order is needed.
    huge.samples.bodyPadding = 0x7FFFFFF0u;
    SongWriter big(huge.song, huge.list, "/songs", huge.samples, huge.effects);
    EXPECT_EQ(big.totalSize(), 0u);
    Bytes some(100000);
    EXPECT_EQ(big.write(some), 0u);
}

TEST(SongWriter, ProgressWriterShowsItsBoxAndReportsEachSample) {
    Fixture f;
    RecordingSongFileReport report;
    report.cancelAfter = 0;   // a cancel does not stop the writer
    {
        // The box is shown by the constructor and hidden by the destructor, so the inner scope is
        // what lets the test see both states: hidden is 0 inside and 1 after it.
        ProgressSongWriter writer(f.song, f.list, "/songs", f.samples, f.effects, report);
        EXPECT_EQ(report.shown, (std::vector<std::string>{"Streaming song"}));
        EXPECT_TRUE(report.cancelButton);
        Bytes image(writer.totalSize());
        EXPECT_GT(writer.write(image), 0u);
        EXPECT_EQ(report.fractions.size(), 3u);
        EXPECT_EQ(report.fractions.back(), 1.0f);
        EXPECT_EQ(report.hidden, 0);
    }
    EXPECT_EQ(report.hidden, 1);
    // Compressing: the slow part is measuring, reported there.
    RecordingSongFileReport second;
    ProgressSongWriter writer(f.song, f.list, "/songs", f.samples, f.effects, second, "Saving song");
    writer.setCompressSamples(true);
    EXPECT_GT(writer.totalSize(), 0u);
    // Nothing has been written yet: all three reports come from totalSize(). Without compression
    // they come from write().
    EXPECT_EQ(second.fractions.size(), 3u);
    EXPECT_EQ(second.shown, (std::vector<std::string>{"Saving song"}));
}

TEST(SongWriter, IncompressibleBoxDataFitsTheBound) {
    Song song;
    FakeSongSamples samples;
    FakeSongEffects effects{{"Echo"}};
    Sample* s = samples.add("a.wav", Bytes(4, 0));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(0.0, 1000.0);
    for (int i = 0; i < 100; ++i) {
        SampleBox* box = addBox(song, i % 16, i * 10.0, i * 10.0 + 5.0, s);
        // Each box gets 12 envelopes of 5 points and 32 values, nearly all of it random. One entry
        // is 8 + 136 + 4 + 12 * 84 + 4 = 1160 bytes, so 100 boxes give well over 100,000 bytes
        // that hardly repeat and grow when packed.
        std::vector<std::vector<EnvelopePointRecord>> envelopes(12);
        for (auto& e : envelopes)
            for (int p = 0; p < 5; ++p) e.push_back({any(rng), static_cast<float>(any(rng))});
        std::vector<std::uint32_t> values(32);
        for (auto& v : values) v = static_cast<std::uint32_t>(rng());
        effects.give(*box, 0, values, envelopes);
    }
    const Written w = writeSong(song, {s}, samples, effects);
    ASSERT_FALSE(w.image.empty());
    const Chunk boxd = find(chunksOf(w.image), "BOXD");
    const std::uint32_t unpacked = u32At(w.image, boxd.content);
    // Packed data larger than its input by far more than 1024 bytes.
    EXPECT_GT(boxd.size - 4, unpacked + 1024u);
    // A bound that allowed only a fixed surplus over the unpacked size would be too small here.
    EXPECT_LE(w.image.size(), w.bound);
    auto loaded = readSong(w.image, [](Loaded& l) { l.effects.registry = {"Echo"}; });
    EXPECT_TRUE(loaded->ok);
    EXPECT_EQ(loaded->song->boxCount(), 100);
    EXPECT_TRUE(loaded->report.alerts.empty());
}

// ---- reading back ----
TEST(SongFileReader, ReadsBackWhatWasWritten) {
    Fixture f;
    f.song.loopOn = true;
    f.song.gainQ15 = 9000;
    // The file stores the first visible track and a count, here 2 and 7; the last one is exclusive
    // and is worked out again on reading.
    f.song.firstVisibleTrack = 2;
    f.song.lastVisibleTrack = 9;
    ASSERT_TRUE(f.song.setGrid(16.0));
    const Written w = writeSong(f.song, f.list, f.samples, f.effects);
    auto l = readSong(w.image);
    ASSERT_TRUE(l->ok);
    EXPECT_TRUE(l->report.alerts.empty());
    // A good load ends with the success status; each kind of damage below leaves another one
    // there.
    EXPECT_EQ(l->report.statuses, (std::vector<std::uint32_t>{STR_LOADING, STR_LOADED_SUCCESSFULLY}));
    const Song& s = *l->song;
    EXPECT_EQ(s.bpm, 120.0);
    EXPECT_TRUE(s.loopOn);
    EXPECT_EQ(s.gainQ15, 9000);
    EXPECT_EQ(s.firstVisibleTrack, 2);
    EXPECT_EQ(s.lastVisibleTrack, 9);
    EXPECT_EQ(s.grid, 16.0f);
    EXPECT_EQ(s.title, "test.vks");
    EXPECT_EQ(s.folder, "/songs/");
    EXPECT_TRUE(s.hasFileName);
    ASSERT_EQ(l->table.size(), 3u);
    EXPECT_EQ(FakeSongSamples::of(l->table[0]).data, Bytes(100, 1));
    EXPECT_EQ(FakeSongSamples::of(l->table[1]).kind, 4u);
    const auto t0 = boxesOf(s, 0);
    ASSERT_EQ(t0.size(), 2u);
    double start = 0, end = 0;
    ASSERT_TRUE(t0[1]->start.seconds(start));
    ASSERT_TRUE(t0[1]->end.seconds(end));
    EXPECT_EQ(start, 4.0);
    EXPECT_EQ(end, 6.5);
    EXPECT_TRUE(t0[1]->start.anchoredInSeconds);
    EXPECT_EQ(t0[1]->speed, 4.0);
    EXPECT_EQ(t0[1]->offset, 0.25);
    EXPECT_TRUE(t0[1]->selected);
    EXPECT_EQ(t0[1]->sample, l->table[1]);
    EXPECT_EQ(boxesOf(s, 3).size(), 1u);
    EXPECT_EQ(boxesOf(s, 15).size(), 1u);
    // Effects came back on the right owners.
    const auto& chains = l->effects.chains;
    ASSERT_EQ(chains.count(t0[1]), 1u);
    const StoredEffectInstance& echo = chains.at(t0[1]).at(0);
    EXPECT_EQ(echo.name, "Echo");
    EXPECT_FALSE(echo.active);
    ASSERT_EQ(echo.envelopes.size(), 2u);
    EXPECT_EQ(echo.envelopes[1].size(), 3u);
    // The points at 0.5 s with the values 0.5 and 0.6 have both survived, in their order.
    EXPECT_EQ(echo.envelopes[1][2].value, 0.6f);
    ASSERT_EQ(chains.count(&s.tracks[15]), 1u);
    EXPECT_EQ(chains.at(&s.tracks[15])[0].name, "Reverb");
    EXPECT_EQ(chains.at(&s.tracks[15])[0].values, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(chains.at(&s.tracks[0])[0].name, "Volume / Panning");
}

TEST(SongFileReader, FixpointByteIdentity) {
    // Each round reads with fresh fakes, so the new bytes can come only from what the file held.
    // The loop covers embedded samples as well as songs that store only links.
    for (bool embed : {true, false}) {
        Fixture f;
        const Bytes first = writeSong(f.song, f.list, f.samples, f.effects, embed).image;
        auto a = readSong(first);
        ASSERT_TRUE(a->ok);
        const Bytes b = writeSong(*a->song, a->table, a->samples, a->effects, embed).image;
        auto c = readSong(b);
        ASSERT_TRUE(c->ok);
        const Bytes again = writeSong(*c->song, c->table, c->samples, c->effects, embed).image;
        EXPECT_EQ(again, b) << "embed " << embed;
        // The first load changes nothing either: the file is written as it reads back.
        EXPECT_EQ(boxData(first), boxData(b));
        EXPECT_EQ(first, b);
        // Two songs built the same way give the same bytes.
        Fixture g;
        EXPECT_EQ(writeSong(g.song, g.list, g.samples, g.effects, embed).image, first);
    }
}

// The box data with what only other readers take (each record's beat forms
// and anchoring) cleared.
Bytes withoutBeatForms(Bytes data) {
    // The size of the "SBOX" chunk without its record size word, divided by 84, gives the number
    // of records.
    const std::uint32_t records = (u32At(data, 4) - 4) / 84;
    for (std::uint32_t r = 0; r < records; ++r) {
        const std::size_t at = 12 + 84 * std::size_t{r};
        // These are the three beat fields of the start and of the end, and the anchoring. The
        // seconds at 16 and 40 stay, so a box that moved would still be noticed.
        for (const std::size_t field : {0u, 4u, 8u, 24u, 28u, 32u, 48u})
            putU32(data, at + field, 0);
    }
    return data;
}

// A song made the ways the editors make one, saved, opened and saved again:
// the second file is the first but for the box records' beat forms and
// anchoring (the box's own when saved, at the song's grid in seconds once
// read back), and the song comes back in place. Reading anchors every box in
// seconds at the song's grid and snaps the markers to 1/64 beat; the writer
// stores the markers already so. From the second save on the bytes stay.
TEST(SongFileReader, ASongOpenedAndSavedAgainWritesTheSameBytes) {
    struct TwoSeconds final : SampleQueries {
        double duration(const Sample&) const override { return 2.0; }
        std::span<const std::int8_t> overview(const Sample&) const override { return {}; }
    } queries;
    // The queries are global and point at a local object, so they are taken out again at the end
    // of the test.
    installSampleQueries(&queries);
    // The Song Editor's drop: the time under the mouse snapped to the song grid.
    const auto drop = [](Song& song, int track, double seconds, Sample* sample, double length) {
        MusicalTime start;
        // At 125 bpm a beat is 0.48 s and a step of the default grid of 8 is 0.06 s. The boxes are
        // dropped 0.01 s after a beat and snap back onto it.
        EXPECT_TRUE(start.setTempo(song.bpm, song.grid));
        EXPECT_TRUE(start.setSecondsQuantized(seconds));
        SampleBox* box = song.addBox(start, track, sample);
        EXPECT_NE(box, nullptr);
        // The speed is the time one pass through the sample takes, so a fresh box gets the
        // sample's 2 s.
        EXPECT_EQ(box->speed, 2.0) << "a pass through the whole sample";
        EXPECT_TRUE(box->setLength(length));
        return box;
    };
    struct Case {
        const char* what;
        std::function<void(Song&, std::vector<SampleBox*>&)> edit;
    };
    const std::vector<Case> cases{
        {"placed on the beats", [](Song&, std::vector<SampleBox*>&) {}},
        {"a box moved on the fine grid",
         [](Song& song, std::vector<SampleBox*>& boxes) {
             // The box leaves its track before its start changes, because the track's list is
             // ordered by start. The length is read first as well, since moving only the start
             // would change it; setLength puts it back before the box is inserted again.
             Track& track = song.tracks[2];
             (void)track.remove(boxes[2]);
             const double length = boxes[2]->lengthSeconds();
             boxes[2]->start.addSeconds(0.0131);
             ASSERT_TRUE(boxes[2]->start.setTempoQuantized(song.bpm, 64.0));
             ASSERT_TRUE(boxes[2]->setLength(length));
             ASSERT_TRUE(track.insert(boxes[2]));
         }},
        {"the grid changed after placing", [](Song& song, std::vector<SampleBox*>&) { ASSERT_TRUE(song.setGrid(32.0)); }},
        {"the tempo changed after placing", [](Song& song, std::vector<SampleBox*>&) { (void)song.setBpm(97.0); }},
        {"the right marker dragged, then the tempo changed",
         [](Song& song, std::vector<SampleBox*>&) {
             // Snapped at 125 bpm, the marker no longer lies on a grid step once the tempo is 111,
             // which is the case the writer's own snapping has to cover.
             ASSERT_TRUE(song.rightMarker.setSeconds(3.3333));
             ASSERT_TRUE(song.rightMarker.setTempoQuantized(song.bpm, song.grid));
             (void)song.setBpm(111.0);
         }},
        {"markers set from frame positions",
         [](Song& song, std::vector<SampleBox*>&) {
             // 12345 / 44100 is about 0.2799 s, or 37.3 steps of 1/64 beat (0.0075 s), so this
             // marker is off even the finest grid used.
             ASSERT_TRUE(song.leftMarker.setSeconds(12345.0 / 44100.0));
             ASSERT_TRUE(song.rightMarker.setSeconds(123457.0 / 44100.0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;   // for its samples and effect registry
        Song song;
        (void)song.setBpm(125.0);
        std::vector<SampleBox*> boxes;
        for (int t = 0; t < 4; ++t)
            boxes.push_back(drop(song, t, t * 60.0 / song.bpm + 0.01, f.list[static_cast<std::size_t>(t % 3)], 1.5));
        // One box stretched by its end (snapped to the song grid), one pitched
        // up two semitones, Echo with a point on one, the loop on.
        ASSERT_TRUE(boxes[0]->end.setSeconds(2.1234));
        ASSERT_TRUE(boxes[0]->end.setTempoQuantized(song.bpm, song.grid));
        boxes[0]->speed = 2.1;
        // Pitch in semitones follows from the pass time against the sample's duration: 2.1 s
        // instead of 2 s is 12 * log2(1.05), about 0.84 semitones down. Speed and pitch have to
        // agree, or the pitch read back would differ.
        boxes[0]->pitch = static_cast<float>(0.0 - 12.0 * std::log2(2.1 / 2.0));
        boxes[1]->pitch = 2.0f;
        // The same relation the other way round: two semitones up shorten the pass to 2 /
        // 2^(2/12), about 1.78 s.
        boxes[1]->speed = 2.0 / std::exp2(2.0 / 12.0);
        f.effects.give(*boxes[3], 1, {0}, {{{0.0, 0.3f}, {0.75, 0.6f}}});
        song.loopOn = true;
        song.updateLength();
        ASSERT_TRUE(song.rightMarker.setSecondsQuantized(song.view.upperLimit));
        c.edit(song, boxes);

        const Bytes first = writeSong(song, f.list, f.samples, f.effects).image;
        ASSERT_FALSE(first.empty());
        auto opened = readSong(first);
        ASSERT_TRUE(opened->ok);
        EXPECT_TRUE(opened->report.alerts.empty());
        const Bytes second = writeSong(*opened->song, opened->table, opened->samples, opened->effects).image;
        const std::size_t boxd = find(chunksOf(first), "BOXD").content;
        // Equal offsets mean that nothing before the box data changed its length, which the byte
        // comparison needs.
        ASSERT_EQ(find(chunksOf(second), "BOXD").content, boxd);
        // From "VER$" to the "BOXD" header (the sizes of both follow the packed data).
        EXPECT_TRUE(std::equal(first.begin() + 8, first.begin() + std::ptrdiff_t(boxd - 8), second.begin() + 8))
            << "all before the box data";
        EXPECT_EQ(withoutBeatForms(boxData(second)), withoutBeatForms(boxData(first)));
        auto reopened = readSong(second);
        ASSERT_TRUE(reopened->ok);
        EXPECT_EQ(writeSong(*reopened->song, reopened->table, reopened->samples, reopened->effects).image, second)
            << "saved a third time, the same bytes";
        // The boxes came back where they were.
        for (int t = 0; t < 4; ++t) {
            const auto loaded = boxesOf(*opened->song, t);
            ASSERT_EQ(loaded.size(), 1u);
            // Two different start values, so that positions never filled in could not compare
            // equal.
            double was = -1.0, is = -2.0;
            ASSERT_TRUE(boxes[static_cast<std::size_t>(t)]->start.seconds(was));
            ASSERT_TRUE(loaded[0]->start.seconds(is));
            EXPECT_EQ(is, was) << "track " << t;
            EXPECT_EQ(loaded[0]->lengthSeconds(), boxes[static_cast<std::size_t>(t)]->lengthSeconds()) << "track " << t;
        }
    }
    installSampleQueries(nullptr);
}

// -0.0f compares equal to 0.0f, so the loop picks out both and then looks at the sign bit. The
// count at the end keeps the test from passing without having met an unpitched box.
TEST(SongFileReader, AnUnpitchedBoxReadsBackAsPlusZero) {
    // Every sample lasts 2 s: the fixture's boxes of speed 2 play at their own pitch.
    struct TwoSeconds final : SampleQueries {
        double duration(const Sample&) const override { return 2.0; }
        std::span<const std::int8_t> overview(const Sample&) const override { return {}; }
    } queries;
    installSampleQueries(&queries);
    Fixture f;
    const Written w = writeSong(f.song, f.list, f.samples, f.effects);
    auto l = readSong(w.image);
    ASSERT_TRUE(l->ok);
    int unpitched = 0;
    for (int t = 0; t < Song::TRACK_COUNT; ++t)
        for (const SampleBox* box : boxesOf(*l->song, t))
            if (box->pitch == 0.0f) {
                ++unpitched;
                // -0 would be saved as another word than the +0 it was.
                EXPECT_FALSE(std::signbit(box->pitch)) << "track " << t;
            }
    installSampleQueries(nullptr);
    EXPECT_GT(unpitched, 0) << "the song holds a box played at its own speed";
}

TEST(SongFileReader, VersionAndContainerChecks) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    {
        RecordingSongFileReport report;
        MemoryByteSource src(good);
        EXPECT_EQ(readSongFileVersion(src, report), 106);
        EXPECT_TRUE(report.alerts.empty());
    }
    const struct { std::string text; int version; std::vector<std::uint32_t> alerts; } versions[] = {
        {"1.07", 107, {}}, {"1.03", 103, {}}, {"1.05", 105, {}}, {"1.04", 104, {}}};
    for (const auto& v : versions) {
        Bytes b = good;
        // The version text is at 16, after the file header and the header of the version chunk.
        // Only the text changes here; the rest of the file stays a valid 1.06 image.
        std::memcpy(&b[16], v.text.data(), 4);
        RecordingSongFileReport report;
        MemoryByteSource src(b);
        EXPECT_EQ(readSongFileVersion(src, report), v.version) << v.text;
        EXPECT_EQ(report.alertTexts(), v.alerts);
    }
    // Offset 0 holds the file's tag and offset 8 that of the version chunk. An empty source counts
    // as no song file.
    Bytes notSong = good;
    notSong[0] = 'X';
    Bytes noVersion = good;
    noVersion[8] = 'X';
    for (const auto& [bytes, alert] : {std::pair{notSong, STR_NOT_A_SONG_FILE}, std::pair{noVersion, STR_CORRUPT_VERSION_CHUNK},
                                       std::pair{Bytes{}, STR_NOT_A_SONG_FILE}}) {
        RecordingSongFileReport report;
        MemoryByteSource src(bytes);
        EXPECT_EQ(readSongFileVersion(src, report), 0);
        EXPECT_EQ(report.alertTexts(), (std::vector<std::uint32_t>{alert}));
    }
    // Versions outside 1.04 to 1.06 are not read at all.
    SilentSongFileReport silent;
    SongFileReader reader(f.samples, f.effects, silent);
    Song s;
    MemoryByteSource src(good);
    // The version is the caller's argument, not read again here: the source still says 1.06.
    EXPECT_FALSE(reader.read(src, 107, s, "/", "x"));
    EXPECT_FALSE(reader.read(src, 103, s, "/", "x"));
    // Too new is said, too old is not.
    for (const auto& [version, alerts] : {std::pair{107, std::vector<std::uint32_t>{STR_SONG_TOO_NEW}},
                                          std::pair{103, std::vector<std::uint32_t>{}}}) {
        RecordingSongFileReport report;
        SongFileReader r(f.samples, f.effects, report);
        Song fresh;
        // The source is valid, so it is the version alone that makes the read fail, and it does so
        // before a box is made.
        EXPECT_FALSE(r.read(src, version, fresh, "/", "x")) << version;
        EXPECT_EQ(report.alertTexts(), alerts) << version;
        EXPECT_EQ(fresh.boxCount(), 0) << version;
    }
}

// Only values inside the chunk change, so no size has to be corrected afterwards.
Bytes withSongContent(const Bytes& image, std::function<void(Bytes&, std::size_t)> patch) {
    Bytes b = image;
    patch(b, find(chunksOf(b), "SONG").content);
    return b;
}

TEST(SongFileReader, SongChunkWithoutGainKeepsTheDefault) {
    Fixture f;
    // An unusual gain goes into the song, so the default found after loading cannot have come from
    // the file.
    f.song.gainQ15 = 5;
    Bytes b = writeSong(f.song, f.list, f.samples, f.effects).image;
    const Chunk song = find(chunksOf(b), "SONG");
    // A 1.05 file: the "SONG" chunk ends after the grid.
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(song.content + 140), b.begin() + static_cast<std::ptrdiff_t>(song.content + 144));
    // The chunk has lost 4 bytes: first its own size goes from 144 to 140, then the file size is
    // set from the new length.
    putU32(b, song.content - 4, 140);
    putU32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    std::memcpy(&b[16], "1.05", 4);
    auto l = readSong(b);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->song->gainQ15, 16384);
    EXPECT_EQ(l->song->boxCount(), 4);
}

TEST(SongFileReader, BadSongValuesAreReplacedWhereTheyEnter) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    const double nan = std::nan("");
    const double inf = INFINITY;
    // The offsets count from the content: tempo at 4, limits at 76 and 84, left marker at 108,
    // first visible track at 128, count at 132, grid at 136. One bad value must not cost the user
    // the song, so each is replaced on its own; a window of 12 + 9 = 21 tracks becomes all 16.
    auto l = readSong(withSongContent(good, [&](Bytes& b, std::size_t c) {
        putF64(b, c + 4, nan);                      // tempo
        putF64(b, c + 76, 10.0);                    // lower limit above the upper
        putF64(b, c + 84, 5.0);
        putF64(b, c + 108, inf);                    // left marker
        putU32(b, c + 128, 12);                     // first visible track
        putU32(b, c + 132, 9);                      // 12 + 9 > 16
        putU32(b, c + 136, std::bit_cast<std::uint32_t>(-1.0f));   // grid
    }));
    ASSERT_TRUE(l->ok);
    const Song& s = *l->song;
    EXPECT_EQ(s.bpm, Song::DEFAULT_BPM);
    EXPECT_LE(s.view.lowerLimit, s.view.upperLimit);
    EXPECT_TRUE(std::isfinite(s.view.viewStart) && std::isfinite(s.view.viewEnd));
    EXPECT_EQ(s.firstVisibleTrack, 0);
    EXPECT_EQ(s.lastVisibleTrack, 16);
    EXPECT_EQ(s.grid, Song::DEFAULT_GRID);
    double left = -1;
    EXPECT_TRUE(s.leftMarker.seconds(left));
    EXPECT_TRUE(std::isfinite(left));

    // Unlike the other fields, the track count cannot be replaced: it decides how long the index
    // table is and so where all later fields lie.
    for (std::uint32_t tracks : {17u, 0xFFFFFFFFu}) {
        auto bad = readSong(withSongContent(good, [&](Bytes& b, std::size_t c) { putU32(b, c, tracks); }));
        EXPECT_FALSE(bad->ok);
        EXPECT_EQ(bad->report.alertTexts(), (std::vector<std::uint32_t>{STR_CORRUPT_SONG_CHUNK}));
    }
    // A count of zero would show no track at all and is treated like a window that is too large.
    auto zeroCount = readSong(withSongContent(good, [&](Bytes& b, std::size_t c) { putU32(b, c + 132, 0); }));
    EXPECT_EQ(zeroCount->song->lastVisibleTrack, 16);
}

TEST(SongFileReader, DamagedBoxesAreClampedNotDropped) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    Bytes data = boxData(good);
    // Records start at 12 and are 84 bytes apart; within one, the start seconds are at 16, the end
    // at 40, the anchoring at 48, the speed at 52, the offset at 60 and the sample index at 68.
    putF64(data, 12 + 16, std::nan(""));         // start of box 0
    putF64(data, 12 + 84 + 40, -3.0);             // end of box 1
    putF64(data, 12 + 84 + 52, 0.0);              // speed of box 1
    putF64(data, 12 + 84 + 60, INFINITY);         // offset of box 1
    putU32(data, 12 + 2 * 84 + 68, 77);           // sample index outside the table
    putU32(data, 12 + 2 * 84 + 48, 0);            // anchored in beats: still loaded in seconds
    putF64(data, 12 + 3 * 84 + 40, 2.0);          // end of box 3 before its start (8 s)
    auto l = readSong(withBoxData(good, data));
    ASSERT_TRUE(l->ok);
    EXPECT_TRUE(l->report.alerts.empty());
    const auto t0 = boxesOf(*l->song, 0);
    ASSERT_EQ(t0.size(), 2u);
    double s0 = -1, e1 = -1, s1 = -1;
    EXPECT_TRUE(t0[0]->start.seconds(s0));
    EXPECT_EQ(s0, 0.0);
    EXPECT_TRUE(t0[1]->start.seconds(s1));
    EXPECT_TRUE(t0[1]->end.seconds(e1));
    // An end before the start is moved to the start, giving an empty box: -3 becomes box 1's
    // start, and box 3 ends at 8 s where it begins.
    EXPECT_EQ(e1, s1);
    EXPECT_GT(t0[1]->speed, 0.0);
    EXPECT_EQ(t0[1]->offset, 0.0);
    const auto t3 = boxesOf(*l->song, 3);
    ASSERT_EQ(t3.size(), 1u);
    EXPECT_EQ(t3[0]->sample, nullptr);
    EXPECT_TRUE(t3[0]->start.anchoredInSeconds);
    // The effects still find their boxes.
    EXPECT_EQ(l->effects.chains.count(t3[0]), 1u);
    const auto t15 = boxesOf(*l->song, 15);
    ASSERT_EQ(t15.size(), 1u);
    double s3 = -1, e3 = -1;
    EXPECT_TRUE(t15[0]->start.seconds(s3));
    EXPECT_TRUE(t15[0]->end.seconds(e3));
    EXPECT_EQ(s3, 8.0);
    EXPECT_EQ(e3, 8.0);
}

// The reading side has another effect in the slot "Echo" had when the song was written. Effects
// are therefore found by name: taking the slot number would silently turn each echo into a
// flanger. Three boxes use it, yet there is one alert.
TEST(SongFileReader, UnknownEffectIsNamedAndSkipped) {
    Fixture f;
    const Bytes b = writeSong(f.song, f.list, f.samples, f.effects).image;
    // "Echo" is not registered on the reading side.
    auto l = readSong(b, [](Loaded& x) { x.effects.registry = {"Volume / Panning", "Flanger", "Reverb"}; });
    ASSERT_TRUE(l->ok);
    ASSERT_EQ(l->report.alerts.size(), 1u);
    EXPECT_EQ(l->report.alerts[0].caption, STR_ALERT_CAPTION);
    EXPECT_EQ(l->report.alerts[0].text, STR_PLUGIN_NOT_AVAILABLE);
    EXPECT_EQ(l->report.alerts[0].prefix, "Echo");
    const auto t0 = boxesOf(*l->song, 0);
    EXPECT_EQ(l->effects.chains.count(t0[0]), 0u);
    // The other effects of track 0 and track 15 load.
    EXPECT_EQ(l->effects.chains.at(&l->song->tracks[0]).size(), 1u);
    EXPECT_EQ(l->effects.chains.at(&l->song->tracks[15])[0].name, "Reverb");
    // The song lacks Echo's instances and automation: the status names what
    // is missing, and the file is not to be saved over unasked.
    EXPECT_EQ(l->report.statuses, (std::vector<std::uint32_t>{STR_LOADING, STR_PLUGIN_NOT_AVAILABLE}));
    EXPECT_EQ(l->report.statusPrefixes.back(), "Echo");
    EXPECT_FALSE(l->song->hasFileName);
    EXPECT_EQ(l->song->title, "test.vks");
}

TEST(SongFileReader, DamagedEnvelopeDataIsReportedAndTheSongKept) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    const Bytes data = boxData(good);
    const std::size_t envs = 12 + 84 * 4;
    const std::size_t table = envs + 12;
    // The same sums as in the layout test: the name count, then three names each with its length
    // and final zero. After the owner count and the size word come the first entry's owner at 8,
    // its instance count at 12 and its first name index at 16.
    const std::size_t owners = table + 4 + (4 + 17) + (4 + 5) + (4 + 7);
    const std::size_t firstInstance = owners + 8 + 8;
    struct Case { const char* what; std::function<void(Bytes&)> patch; };
    // With three names the index 3 is one too high, and -17 would be a track after the last, which
    // is -16. The most negative owner is a case of its own because its negation does not fit in 32
    // bits.
    const Case cases[] = {
        {"name index equal to the name count", [&](Bytes& d) { putU32(d, firstInstance, 3); }},
        {"owner beyond the boxes", [&](Bytes& d) { putU32(d, owners + 8, 40); }},
        {"track owner beyond the tracks", [&](Bytes& d) { putU32(d, owners + 8, static_cast<std::uint32_t>(-17)); }},
        {"most negative owner", [&](Bytes& d) { putU32(d, owners + 8, 0x80000000u); }},
        {"too many names", [&](Bytes& d) { putU32(d, table, 65); }},
        {"instance count past the chunk", [&](Bytes& d) { putU32(d, owners + 12, 0x7FFFFFFF); }},
        {"owner count past the entries", [&](Bytes& d) { putU32(d, owners, 0xFFFFFFFF); }},
        {"no ENVS tag", [&](Bytes& d) { d[envs] = 'X'; }},
    };
    for (const Case& c : cases) {
        Bytes d = data;
        c.patch(d);
        auto l = readSong(withBoxData(good, d));
        EXPECT_TRUE(l->ok) << c.what;
        EXPECT_EQ(l->report.alertTexts(), (std::vector<std::uint32_t>{STR_CORRUPT_ENVELOPE_CHUNK})) << c.what;
        EXPECT_EQ(l->song->boxCount(), 4) << c.what;
        // Kept, but not as loaded successfully, and not to be saved over the file unasked.
        EXPECT_EQ(l->report.statuses, (std::vector<std::uint32_t>{STR_LOADING, STR_CORRUPT_ENVELOPE_CHUNK})) << c.what;
        EXPECT_FALSE(l->song->hasFileName) << c.what;
        EXPECT_EQ(l->song->title, "test.vks") << c.what;
    }
    // Damaged box records: 527, and the envelope data after them is still read.
    Bytes d = data;
    // 80 is no known record size, so the reader cannot tell where one record ends and the next
    // begins.
    putU32(d, 8, 80);   // record size
    auto l = readSong(withBoxData(good, d));
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->report.alertTexts().front(), STR_CORRUPT_SBOX_CHUNK);
    EXPECT_EQ(l->report.statuses.back(), STR_CORRUPT_SBOX_CHUNK) << "the first damage is named";
    EXPECT_FALSE(l->song->hasFileName);
    Bytes noTag = data;
    // The chunk is not recognised at all, so no boxes are made; this is reported once, under the
    // box chunk's own text.
    noTag[0] = 'X';
    auto m = readSong(withBoxData(good, noTag));
    EXPECT_TRUE(m->ok);
    EXPECT_EQ(m->report.alertTexts(), (std::vector<std::uint32_t>{STR_CORRUPT_SBOX_CHUNK}));
    EXPECT_EQ(m->song->boxCount(), 0);
    EXPECT_EQ(m->report.statuses, (std::vector<std::uint32_t>{STR_LOADING, STR_CORRUPT_SBOX_CHUNK}));
    EXPECT_FALSE(m->song->hasFileName);
}

TEST(SongFileReader, PackedChunkDamage) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    const Chunk boxd = find(chunksOf(good), "BOXD");
    Bytes lying = good;
    // The damage is at the end of the file, so the song settings and the three samples are already
    // loaded and are kept; only the boxes are lost.
    putU32(lying, boxd.content, 0xFFFFFF00u);   // unpacked length no packed data can give
    auto l = readSong(lying);
    EXPECT_TRUE(l->ok);
    EXPECT_EQ(l->report.alertTexts(), (std::vector<std::uint32_t>{STR_CORRUPT_ENVELOPE_CHUNK}));
    EXPECT_EQ(l->song->boxCount(), 0);
    EXPECT_EQ(l->table.size(), 3u);
    EXPECT_EQ(l->report.statuses.back(), STR_CORRUPT_ENVELOPE_CHUNK);
    EXPECT_FALSE(l->song->hasFileName);

    Bytes sizePast = good;
    // This word is the chunk's own size, 4 bytes before its content, and now reaches far past the
    // end of the file.
    putU32(sizePast, boxd.content - 4, 0x7FFFFFFF);
    auto m = readSong(sizePast);
    EXPECT_TRUE(m->ok);
    EXPECT_EQ(m->report.alertTexts(), (std::vector<std::uint32_t>{STR_CORRUPT_ENVELOPE_CHUNK}));

    // No "BOXD" at all: a song without boxes.
    const Bytes none(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(boxd.content - 8));
    auto n = readSong(none);
    EXPECT_TRUE(n->ok);
    // A missing chunk counts as an empty song, not as damage, so the file name is kept as well.
    EXPECT_TRUE(n->report.alerts.empty());
    EXPECT_EQ(n->song->boxCount(), 0);
    EXPECT_EQ(n->report.statuses.back(), STR_LOADED_SUCCESSFULLY);
    EXPECT_TRUE(n->song->hasFileName);
}

TEST(SongFileReader, SampleChunkDamageAndCancel) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    const Chunk smps = find(chunksOf(good), "SMPS");
    Bytes many = good;
    // Every record needs at least its 12-byte header, so the count can be refused before a table
    // of that size is made.
    putU32(many, smps.content, 0x40000000u);   // more samples than the chunk can hold
    auto a = readSong(many);
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(a->report.alertTexts(), (std::vector<std::uint32_t>{STR_CORRUPT_SAMPLE_CHUNK}));
    Bytes stored = good;
    putU32(stored, smps.content + 12, 0x7FFFFFF0u);   // stored size past the chunk
    auto b = readSong(stored);
    EXPECT_FALSE(b->ok);
    EXPECT_EQ(b->report.alertTexts(), (std::vector<std::uint32_t>{STR_CORRUPT_SAMPLE_CHUNK}));
    // A record that no loader takes, first or later in the chunk: the loader
    // says why and the file is abandoned, never reported as loaded.
    const std::size_t second = smps.content + 4 + 12 + u32At(good, smps.content + 12);
    for (const std::size_t kindAt : {smps.content + 4, second}) {
        Bytes noLoader = good;
        putU32(noLoader, kindAt, 9);   // a kind without a loader
        auto c = readSong(noLoader);
        EXPECT_FALSE(c->ok);
        EXPECT_EQ(c->report.alertTexts(), (std::vector<std::uint32_t>{STR_ERROR_OPENING_FILE}));
        EXPECT_EQ(c->report.statuses, (std::vector<std::uint32_t>{STR_LOADING, SONG_STATUS_NONE}))
            << "a failed read takes its \"Loading..\" away";
        EXPECT_EQ(c->table.size(), kindAt == second ? 1u : 0u);   // what was made so far stays in the pool
        EXPECT_EQ(c->song->boxCount(), 0);
    }
    // Cancel after the first sample ends the load.
    auto d = readSong(good, [](Loaded& l) { l.report.cancelAfter = 0; });
    // Unlike the writer, the reader does stop on a cancel, and the song does not count as loaded.
    EXPECT_FALSE(d->ok);
    EXPECT_EQ(d->table.size(), 1u);   // what was made so far stays in the pool
    EXPECT_EQ(d->report.statuses.back(), SONG_STATUS_NONE);

    // A file cut inside its sample chunk: refused, and no "Loading.." stays.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(smps.content + 20));
    auto cutRead = readSong(cut);
    EXPECT_FALSE(cutRead->ok);
    EXPECT_EQ(cutRead->report.alertTexts(), (std::vector<std::uint32_t>{STR_CORRUPT_SAMPLE_CHUNK}));
    EXPECT_EQ(cutRead->report.statuses, (std::vector<std::uint32_t>{STR_LOADING, SONG_STATUS_NONE}));

    // More than 200 samples load (the table follows the count).
    Song song;
    FakeSongSamples samples;
    FakeSongEffects effects;
    std::vector<Sample*> list;
    // g++ 12 at -O3 reports an overlapping copy inside "s" + std::string&& that
    // cannot happen: a false positive of that compiler's -Wrestrict.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    for (int i = 0; i < 250; ++i) list.push_back(samples.add("s" + std::to_string(i), Bytes(3, 0)));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // The only box uses the last sample, so its index 249 has to survive both writing and reading.
    addBox(song, 0, 1.0, 2.0, list[249]);
    auto e = readSong(writeSong(song, list, samples, effects).image);
    ASSERT_TRUE(e->ok);
    EXPECT_EQ(e->table.size(), 250u);
    EXPECT_EQ(boxesOf(*e->song, 0).at(0)->sample, e->table[249]);
}

TEST(SongFileReader, EachRecordStartsAfterTheStoredSizeWhateverTheLoaderRead) {
    Fixture f;
    // The reader has to step by the stored size. If it went on from where the loader stopped, the
    // second record would be looked for 13 bytes too early.
    f.samples.bodyPadding = 13;   // the loader reads less than each body holds
    const Bytes image = writeSong(f.song, f.list, f.samples, f.effects).image;
    auto l = readSong(image);
    ASSERT_TRUE(l->ok);
    EXPECT_TRUE(l->report.alerts.empty());
    ASSERT_EQ(l->table.size(), 3u);
    EXPECT_EQ(FakeSongSamples::of(l->table[2]).data, Bytes(5, 3));
    EXPECT_EQ(l->song->boxCount(), 4);
}

// Rebuilds an image with the box data as plain chunks (flags bit 2 clear).
Bytes unpackedLayout(const Bytes& image, std::uint32_t flags, bool withBoxes = true, bool envelopesFirst = false) {
    const Bytes data = boxData(image);
    const Chunk boxd = find(chunksOf(image), "BOXD");
    // The unpacked box data is itself two complete chunks, so it can stand at the top level in
    // place of the packed one without any change.
    Bytes out(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(boxd.content - 8));
    putU32(out, 20, flags);
    if (withBoxes) {
        // The header and content of "SBOX" end here, and "ENVS" begins. Swapping the two halves
        // gives a file whose chunks cannot be read simply in turn.
        const std::size_t split = 8 + u32At(data, 4);
        if (envelopesFirst) {
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(split), data.end());
            out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(split));
        } else {
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    putU32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

TEST(SongFileReader, UnpackedAndOldestLayouts) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    // Flags of 1 mean embedded samples with bit 2 clear, so the reader takes the box chunks
    // directly.
    auto a = readSong(unpackedLayout(good, 1));
    ASSERT_TRUE(a->ok);
    EXPECT_TRUE(a->report.alerts.empty());
    EXPECT_EQ(a->song->boxCount(), 4);
    // Three boxes and two tracks have effects.
    EXPECT_EQ(a->effects.chains.size(), 5u);
    // Without an "SBOX" chunk: a song without boxes.
    auto b = readSong(unpackedLayout(good, 1, false));
    ASSERT_TRUE(b->ok);
    EXPECT_EQ(b->song->boxCount(), 0);
    // The oldest layout: chunks found anywhere, then "BOXD" too.
    auto c = readSong(unpackedLayout(good, 0x101, true, true));
    // Bit 8 of the flags selects the layout in which chunks are searched for. Envelopes stored
    // before the boxes must still find their owners.
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(c->song->boxCount(), 4);
    EXPECT_EQ(c->effects.chains.size(), 5u);
}

// ---- version 1.04 ----
Bytes v104Image(const Bytes& newer, std::uint32_t flags, const Bytes& smpsContent) {
    const auto chunks = chunksOf(newer);
    const Chunk smps = find(chunks, "SMPS");
    // Keeps the version and song chunks, puts in a sample chunk of the older form and copies what
    // follows it. Only the sample chunk differs between the versions here, so the box data of the
    // newer image stays usable, provided the new chunk has as many samples as the boxes refer to.
    Bytes out(newer.begin(), newer.begin() + static_cast<std::ptrdiff_t>(smps.content - 8));
    std::memcpy(&out[16], "1.04", 4);
    putU32(out, 20, flags);
    const std::string tag = "SMPS";
    out.insert(out.end(), tag.begin(), tag.end());
    Bytes size(4);
    putU32(size, 0, static_cast<std::uint32_t>(smpsContent.size()));
    out.insert(out.end(), size.begin(), size.end());
    out.insert(out.end(), smpsContent.begin(), smpsContent.end());
    out.insert(out.end(), newer.begin() + static_cast<std::ptrdiff_t>(smps.content + smps.size), newer.end());
    // Set last, since the new sample chunk may be longer or shorter than the old one.
    putU32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

Bytes words(std::initializer_list<std::uint32_t> ws) {
    Bytes b;
    for (std::uint32_t w : ws)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return b;
}

TEST(SongFileReader, Version104LinkedSamples) {
    Fixture f;
    const Bytes newer = writeSong(f.song, f.list, f.samples, f.effects).image;
    // The count 3 and three lengths come first, then the paths. The lengths include one or more
    // padding zeros: the second path has 15 characters and 3 zeros, which makes 18.
    Bytes content = words({3, 10, 18, 6});
    for (const std::string& p : {std::string("kick.wav\0\0", 10), std::string("C:\\snd\\loop.mp3\0\0\0", 18),
                                 std::string("/a/b\0\0", 6)})
        content.insert(content.end(), p.begin(), p.end());
    const Bytes image = v104Image(newer, 4, content);
    auto l = readSong(image, [](Loaded& x) {
        // The relative name is looked for in the song's folder and the absolute one as it stands.
        // The third file exists only at another place, so the user has to be asked: the first
        // answer does not exist either, and the second one is taken.
        x.samples.existingFiles = {"/songs/kick.wav", "/a/b", "/found/loop.mp3"};
        x.samples.dialogAnswers = {"/nowhere.mp3", "/found/loop.mp3"};
    });
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->samples.dialogsShown, 2);
    // Backslashes are turned into slashes before the file is tried.
    EXPECT_EQ(l->samples.linkedOpened.at(1), "C:/snd/loop.mp3");
    ASSERT_EQ(l->table.size(), 3u);
    EXPECT_EQ(FakeSongSamples::of(l->table[1]).name, "/found/loop.mp3");
    EXPECT_EQ(l->song->boxCount(), 4);

    // Not found after three dialogs: reported, and the song is abandoned.
    auto m = readSong(image, [](Loaded& x) { x.samples.existingFiles = {"/songs/kick.wav", "/a/b"}; });
    EXPECT_FALSE(m->ok);
    EXPECT_EQ(m->samples.dialogsShown, 3);
    // The sample found before the missing one stays in the pool; no box is made, because the read
    // ends there.
    ASSERT_EQ(m->table.size(), 1u);
    EXPECT_EQ(m->samples.linkedOpened.size(), 2u);   // the third path is never tried
    EXPECT_EQ(m->song->boxCount(), 0);
    EXPECT_EQ(m->report.alertTexts(), (std::vector<std::uint32_t>{STR_SAMPLE_FILE_MISSING}));
    EXPECT_EQ(m->report.statuses, (std::vector<std::uint32_t>{STR_LOADING, STR_OPEN_SONG_FAILED}));
}

Bytes v104Entry(const std::string& name, std::uint8_t channels, std::uint32_t type, const Bytes& data, bool compressed) {
    const std::uint32_t nameLength = static_cast<std::uint32_t>(name.size() + 1);
    // The size covers itself, the name length, the name with its zero, the 16 format bytes and the
    // data. The two words that compressed entries add are left out of it, so the reader must allow
    // for them.
    Bytes e = words({4 + 4 + nameLength + 16 + static_cast<std::uint32_t>(data.size()), nameLength});
    e.insert(e.end(), name.begin(), name.end());
    e.push_back(0);
    const Bytes format = words({44100});
    e.insert(e.end(), format.begin(), format.end());
    // The format goes on after the rate with one byte for the bits, one for the channels and two
    // of padding.
    e.push_back(16);
    e.push_back(channels);
    e.push_back(0);
    e.push_back(0);
    // A frame is 4 bytes, two channels of 16 bits.
    const Bytes rest = words({static_cast<std::uint32_t>(data.size() / 4), type});
    e.insert(e.end(), rest.begin(), rest.end());
    if (compressed) {
        const Bytes extra = words({100, 1});
        e.insert(e.end(), extra.begin(), extra.end());
    }
    e.insert(e.end(), data.begin(), data.end());
    return e;
}

TEST(SongFileReader, Version104EmbeddedSamples) {
    Fixture f;
    const Bytes newer = writeSong(f.song, f.list, f.samples, f.effects).image;
    for (bool compressed : {false, true}) {
        Bytes content = words({3});
        for (int i = 0; i < 3; ++i) {
            // g++ 12 at -O3 reports an overlapping copy inside "s" + std::string&& that
            // cannot happen: a false positive of that compiler's -Wrestrict.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
            // The entries differ in length and content: 8, 12 and 16 bytes filled with 0, 1 and 2.
            // A reader that lost its place in one would show it in the next, above all after the
            // two extra words.
            const Bytes e = v104Entry("s" + std::to_string(i), 2, 1, Bytes(8 + 4 * static_cast<std::size_t>(i), static_cast<std::uint8_t>(i)), compressed);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
            content.insert(content.end(), e.begin(), e.end());
        }
        // 5 means embedded samples with packed box data; 7 adds the compressed bit.
        auto l = readSong(v104Image(newer, compressed ? 7 : 5, content));
        ASSERT_TRUE(l->ok) << compressed;
        ASSERT_EQ(l->table.size(), 3u);
        EXPECT_EQ(FakeSongSamples::of(l->table[2]).data, Bytes(16, 2));
        EXPECT_EQ(FakeSongSamples::of(l->table[1]).name, "s1");
        EXPECT_EQ(l->song->boxCount(), 4);
    }
    // Creation failures: 526 under "Memory alert" for MP3 data, 584 for PCM.
    for (std::uint32_t type : {32u, 1u}) {
        Bytes content = words({1});
        // Zero channels make a sample that cannot be created, while the entry itself is well
        // formed. The type decides only which alert is shown.
        const Bytes e = v104Entry("bad", 0, type, Bytes(8, 0), false);
        content.insert(content.end(), e.begin(), e.end());
        auto l = readSong(v104Image(newer, 5, content));
        EXPECT_FALSE(l->ok);
        EXPECT_EQ(l->report.statuses, (std::vector<std::uint32_t>{STR_LOADING, SONG_STATUS_NONE}));
        EXPECT_TRUE(l->table.empty());
        ASSERT_EQ(l->report.alerts.size(), 1u);
        EXPECT_EQ(l->report.alerts[0].caption, type == 32 ? STR_MEMORY_ALERT_CAPTION : STR_ALERT_CAPTION);
        EXPECT_EQ(l->report.alerts[0].text, type == 32 ? STR_OUT_OF_MEMORY_MP3_OPEN : STR_ERROR_OPENING_FILE);
    }
}

// ---- robustness ----
TEST(SongFileReader, EveryPrefixAndRandomFlipsLoadOrFailWithAnAlert) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    // Loads, or fails with an alert (a loader that gives up shows its own).
    auto check = [](const Bytes& image) {
        // Returns a bool instead of asserting, because an ASSERT needs a function that returns
        // void; the callers assert on the result and so stop at the first bad image.
        auto l = readSong(image);
        MemoryByteSource src(image);
        SilentSongFileReport silent;
        // The version is read a second time with a silent report to learn which rule applies: an
        // unsupported version only has to fail, since no alert is promised for it.
        const int v = readSongFileVersion(src, silent);
        // Out of range (or not a number): the job refuses it, with 606 above 1.06.
        if (v < 104 || v > 106)
            return !l->ok;   // the job refuses these (606 above 1.06)
        const bool good = l->ok || !l->report.alerts.empty();
        if (!good) {
            std::string flags;
            // The first 40 bytes are printed so that a failing image can be recognised.
            for (std::size_t i = 0; i < image.size() && i < 40; ++i) flags += std::to_string(image[i]) + " ";
            ADD_FAILURE() << "silent failure, version " << v << ": " << flags;
        }
        return good;
    };
    // Covers a cut at every byte, within headers as well as between chunks, starting with the
    // empty file.
    for (std::size_t n = 0; n < good.size(); ++n)
        ASSERT_TRUE(check(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))));
    // The fixed seed gives the same damaged images in each run, so a failure can be repeated.
    std::mt19937 rng(99);
    const Bytes data = boxData(good);
    for (int i = 0; i < 1500; ++i) {
        Bytes b = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // Flips one to four single bits anywhere in the file, sizes and tags included. Two flips
        // may cancel out, and an unchanged file simply loads.
        for (int k = 0; k < flips; ++k) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        ASSERT_TRUE(check(b));
        // And flips inside the unpacked box data, packed again.
        Bytes d = data;
        for (int k = 0; k < flips; ++k) d[rng() % d.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        // Most flips in the packed file damage only the packing. Damaging the unpacked data and
        // packing it again gets past the decoder and reaches the code that reads box records and
        // envelopes.
        ASSERT_TRUE(check(withBoxData(good, d)));
    }
}

// Counts what a song asks of the application while it is loaded.
class LoadWatchingHost final : public SongHost {
public:
    Sample* createTrackSource(Track&, std::int32_t) override { return nullptr; }
    void refreshTrackSource(Track&, std::int32_t) override {}
    void destroyTrackSource(Sample*) override {}
    void itemSelectionChanged(TimedItem&) override {}
    void releaseTrackButton(std::int32_t) override {}
    // The one call that is counted; the others only have to exist for the interface.
    void setPlayPosition(Song&, std::int64_t) override { ++positionMoves; }
    void trackAreaColumns(std::int32_t& left, std::int32_t& right) const override {
        left = 0;
        right = 1;
    }
    std::string programFolder() const override { return "/opt/marvane"; }
    int positionMoves = 0;
};

TEST(SongFileReader, LoadingDoesNotMoveThePlayersOfTheCurrentSong) {
    // The song being loaded is not the current one: its tempo (120 here, not
    // the default) must not reach the players through a play position.
    Fixture f;
    const Bytes image = writeSong(f.song, f.list, f.samples, f.effects).image;
    LoadWatchingHost host;
    // The host is a global pointer to a local object, so it is removed as soon as the load is
    // over.
    installSongHost(&host);
    auto l = readSong(image);
    installSongHost(nullptr);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->song->bpm, 120.0);
    EXPECT_EQ(l->song->playPosition, 0);
    // The tempo did change during the load, as the 120 above shows, and still no play position was
    // sent.
    EXPECT_EQ(host.positionMoves, 0);
}

TEST(SongFileReader, ReadsFromAFile) {
    Fixture f;
    const Bytes good = writeSong(f.song, f.list, f.samples, f.effects).image;
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("songfile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "my song.vks").string();
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(good.data(), 1, good.size(), out);
        std::fclose(out);
    }
    RecordingSongFileReport report;
    EXPECT_EQ(readSongFileVersion(path, report), 106);
    // A file that cannot be opened gives 0 without an alert, whereas an empty source is reported
    // as no song file.
    EXPECT_EQ(readSongFileVersion(path + ".missing", report), 0);
    EXPECT_TRUE(report.alerts.empty());
    FakeSongSamples samples;
    FakeSongEffects effects{{"Volume / Panning", "Echo", "Reverb"}};
    Song song;
    SongFileReader reader(samples, effects, report);
    // With a path the title and the folder come from it: the file name, and the folder with a
    // slash at the end.
    ASSERT_TRUE(reader.read(path, 106, song));
    EXPECT_EQ(song.title, "my song.vks");
    EXPECT_EQ(song.folder, dir.string() + "/");
    EXPECT_EQ(song.boxCount(), 4);
    Song other;
    EXPECT_FALSE(reader.read(path + ".missing", 106, other));
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// Swaps the time, speed and offset fields of the box records of an unpacked
// box data image in a fixed pseudo-random order (the records keep their
// sample and next fields, so the file stays well-formed).
void shuffleBoxTimes(Bytes& data, std::size_t records, std::uint32_t seed) {
    // The first 68 bytes of a record hold both positions, the anchoring, the speed and the offset.
    // Moving them together keeps each speed with its own start, so a box can still be recognised
    // after the shuffle.
    constexpr std::size_t FIRST = 12, RECORD = 84, SWAPPED = 68;
    std::mt19937 rng(seed);
    // Walks down from the last record and swaps each with one at or before it. There must be at
    // least one record, since the count minus one is unsigned. The plain remainder, not a
    // distribution, makes the order the same with every standard library.
    for (std::size_t i = records - 1; i > 0; --i) {
        const std::size_t j = rng() % (i + 1);
        std::swap_ranges(data.begin() + static_cast<std::ptrdiff_t>(FIRST + i * RECORD),
                         data.begin() + static_cast<std::ptrdiff_t>(FIRST + i * RECORD + SWAPPED),
                         data.begin() + static_cast<std::ptrdiff_t>(FIRST + j * RECORD));
    }
}

// Track 0 of a song of `n` boxes in groups of four equal starts, each box
// told apart by its speed (1, 2, 3 ...), with the records shuffled.
Bytes shuffledSong(int n, double spacing, std::uint32_t seed) {
    Song song;
    FakeSongSamples fs;
    FakeSongEffects fe;
    std::vector<Sample*> list{fs.add("a.wav", Bytes(4, 0))};
    // Integer division puts four boxes on each start: with a spacing of 0.9, boxes 0 to 3 start at
    // 0 and boxes 4 to 7 at 0.9. Equal starts are what make the order within a group visible, and
    // the speed 1 + i tells the members apart.
    for (int i = 0; i < n; ++i)
        addBox(song, 0, (i / 4) * spacing, (i / 4) * spacing + spacing / 2, list[0], 1.0 + i);
    const Bytes good = writeSong(song, list, fs, fe).image;
    Bytes data = boxData(good);
    shuffleBoxTimes(data, static_cast<std::size_t>(n), seed);
    return withBoxData(good, data);
}

std::vector<double> speedsOf(const Song& song) {
    // Since each speed occurs once, this list describes the order of the boxes on the track
    // completely.
    std::vector<double> out;
    for (SampleBox* b : boxesOf(song, 0)) out.push_back(b->speed);
    return out;
}

} // namespace

// The loaded list is the one that inserting the records one by one in file
// order gives: time order, equal starts in file order.
TEST(SongFileReader, BoxesStoredOutOfOrderLoadAsInsertedInFileOrder) {
    for (const double spacing : {0.01, 0.9, 2.7}) {   // one second's bucket; many seconds and buckets
        const Bytes image = shuffledSong(400, spacing, 11);
        auto l = readSong(image);
        ASSERT_TRUE(l->ok);
        Bytes data = boxData(image);
        // Inserts the records one at a time in file order, reading start and speed straight from
        // the bytes at 16 and 52. The loader may use a quicker way, but has to end with the same
        // list, including the order within each group of four.
        Track expected;
        for (std::size_t i = 0; i < 400; ++i) {
            auto box = std::make_unique<SampleBox>();
            ASSERT_TRUE(box->start.setTempo(l->song->bpm, l->song->grid));
            ASSERT_TRUE(box->start.setSeconds(f64At(data, 12 + i * 84 + 16)));
            box->speed = f64At(data, 12 + i * 84 + 52);
            ASSERT_TRUE(expected.insert(box.release()));
        }
        std::vector<double> want;
        for (TimedItem* i = expected.first(); i != nullptr; i = i->nextInTrack)
            want.push_back(static_cast<SampleBox*>(i)->speed);
        EXPECT_EQ(speedsOf(*l->song), want) << spacing;
        // The ends and the count are compared as well, because the list keeps them apart from the
        // links that the walk follows.
        const Track& got = l->song->tracks[0];
        EXPECT_EQ(static_cast<SampleBox*>(got.first())->speed, static_cast<SampleBox*>(expected.first())->speed);
        EXPECT_EQ(static_cast<SampleBox*>(got.last())->speed, static_cast<SampleBox*>(expected.last())->speed);
        EXPECT_EQ(got.count(), 400);
    }
}

// 20,000 boxes of one track in one second, stored out of order: the bucket
// chains are walked a bounded number of steps per box, not once per box
// already loaded.
TEST(SongFileReader, BoxesStoredOutOfOrderLoadWithWorkProportionalToTheBoxes) {
    constexpr int N = 20000;
    const Bytes image = shuffledSong(N, 0.9 / N * 4, 5);
    // The step counter runs on for the whole process and is never reset here, so only the
    // difference counts. It is read after the image is built, because building the song inserts
    // 20,000 boxes as well.
    const std::uint64_t before = TimeList::insertWalkSteps();
    auto l = readSong(image);
    const std::uint64_t steps = TimeList::insertWalkSteps() - before;
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->song->tracks[0].count(), N);
    // Allows four steps per box, 80,000 in all. Walking past half of the boxes already loaded each
    // time would take about 100 million.
    EXPECT_LT(steps, 4u * N);
    const std::vector<double> speeds = speedsOf(*l->song);
    ASSERT_EQ(speeds.size(), static_cast<std::size_t>(N));
    // A low step count alone would not show that the list is right, so the starts are checked to
    // be in order as well; equal ones are allowed.
    double previous = -1.0;
    for (SampleBox* b : boxesOf(*l->song, 0)) {
        double s = 0.0;
        ASSERT_TRUE(b->start.seconds(s));
        ASSERT_GE(s, previous);
        previous = s;
    }
}
