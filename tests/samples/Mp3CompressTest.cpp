/*
 * Checks the compression of a pool sample into a temporary MP3 file, from the padding with silence
 * to the lifetime of the file. The fixture gives each test a private program folder and pool, and
 * makes samples either from a generated wave or from raw PCM. With the fake encoder the tests
 * count chunks and bytes exactly; with the real encoders they make the input with sox and decode
 * the result with mpg123, so both programs must be on the path. An encoder system has to be
 * initialised and selected before compressing.
 */
#include "samples/Mp3Compress.h"

#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"
#include "samples/Mp3EncoderSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "tests/samples/fakeenc/FakeEncoderState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string fakeFolder()
{
    return std::string(MARVANE_TEST_BINARY_DIR) + "/samples/fakeenc/lameonly";
}

std::string buildFolder()
{
    // The parent of the test build directory, where the real encoder library is looked for. The
    // ".." is resolved here so that a plain path is passed on.
    return std::filesystem::weakly_canonical(std::filesystem::path(MARVANE_TEST_BINARY_DIR) / "..").string();
}

std::vector<int16_t> readRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two bytes per sample; an odd last byte is dropped, and a file that cannot be opened gives an
    // empty list.
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The low byte comes first, so 0x40, 0x1F becomes 0x1F40 = 8000. The casts to uint8_t are
        // needed because char may be signed: a low byte of 0x80 or more would otherwise fill the
        // high byte with ones.
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                          (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

// A pool whose program folder (and so its temporary folder) is private to the test.
class Mp3CompressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mp3compress_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable copy that ends in a
        // null.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        folder = buffer.data();
        // Must come before the pool is initialised, or its temporary folder would lie outside the
        // private one.
        setProgramFolder(folder);
        ASSERT_TRUE(pool.init());
    }
    void TearDown() override
    {
        // Samples go while their pool still exists, then the pool and the encoders are shut down,
        // and only then is the folder deleted. The error code keeps a failed deletion from
        // throwing.
        for (Sample* s : made) {
            pool.deleteIfUnlisted(s);
        }
        pool.shutdown();
        mp3EncodersShutdown();
        setProgramFolder({});
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    FakeEncoderState* useFakeEncoder()
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used
        // here. Callers check the returned pointer, which is null when the symbol is missing.
        EXPECT_TRUE(mp3EncodersInit(fakeFolder().c_str()));
        mp3EncoderSelect(1, 1, 128);
        EXPECT_TRUE(probe.open(fakeFolder() + "/lameenc.so"));
        auto fn = reinterpret_cast<FakeEncoderStateFn>(probe.symbol("fakeEncoderState"));
        return fn != nullptr ? fn() : nullptr;
    }

    // Silence up to soundAt, then a loud square wave.
    Sample* makeSample(uint32_t rate, uint8_t channels, int32_t frames, int32_t soundAt)
    {
        std::vector<int16_t> pcm(static_cast<std::size_t>(frames) * channels, 0);
        for (int32_t f = soundAt; f < frames; ++f) {
            for (uint8_t c = 0; c < channels; ++c) {
                // The sign changes every 50 frames and the value is never zero, so the first sound
                // is exactly at soundAt. If soundAt equals frames, the loop does not run and the
                // sample is silent.
                pcm[static_cast<std::size_t>(f) * channels + c] = (f / 50) % 2 ? 8000 : -8000;
            }
        }
        return makeSample(rate, channels, pcm);
    }

    Sample* makeSample(uint32_t rate, uint8_t channels, const std::vector<int16_t>& pcm)
    {
        SampleFormatHeader header;
        header.rate = rate;
        header.bitsPerSample = 16;
        header.channels = channels;
        // The list holds interleaved samples: 200 values in stereo are 100 frames, and 400 bytes
        // in the call below.
        header.frames = static_cast<uint32_t>(pcm.size() / channels);
        header.dataType = SAMPLE_DATA_PCM;
        Sample* sample = pool.createSampleFromData("sound.wav", header, pcm.data(), nullptr,
                                                   static_cast<uint32_t>(pcm.size() * 2), false, false, 0, 0);
        // A failed creation is returned as null and not recorded, so TearDown only sees samples
        // that exist.
        if (sample != nullptr) {
            made.push_back(sample);
        }
        return sample;
    }

    std::vector<std::filesystem::path> mp3Files()
    {
        std::vector<std::filesystem::path> files;
        // The order of directory entries is not fixed, so tests compare the list itself only when
        // one file is expected, and otherwise its size.
        for (const auto& entry : std::filesystem::directory_iterator(pool.enterTempFolder())) {
            if (entry.path().extension() == ".mp3") {
                files.push_back(entry.path());
            }
        }
        return files;
    }

    std::string folder;
    SamplePool pool;
    DynamicLibrary probe;
    std::vector<Sample*> made;
};

} // namespace

TEST_F(Mp3CompressTest, ChunkCountsSilenceAndScaledPositions)
{
    FakeEncoderState* fake = useFakeEncoder();
    ASSERT_NE(fake, nullptr);
    struct Case {
        uint32_t rate;
        uint8_t channels;
        int32_t frames;
        int32_t soundAt;
        int32_t chunks;         // silence, sound, two silent, at least seven in all
        int32_t firstSound;     // at the encoder's 44100 Hz
    };
    // One silent chunk, the sound rounded up to chunks of 1152 frames, and two silent ones. 10000
    // frames need 9, which gives 1 + 9 + 2 = 12; at 22050 Hz they become 20000 frames, need 18 and
    // give 21. 3456 frames fill exactly 3 chunks, and the sum of 6 is raised to 7.
    const Case cases[] = {
        {44100, 2, 100, 10, 7, 10},
        {44100, 1, 1152, 0, 7, 0},
        {44100, 2, 10000, 5000, 12, 5000},
        {22050, 2, 10000, 5000, 21, 10000}, // 20000 frames at 44100 Hz
        {44100, 2, 3456, 3456, 7, -1},      // silent throughout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.frames << " frames");
        Sample* sample = makeSample(c.rate, c.channels, c.frames, c.soundAt);
        ASSERT_NE(sample, nullptr);
        // The fake's counter keeps running over all cases, so only the difference belongs to this
        // one.
        const int32_t before = fake->chunks;
        std::string name;
        ASSERT_TRUE(compressMp3(sample, name));
        EXPECT_EQ(fake->chunks - before, c.chunks);
        EXPECT_EQ(fake->lastNonZero, -1); // ends in silence
        EXPECT_EQ(sample->sourceInfo->alignFlag, 1);
        EXPECT_EQ(sample->sourceInfo->firstSoundFrame, c.firstSound);
        EXPECT_EQ(sample->sourceInfo->encoderRate, 44100);
        EXPECT_EQ(sample->sourceInfo->tempMp3Name, name);
        // The fake writes 4000 bytes per chunk and 7 at the flush: 12 chunks make 48007 bytes.
        EXPECT_EQ(std::filesystem::file_size(name), static_cast<uintmax_t>(c.chunks) * 4000u + 7u);
    }
}

TEST_F(Mp3CompressTest, OneFileInThePoolsPrivateFolderPerSample)
{
    ASSERT_NE(useFakeEncoder(), nullptr);
    Sample* sample = makeSample(44100, 2, 2000, 0);
    ASSERT_NE(sample, nullptr);
    std::string first;
    ASSERT_TRUE(compressMp3(sample, first));
    const std::filesystem::path path(first);
    EXPECT_TRUE(std::filesystem::equivalent(path.parent_path(), pool.enterTempFolder()));
    EXPECT_EQ(path.filename().string().rfind("mp3_", 0), 0u);
    EXPECT_EQ(std::filesystem::status(path).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // A second save makes a new file and drops the first one.
    std::string second;
    ASSERT_TRUE(compressMp3(sample, second));
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(mp3Files(), std::vector<std::filesystem::path>{std::filesystem::path(second)});

    // Another sample gets its own.
    Sample* other = makeSample(44100, 1, 500, 0);
    ASSERT_NE(other, nullptr);
    std::string third;
    ASSERT_TRUE(compressMp3(other, third));
    EXPECT_EQ(mp3Files().size(), 2u);

    // Each file is deleted with its sample.
    std::erase(made, other);
    // The sample was taken off the fixture's list first; otherwise TearDown would hand a dangling
    // pointer to the pool.
    delete other;
    EXPECT_FALSE(std::filesystem::exists(third));
    EXPECT_EQ(mp3Files(), std::vector<std::filesystem::path>{std::filesystem::path(second)});
}

TEST_F(Mp3CompressTest, NoEncoderMeansNoFile)
{
    Sample* sample = makeSample(44100, 2, 2000, 0);
    ASSERT_NE(sample, nullptr);
    // Starts with text in it to show that a failed call clears the name and does not leave an old
    // one behind.
    std::string name = "stale";
    EXPECT_FALSE(compressMp3(sample, name)); // no encoder system at all
    EXPECT_EQ(name, "");
    EXPECT_TRUE(mp3Files().empty());
    std::string none;
    EXPECT_FALSE(compressMp3(nullptr, none));
}

TEST_F(Mp3CompressTest, RealEncoderRoundTrip)
{
    ASSERT_TRUE(mp3EncodersInit(buildFolder().c_str()));
    mp3EncoderSelect(1, 1, 128);
    const std::string raw = folder + "/in.raw";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 -e signed-integer -t raw " + raw +
                           " synth 0.6 sine 660 vol 0.5 pad 0.1 0").c_str()),
              0);
    const std::vector<int16_t> pcm = readRaw(raw);
    Sample* sample = makeSample(44100, 2, pcm);
    ASSERT_NE(sample, nullptr);
    std::string name;
    // The sample has the encoder's rate already, so its frames are not resampled and can be
    // compared one by one with the decoded ones.
    ASSERT_TRUE(compressMp3(sample, name));
    // The sine starts at 0.1 s from its zero crossing.
    EXPECT_NEAR(sample->sourceInfo->firstSoundFrame, 4412, 3);

    const std::string decoded = folder + "/out.raw";
    ASSERT_EQ(std::system(("mpg123 -q -e s16 -s '" + name + "' > " + decoded + " 2>/dev/null").c_str()), 0);
    const std::vector<int16_t> out = readRaw(decoded);
    // One chunk of silence in front, then the codec's delay (576 + 529).
    const std::size_t lag = 1152 + 1105;
    // Makes sure that every index of the loop below exists. The lag is 2257 frames, or 4514
    // interleaved samples, and the decoded sound must reach that far beyond the input.
    ASSERT_GE(out.size(), (pcm.size() / 2 + lag) * 2);
    double signal = 0;
    double noise = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double y = out[i + lag * 2];
        signal += double(pcm[i]) * pcm[i];
        noise += (pcm[i] - y) * (pcm[i] - y);
    }
    // 20 dB means that the signal has 100 times the energy of the error. A lag wrong by a few
    // frames would already push the result below that.
    EXPECT_GT(10.0 * std::log10(signal / noise), 20.0);
}

// A sound at a quarter rate is compressed through the codec manager at any
// bitrate it offers: the format chosen is one its encoder takes.
TEST_F(Mp3CompressTest, LowRateSamplesCompressThroughTheCodecManagerAtAnyBitrate)
{
    ASSERT_TRUE(mp3EncodersInit(buildFolder().c_str()));
    for (const uint32_t rate : {8000u, 11025u, 12000u}) {
        for (const uint8_t channels : {1, 2}) {
            for (const int32_t kbits : {128, 320}) {
                SCOPED_TRACE(testing::Message() << rate << " Hz, " << int(channels) << " ch, " << kbits << " kbit/s");
                // Selected again in every round, because the bitrate is part of the selection.
                mp3EncoderSelect(MP3_SYSTEM_ACM, 1, kbits);
                const std::string raw = folder + "/low.raw";
                ASSERT_EQ(std::system(("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                       " -b 16 -e signed-integer -t raw " + raw + " synth 0.5 sine 440 vol 0.5")
                                          .c_str()),
                          0);
                Sample* sample = makeSample(rate, channels, readRaw(raw));
                ASSERT_NE(sample, nullptr);
                std::string name;
                ASSERT_TRUE(compressMp3(sample, name));
                // The sound keeps its own rate here and is not brought up to 44100 Hz as with the
                // fake encoder.
                EXPECT_EQ(sample->sourceInfo->encoderRate, int32_t(rate));
                const std::string decoded = folder + "/low.wav";
                ASSERT_EQ(std::system(("mpg123 -q -w " + decoded + " '" + name + "' 2>/dev/null").c_str()), 0);
                FILE* pipe = popen(("soxi -r " + decoded).c_str(), "r");
                ASSERT_NE(pipe, nullptr);
                // Filled with zeros, so that atoi reads an empty string and returns 0 if soxi
                // printed nothing; the check of fgets does not stop the test.
                char text[32] = {};
                EXPECT_NE(std::fgets(text, sizeof text, pipe), nullptr);
                pclose(pipe);
                EXPECT_EQ(std::atoi(text), int(rate));
            }
        }
    }
}
