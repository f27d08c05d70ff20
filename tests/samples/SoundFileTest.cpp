// The sound-file module against files made by sox, and sox's reading of what
// the module writes.
#include "samples/SoundFile.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sampletest;

namespace {

// Result of one open attempt. `log` holds the text that the call itself wrote to stderr, so a test
// can check both the message and its absence.
struct Opened {
    SoundFile* sound = nullptr;
    SoundFileFormat format;
    int error = 0;
    std::string log;
};

// Captures stderr around wave_open alone, so the log holds no output of other calls. The capture
// has to end before another one starts, because gtest allows just one at a time. The caller owns
// `sound` and has to pass it to wave_close when it is not null.
Opened openCapturing(const std::string& path)
{
    Opened o;
    testing::internal::CaptureStderr();
    o.sound = wave_open(path.c_str(), &o.format, &o.error);
    o.log = testing::internal::GetCapturedStderr();
    return o;
}

std::vector<int16_t> readAll(SoundFile* sound)
{
    // Asks for 16 samples more than `count`. A read that runs past the counted end then gives a
    // longer vector and fails the comparison, instead of being cut to the expected length. `count`
    // is in samples over both channels, not in frames.
    std::vector<int16_t> out(size_t(sound->count) + 16, 0x7777);
    const int32_t got = wave_read(sound, out.data(), int32_t(out.size()));
    // A negative result becomes an empty vector. Cast straight to size_t it would be a huge
    // length.
    out.resize(size_t(std::max(got, 0)));
    return out;
}

// sox's own decoding of a file as signed samples of the file's width.
std::vector<int16_t> soxSamples(const std::string& path, int bits)
{
    // -D turns dithering off, so the values are those in the file and not randomly altered ones.
    // The raw output has no header, so its bytes are the samples alone.
    const Bytes raw = run("sox -D " + quoted(path) + " -t raw -e signed -b " + std::to_string(bits) + " -L -");
    if (bits == 16) return samples16(raw);
    std::vector<int16_t> s;
    // The cast to int8_t restores the sign: byte 0x80 becomes -128, where the plain uint8_t would
    // give 128.
    for (uint8_t b : raw) s.push_back(int8_t(b));
    return s;
}

// Writes a short tone that serves as test input. The container follows from the extension of
// `path`. With the default 0.05 seconds, 44100 Hz stereo gives 2205 frames, which is 4410 samples.
void makeWithSox(const std::string& path, int rate, int bits, int channels, double seconds = 0.05)
{
    // Different waves per channel so that an interleaving mistake shows.
    std::string synth = channels == 2 ? " synth " + std::to_string(seconds) + " sine 440 sawtooth 310"
                                      : " synth " + std::to_string(seconds) + " sine 523";
    // The order matters to sox: -r, -b and -c describe the output only when they stand before its
    // name, and the effects have to follow it. -n means there is no input file, and -D keeps the
    // result the same on each run.
    run("sox -D -n -r " + std::to_string(rate) + " -b " + std::to_string(bits) + " -c " + std::to_string(channels) +
        " " + quoted(path) + synth + " vol 0.9");
}

// One sox-made input. `ext` chooses the container and also decides which format index the test
// expects.
struct ToolCase {
    const char* ext;
    int rate, bits, channels;
};

class SoxFiles : public testing::TestWithParam<ToolCase> {};

// Uses sox's decoding of the same file as the reference, so the test needs no stored samples.
// Header fields are checked first, then the full contents, then a seek back from the end.
TEST_P(SoxFiles, ReadsWhatSoxReads)
{
    const ToolCase c = GetParam();
    TempDir dir;
    const std::string path = dir.file(std::string("f.") + c.ext);
    // sox writes 8-bit WAV unsigned and 8-bit AIFF signed.
    makeWithSox(path, c.rate, c.bits, c.channels);
    Opened o = openCapturing(path);
    ASSERT_NE(o.sound, nullptr) << o.log;
    EXPECT_EQ(o.log, "");
    EXPECT_EQ(o.format.rate, uint32_t(c.rate));
    EXPECT_EQ(o.format.bits, c.bits);
    EXPECT_EQ(o.format.channels, c.channels);
    // The index tells the container family: 1 for WAV, 0 for both AIFF and AIFC.
    EXPECT_EQ(o.format.formatIndex, std::string(c.ext) == "wav" ? 1u : 0u);
    const std::vector<int16_t> expected = soxSamples(path, c.bits);
    // The count covers both channels: a stereo file of 2205 frames counts 4410.
    EXPECT_EQ(o.format.count, expected.size());
    EXPECT_EQ(readAll(o.sound), expected);

    // Seeking into the middle reads the same slice again.
    const int32_t mid = int32_t(expected.size() / 2) & ~1;
    // Positions are in samples. Clearing the lowest bit of `mid` makes it even, for example 551
    // becomes 550, so in a stereo file the slice begins with a frame's first channel. readAll has
    // left the position at the end, so this has to move backwards.
    ASSERT_TRUE(wave_seek(o.sound, mid));
    int16_t four[4] = {};
    ASSERT_EQ(wave_read(o.sound, four, 4), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(four[i], expected[size_t(mid + i)]);
    EXPECT_TRUE(wave_close(o.sound));
}

INSTANTIATE_TEST_SUITE_P(Formats, SoxFiles,
                         testing::Values(ToolCase{"wav", 22050, 8, 1}, ToolCase{"wav", 44100, 8, 2},
                                         ToolCase{"wav", 48000, 16, 1}, ToolCase{"wav", 44100, 16, 2},
                                         ToolCase{"wav", 22050, 16, 2}, ToolCase{"aiff", 22050, 8, 1},
                                         ToolCase{"aiff", 44100, 16, 2}, ToolCase{"aiff", 48000, 16, 1},
                                         ToolCase{"aifc", 44100, 16, 2}, ToolCase{"aifc", 22050, 8, 2}));

// Inserts a chunk in front of the chunk at `before`, fixing the form size.
Bytes withChunk(Bytes file, size_t before, const char* tag, const Bytes& body, bool pad, bool bigEndian)
{
    // Copies the four tag characters without a terminator. The resize that follows adds four zero
    // bytes as room for the size field.
    Bytes chunk(tag, tag + 4);
    chunk.resize(8);
    // The size field counts the body alone, without the 8-byte header or the pad byte. A 3-byte
    // body is stored as size 3, though the chunk takes 12 bytes with padding and 11 without.
    const uint32_t size = uint32_t(body.size());
    if (bigEndian) putBe32(chunk, 4, size);
    else putLe32(chunk, 4, size);
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) chunk.push_back(0);
    // `before` may equal the file's size, which appends the chunk at the end.
    file.insert(file.begin() + std::ptrdiff_t(before), chunk.begin(), chunk.end());
    // The form size leaves out the 8 bytes of the form's own tag and size field. It has to be
    // taken after the insertion, or a reader that trusts it would stop short of the last chunks.
    const uint32_t formSize = uint32_t(file.size() - 8);
    if (bigEndian) putBe32(file, 4, formSize);
    else putLe32(file, 4, formSize);
    return file;
}

// Reads files whose odd-sized chunks are followed by a pad byte or directly by the next tag, in
// both byte orders. A reader that assumes one of the two layouts loses its place by one byte in
// the other and misses the sound data.
TEST(SoundFile, OddSizedChunksWithAndWithoutPadByte)
{
    TempDir dir;
    for (const char* ext : {"wav", "aiff"}) {
        const bool aiff = std::string(ext) == "aiff";
        const std::string source = dir.file(std::string("src.") + ext);
        makeWithSox(source, 44100, 16, 2);
        const std::vector<int16_t> expected = soxSamples(source, 16);
        const Bytes original = readFile(source);
        const size_t dataTag = findTag(original, aiff ? "SSND" : "data");
        // The offset is used as an insertion point next, so a tag that was not found must end the
        // test here.
        ASSERT_NE(dataTag, std::string::npos);
        for (bool pad : {true, false}) {
            // Two odd chunks in a row: the second starts right after the first's pad (or body).
            Bytes patched = withChunk(original, dataTag, "junk", {1, 2, 3}, pad, aiff);
            // The same offset is used again, so "abcd" lands in front of "junk". Without padding
            // "abcd" takes 13 bytes, which puts the tag of "junk" at an odd distance from the
            // insertion point. The 11 bytes of "junk" then make 24 together, and with padding the
            // two take 14 + 12 = 26.
            patched = withChunk(patched, dataTag, "abcd", {9, 9, 9, 9, 9}, pad, aiff);
            const std::string path = dir.file(std::string("odd.") + ext);
            writeFile(path, patched);
            // sox agrees on the padded WAV; both forms read as the original.
            if (pad && !aiff) {
                EXPECT_EQ(soxSamples(path, 16), expected);
            }
            Opened o = openCapturing(path);
            ASSERT_NE(o.sound, nullptr) << ext << " pad " << pad << ": " << o.log;
            EXPECT_EQ(readAll(o.sound), expected) << ext << " pad " << pad;
            EXPECT_TRUE(wave_close(o.sound));
        }
    }
}

// Editors often end a WAV file with metadata chunks: an "INFO" list and an ID3
// tag. Their bytes are no audio: the counts and samples are sox's.
TEST(SoundFile, ChunksAfterTheDataAreNotReadAsSamples)
{
    TempDir dir;
    // "INFO", then an "ISFT" item of 14 bytes naming the program.
    Bytes list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 14, 0, 0, 0};
    const std::string software = "Sound editor";
    list.insert(list.end(), software.begin(), software.end());
    // Two zero bytes bring the 12 characters up to the 14 that the item's size field announces.
    list.resize(list.size() + 2, 0);
    Bytes id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10};
    // Ten filler bytes match the 10 at the end of the tag's header.
    id3.resize(id3.size() + 10, 0x55);
    for (const ToolCase c : {ToolCase{"wav", 44100, 16, 2}, ToolCase{"wav", 22050, 16, 1}, ToolCase{"wav", 8000, 8, 1}}) {
        const std::string source = dir.file("src.wav");
        makeWithSox(source, c.rate, c.bits, c.channels, 0.25);
        const std::vector<int16_t> original = soxSamples(source, c.bits);
        Bytes file = readFile(source);
        // Passing the current size as the offset appends the chunk. With their headers the two
        // chunks take 34 and 28 bytes, so a reader that ran on to the end of the file would count
        // 31 samples too many at 16 bits and 62 at 8 bits.
        file = withChunk(file, file.size(), "LIST", list, true, false);
        file = withChunk(file, file.size(), "id3 ", id3, true, false);
        const std::string path = dir.file("tagged.wav");
        writeFile(path, file);
        const std::vector<int16_t> expected = soxSamples(path, c.bits);
        // Checks the reference itself: had sox decoded the metadata as sound, comparing the module
        // with it would prove nothing.
        ASSERT_EQ(expected, original) << "sox ignores the chunks after the data";
        Opened o = openCapturing(path);
        ASSERT_NE(o.sound, nullptr) << o.log;
        EXPECT_EQ(o.format.count, expected.size()) << c.bits << " bits, " << c.channels << " channels";
        EXPECT_EQ(readAll(o.sound), expected) << c.bits << " bits, " << c.channels << " channels";
        // The last sample can be sought, the one after it cannot.
        EXPECT_TRUE(wave_seek(o.sound, int32_t(expected.size())));
        // Captured just to keep the refusal's message out of the test output; the text is checked
        // in SeekRefusals.
        testing::internal::CaptureStderr();
        // A position equal to the count is the end and is accepted, so count + 1 is the first one
        // refused.
        EXPECT_FALSE(wave_seek(o.sound, int32_t(expected.size()) + 1));
        (void)testing::internal::GetCapturedStderr();
        EXPECT_TRUE(wave_close(o.sound));
    }
}

// Builds a WAV file of exactly two chunks with correct sizes, which the tests then damage on
// purpose. No pad byte is added after an odd body. With a 16-byte format body and 4 data bytes the
// file has 12 + 24 + 12 = 48 bytes and a form size of 40.
Bytes riffFile(const Bytes& fmtBody, const Bytes& data, bool dataFirst = false)
{
    Bytes fmt = {'f', 'm', 't', ' ', 0, 0, 0, 0};
    putLe32(fmt, 4, uint32_t(fmtBody.size()));
    fmt.insert(fmt.end(), fmtBody.begin(), fmtBody.end());
    Bytes dat = {'d', 'a', 't', 'a', 0, 0, 0, 0};
    putLe32(dat, 4, uint32_t(data.size()));
    dat.insert(dat.end(), data.begin(), data.end());
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const Bytes& a = dataFirst ? dat : fmt;
    const Bytes& b = dataFirst ? fmt : dat;
    file.insert(file.end(), a.begin(), a.end());
    file.insert(file.end(), b.begin(), b.end());
    putLe32(file, 4, uint32_t(file.size() - 8));
    return file;
}

// The 16-byte format body, filled in without checking its values, so that it can also describe
// formats the module refuses.
Bytes pcmFormat(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    Bytes f(16, 0);
    putLe16(f, 0, tag);
    putLe16(f, 2, channels);
    putLe32(f, 4, rate);
    // Bits are rounded up to whole bytes: 24 bits take 3 bytes per sample and 0 bits take none.
    // 16-bit stereo gives 4, and at 44100 Hz a byte rate of 176400.
    const uint32_t align = uint32_t((bits + 7) / 8) * channels;
    // Unsigned arithmetic wraps here without undefined behaviour: for the 2^31 rate case 4 * 2^31
    // becomes 0, while the rate field keeps the value under test.
    putLe32(f, 8, align * rate);
    putLe16(f, 12, uint16_t(align));
    putLe16(f, 14, bits);
    return f;
}

// Extends the plain body to 40 bytes. The outer tag 0xFFFE only says that the real format is in
// the extension, so a reader has to look at `subtype` to tell PCM (1) from float (3).
Bytes extensibleFormat(uint16_t channels, uint16_t bits, uint16_t subtype)
{
    Bytes f = pcmFormat(0xFFFE, channels, 44100, bits);
    const Bytes ext = {22, 0, uint8_t(bits), 0, 3, 0, 0, 0, uint8_t(subtype), uint8_t(subtype >> 8),
                       0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    f.insert(f.end(), ext.begin(), ext.end());
    return f;
}

TEST(SoundFile, HandMadeHeadersThatAreAccepted)
{
    TempDir dir;
    const std::string path = dir.file("h.wav");
    // As unsigned 8-bit samples these have 128 subtracted: 0x80 is 0, 0xFF is 127, 0x00 is -128
    // and 0x7F is -1. As little-endian 16-bit samples the same four bytes are 0xFF80 and 0x7F00,
    // one stereo frame.
    const Bytes data = {0x80, 0xFF, 0x00, 0x7F};
    struct Case {
        const char* what;
        Bytes file;
        std::vector<int16_t> expected;
    } cases[] = {
        {"data before fmt", riffFile(pcmFormat(1, 1, 8000, 8), data, true), {0, 127, -128, -1}},
        {"extensible 8-bit", riffFile(extensibleFormat(1, 8, 1), data), {0, 127, -128, -1}},
        {"extensible 16-bit stereo", riffFile(extensibleFormat(2, 16, 1), data), {int16_t(0xFF80), 0x7F00}},
    };
    for (const Case& c : cases) {
        writeFile(path, c.file);
        Opened o = openCapturing(path);
        ASSERT_NE(o.sound, nullptr) << c.what << ": " << o.log;
        EXPECT_EQ(readAll(o.sound), c.expected) << c.what;
        EXPECT_TRUE(wave_close(o.sound));
    }
}

// Builds an AIFF file, or AIFF-C when `compression` is given. `frames` is written as passed and
// not derived from `data`, so the caller has to keep the two in step. `compression` must have at
// least four characters.
Bytes aiffFile(uint16_t channels, uint32_t frames, uint16_t bits, const Bytes& rate80, const Bytes& data,
               const char* compression = nullptr)
{
    Bytes comm = {'C', 'O', 'M', 'M', 0, 0, 0, 0, uint8_t(channels >> 8), uint8_t(channels), 0, 0, 0, 0,
                  uint8_t(bits >> 8), uint8_t(bits)};
    putBe32(comm, 10, frames);
    comm.insert(comm.end(), rate80.begin(), rate80.end());
    if (compression) comm.insert(comm.end(), compression, compression + 4);
    // Set only after the optional type has been appended: the body is 18 bytes without it and 22
    // with it.
    putBe32(comm, 4, uint32_t(comm.size() - 8));
    Bytes ssnd = {'S', 'S', 'N', 'D', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The 8 extra bytes are the zero offset and block size fields, which belong to the chunk's
    // body and precede the samples.
    putBe32(ssnd, 4, uint32_t(data.size() + 8));
    ssnd.insert(ssnd.end(), data.begin(), data.end());
    Bytes file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', compression ? uint8_t('C') : uint8_t('F')};
    file.insert(file.end(), comm.begin(), comm.end());
    file.insert(file.end(), ssnd.begin(), ssnd.end());
    putBe32(file, 4, uint32_t(file.size() - 8));
    return file;
}

// An 80-bit extended float: the exponent 0x400E less the bias 0x3FFF is 15, which makes the
// leading mantissa bits 0xAC44 the integer 44100.
const Bytes RATE_44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
const Bytes RATE_ZERO = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// An exponent with all its bits set stands for infinity, which has no integer value to use as a
// rate.
const Bytes RATE_INFINITE = {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};

TEST(SoundFile, EightBitValuesAndAiffCounts)
{
    TempDir dir;
    const std::string path = dir.file("a.aiff");
    // AIFF stores 8-bit samples signed, so 0xFF reads as -1, whereas the same byte in a WAV file
    // is 127.
    writeFile(path, aiffFile(1, 2, 8, RATE_44100, {0xFF, 0x80}));
    Opened o = openCapturing(path);
    ASSERT_NE(o.sound, nullptr) << o.log;
    EXPECT_EQ(readAll(o.sound), (std::vector<int16_t>{-1, -128}));
    EXPECT_TRUE(wave_close(o.sound));

    // 1000 stereo frames of 16 bits need 4000 bytes and count as 2000 samples. "NONE" marks AIFF-C
    // data as uncompressed, so the file is accepted.
    writeFile(path, aiffFile(2, 1000, 16, RATE_44100, Bytes(4000, 0), "NONE"));
    o = openCapturing(path);
    ASSERT_NE(o.sound, nullptr) << o.log;
    EXPECT_EQ(o.format.count, 2000u);
    EXPECT_EQ(o.format.rate, 44100u);
    // More than remains: only the remaining samples.
    ASSERT_TRUE(wave_seek(o.sound, 1990));
    int16_t buffer[50];
    EXPECT_EQ(wave_read(o.sound, buffer, 50), 10);
    // A read at the end returns 0 and not a negative value, so a caller can loop until nothing is
    // left.
    EXPECT_EQ(wave_read(o.sound, buffer, 50), 0);
    EXPECT_TRUE(wave_close(o.sound));
}

// The header still announces the full length after the cut, so the right count can come only from
// the bytes that are present.
TEST(SoundFile, TruncatedDataIsCountedAsPresent)
{
    TempDir dir;
    const std::string path = dir.file("t.wav");
    makeWithSox(path, 44100, 16, 2);
    const std::vector<int16_t> expected = soxSamples(path, 16);
    Bytes file = readFile(path);
    // Guards the subtraction below, which would wrap round to a huge size for a smaller file.
    ASSERT_GT(file.size(), 101u);
    file.resize(file.size() - 101);  // ends inside a sample
    writeFile(path, file);
    Opened o = openCapturing(path);
    ASSERT_NE(o.sound, nullptr) << o.log;
    // 101 bytes are 50 whole samples and one byte of another, which is dropped too: 4410 - 51 =
    // 4359. The count may thus be odd in a stereo file and end within a frame.
    const size_t kept = expected.size() - 51;
    EXPECT_EQ(o.format.count, kept);
    EXPECT_EQ(readAll(o.sound), std::vector<int16_t>(expected.begin(), expected.begin() + std::ptrdiff_t(kept)));
    EXPECT_TRUE(wave_close(o.sound));
}

struct BadCase {
    const char* what;
    Bytes file;
    const char* line;  // expected stderr text; empty: silent refusal
};

TEST(SoundFile, MalformedHeadersAreRefusedWithTheirMessage)
{
    const Bytes data = {0, 0, 0, 0};
    Bytes truncatedChunk = riffFile(pcmFormat(1, 1, 8000, 16), data);
    // Keeps the form header, the whole format chunk and 3 of the 8 header bytes of the data chunk.
    // The form size still promises more, so the reader meets the end of the file inside a header.
    truncatedChunk.resize(12 + 8 + 16 + 3);  // cut inside the data chunk header
    Bytes noRoom = riffFile(pcmFormat(1, 1, 8000, 16), data);
    // A form size of 4 covers just the "WAVE" type, so the chunks that follow lie outside the
    // form.
    putLe32(noRoom, 4, 4);
    Bytes onlyFmt = riffFile(pcmFormat(1, 1, 8000, 16), data);
    onlyFmt.resize(12 + 8 + 16);
    // Unlike the cut file above, this one has a form size that matches its 36 bytes, so the chunk
    // list ends properly and the data chunk is simply absent.
    putLe32(onlyFmt, 4, uint32_t(onlyFmt.size() - 8));
    Bytes hugeChunk = riffFile(pcmFormat(1, 1, 8000, 16), data);
    putLe32(hugeChunk, 16, 0xFFFFFFF0u);  // fmt claims to run far past the end of the file
    const std::string prefix = "tavelo 0.xx: ";
    const BadCase cases[] = {
        {"float data", riffFile(pcmFormat(3, 1, 8000, 32), data), "riff_open: bad format: only PCM data is supported"},
        {"extensible float", riffFile(extensibleFormat(2, 16, 3), data),
         "riff_open: bad format: only PCM data is supported"},
        {"no room for chunks", noRoom, "riff_open: bad format: format chunk not found"},
        {"no data chunk", onlyFmt, "riff_open: bad format: data chunk not found"},
        {"fmt past the end", hugeChunk, "riff_open: bad format: data chunk not found"},
        {"cut chunk header", truncatedChunk, "riff_open: bad format: EOF encountered where chunk expected"},
        {"short fmt", riffFile(Bytes(10, 1), data), "riff_open: bad format: format chunk too short"},
        {"0 bits", riffFile(pcmFormat(1, 1, 8000, 0), data), "riff_open: bad format: only 8-bit and 16-bit audio supported"},
        {"24 bits", riffFile(pcmFormat(1, 1, 8000, 24), data), "riff_open: bad format: only 8-bit and 16-bit audio supported"},
        {"0 channels", riffFile(pcmFormat(1, 0, 8000, 16), data), "riff_open: bad format: only mono and stereo audio supported"},
        {"3 channels", riffFile(pcmFormat(1, 3, 8000, 16), data), "riff_open: bad format: only mono and stereo audio supported"},
        {"rate 0", riffFile(pcmFormat(1, 2, 0, 16), data), "riff_open: bad format: sample rate out of range"},
        {"rate 2^31", riffFile(pcmFormat(1, 2, 0x80000000u, 16), data), "riff_open: bad format: sample rate out of range"},
        {"aiff no comm", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}, "aiff_open: bad format: did not find common chunk"},
        {"aiff rate 0", aiffFile(1, 2, 16, RATE_ZERO, data), "aiff_open: bad format: sample rate out of range"},
        {"aiff rate infinite", aiffFile(1, 2, 16, RATE_INFINITE, data), "aiff_open: bad format: sample rate out of range"},
        {"aiff 3 channels", aiffFile(3, 2, 16, RATE_44100, data), "aiff_open: bad format: only mono and stereo audio supported"},
        {"aifc compressed", aiffFile(1, 2, 16, RATE_44100, data, "sowt"),
         "aiff_open: bad format: compressed AIFF-C files not supported"},
        {"not a sound file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, ""},
        {"empty", Bytes{}, ""},
    };
    TempDir dir;
    const std::string path = dir.file("bad.snd");
    for (const BadCase& c : cases) {
        writeFile(path, c.file);
        Opened o = openCapturing(path);
        EXPECT_EQ(o.sound, nullptr) << c.what;
        // Code 2 means the file could be opened but not accepted, both with a message and without
        // one. A file that cannot be opened gives 1.
        EXPECT_EQ(o.error, 2) << c.what;
        // Compares the complete output, so a second message would fail as well. For an empty
        // `line` not even the prefix may appear.
        EXPECT_EQ(o.log, c.line[0] ? prefix + c.line + "\n" : "") << c.what;
        // Reached only when a bad file was accepted after all; closing it releases the file before
        // the next case overwrites the same path.
        if (o.sound) {
            EXPECT_TRUE(wave_close(o.sound));
        }
    }

    // AIFF without sound data, and a common chunk cut short.
    Bytes aiff = aiffFile(1, 2, 16, RATE_44100, data);
    // 12 bytes of form header and the 26-byte common chunk, so the cut falls exactly in front of
    // the sound data chunk.
    Bytes noSound(aiff.begin(), aiff.begin() + 12 + 26);
    putBe32(noSound, 4, uint32_t(noSound.size() - 8));
    writeFile(path, noSound);
    Opened o = openCapturing(path);
    EXPECT_EQ(o.sound, nullptr);
    EXPECT_EQ(o.log, prefix + "aiff_open: bad format: did not find sound data chunk\n");
    // Leaves 6 of the common chunk's 18 body bytes. The form size is not adjusted, so this is a
    // file that ends too early, not a complete one with a short chunk.
    Bytes cutCommon(aiff.begin(), aiff.begin() + 12 + 8 + 6);
    writeFile(path, cutCommon);
    o = openCapturing(path);
    EXPECT_EQ(o.sound, nullptr);
    EXPECT_EQ(o.log, prefix + "aiff_open: bad format: EOF encountered in common chunk\n");
}

TEST(SoundFile, MissingFileGivesErrorOneAndTheFopenLine)
{
    TempDir dir;
    const std::string path = dir.file("missing.wav");
    Opened o = openCapturing(path);
    EXPECT_EQ(o.sound, nullptr);
    EXPECT_EQ(o.error, 1);
    EXPECT_EQ(o.log, "tavelo 0.xx: fopen " + path + ": No such file or directory\n");
}

TEST(SoundFile, WritesWhatSoxReads)
{
    TempDir dir;
    struct Case {
        int rate, bits, channels;
    } cases[] = {{44100, 16, 2}, {22050, 16, 1}, {48000, 8, 1}, {11025, 8, 2}};
    for (const Case& c : cases) {
        const std::string path = dir.file("w.wav");
        SoundFileFormat format;
        format.rate = uint32_t(c.rate);
        format.bits = uint8_t(c.bits);
        format.channels = uint8_t(c.channels);
        format.formatIndex = SOUND_FORMAT_RIFF;
        SoundFile* sound = wave_create(path.c_str(), &format);
        ASSERT_NE(sound, nullptr);
        std::vector<int16_t> written;
        const int limit = c.bits == 8 ? 127 : 32767;
        // The remainder lies in 0 to 2 * limit, so the samples range from -limit to limit: at 8
        // bits the first two are -127 and 7919 % 255 - 127 = -113. The largest product, about 47.5
        // million, fits an int. An odd frame count gives the 8-bit mono file an odd number of data
        // bytes.
        for (int i = 0; i < 3001 * c.channels; ++i) written.push_back(int16_t((i * 7919) % (2 * limit + 1) - limit));
        // In two pieces, the first larger than the module's own buffer of 8 KiB.
        const int32_t first = int32_t(written.size()) - 1000;
        ASSERT_TRUE(wave_write(sound, written.data(), first));
        // The second call has to carry on where the first one stopped: 16-bit stereo is split into
        // 5002 and 1000 samples.
        ASSERT_TRUE(wave_write(sound, written.data() + first, 1000));
        EXPECT_EQ(sound->count, int32_t(written.size()));
        // Closed before sox opens the path, so that sox reads the finished file.
        EXPECT_TRUE(wave_close(sound));

        const std::string info = runText("sox --i " + quoted(path));
        EXPECT_NE(info.find("Channels       : " + std::to_string(c.channels)), std::string::npos) << info;
        EXPECT_NE(info.find("Sample Rate    : " + std::to_string(c.rate)), std::string::npos) << info;
        EXPECT_NE(info.find("Precision      : " + std::to_string(c.bits) + "-bit"), std::string::npos) << info;
        // sox counts samples per channel, so it reports 3001 for stereo too, where the module's
        // own count is 6002.
        EXPECT_NE(info.find(std::to_string(3001) + " samples"), std::string::npos) << info;
        EXPECT_EQ(soxSamples(path, c.bits), written);
    }
}

// Pins the exact bytes of an odd-sized 8-bit file: a 44-byte header and three samples, with no pad
// byte after them.
TEST(SoundFile, ThreeEightBitSamplesMakeA47ByteFile)
{
    TempDir dir;
    const std::string path = dir.file("three.wav");
    SoundFileFormat format;
    format.rate = 8000;
    format.bits = 8;
    format.channels = 1;
    format.formatIndex = SOUND_FORMAT_RIFF;
    SoundFile* sound = wave_create(path.c_str(), &format);
    ASSERT_NE(sound, nullptr);
    const int16_t values[3] = {-128, 0, 127};
    ASSERT_TRUE(wave_write(sound, values, 3));
    EXPECT_TRUE(wave_close(sound));
    const Bytes file = readFile(path);
    ASSERT_EQ(file.size(), 47u);
    // The form size is the file's 47 bytes less the first 8. The data size at offset 40 is the 3
    // sample bytes alone.
    EXPECT_EQ(le32(file, 4), 39u);
    EXPECT_EQ(le32(file, 40), 3u);
    EXPECT_EQ(file[44], 0x00);
    // Writing adds 128 to turn signed samples into WAV's unsigned bytes: -128 becomes 0x00, 0
    // becomes 0x80 and 127 becomes 0xFF.
    EXPECT_EQ(file[45], 0x80);
    EXPECT_EQ(file[46], 0xFF);
}

TEST(SoundFile, SeekRefusals)
{
    TempDir dir;
    const std::string path = dir.file("s.wav");
    SoundFileFormat format;
    format.rate = 8000;
    format.bits = 16;
    format.channels = 1;
    format.formatIndex = SOUND_FORMAT_RIFF;
    SoundFile* writer = wave_create(path.c_str(), &format);
    ASSERT_NE(writer, nullptr);
    const int16_t values[4] = {1, 2, 3, 4};
    ASSERT_TRUE(wave_write(writer, values, 4));
    testing::internal::CaptureStderr();
    // Even position 0 is refused on a writer, so the refusal depends on the mode and not on the
    // range. The sound stays usable and is closed normally afterwards.
    EXPECT_FALSE(wave_seek(writer, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavelo 0.xx: wave_seek: seek only supported for files opened in read mode\n");
    EXPECT_TRUE(wave_close(writer));

    Opened o = openCapturing(path);
    ASSERT_NE(o.sound, nullptr);
    // Leaves a position that is neither the start nor the end, so a refused seek that moved it
    // would be noticed.
    ASSERT_TRUE(wave_seek(o.sound, 2));
    testing::internal::CaptureStderr();
    // The file holds 4 samples, so 5 lies just past the last valid position and -1 just before the
    // first.
    EXPECT_FALSE(wave_seek(o.sound, 5));
    EXPECT_FALSE(wave_seek(o.sound, -1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavelo 0.xx: wave_seek: attempting to position out of file\n"
              "tavelo 0.xx: wave_seek: attempting to position out of file\n");
    EXPECT_EQ(o.sound->position, 2);
    int16_t out[4] = {};
    // Two of the four samples remain after position 2. Getting 3 and 4 shows that the refused
    // seeks left the underlying file in place as well as the `position` field.
    EXPECT_EQ(wave_read(o.sound, out, 4), 2);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 4);
    ASSERT_TRUE(wave_seek(o.sound, 4));  // the end itself is a valid position
    EXPECT_TRUE(wave_close(o.sound));
}

}  // namespace
