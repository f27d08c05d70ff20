// MP3 samples: files and MP3 data in memory, decoded through the decoder
// manager, checked against mpg123's own decoding of lame-made files.
#include "samples/SamplePool.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace sampletest;

namespace {

// Sox makes a tone, lame encodes it, and mpg123's decode of the same MP3 is the reference that the
// pool's samples must match value for value. A test builds its MP3 first, takes the reference,
// then opens the file or hands its bytes to the pool and compares ranges. The three command-line
// programs therefore have to be installed.
class Mp3Samples : public PoolTest {
protected:
    // A lame-made MP3 of a sox-made sound.
    std::string makeMp3(const std::string& name, double seconds, int channels, const std::string& lameOptions)
    {
        const std::string wav = dir.file(name + ".src.wav");
        // For stereo, sox gives each channel its own tone, so swapped or merged channels would
        // show up in the comparison.
        const std::string synth = channels == 2 ? " synth " + std::to_string(seconds) + " sine 440 sawtooth 310"
                                                : " synth " + std::to_string(seconds) + " sine 523";
        // -D turns sox's dithering off, so the source has no random noise and is the same on every
        // run.
        run("sox -D -n -r 44100 -b 16 -c " + std::to_string(channels) + " " + quoted(wav) + synth + " vol 0.8");
        const std::string mp3 = dir.file(name);
        run("lame --quiet " + lameOptions + " " + quoted(wav) + " " + quoted(mp3));
        return mp3;
    }
    // The result is interleaved: a stereo file gives two values per frame, so callers divide by
    // the channel count to get frames.
    static std::vector<int16_t> mpg123Frames(const std::string& path)
    {
        return samples16(run("mpg123 -q -e s16 -s " + quoted(path)));
    }
    Sample* open(const std::string& path, bool probeAll = false, int32_t* errorOut = nullptr)
    {
        // -1 stays in place if the pool writes no error, which a caller can then see through
        // errorOut.
        int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, probeAll);
        if (errorOut) *errorOut = error;
        return s;
    }
};

TEST_F(Mp3Samples, SmallFilesDecodeWhollyIntoMemory)
{
    // The cases cover constant and variable bit rate, both channel counts, and a sound of 0.02 s,
    // which is 882 source samples and less than one 1152-sample MPEG-1 frame.
    struct Case {
        const char* name;
        double seconds;
        int channels;
        const char* options;
    } cases[] = {{"cbr.mp3", 1.0, 2, "-b 128"}, {"vbr.mp3", 2.0, 1, "-V 4"}, {"tiny.mp3", 0.02, 1, "-b 32"}};
    for (const Case& c : cases) {
        const std::string path = makeMp3(c.name, c.seconds, c.channels, c.options);
        const std::vector<int16_t> expected = mpg123Frames(path);
        int32_t error = -1;
        Sample* s = open(path, false, &error);
        ASSERT_NE(s, nullptr) << c.name << " error " << error;
        // The kind tells how the sample is held after opening, not what the file was: a wholly
        // decoded MP3 counts as PCM.
        EXPECT_EQ(s->functions.getKind(s), SAMPLE_KIND_PCM) << c.name;
        EXPECT_EQ(s->functions.isInMemory(s), 1) << c.name;
        EXPECT_EQ(s->functions.getChannels(s), c.channels);
        const int32_t frames = s->functions.getFrameCount(s);
        EXPECT_EQ(size_t(frames) * size_t(c.channels), expected.size()) << c.name;
        // 1.0 s at 44100 Hz must come back as exactly 44100 frames, so the encoder's delay and
        // padding are not counted.
        if (c.seconds == 1.0) {
            EXPECT_EQ(frames, 44100);
        }
        EXPECT_EQ(readRange(s, 0, frames), expected) << c.name;
    }
}

TEST_F(Mp3Samples, LargeFileReadsAnyRangeAsTheSequentialDecode)
{
    // 26 s of 16-bit stereo decode to 1146600 frames or 4586400 bytes, too much to be held
    // decoded. The resample option pins the rate to 44.1 kHz.
    const std::string path = makeMp3("long.mp3", 26.0, 2, "-b 128 -q 9 --resample 44.1");
    const std::vector<int16_t> expected = mpg123Frames(path);
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->functions.getKind(s), SAMPLE_KIND_MP3);
    EXPECT_EQ(s->functions.isInMemory(s), 0);
    // The index is built in the background. Waiting for it here makes the sample readable and its
    // length exact before any range is compared.
    pool.decoder.waitIndex(int32_t(s->sourceInfo->primaryStream));
    ASSERT_TRUE(Sample::isReadable(s));
    const int64_t total = int64_t(expected.size() / 2);
    // Builds what a looping read should return. For total - 300 to total + 400 it gives the last
    // 300 frames and then the first 400; total + 5 starts at frame 5.
    auto slice = [&](int64_t start, int64_t end) {
        std::vector<int16_t> out;
        for (int64_t f = start; f < end; ++f) {
            const size_t at = size_t(f % total) * 2;
            out.push_back(expected[at]);
            out.push_back(expected[at + 1]);
        }
        return out;
    };
    // Start, mid-frame, frame boundary, the end, across the end (it wraps) and past it.
    const int32_t ranges[][2] = {{0, 1000},
                                 {1152 * 10, 1152 * 10 + 2000},
                                 {500001, 503000},
                                 {int32_t(total) - 500, int32_t(total)},
                                 {int32_t(total) - 300, int32_t(total) + 400},
                                 {int32_t(total) + 5, int32_t(total) + 1205}};
    // Both read sources must give the same frames, and the ranges jump about, so the result may
    // not depend on where an earlier read stopped.
    for (const int32_t source : {SAMPLE_READ_SECONDARY, SAMPLE_READ_PRIMARY})
        for (const auto& r : ranges)
            EXPECT_EQ(readRange(s, r[0], r[1], source), slice(r[0], r[1])) << r[0] << " source " << source;
    // The index made the length exact.
    EXPECT_EQ(s->functions.getFrameCount(s), total);
}

TEST_F(Mp3Samples, ExtensionDecidesUnlessEveryDecoderIsTried)
{
    const std::string mp3 = makeMp3("real.mp3", 0.5, 1, "-b 64");
    // The bytes stay those of an MP3 and only the name claims a wave file, so the two opens below
    // differ in the probeAll flag alone.
    const std::string disguised = dir.file("disguised.wav");
    std::filesystem::copy_file(mp3, disguised);
    int32_t error = -1;
    // Keeps whatever the failing open prints out of the test log.
    testing::internal::CaptureStderr();
    EXPECT_EQ(open(disguised, false, &error), nullptr);
    (void)testing::internal::GetCapturedStderr();
    // The error is the wave decoder's own, which shows that the extension chose it and that no
    // other decoder was tried afterwards.
    EXPECT_EQ(error, SAMPLE_OPEN_WAVE_FORMAT);
    Sample* s = open(disguised, true, &error);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(error, SAMPLE_OPEN_OK);
    EXPECT_EQ(readRange(s, 0, s->functions.getFrameCount(s)), mpg123Frames(mp3));
}

TEST_F(Mp3Samples, Mp3DataInMemory)
{
    const std::string mp3 = makeMp3("data.mp3", 1.0, 2, "-b 128");
    const Bytes bytes = readFile(mp3);
    const std::vector<int16_t> expected = mpg123Frames(mp3);
    SampleFormatHeader header;
    header.rate = 44100;
    header.bitsPerSample = 16;
    header.channels = 2;
    // The header describes the decoded sound, so its frame count comes from the reference decode,
    // while the size passed below is that of the MP3 bytes.
    header.frames = uint32_t(expected.size() / 2);
    header.dataType = SAMPLE_DATA_MP3;
    Sample* s = pool.createSampleFromData("data.mp3", header, bytes.data(), nullptr, uint32_t(bytes.size()), true,
                                          true, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->functions.getKind(s), SAMPLE_KIND_PCM);
    EXPECT_EQ(readRange(s, 0, int32_t(header.frames)), expected);

    // A header whose channel count differs from the MP3's is refused.
    header.channels = 1;
    EXPECT_EQ(pool.createSampleFromData("mono.mp3", header, bytes.data(), nullptr, uint32_t(bytes.size()), true, true,
                                        0, 0),
              nullptr);
}

// The format is fixed by the first part: the stereo frames that follow must come out as one
// channel.
TEST_F(Mp3Samples, MonoThenStereoKeepsOneFormat)
{
    const std::string mono = makeMp3("m.mp3", 0.5, 1, "-b 64");
    const std::string stereo = makeMp3("s.mp3", 0.5, 2, "-b 128");
    Bytes joined = readFile(mono);
    const Bytes second = readFile(stereo);
    joined.insert(joined.end(), second.begin(), second.end());
    const std::string path = dir.file("joined.mp3");
    writeFile(path, joined);
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->functions.getChannels(s), 1);
    const int32_t frames = s->functions.getFrameCount(s);
    // The mono part alone is 22050 frames, so a larger count means that the stereo part was
    // counted too.
    EXPECT_GT(frames, 44100 / 2);
    // Every frame reads, as one channel, within the buffer it was given.
    const std::vector<int16_t> all = readRange(s, 0, frames + 100);
    EXPECT_EQ(all.size(), size_t(frames + 100));
}

TEST_F(Mp3Samples, LargeMp3DataAndAlignedData)
{
    // Above the in-memory limit once decoded: the bytes stay in memory, frames come block by block.
    const std::string mp3 = makeMp3("big.mp3", 26.0, 2, "-b 128 -q 9 --resample 44.1");
    const Bytes bytes = readFile(mp3);
    const std::vector<int16_t> expected = mpg123Frames(mp3);
    SampleFormatHeader header;
    header.rate = 44100;
    header.bitsPerSample = 16;
    header.channels = 2;
    header.frames = uint32_t(expected.size() / 2);
    header.dataType = SAMPLE_DATA_MP3;
    Sample* s = pool.createSampleFromData("big.mp3", header, bytes.data(), nullptr, uint32_t(bytes.size()), true,
                                          true, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->functions.getKind(s), SAMPLE_KIND_MP3);
    EXPECT_EQ(s->functions.isInMemory(s), 0);
    EXPECT_FALSE(std::filesystem::exists(s->path()));  // nothing written: the bytes are held
    pool.decoder.waitIndex(int32_t(s->sourceInfo->primaryStream));
    // An odd position far into the file. With two values per frame it is index 1400002 in the
    // reference.
    const int32_t at = 700001;
    const std::vector<int16_t> got = readRange(s, at, at + 3000);
    EXPECT_EQ(got, std::vector<int16_t>(expected.begin() + 2 * at, expected.begin() + 2 * (at + 3000)));

    // Data made with silence in front: reads start at its first sound.
    const std::string wav = dir.file("late.wav");
    // The pad puts 0.2 s of silence, 8820 samples, in front of the tone.
    run("sox -D -n -r 44100 -b 16 -c 1 " + quoted(wav) + " synth 0.5 sine 300 vol 0.8 pad 0.2 0");
    const std::string late = dir.file("late.mp3");
    run("lame --quiet -b 128 " + quoted(wav) + " " + quoted(late));
    const Bytes lateBytes = readFile(late);
    const std::vector<int16_t> decoded = mpg123Frames(late);
    // Values from -255 to 255 count as silence. The file is mono, so this index is also a frame
    // number.
    size_t firstSound = 0;
    while (firstSound < decoded.size() && std::abs(decoded[firstSound]) <= 255) ++firstSound;
    // The header is reused from the stereo case and must be set to mono, since a channel count
    // that differs from the MP3's is refused.
    header.channels = 1;
    header.frames = uint32_t(decoded.size());
    // The final argument, 0 in the other calls, is 1 here and makes the sample skip its leading
    // silence.
    Sample* aligned = pool.createSampleFromData("late.mp3", header, lateBytes.data(), nullptr,
                                                uint32_t(lateBytes.size()), true, true, 0, 1);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(aligned->sourceInfo->skipFrames, int32_t(firstSound));
    // Frame 0 of the aligned sample is frame firstSound of the full decode.
    const std::vector<int16_t> head = readRange(aligned, 0, 100);
    EXPECT_EQ(head, std::vector<int16_t>(decoded.begin() + std::ptrdiff_t(firstSound),
                                         decoded.begin() + std::ptrdiff_t(firstSound) + 100));
}

}  // namespace
