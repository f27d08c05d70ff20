// Song files whose sample records lie about their data, read through the real
// reader, sample records and pool. Each file is a song the writer made from a
// lame- or sox-made sound, with one header field changed; the files are kept
// under tests/fuzz/crashes/SongSamplesFuzz (the song-sample fuzzer replays
// them) and are written again, with the fuzzer's seeds, by
// DISABLED_WriteFixtures and DISABLED_WriteWholeFileFixtures; the files the
// fuzzer found are kept as it wrote them.
#include "samples/SampleSongRecords.h"

#include "samples/Mp3EncoderSystem.h"

#include "SampleTestTools.h"
#include "SongOfSamples.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongFileReader.h"
#include "core/SongWriter.h"
#include "resources/StringTable.h"
#include "support/SongFileFakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <tuple>

using namespace sampletest;

namespace {

const std::string CRASHES = std::string(MARVANE_SOURCE_DIR) + "/tests/fuzz/crashes/SongSamplesFuzz/";
const std::string SEEDS = std::string(MARVANE_SOURCE_DIR) + "/tests/fuzz/seeds/SongSamplesFuzz/";

// Offsets in a song file image the writer made: the first "SMPS" record's
// body, and in an embedded body the format header after the name.
size_t firstBody(const Bytes& image) { return findTag(image, "SMPS", 8) + 24; }
size_t formatAt(const Bytes& image)
{
    const size_t body = firstBody(image);
    return body + 8 + le32(image, body + 4);
}

// The same song in the version 1.04 layout: the embedded entries without the
// record frame and the embed words, the rest as it was.
Bytes asVersion104(const Bytes& image)
{
    const size_t smps = findTag(image, "SMPS", 8);
    const size_t end = smps + 8 + le32(image, smps + 4);
    const uint32_t count = le32(image, smps + 8);
    Bytes entries;
    size_t at = smps + 12;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t stored = le32(image, at + 8);
        const size_t body = at + 12;
        // body: embed, compress, L, name, format, (two words), data
        // The entry size counts itself, not the two words of the compressed form.
        const bool compress = image[body + 2] != 0;
        Bytes entry(4);
        putLe32(entry, 0, stored - (compress ? 8 : 0));
        entry.insert(entry.end(), image.begin() + std::ptrdiff_t(body + 4), image.begin() + std::ptrdiff_t(body + stored));
        entries.insert(entries.end(), entry.begin(), entry.end());
        at = body + stored;
    }
    Bytes out(image.begin(), image.begin() + std::ptrdiff_t(smps));
    Bytes chunk = {'S', 'M', 'P', 'S', 0, 0, 0, 0, 0, 0, 0, 0};
    putLe32(chunk, 4, uint32_t(4 + entries.size()));
    putLe32(chunk, 8, count);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), entries.begin(), entries.end());
    out.insert(out.end(), image.begin() + std::ptrdiff_t(end), image.end());
    putLe32(out, 4, uint32_t(out.size() - 8));
    std::copy_n("1.04", 4, out.begin() + 16);
    return out;
}

// A one-sample song's compressed record as a plain embedded one: the same
// MP3 bytes without the two words of the compressed form.
Bytes withoutCompression(Bytes image)
{
    const size_t body = firstBody(image);
    const size_t words = formatAt(image) + 16;
    image.erase(image.begin() + std::ptrdiff_t(words), image.begin() + std::ptrdiff_t(words + 8));
    putLe16(image, body + 2, 0);
    putLe32(image, body - 4, le32(image, body - 4) - 8);
    const size_t smps = findTag(image, "SMPS", 8);
    putLe32(image, smps + 4, le32(image, smps + 4) - 8);
    putLe32(image, 4, uint32_t(image.size() - 8));
    image[20] &= uint8_t(~2u);   // flags: not compressed
    return image;
}

// A one-sample song's plain embedded record with other data: the format
// header stays as it was, the sizes follow the new data.
Bytes withData(Bytes image, const Bytes& data)
{
    const size_t body = firstBody(image);
    const uint32_t stored = le32(image, body - 4);
    const size_t from = formatAt(image) + 16;
    const size_t to = body + stored;
    image.erase(image.begin() + std::ptrdiff_t(from), image.begin() + std::ptrdiff_t(to));
    image.insert(image.begin() + std::ptrdiff_t(from), data.begin(), data.end());
    const uint32_t grown = uint32_t(data.size()) - uint32_t(to - from);
    putLe32(image, body - 4, stored + grown);
    const size_t smps = findTag(image, "SMPS", 8);
    putLe32(image, smps + 4, le32(image, smps + 4) + grown);
    putLe32(image, 4, uint32_t(image.size() - 8));
    return image;
}

class SampleRecordFaults : public PoolTest {
protected:
    // A lame-made MP3 of a sox-made tone (8 kHz mono at 8 kbit/s: small
    // files that still decode to many frames).
    Bytes mp3(double seconds, const std::string& name = "tone", const std::string& volume = "0.8")
    {
        const std::string wav = dir.file(name + ".wav");
        const std::string out = dir.file(name + ".mp3");
        run("sox -D -n -r 8000 -b 16 -c 1 " + quoted(wav) + " synth " + std::to_string(seconds) +
            " sine 300 vol " + volume + " pad 0.05 0");
        run("lame --quiet -b 8 " + quoted(wav) + " " + quoted(out));
        return readFile(out);
    }
    Sample* fromData(const std::string& name, const Bytes& bytes, uint32_t rate, uint8_t bits, uint8_t channels,
                     uint32_t frames, uint32_t type)
    {
        SampleFormatHeader header;
        header.rate = rate;
        header.bitsPerSample = bits;
        header.channels = channels;
        header.frames = frames;
        header.dataType = type;
        return pool.createSampleFromData(name, header, bytes.data(), nullptr, uint32_t(bytes.size()), true, false, 0, 0);
    }
    // A song with one box per sample, as the writer makes it.
    Bytes save(const std::vector<Sample*>& samples, bool embed, bool compress = false)
    {
        Song song;
        placeOneBoxPerSample(song, samples);
        SampleSongRecords records(pool, report);
        FakeSongEffects effects;
        SongWriter writer(song, samples, dir.path().string(), records, effects);
        writer.setEmbedSamples(embed);
        writer.setCompressSamples(compress);
        Bytes image(writer.totalSize());
        image.resize(writer.write(image));
        EXPECT_FALSE(image.empty());
        return image;
    }
    // Reads a song file image through the real records; the boxes' samples in track order.
    bool load(const Bytes& image, std::vector<Sample*>* boxSamples = nullptr)
    {
        Song song;
        SampleSongRecords records(pool, report);
        FakeSongEffects effects;
        MemoryByteSource source(image);
        const int version = readSongFileVersion(source, report);
        SongFileReader reader(records, effects, report);
        const bool ok = reader.read(source, version, song, dir.path().string(), "t.vks");
        keepsItsName = song.hasFileName;
        if (boxSamples)
            for (int t = 0; t < 16; ++t)
                if (TimedItem* box = song.tracks[size_t(t)].first()) boxSamples->push_back(box->sample);
        return ok;
    }
    static Bytes fixture(const std::string& name)
    {
        const Bytes bytes = readFile(CRASHES + name);
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    }

    RecordingSongFileReport report;
    // Whether the song loaded last may be saved over its file.
    bool keepsItsName = false;
};

// Writes the crafted files and the fuzzer's seeds into the source tree.
TEST_F(SampleRecordFaults, DISABLED_WriteFixtures)
{
    std::filesystem::create_directories(CRASHES);
    std::filesystem::create_directories(SEEDS);
    const Bytes tone = mp3(10.0);   // about 80000 frames
    const uint32_t toneFrames = uint32_t(samples16(run("mpg123 -q -e s16 -s " + quoted(dir.file("tone.mp3")))).size());
    Sample* m = fromData("tone.mp3", tone, 8000, 16, 1, toneFrames, SAMPLE_DATA_MP3);
    ASSERT_NE(m, nullptr);
    // m is held in memory as PCM, with the MP3 bytes it came from.
    const Bytes compressed = save({m}, true, true);
    const Bytes mp3Song = withoutCompression(compressed);
    const size_t f = formatAt(mp3Song);

    // Eight bits in the header of MP3 data: held in memory, in the 1.04
    // layout, and read block by block (frames above the in-memory limit).
    Bytes eight = mp3Song;
    eight[f + 4] = 8;
    writeFile(CRASHES + "mp3-8-bit-in-memory.vks", eight);
    writeFile(CRASHES + "mp3-8-bit-v104.vks", asVersion104(eight));
    Bytes eightBlocks = eight;
    putLe32(eightBlocks, f + 8, 5000000);
    writeFile(CRASHES + "mp3-8-bit-block-read.vks", eightBlocks);

    // A compressed MP3 record (made with silence in front) of a sound that
    // never rises above the first-sound threshold, claiming 2^31 - 1 frames,
    // and one whose first sound frame is negative.
    const Bytes quiet = mp3(10.0, "quiet", "0.002");
    Sample* q = fromData("quiet.mp3", quiet, 8000, 16, 1, toneFrames, SAMPLE_DATA_MP3);
    ASSERT_NE(q, nullptr);
    Bytes huge = save({q}, true, true);
    putLe32(huge, formatAt(huge) + 8, 0x7FFFFFFF);
    putLe32(huge, formatAt(huge) + 20, 1);   // alignFlag
    writeFile(CRASHES + "mp3-compressed-huge-frame-count.vks", huge);
    const size_t cf = formatAt(compressed);
    Bytes negative = compressed;
    putLe32(negative, cf + 16, 0x80000000u);
    putLe32(negative, cf + 20, 1);
    writeFile(CRASHES + "mp3-compressed-negative-first-sound.vks", negative);

    // 16-bit PCM held in memory whose header says 1 Hz and 2,000,000 frames
    // over 1 KB of data.
    Sample* p = fromData("short.wav", Bytes(1000, 0x40), 44100, 16, 1, 500, SAMPLE_DATA_PCM);
    ASSERT_NE(p, nullptr);
    Bytes lying = save({p}, true);
    const size_t pf = formatAt(lying);
    putLe32(lying, pf, 1);
    putLe32(lying, pf + 8, 2000000);
    writeFile(CRASHES + "pcm-rate-1-two-million-frames.vks", lying);

    // A song whose box chunk tag is damaged.
    Bytes damagedTag = save({p}, true);
    const size_t boxd = findTag(damagedTag, "BOXD", formatAt(damagedTag));
    ASSERT_NE(boxd, std::string::npos);
    damagedTag[boxd + 3] = 'E';
    writeFile(CRASHES + "damaged-box-chunk-tag.vks", damagedTag);

    // Seeds: the writer's forms. Embedded PCM and MP3, 1.06, 1.05 and 1.04
    // layouts, compressed, and a project linking a file the fuzzer makes
    // ("linked.wav" in the song's folder).
    const std::string linked = dir.file("linked.wav");
    writeWav16(linked, 22050, 2, std::vector<int16_t>(2000, 1000));
    int32_t error = -1;
    Sample* l = pool.openSample(linked, true, &error, false);
    ASSERT_NE(l, nullptr);
    const Bytes shortTone = mp3(1.0, "short");
    Sample* m1 = fromData("short.mp3", shortTone, 8000, 16, 1,
                          uint32_t(samples16(run("mpg123 -q -e s16 -s " + quoted(dir.file("short.mp3")))).size()),
                          SAMPLE_DATA_MP3);
    ASSERT_NE(m1, nullptr);
    const Bytes shortCompressed = save({m1}, true, true);
    writeFile(SEEDS + "pcm.vks", save({p}, true));
    writeFile(SEEDS + "mp3.vks", withoutCompression(shortCompressed));
    writeFile(SEEDS + "mp3-aligned.vks", [&] {
        Bytes b = shortCompressed;
        putLe32(b, formatAt(b) + 20, 1);
        return b;
    }());
    writeFile(SEEDS + "both-1.05.vks", [&] {
        Bytes b = save({p, m1}, true);
        std::copy_n("1.05", 4, b.begin() + 16);
        return b;
    }());
    writeFile(SEEDS + "both-1.04.vks", asVersion104(save({p, m1}, true)));
    writeFile(SEEDS + "mp3-1.04.vks", asVersion104(withoutCompression(shortCompressed)));
    writeFile(SEEDS + "compressed-mp3.vks", shortCompressed);
    const std::string buildFolder =
        std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
    ASSERT_TRUE(mp3EncodersInit(buildFolder.c_str()));
    mp3EncoderSelect(1, 1, 128);
    writeFile(SEEDS + "compressed-pcm.vks", save({p}, true, true));
    writeFile(SEEDS + "project.vkp", save({l}, false));
}

// Songs whose sample record holds a whole WAV file as its data (the form a
// sample read block by block from its file is stored in), made of sox's
// files: in the writer's own form, and with headers that say other things
// than the file does (8 bits over an 8-bit mono file, 8-bit mono over a
// 16-bit stereo one); and one whose bytes begin as a RIFF file but are none.
TEST_F(SampleRecordFaults, DISABLED_WriteWholeFileFixtures)
{
    std::filesystem::create_directories(CRASHES);
    std::filesystem::create_directories(SEEDS);
    const std::string eightBit = dir.file("eight.wav");
    run("sox -D -n -r 8000 -b 8 -c 1 " + quoted(eightBit) + " synth 0.5 sine 440 vol 0.8");
    const std::string stereo = dir.file("stereo.wav");
    run("sox -D -n -r 22050 -b 16 -c 2 " + quoted(stereo) + " synth 0.2 sine 300 sine 500 vol 0.7");
    Sample* p = fromData("whole.wav", Bytes(2000, 0x40), 22050, 16, 2, 500, SAMPLE_DATA_PCM);
    ASSERT_NE(p, nullptr);
    const Bytes song = save({p}, true);
    const size_t f = formatAt(song);

    Bytes writersForm = withData(song, readFile(stereo));
    putLe32(writersForm, f + 8, 4410);
    writeFile(SEEDS + "pcm-whole-wav-file.vks", writersForm);

    // The data under a header of 8-bit mono frames at 8000 Hz.
    const auto underEightBitMono = [&](const Bytes& data) {
        Bytes image = withData(song, data);
        image[f + 4] = 8;
        image[f + 5] = 1;
        putLe32(image, f, 8000);
        putLe32(image, f + 8, 4000);
        return image;
    };
    const Bytes eight = underEightBitMono(readFile(eightBit));
    writeFile(CRASHES + "pcm-8-bit-whole-wav-file.vks", eight);
    writeFile(SEEDS + "pcm-8-bit-whole-wav-file.vks", eight);
    writeFile(CRASHES + "pcm-8-bit-header-over-16-bit-stereo-wav.vks", underEightBitMono(readFile(stereo)));

    Bytes notAWave = readFile(eightBit);
    std::copy_n("WAVX", 4, notAWave.begin() + 8);
    const Bytes broken = underEightBitMono(notAWave);
    writeFile(CRASHES + "pcm-8-bit-riff-not-a-wave.vks", broken);
}

// A one-sample song's record with a header that sizes its data beyond what
// is held in memory (16 Mi frames at any width), so that it is read block-wise.
Bytes readBlockWise(Bytes image)
{
    putLe32(image, formatAt(image) + 8, 0x01000000);
    return image;
}

// A record read block-wise whose data is a whole stored WAV file (the form a
// sample read block by block from its file is stored in) is read by the
// file's own header, whatever the record's header says: its width, channels,
// rate and frames are the file's, and its frames read, through the players'
// handle and the others, at the sample's rate and resampled to the players'
// 44100 Hz, as sox reads the file (8-bit values widened).
class WholeStoredFile : public SampleRecordFaults,
                        public testing::WithParamInterface<std::tuple<const char*, std::string, int, int>> {};

TEST_P(WholeStoredFile, IsReadByItsOwnHeader)
{
    const auto [label, path, rate, channels] = GetParam();
    (void)label;
    const Bytes image = readBlockWise(readFile(path));
    ASSERT_GT(image.size(), 64u) << path;
    // What sox reads from the stored file.
    const size_t body = firstBody(image);
    const std::string stored = dir.file("stored.wav");
    writeFile(stored, Bytes(image.begin() + std::ptrdiff_t(formatAt(image) + 16),
                            image.begin() + std::ptrdiff_t(body + le32(image, body - 4))));
    const std::vector<int16_t> expected = samples16(run("sox " + quoted(stored) + " -t raw -b 16 -e signed -"));
    ASSERT_FALSE(expected.empty());

    std::vector<Sample*> samples;
    ASSERT_TRUE(load(image, &samples));
    EXPECT_TRUE(report.alerts.empty());
    ASSERT_EQ(samples.size(), 1u);
    Sample* s = samples[0];
    EXPECT_EQ(s->functions.getBitsPerSample(s), 16);
    EXPECT_EQ(s->functions.getChannels(s), channels);
    EXPECT_EQ(s->functions.getSampleRate(s), rate);
    ASSERT_EQ(size_t(s->functions.getFrameCount(s)) * size_t(channels), expected.size());
    const int32_t frames = s->functions.getFrameCount(s);
    EXPECT_EQ(readRange(s, 0, frames, SAMPLE_READ_PRIMARY), expected);
    EXPECT_EQ(readRange(s, 0, frames, SAMPLE_READ_SECONDARY), expected);
    // As the players read it: 44100 Hz stereo, a lap and a half.
    const int32_t lap = int32_t(int64_t(frames) * 44100 / rate);
    SampleReadRequest r;
    r.frames = lap + lap / 2;
    std::vector<int16_t> played(size_t(r.frames) * 2 + 2, 0x5555);
    r.data = played.data();
    r.rate = 44100;
    r.channels = 2;
    r.bits = 16;
    r.source = SAMPLE_READ_PRIMARY;
    ASSERT_EQ(s->functions.readFrames(s, 0, r.frames, &r), r.frames);
    int peak = 0;
    for (int32_t i = 0; i < 2 * r.frames; ++i) peak = std::max(peak, std::abs(int(played[size_t(i)])));
    int expectedPeak = 0;
    for (int16_t v : expected) expectedPeak = std::max(expectedPeak, std::abs(int(v)));
    EXPECT_LE(peak, expectedPeak) << "resampling between frames of the file never passes its peak";
    EXPECT_GT(peak, expectedPeak / 2);
    EXPECT_EQ(played[size_t(2 * r.frames)], 0x5555) << "nothing past the request";
}

INSTANTIATE_TEST_SUITE_P(
    Records, WholeStoredFile,
    testing::Values(std::make_tuple("WritersForm", SEEDS + "pcm-whole-wav-file.vks", 22050, 2),
                    std::make_tuple("EightBitHeader", CRASHES + "pcm-8-bit-whole-wav-file.vks", 8000, 1),
                    std::make_tuple("EightBitMonoHeaderOverStereo",
                                    CRASHES + "pcm-8-bit-header-over-16-bit-stereo-wav.vks", 22050, 2)),
    [](const testing::TestParamInfo<WholeStoredFile::ParamType>& info) { return std::string(std::get<0>(info.param)); });

// Bytes read block-wise that begin as a RIFF file but that the sound-file
// module does not accept are never taken for frames of any format: the
// record is refused.
TEST_F(SampleRecordFaults, StoredRiffBytesThatAreNoWaveFileAreRefused)
{
    EXPECT_FALSE(load(readBlockWise(fixture("pcm-8-bit-riff-not-a-wave.vks"))));
    EXPECT_EQ(report.alertTexts(), std::vector<std::uint32_t>{STR_ERROR_OPENING_FILE});
    EXPECT_EQ(pool.count(), 0);
}

// A record whose header sizes its data within what is held in memory is
// frames, whatever its first bytes: the same records, with their own
// headers, read as the header says (8-bit values widened), never past the
// data they hold, and with nothing refused.
class RiffBytesHeldInMemory : public SampleRecordFaults, public testing::WithParamInterface<std::string> {};

TEST_P(RiffBytesHeldInMemory, AreFrames)
{
    const Bytes image = readFile(GetParam());
    ASSERT_GT(image.size(), 64u) << GetParam();
    const size_t body = firstBody(image);
    const size_t format = formatAt(image);
    const Bytes data(image.begin() + std::ptrdiff_t(format + 16), image.begin() + std::ptrdiff_t(body + le32(image, body - 4)));
    ASSERT_EQ(std::string(data.begin(), data.begin() + 4), "RIFF");
    const uint32_t rate = le32(image, format);
    const int bits = image[format + 4];
    const int channels = image[format + 5];
    const size_t values = std::min<size_t>(size_t(le32(image, format + 8)) * size_t(channels), data.size() / size_t(bits / 8));
    std::vector<int16_t> expected;
    for (size_t i = 0; i + size_t(channels) <= values; i += size_t(channels))
        for (int c = 0; c < channels; ++c) {
            const size_t at = i + size_t(c);
            expected.push_back(bits == 8 ? int16_t(uint16_t(data[at] << 8)) : int16_t(uint16_t(data[2 * at] | (data[2 * at + 1] << 8))));
        }

    std::vector<Sample*> samples;
    ASSERT_TRUE(load(image, &samples));
    EXPECT_TRUE(report.alerts.empty());
    ASSERT_EQ(samples.size(), 1u);
    Sample* s = samples[0];
    EXPECT_TRUE(s->functions.isInMemory(s));
    EXPECT_EQ(s->functions.getBitsPerSample(s), 16);
    EXPECT_EQ(s->functions.getChannels(s), channels);
    EXPECT_EQ(uint32_t(s->functions.getSampleRate(s)), rate);
    const int32_t frames = s->functions.getFrameCount(s);
    ASSERT_EQ(size_t(frames) * size_t(channels), expected.size());
    EXPECT_EQ(readRange(s, 0, frames, SAMPLE_READ_PRIMARY), expected);
    EXPECT_EQ(readRange(s, 0, frames, SAMPLE_READ_SECONDARY), expected);
}

INSTANTIATE_TEST_SUITE_P(Records, RiffBytesHeldInMemory,
                         testing::Values(SEEDS + "pcm-whole-wav-file.vks", CRASHES + "pcm-8-bit-whole-wav-file.vks",
                                         CRASHES + "pcm-8-bit-header-over-16-bit-stereo-wav.vks",
                                         CRASHES + "pcm-8-bit-riff-not-a-wave.vks"));

// A sample held in memory is stored as its raw 16-bit frames; a first stereo
// frame of (18770, 17990) makes them begin with the bytes "RIFF". Such a
// song, made of a sox-made sound, loads back with its frames, in the
// writer's form and in the 1.04 layout.
TEST_F(SampleRecordFaults, FramesThatBeginWithRiffSaveAndLoadBack)
{
    const std::string raw = dir.file("tone.raw");
    run("sox -D -n -r 44100 -b 16 -e signed -c 2 -t raw " + quoted(raw) + " synth 0.3 sine 300 sine 450 vol 0.6");
    Bytes frames = readFile(raw);
    ASSERT_GT(frames.size(), 4000u);
    std::copy_n("RIFF", 4, frames.begin());
    writeFile(raw, frames);
    const std::string wav = dir.file("riff.wav");
    run("sox -D -t raw -r 44100 -b 16 -e signed -c 2 " + quoted(raw) + " " + quoted(wav));
    const std::vector<int16_t> expected = samples16(frames);
    ASSERT_EQ(expected[0], 18770);
    ASSERT_EQ(expected[1], 17990);

    int32_t error = -1;
    Sample* s = pool.openSample(wav, true, &error, false);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->functions.isInMemory(s));
    const int32_t count = s->functions.getFrameCount(s);
    ASSERT_EQ(readRange(s, 0, count), expected);
    const Bytes song = save({s}, true);
    ASSERT_EQ(std::string(song.begin() + std::ptrdiff_t(formatAt(song) + 16), song.begin() + std::ptrdiff_t(formatAt(song) + 20)), "RIFF");

    for (const auto& [form, image] : {std::pair<const char*, Bytes>{"1.06", song}, {"1.04", asVersion104(song)}}) {
        SCOPED_TRACE(form);
        report.alerts.clear();
        std::vector<Sample*> samples;
        ASSERT_TRUE(load(image, &samples)) << "the song is not refused";
        EXPECT_TRUE(report.alerts.empty());
        ASSERT_EQ(samples.size(), 1u);
        Sample* back = samples[0];
        ASSERT_NE(back, s);
        EXPECT_EQ(back->functions.getSampleRate(back), 44100);
        ASSERT_EQ(back->functions.getFrameCount(back), count);
        EXPECT_EQ(readRange(back, 0, count), expected);
    }
}

// MP3 data decodes to 16-bit values whatever its header says: a header of
// another width would size the caches for fewer bytes than the decoder
// writes. Such a record is damage: held in memory, in the 1.04 layout and
// read block by block alike.
class Mp3HeaderWidth : public SampleRecordFaults, public testing::WithParamInterface<const char*> {};

TEST_P(Mp3HeaderWidth, Not16BitIsRefused)
{
    const Bytes image = fixture(GetParam());
    std::vector<Sample*> samples;
    const bool loaded = load(image, &samples);
    if (loaded && !samples.empty() && samples[0] != nullptr) {
        // What would play: the first blocks through the players' handle.
        Sample* s = samples[0];
        if (s->sourceInfo->primaryStream != 0) pool.decoder.waitIndex(int32_t(s->sourceInfo->primaryStream));
        (void)readRange(s, 0, std::min(200000, s->functions.getFrameCount(s)), SAMPLE_READ_PRIMARY);
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(report.alertTexts(), std::vector<std::uint32_t>{STR_CORRUPT_SAMPLE_CHUNK});
    EXPECT_EQ(pool.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Records, Mp3HeaderWidth,
                         testing::Values("mp3-8-bit-in-memory.vks", "mp3-8-bit-v104.vks", "mp3-8-bit-block-read.vks"));

// The same MP3 with its true 16-bit header loads and reads as lame's decoder has it.
TEST_F(SampleRecordFaults, Mp3DataWithItsTrueHeaderLoads)
{
    Bytes image = fixture("mp3-8-bit-in-memory.vks");
    image[formatAt(image) + 4] = 16;
    std::vector<Sample*> samples;
    ASSERT_TRUE(load(image, &samples));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0]->functions.getBitsPerSample(samples[0]), 16);
    EXPECT_TRUE(report.alerts.empty());
}

// A compressed record's frame count comes from the decoder once its index
// exists: a header claiming 2^31 - 1 frames is not scanned frame by frame
// for its first sound.
TEST_F(SampleRecordFaults, CompressedMp3ClaimingHugeFrameCountLoadsItsTrueLength)
{
    const Bytes image = fixture("mp3-compressed-huge-frame-count.vks");
    std::vector<Sample*> samples;
    auto loading = std::async(std::launch::async, [&] { return load(image, &samples); });
    if (loading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the load still scans after 60 s";
        std::_Exit(1);
    }
    ASSERT_TRUE(loading.get());
    ASSERT_EQ(samples.size(), 1u);
    Sample* s = samples[0];
    // About 10 s at 8 kHz: never more than the stream holds.
    EXPECT_GT(s->functions.getFrameCount(s), 70000);
    EXPECT_LT(s->functions.getFrameCount(s), 90000);
    EXPECT_GE(s->sourceInfo->skipFrames, 0);
}

// Found by the song-sample fuzzer: an MP3 record of the 1.04 layout read
// block by block claimed 4,194,305 frames at 32 Hz over 1 KB of MP3 data,
// and its overview read 4 Mi frames that do not exist.
TEST_F(SampleRecordFaults, Mp3RecordClaimingHugeFrameCountHasTheStreamsLength)
{
    host.width = 640;
    pool.setAnalysisStart([](SamplePool&, Sample& sample, bool) { return Sample::allocOverview(&sample); });
    std::vector<Sample*> samples;
    ASSERT_TRUE(load(fixture("mp3-v104-rate-32-huge-frame-count.vks"), &samples));
    ASSERT_EQ(pool.count(), 1);
    Sample* s = pool.firstSample();
    EXPECT_LT(s->functions.getFrameCount(s), 10000);
    EXPECT_LE(s->overviewLength, std::max(640, s->functions.getFrameCount(s)));
}

// Compression stores -1 as the first sound of a sample without sound: such
// a song loads again.
TEST_F(SampleRecordFaults, CompressedSampleWithoutSoundLoadsAgain)
{
    const std::string buildFolder =
        std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
    ASSERT_TRUE(mp3EncodersInit(buildFolder.c_str()));
    mp3EncoderSelect(1, 1, 128);
    Sample* quiet = fromData("quiet.wav", Bytes(4000, 0), 44100, 16, 1, 2000, SAMPLE_DATA_PCM);
    ASSERT_NE(quiet, nullptr);
    const Bytes image = save({quiet}, true, true);
    ASSERT_EQ(le32(image, formatAt(image) + 16), 0xFFFFFFFFu);
    std::vector<Sample*> samples;
    EXPECT_TRUE(load(image, &samples));
    EXPECT_EQ(samples.size(), 1u);
    EXPECT_TRUE(report.alerts.empty());
}

TEST_F(SampleRecordFaults, NegativeFirstSoundFrameIsRefused)
{
    const Bytes image = fixture("mp3-compressed-negative-first-sound.vks");
    EXPECT_FALSE(load(image));
    EXPECT_EQ(report.alertTexts(), std::vector<std::uint32_t>{STR_CORRUPT_SAMPLE_CHUNK});
    EXPECT_EQ(pool.count(), 0);
}

// Found by the song-sample fuzzer: an 8-bit PCM record of no frames in the
// 1.04 layout had its widened frames stand in for the stream as nothing at all.
TEST_F(SampleRecordFaults, EightBitPcmRecordOfNoFramesLoads)
{
    std::vector<Sample*> samples;
    EXPECT_TRUE(load(fixture("pcm-8-bit-no-frames.vks"), &samples));
    ASSERT_EQ(pool.count(), 2);
    for (Sample* s = pool.firstSample(); s != nullptr; s = s->next) EXPECT_EQ(s->functions.getBitsPerSample(s), 16);
}

// 1.3 KB that claim 2,000,000 frames at 1 Hz: the sample has the 500 frames
// its data holds, its overview at most one point per frame (or the panel's
// width) and a fixed maximum, and its analysis ends.
TEST_F(SampleRecordFaults, OverviewOfALyingDurationIsBounded)
{
    host.width = 640;
    analyseAddedSamples();
    const Bytes image = fixture("pcm-rate-1-two-million-frames.vks");
    EXPECT_LT(image.size(), 1400u);
    std::vector<Sample*> samples;
    ASSERT_TRUE(load(image, &samples));
    ASSERT_EQ(samples.size(), 1u);
    Sample* s = samples[0];
    EXPECT_EQ(s->functions.getFrameCount(s), 500);
    EXPECT_EQ(s->overviewLength, 640);
    EXPECT_LE(s->overviewLength, SAMPLE_OVERVIEW_MAX_POINTS);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!s->overviewDone && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(s->overviewDone) << "analysis still busy after 60 s";
}

// Whatever a sample's length, its overview stays within the fixed maximum;
// ordinary samples keep ten points per pixel and second, at least the width.
TEST(SampleOverviewPoints, BoundedByFramesAndAFixedMaximum)
{
    EXPECT_EQ(Sample::overviewPoints(640, 1.0, 44100), 6400);
    EXPECT_EQ(Sample::overviewPoints(640, 0.05, 2205), 640);
    EXPECT_EQ(Sample::overviewPoints(640, 0.001, 44), 640);
    EXPECT_EQ(Sample::overviewPoints(640, 2000000.0, 2000000), 2000000);
    EXPECT_EQ(Sample::overviewPoints(640, 3600.0, 3600 * 44100), SAMPLE_OVERVIEW_MAX_POINTS);
    EXPECT_EQ(Sample::overviewPoints(0, 10.0, 441000), 0);
}

// The writer always writes "BOXD" after the samples: other bytes there are
// damage, not a song without boxes.
TEST_F(SampleRecordFaults, DamagedBoxChunkTagIsReported)
{
    std::vector<Sample*> samples;
    EXPECT_TRUE(load(fixture("damaged-box-chunk-tag.vks"), &samples));
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(report.alertTexts(), std::vector<std::uint32_t>{STR_CORRUPT_SBOX_CHUNK});
    EXPECT_EQ(report.statuses.back(), STR_CORRUPT_SBOX_CHUNK) << "not \"Loaded successfully\"";
}


// A sound file whose RIFF size field is wrong, as a program that writes a
// WAV into a stream leaves it (0xFFFFFFFF) or as others leave it (36, the
// header alone), opens by its chunks. One large enough to be read block by
// block is stored whole in the song, and the song loads back with the whole
// file, in the writer's form and in the 1.04 layout: the file as it was, the
// frames sox reads from it, "Loaded successfully" and the file name kept.
struct WrongRiffSize {
    const char* label;
    int rate;
    const char* format;   // sox's output options
    const char* synth;    // sox's effects
    int channels;
    uint32_t riffSize;
};

void PrintTo(const WrongRiffSize& c, std::ostream* os) { *os << c.label; }

class StoredWaveWithWrongRiffSize : public SampleRecordFaults, public testing::WithParamInterface<WrongRiffSize> {};

TEST_P(StoredWaveWithWrongRiffSize, LoadsBackWhole)
{
    const WrongRiffSize c = GetParam();
    const std::string wav = dir.file("stream.wav");
    run("sox -D -r " + std::to_string(c.rate) + " -n " + c.format + " " + quoted(wav) + " " + c.synth);
    Bytes file = readFile(wav);
    ASSERT_GT(file.size(), 44u);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    putLe32(file, 4, c.riffSize);
    writeFile(wav, file);
    const std::vector<int16_t> expected = samples16(run("sox " + quoted(wav) + " -t raw -b 16 -e signed -"));

    int32_t error = -1;
    Sample* s = pool.openSample(wav, true, &error, false);
    ASSERT_NE(s, nullptr) << error;
    ASSERT_FALSE(s->functions.isInMemory(s)) << "read block by block";
    const int32_t frames = s->functions.getFrameCount(s);
    ASSERT_EQ(size_t(frames) * size_t(c.channels), expected.size());
    const Bytes song = save({s}, true);
    const size_t body = firstBody(song);
    ASSERT_TRUE(Bytes(song.begin() + std::ptrdiff_t(formatAt(song) + 16),
                      song.begin() + std::ptrdiff_t(body + le32(song, body - 4))) == file)
        << "the record holds the file as it lies on disk";

    for (const auto& [form, image] : {std::pair<const char*, Bytes>{"1.06", song}, {"1.04", asVersion104(song)}}) {
        SCOPED_TRACE(form);
        report.alerts.clear();
        report.statuses.clear();
        std::vector<Sample*> samples;
        ASSERT_TRUE(load(image, &samples)) << "the song is not refused";
        EXPECT_TRUE(report.alerts.empty());
        ASSERT_EQ(samples.size(), 1u);
        Sample* back = samples[0];
        ASSERT_NE(back, s);
        EXPECT_TRUE(readFile(back->path()) == file) << "the stored file is restored as it was";
        EXPECT_EQ(back->functions.getSampleRate(back), c.rate);
        EXPECT_EQ(back->functions.getChannels(back), c.channels);
        ASSERT_EQ(back->functions.getFrameCount(back), frames);
        EXPECT_TRUE(readRange(back, 0, frames) == expected) << "sox's frames";
        ASSERT_FALSE(report.statuses.empty());
        EXPECT_EQ(report.statuses.back(), STR_LOADED_SUCCESSFULLY);
        EXPECT_TRUE(keepsItsName);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StoredWaveWithWrongRiffSize,
    testing::Values(
        WrongRiffSize{"EightBitMonoSizeUnknown", 44100, "-b 8 -c 1", "synth 2200000s sine 440 vol 0.8", 1, 0xFFFFFFFFu},
        WrongRiffSize{"EightBitMonoSizeOfTheHeader", 44100, "-b 8 -c 1", "synth 2200000s sine 440 vol 0.8", 1, 36},
        WrongRiffSize{"StereoSizeUnknown", 48000, "-b 16 -c 2", "synth 30 sine 300 sine 500 vol 0.7", 2, 0xFFFFFFFFu},
        WrongRiffSize{"StereoSizeOfTheHeader", 48000, "-b 16 -c 2", "synth 30 sine 300 sine 500 vol 0.7", 2, 36}),
    [](const testing::TestParamInfo<WrongRiffSize>& info) { return std::string(info.param.label); });

// A record whose data holds fewer frames than its header counts has lost
// them: the song loads with the frames there are, the status line names the
// damage instead of "Loaded successfully", and the song keeps no file name,
// so that Save asks for one. A whole stored WAV file cut short (its own size
// fields still those of the whole file) and raw frames cut short alike.
class RecordCutShort : public SampleRecordFaults, public testing::WithParamInterface<bool> {};

TEST_P(RecordCutShort, IsALoss)
{
    const bool wholeFile = GetParam();
    const std::string wav = dir.file("tone.wav");
    run("sox -D -r 48000 -n -b 16 -c 2 " + quoted(wav) + " synth " + (wholeFile ? "30" : "1") +
        " sine 300 sine 500 vol 0.7");
    const std::vector<int16_t> all = samples16(run("sox " + quoted(wav) + " -t raw -b 16 -e signed -"));
    int32_t error = -1;
    Sample* s = pool.openSample(wav, true, &error, false);
    ASSERT_NE(s, nullptr) << error;
    ASSERT_EQ(bool(s->functions.isInMemory(s)), !wholeFile);
    const Bytes song = save({s}, true);
    const size_t body = firstBody(song);
    Bytes data(song.begin() + std::ptrdiff_t(formatAt(song) + 16), song.begin() + std::ptrdiff_t(body + le32(song, body - 4)));
    ASSERT_EQ(std::string(data.begin(), data.begin() + 4) == "RIFF", wholeFile);
    const size_t cut = 4 * 4800;   // a tenth of a second
    data.resize(data.size() - cut);
    const Bytes image = withData(song, data);
    const std::vector<int16_t> expected(all.begin(), all.end() - std::ptrdiff_t(cut / 2));

    std::vector<Sample*> samples;
    ASSERT_TRUE(load(image, &samples)) << "the song is not refused";
    ASSERT_EQ(samples.size(), 1u);
    Sample* back = samples[0];
    ASSERT_EQ(size_t(back->functions.getFrameCount(back)) * 2, expected.size());
    EXPECT_TRUE(readRange(back, 0, back->functions.getFrameCount(back)) == expected) << "the frames there are";
    ASSERT_FALSE(report.statuses.empty());
    EXPECT_EQ(report.statuses.back(), STR_CORRUPT_SAMPLE_CHUNK) << "not \"Loaded successfully\"";
    EXPECT_FALSE(keepsItsName) << "Save asks for a name";
}

INSTANTIATE_TEST_SUITE_P(Records, RecordCutShort, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WholeStoredFile" : "RawFrames");
                         });

// Frames handed over in memory are frames, whatever their first bytes: the
// result of an edit of more than 4 MiB whose first stereo frame is (18770,
// 17990), the bytes "RIFF", becomes a sample read block by block with those
// frames (the Sample Editor's and the plug-ins' new-sample service), and a
// song that holds it loads back with them, in the writer's form and in the
// 1.04 layout.
TEST_F(SampleRecordFaults, LargeFramesThatBeginWithRiffMakeASample)
{
    const std::string raw = dir.file("edit.raw");
    run("sox -D -r 44100 -n -b 16 -e signed -c 2 -t raw " + quoted(raw) + " synth 25 sine 300 sine 450 vol 0.6");
    Bytes frames = readFile(raw);
    ASSERT_GT(frames.size(), size_t(SAMPLE_MEMORY_LIMIT));
    std::copy_n("RIFF", 4, frames.begin());
    const std::vector<int16_t> expected = samples16(frames);
    ASSERT_EQ(expected[0], 18770);
    ASSERT_EQ(expected[1], 17990);
    const auto count = int32_t(frames.size() / 4);

    Sample* s = pool.createSampleFromBuffer(nullptr, "edit.wav", 44100, 16, 2, count, frames.data(), true);
    ASSERT_NE(s, nullptr) << "the frames are not refused";
    EXPECT_FALSE(s->functions.isInMemory(s));
    ASSERT_EQ(s->functions.getFrameCount(s), count);
    EXPECT_TRUE(readRange(s, 0, count) == expected);
    EXPECT_TRUE(samples16(run("sox " + quoted(s->path()) + " -t raw -b 16 -e signed -")) == expected)
        << "its file holds those frames";

    const Bytes song = save({s}, true);
    for (const auto& [form, image] : {std::pair<const char*, Bytes>{"1.06", song}, {"1.04", asVersion104(song)}}) {
        SCOPED_TRACE(form);
        report.alerts.clear();
        report.statuses.clear();
        std::vector<Sample*> samples;
        ASSERT_TRUE(load(image, &samples)) << "the song is not refused";
        EXPECT_TRUE(report.alerts.empty());
        ASSERT_EQ(samples.size(), 1u);
        Sample* back = samples[0];
        ASSERT_EQ(back->functions.getFrameCount(back), count);
        EXPECT_TRUE(readRange(back, 0, count) == expected);
        ASSERT_FALSE(report.statuses.empty());
        EXPECT_EQ(report.statuses.back(), STR_LOADED_SUCCESSFULLY);
        EXPECT_TRUE(keepsItsName);
    }
}

}  // namespace
