// Opening sound files into the pool and making samples from data.
#include "samples/SamplePool.h"

#include "SampleTestTools.h"

#include "core/ChunkReader.h"

#include <gtest/gtest.h>

using namespace sampletest;

namespace {

// Sound files are opened by path and samples are made from raw values, byte streams or other
// samples; the tests then check the error codes, names and folders and the files left on disk.
// Small data stays in memory, while data above a size limit is written as a wave file into the
// temporary folder. Sox reads such files back as an independent check.
class Opening : public PoolTest {
protected:
    // Derives the header from the values: 3000 values in 2 channels make 1500 frames and 6000
    // bytes.
    Sample* fromData(const std::string& name, const std::vector<int16_t>& values, int channels = 1)
    {
        SampleFormatHeader header;
        header.rate = 22050;
        header.bitsPerSample = 16;
        header.channels = uint8_t(channels);
        header.frames = uint32_t(values.size() / size_t(channels));
        return pool.createSampleFromData(name, header, values.data(), nullptr, uint32_t(values.size() * 2), true,
                                         true, 0, 0);
    }
    std::string tempFolder() { return (dir.path() / "Temporary Files").string(); }
};

TEST_F(Opening, ErrorCodes)
{
    // 300 letters x form no valid header of any kind, so only the extension and the probing flag
    // decide which error comes back.
    writeFile(dir.file("junk.txt"), Bytes(300, 'x'));
    writeFile(dir.file("junk.wav"), Bytes(300, 'x'));
    writeFile(dir.file("junk.mp3"), Bytes(300, 'x'));
    struct Case {
        const char* name;
        bool probeAll;
        int32_t error;
    } cases[] = {{"missing.wav", false, SAMPLE_OPEN_CANNOT_OPEN},
                 {"junk.wav", false, SAMPLE_OPEN_WAVE_FORMAT},
                 {"junk.mp3", false, SAMPLE_OPEN_MP3},
                 {"junk.txt", false, SAMPLE_OPEN_NOT_RECOGNIZED},
                 {"junk.wav", true, SAMPLE_OPEN_NOT_RECOGNIZED}};
    for (const Case& c : cases) {
        // Reset for each case, so that an error left from the case before cannot pass.
        int32_t error = -1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(pool.openSample(dir.file(c.name), true, &error, c.probeAll), nullptr) << c.name;
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, c.error) << c.name;
    }
    // A failed open leaves nothing behind in the pool.
    EXPECT_EQ(pool.count(), 0);
}

TEST_F(Opening, SameNameIgnoringCaseFromAnotherFolderIsThePooledSample)
{
    writeWav16(dir.file("Drums.wav"), 44100, 1, std::vector<int16_t>(100, 3));
    std::filesystem::create_directory(dir.path() / "other");
    // Length and content differ from the first file, yet the open below returns the sample already
    // pooled: the name alone decides.
    writeWav16(dir.file("other/drums.WAV"), 44100, 1, std::vector<int16_t>(50, 4));
    int32_t error = -1;
    Sample* first = pool.openSample(dir.file("Drums.wav"), true, &error, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host.browsed, dir.path().string());
    EXPECT_EQ(first->folder, dir.path().string());
    // A marker value that shows whether the next call writes the error at all.
    error = 77;
    EXPECT_EQ(pool.openSample(dir.file("other/drums.WAV"), true, &error, false), first);
    EXPECT_EQ(error, 77);  // not written for a pooled sample
    EXPECT_EQ(pool.count(), 1);
    // A bare name opens from the folder of the last file opened.
    EXPECT_EQ(pool.currentFolder(), (dir.path() / "other").string());
    error = -1;
    Sample* bare = pool.openSample("drums.WAV", false, &error, false);
    EXPECT_EQ(bare, first);
}

TEST_F(Opening, LongFolderNamesAreKeptWhole)
{
    std::filesystem::path deep = dir.path();
    // Six names of 40 characters with their separators add 246 characters to the base folder,
    // which takes the whole path past 260.
    for (int i = 0; i < 6; ++i) deep /= std::string(40, char('a' + i));
    std::filesystem::create_directories(deep);
    writeWav16((deep / "x.wav").string(), 8000, 1, std::vector<int16_t>(10, 1));
    int32_t error = -1;
    // This open fails because z.wav does not exist, but it still makes the deep folder the current
    // one. The bare name x.wav below relies on that.
    EXPECT_EQ(pool.openSample((deep / "z.wav").string(), false, &error, false), nullptr);
    EXPECT_EQ(error, SAMPLE_OPEN_CANNOT_OPEN);
    Sample* s = pool.openSample("x.wav", true, &error, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->folder, deep.string());
    EXPECT_GT(s->folder.size(), 260u);
}

TEST_F(Opening, NameSequenceForSamplesMadeFromData)
{
    const std::vector<int16_t> values(100, 7);
    // Each sample stays in the pool, so the next one of the same name finds it taken and gets one
    // more underscore before the extension.
    const char* expected[] = {"loop.wav", "loop_.wav", "loop__.wav"};
    for (const char* name : expected) {
        Sample* s = fromData("loop.wav", values);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->name, name);
        EXPECT_EQ(s->folder, tempFolder());
        EXPECT_EQ(s->colour, 0x808080u);
    }
    // A file of that name in the temporary folder counts as taken too.
    writeFile(tempFolder() + "/beat", Bytes(4, 0));
    // No sample is called beat, so only a look at the disk can find the name taken. Without an
    // extension the underscore goes in front.
    Sample* s = fromData("beat", values);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "_beat");
    // From a buffer with a base sample: its name up to the first dot, then "_.wav".
    Sample* base = pool.findByName("loop.wav");
    Sample* copy = pool.createSampleFromBuffer(base, "", 22050, 16, 1, 100, values.data(), true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "loop___.wav");  // loop_.wav and loop__.wav exist
    // Three loops, one beat and the copy.
    EXPECT_EQ(pool.count(), 5);
}

TEST_F(Opening, NamesFromOutsideStayInsideTheTemporaryFolder)
{
    // 0x200001 values of two bytes are 4194306 bytes.
    const std::vector<int16_t> values(0x200001, 1);  // above the limit: a file is written
    // Everything up to the last slash or backslash is dropped, and so are control characters.
    // Where no usable name is left, sample.wav stands in. The order of the cases matters: "..",
    // the empty name and "dir/" come to that name in turn, so the second and third get one and two
    // underscores.
    struct Case {
        const char* given;
        const char* made;
    } cases[] = {{"../../escape.wav", "escape.wav"}, {"..", "sample.wav"},       {"", "sample_.wav"},
                 {"a\\b\\c.wav", "c.wav"},           {"bad\x01\x1f.wav", "bad.wav"}, {"dir/", "sample__.wav"}};
    for (const Case& c : cases) {
        Sample* s = fromData(c.given, values);
        ASSERT_NE(s, nullptr) << c.given;
        EXPECT_EQ(s->name, c.made) << c.given;
        EXPECT_TRUE(std::filesystem::exists(tempFolder() + "/" + c.made)) << c.given;
    }
    Sample* longName = fromData(std::string(300, 'n') + ".wav", {1, 2});
    ASSERT_NE(longName, nullptr);
    // The 304 characters given are cut to 127, and the extension goes with the rest.
    EXPECT_EQ(longName->name.size(), 127u);
    // Two-byte characters: the cut falls before the one that does not fit.
    std::string accents;
    for (int i = 0; i < 100; ++i)
        accents += "\xC3\xA9";
    Sample* wide = fromData(accents, {1, 2});
    ASSERT_NE(wide, nullptr);
    // 63 characters take 126 bytes, and a 64th would need 128, one more than fits.
    EXPECT_EQ(wide->name.size(), 126u);
    EXPECT_EQ(static_cast<unsigned char>(wide->name.back()), 0xA9u) << "cut inside a character";
    // From the temporary folder, one step up leads to the test folder and two steps to its parent,
    // so both places are checked.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "escape.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.wav"));
}

TEST_F(Opening, EightBitDataIsWidened)
{
    // Signed bytes are scaled by 256: 127 becomes 32512 and -128 becomes -32768, so silence stays
    // 0.
    const std::vector<int8_t> bytes = {0, 1, -1, 127, -128};
    SampleFormatHeader header;
    header.rate = 8000;
    header.bitsPerSample = 8;
    header.channels = 1;
    header.frames = 5;
    Sample* s = pool.createSampleFromData("eight.wav", header, bytes.data(), nullptr, 5, true, true, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->functions.getBitsPerSample(s), 16);
    EXPECT_EQ(readRange(s, 0, 5), (std::vector<int16_t>{0, 256, -256, 32512, -32768}));
}

TEST_F(Opening, DataFromAStreamAndWrittenFilesAreWavesSoxReads)
{
    // Little-endian 16-bit stereo frames in a byte source, above the limit.
    const int32_t frames = 0x110000;
    Bytes raw(size_t(frames) * 4);
    std::vector<int16_t> values(size_t(frames) * 2);
    for (size_t i = 0; i < values.size(); ++i) {
        // The product wraps at 16 bits, so both signs occur: i = 2521 gives 32773, stored as
        // -32763.
        values[i] = int16_t(i * 13);
        // Low byte first: -2, which is 0xFFFE, is stored as FE FF.
        raw[2 * i] = uint8_t(values[i]);
        raw[2 * i + 1] = uint8_t(uint16_t(values[i]) >> 8);
    }
    MemoryByteSource source(raw);
    ChunkReader stream(source);
    SampleFormatHeader header;
    header.rate = 32000;
    header.bitsPerSample = 16;
    header.channels = 2;
    header.frames = uint32_t(frames);
    Sample* s = pool.createSampleFromData("stream.wav", header, nullptr, &stream, uint32_t(raw.size()), true, true, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->functions.isInMemory(s), 0);
    // The whole stream must be consumed, so that a caller reading on would find its next data.
    EXPECT_TRUE(stream.atEnd());
    const std::string info = runText("sox --i " + quoted(s->path()));
    EXPECT_NE(info.find("Sample Rate    : 32000"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_EQ(samples16(run("sox -D " + quoted(s->path()) + " -t raw -e signed -b 16 -L -")), values);
    EXPECT_EQ(readRange(s, 1000, 1003),
              (std::vector<int16_t>{values[2000], values[2001], values[2002], values[2003], values[2004], values[2005]}));

    // A whole stored RIFF file is copied as it is, all its bytes.
    const Bytes file = readFile(s->path());
    MemoryByteSource fileSource(file);
    ChunkReader fileStream(fileSource);
    // The size is now that of the whole file with its header, not just of the sample data.
    Sample* copy = pool.createSampleFromData("copy.wav", header, nullptr, &fileStream, uint32_t(file.size()), true,
                                             true, 0, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(readFile(copy->path()), file);
    // The range runs one frame past the end, so the last frame is followed by the first.
    EXPECT_EQ(readRange(copy, frames - 1, frames + 1),
              (std::vector<int16_t>{values[values.size() - 2], values.back(), values[0], values[1]}));
}

TEST_F(Opening, WriteWavFromTheSampleItself)
{
    std::vector<int16_t> values(3000);
    // Runs from -20000 to 30983 and so never leaves the 16-bit range.
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(i * 17 - 20000);
    Sample* s = fromData("self.wav", values, 2);
    ASSERT_NE(s, nullptr);
    s->name = "written.wav";
    SampleFormatHeader header;
    header.rate = 22050;
    header.bitsPerSample = 16;
    header.channels = 2;
    header.frames = 1500;
    // With neither data nor a stream given, the values written are the sample's own.
    ASSERT_TRUE(Sample::writeWav(s, nullptr, nullptr, 0, header));
    EXPECT_EQ(samples16(run("sox -D " + quoted(s->path()) + " -t raw -e signed -b 16 -L -")), values);
    // The name was taken: a second write refuses to replace the file.
    EXPECT_FALSE(Sample::writeWav(s, nullptr, nullptr, 0, header));
    // Taken before the release, after which the sample may no longer be used.
    const std::string path = s->path();
    EXPECT_TRUE(pool.releaseSample(s));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Opening, FindFirstSound)
{
    std::vector<int16_t> values(2 * 8000, 0);
    // Cycles through -255 to 255, all of which count as silence.
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(int(i % 511) - 255);
    // The second channel of frame 5000, just over the limit and negative: a sound in either
    // channel counts, and the result is a frame number, not the index 10001.
    values[2 * 5000 + 1] = -256;
    Sample* s = fromData("quiet.wav", values, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Sample::findFirstSound(s), 5000);
    // A steady 255 never passes the limit, so there is no first sound and the result is -1.
    Sample* silent = fromData("silent.wav", std::vector<int16_t>(100, 255));
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(Sample::findFirstSound(silent), -1);
}

TEST_F(Opening, DiscardedSampleFromDataRemovesItsFile)
{
    Sample* s = fromData("gone.wav", std::vector<int16_t>(0x200001, 2));
    ASSERT_NE(s, nullptr);
    // Unlinking only takes the sample off the pool's list. Its file stays until deleteIfUnlisted
    // removes both, so the path is copied before that call.
    pool.unlink(s);
    const std::string path = s->path();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(pool.deleteIfUnlisted(s));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
