// The MP3 decoder on a stream whose MPEG version and rate change part-way:
// two files made by lame, one after the other.

#include "platform/codecs/Mp3Decoder.h"

#include "samples/SampleTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace sampletest;

namespace {

class Mp3DecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        const std::string d = quoted(dir->path().string());
        // Half-rate frames (576 samples) first, then full-rate ones (1152
        // samples, another rate): the decoder keeps the first format.
        run("cd " + d + " && sox -n -r 22050 -c 1 -b 16 half.wav synth 0.3 sine 300 synth 0.3 pinknoise amod 0.3 0.5"
            " && lame --quiet -b 32 half.wav half.mp3"
            " && sox -n -r 44100 -c 1 -b 16 full.wav synth 0.3 sine 500 && lame --quiet -b 64 full.wav full.mp3");
        Bytes half = readFile(dir->file("half.mp3"));
        const Bytes full = readFile(dir->file("full.mp3"));
        half.insert(half.end(), full.begin(), full.end());
        *stream() = half;
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static Bytes* stream() {
        static Bytes b;
        return &b;
    }

    // Decodes frames until the decoder stops; returns the frames' samples.
    static std::vector<std::vector<std::int16_t>> decodeAll(Mp3Decoder& d, Mp3Decoder::Status* last) {
        std::vector<std::vector<std::int16_t>> frames;
        Mp3Decoder::Status s;
        while ((s = d.decodeFrame()) == Mp3Decoder::Status::Ok)
            frames.emplace_back(d.frameSamples().begin(), d.frameSamples().end());
        *last = s;
        return frames;
    }

    static TempDir* dir;
};

TempDir* Mp3DecoderTest::dir = nullptr;

// The library keeps a frame of the refused format as one to decode and
// discard ahead of a seek target; a seek just past it used to decode it with
// the setup of the first format, 1152 samples into a buffer for 576, past
// the end of the library's heap block. Every seek beyond the format change
// now fails cleanly, and the decoder still reads the first part exactly.
TEST_F(Mp3DecoderTest, NoSeekDecodesAFrameOfTheRefusedFormat) {
    const Bytes& bytes = *stream();
    Mp3Decoder reference;
    ASSERT_TRUE(reference.openMemory(bytes));
    EXPECT_EQ(reference.sampleRate(), 22050u);
    EXPECT_EQ(reference.channels(), 1);
    Mp3Decoder::Status last;
    const auto frames = decodeAll(reference, &last);
    EXPECT_EQ(last, Mp3Decoder::Status::Error);  // the first frame at 44100 Hz
    ASSERT_GE(frames.size(), 8u);
    // Frame numbers of the library: the first one may be trimmed away whole.
    const std::int64_t firstFrame = reference.frameNumber() - std::int64_t(frames.size()) + 1;
    const std::int64_t end = reference.frameNumber() + 1;  // the refused frame

    for (std::int64_t target = end + 1; target < end + 40; ++target) {
        SCOPED_TRACE(testing::Message() << "seek to frame " << target);
        Mp3Decoder d;
        ASSERT_TRUE(d.openMemory(bytes));
        // Blocks of the size of the library's output buffer, so that the
        // allocator places some of them right after it: a write past its
        // end lands in one of them.
        std::vector<std::vector<std::uint8_t>> guards;
        for (int i = 0; i < 16; ++i) guards.emplace_back(576 * 2 + 15, std::uint8_t(0xA5));
        Mp3Decoder::Status s;
        EXPECT_EQ(decodeAll(d, &s).size(), frames.size());
        EXPECT_FALSE(d.seekFrame(target));
        EXPECT_NE(d.decodeFrame(), Mp3Decoder::Status::Ok);
        for (const auto& g : guards)
            ASSERT_EQ(std::count(g.begin(), g.end(), std::uint8_t(0xA5)), std::ptrdiff_t(g.size()));
        // Back inside the first part, reads are those of the sequential pass.
        const std::int64_t back = firstFrame + (target % std::int64_t(frames.size()));
        ASSERT_TRUE(d.seekFrame(back));
        ASSERT_EQ(d.decodeFrame(), Mp3Decoder::Status::Ok);
        EXPECT_EQ(d.frameNumber(), back);
        const std::vector<std::int16_t> got(d.frameSamples().begin(), d.frameSamples().end());
        EXPECT_EQ(got, frames[std::size_t(back - firstFrame)]);
    }
}

// After the decode stopped at the format change, a restart reads the stream
// again from its start, sample for sample.
TEST_F(Mp3DecoderTest, ARestartAfterTheFormatChangeReadsTheFirstPartAgain) {
    Mp3Decoder d;
    ASSERT_TRUE(d.openMemory(*stream()));
    Mp3Decoder::Status last;
    const auto first = decodeAll(d, &last);
    EXPECT_EQ(d.decodeFrame(), Mp3Decoder::Status::Error);  // stays stopped
    ASSERT_TRUE(d.restart());
    EXPECT_EQ(decodeAll(d, &last), first);
    EXPECT_EQ(last, Mp3Decoder::Status::Error);
}

}  // namespace
