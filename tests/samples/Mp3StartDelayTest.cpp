// MP3 files whose LAME tag announces a long encoder delay (the sound starts
// several frames into the stream), decoded through the decoder manager and
// through pool samples, against mpg123's own decoding of the same files.
#include "samples/Mp3DecoderManager.h"
#include "samples/SamplePool.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

using namespace sampletest;

namespace {

constexpr std::uint32_t kDelays[] = {576, 1700, 2400, 4095};

// Index of the first differing value, or -1.
std::ptrdiff_t firstDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    if (a.size() != b.size()) return std::ptrdiff_t(std::min(a.size(), b.size()));
    auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : m.first - a.begin();
}

class Mp3StartDelay : public PoolTest {
protected:
    // A lame-made stereo MP3 of sox-made tones with noise (so that the
    // encoder leans on its bit reservoir), its LAME tag saying `delay`.
    std::string makeMp3(const std::string& name, double seconds, std::uint32_t delay)
    {
        const std::string wav = dir.file(name + ".wav");
        run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(wav) + " synth " + std::to_string(seconds) +
            " sine 440 sine 660 synth " + std::to_string(seconds) + " whitenoise amod 0.3 0.5 vol 0.8");
        const std::string made = dir.file(name + ".lame.mp3");
        run("lame --quiet -b 128 " + quoted(wav) + " " + quoted(made));
        Bytes bytes = readFile(made);
        EXPECT_TRUE(setLameDelay(bytes, delay));
        const std::string mp3 = dir.file(name);
        writeFile(mp3, bytes);
        return mp3;
    }
    static std::vector<std::int16_t> mpg123Frames(const std::string& path)
    {
        return samples16(run("mpg123 -q -e s16 -s " + quoted(path)));
    }
    static std::vector<std::int16_t> slice(const std::vector<std::int16_t>& ref, std::int64_t first, std::int64_t count)
    {
        std::vector<std::int16_t> v(std::size_t(count) * 2, 0);
        const std::int64_t frames = std::int64_t(ref.size()) / 2;
        for (std::int64_t i = 0; i < count && first + i < frames; ++i) {
            v[std::size_t(2 * i)] = ref[std::size_t(2 * (first + i))];
            v[std::size_t(2 * i + 1)] = ref[std::size_t(2 * (first + i) + 1)];
        }
        return v;
    }
};

TEST_F(Mp3StartDelay, StreamsDecodeAsMpg123FromTheStartAndAtAnyRange)
{
    for (const std::uint32_t delay : kDelays) {
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        const std::string path = makeMp3(std::string("d").append(std::to_string(delay)).append(".mp3"), 1.0, delay);
        const std::vector<std::int16_t> ref = mpg123Frames(path);
        // The tag is honoured: the sound is shorter by the extra delay.
        ASSERT_EQ(std::int64_t(ref.size()) / 2, 44100 - std::int64_t(delay) + 576);
        const std::int64_t total = std::int64_t(ref.size()) / 2;

        const std::int32_t id = pool.decoder.openFile(path);
        ASSERT_NE(id, 0);
        pool.decoder.waitIndex(id);
        ASSERT_TRUE(pool.decoder.isIndexed(id));
        Mp3Format f;
        ASSERT_TRUE(pool.decoder.format(id, &f));
        EXPECT_EQ(std::int64_t(f.totalSamples), total);
        struct Range {
            std::int64_t first;
            std::int64_t count;
        };
        // The whole stream, then ranges near the start (where the skipped
        // frames matter) and further in, in an order that seeks both ways.
        for (const Range& r : {Range{0, total}, Range{0, 10}, Range{1, 500}, Range{400, 2000}, Range{20000, 3000},
                               Range{1000, 1152}, Range{0, 4096}, Range{total - 700, 700}, Range{3, 1}}) {
            SCOPED_TRACE(testing::Message() << "first " << r.first << " count " << r.count);
            std::vector<std::int16_t> got(std::size_t(r.count) * 2, 0x5555);
            pool.decoder.decodeAt(id, std::int32_t(r.first), std::uint32_t(r.count), got.data());
            EXPECT_EQ(firstDifference(got, slice(ref, r.first, r.count)), -1);
        }
        pool.decoder.close(id);
    }
}

TEST_F(Mp3StartDelay, SmallSamplesDecodeWhollyAsMpg123)
{
    for (const std::uint32_t delay : kDelays) {
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        const std::string path = makeMp3(std::string("s").append(std::to_string(delay)).append(".mp3"), 1.0, delay);
        const std::vector<std::int16_t> ref = mpg123Frames(path);
        std::int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        ASSERT_NE(s, nullptr) << error;
        ASSERT_EQ(s->functions.isInMemory(s), 1);
        const std::int32_t frames = s->functions.getFrameCount(s);
        ASSERT_EQ(std::size_t(frames) * 2, ref.size());
        EXPECT_EQ(firstDifference(readRange(s, 0, frames), ref), -1);
    }
}

// Above the in-memory limit: frames come block by block through both read
// handles, from the first block on.
TEST_F(Mp3StartDelay, LongSamplesReadBlockByBlockAsMpg123)
{
    for (const std::uint32_t delay : kDelays) {
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        const std::string path = makeMp3(std::string("l").append(std::to_string(delay)).append(".mp3"), 26.0, delay);
        const std::vector<std::int16_t> ref = mpg123Frames(path);
        const std::int64_t total = std::int64_t(ref.size()) / 2;
        std::int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        ASSERT_NE(s, nullptr) << error;
        ASSERT_EQ(s->functions.isInMemory(s), 0);
        pool.decoder.waitIndex(std::int32_t(s->sourceInfo->primaryStream));
        ASSERT_TRUE(Sample::isReadable(s));
        for (const std::int32_t source : {SAMPLE_READ_SECONDARY, SAMPLE_READ_PRIMARY}) {
            SCOPED_TRACE(testing::Message() << "source " << source);
            // Block by block from the start, as a player reads it.
            for (std::int64_t at = 0; at < 200000; at += 8820) {
                SCOPED_TRACE(testing::Message() << "at " << at);
                ASSERT_EQ(firstDifference(readRange(s, std::int32_t(at), std::int32_t(at + 8820), source),
                                          slice(ref, at, 8820)),
                          -1);
            }
            EXPECT_EQ(firstDifference(readRange(s, 0, 5000, source), slice(ref, 0, 5000)), -1);
        }
        EXPECT_EQ(s->functions.getFrameCount(s), total);
    }
}

}  // namespace
