// Frame reading through the sample function table: conversion, wrapping,
// block caches, progress, against sox's own decoding of the same files.
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include "core/BlockLoops.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace sampletest;

namespace {

class SampleRead : public PoolTest {
protected:
    Sample* open(const std::string& path)
    {
        int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_EQ(error, SAMPLE_OPEN_OK) << path;
        return s;
    }
    std::string soxFile(const std::string& name, int rate, int channels, double seconds, int bits = 16)
    {
        const std::string path = dir.file(name);
        const std::string synth = channels == 2 ? " synth " + std::to_string(seconds) + " sine 440 sawtooth 310"
                                                : " synth " + std::to_string(seconds) + " sine 523";
        run("sox -D -n -r " + std::to_string(rate) + " -b " + std::to_string(bits) + " -c " + std::to_string(channels) +
            " " + quoted(path) + synth + " vol 0.9");
        return path;
    }
    // sox's frames as full-scale 16-bit values.
    static std::vector<int16_t> soxFrames(const std::string& path)
    {
        return samples16(run("sox -D " + quoted(path) + " -t raw -e signed -b 16 -L -"));
    }
};

TEST_F(SampleRead, FunctionTableAccessors)
{
    Sample* s = open(soxFile("half.wav", 22050, 1, 0.5));
    ASSERT_NE(s, nullptr);
    const SampleFunctionTable& f = s->functions;
    EXPECT_EQ(f.getKind(s), SAMPLE_KIND_PCM);
    EXPECT_EQ(f.getFrameCount(s), 11025);
    EXPECT_EQ(f.getSampleRate(s), 22050);
    EXPECT_EQ(f.getChannels(s), 1);
    EXPECT_EQ(f.getBitsPerSample(s), 16);
    EXPECT_EQ(f.getBlockAlign(s), 2);
    EXPECT_EQ(f.isInMemory(s), 1);
    EXPECT_DOUBLE_EQ(f.getDuration(s), 0.5);
    EXPECT_EQ(s->colour, 0x808080u);
    f.setBpm(s, 120.0);
    EXPECT_EQ(f.hasTempo(s), 0);
    EXPECT_DOUBLE_EQ(f.getBpm(s), 120.0);
    f.setBeats(s, 8);
    EXPECT_EQ(f.hasTempo(s), 1);
    EXPECT_EQ(f.getBeats(s), 8);
    EXPECT_DOUBLE_EQ(f.getBpm(s), 120.0);
    EXPECT_TRUE(Sample::isReadable(s));
    EXPECT_EQ(s->storeId(), SAMPLE_STORE_DATA);
}

TEST_F(SampleRead, FramesEqualSoxAtTheSamplesOwnFormat)
{
    struct Case {
        const char* name;
        int rate, channels, bits;
    } cases[] = {{"a.wav", 44100, 2, 16}, {"b.wav", 22050, 1, 16}, {"c.wav", 48000, 2, 8}, {"d.aiff", 44100, 1, 16},
                 {"e.aiff", 22050, 2, 8}};
    for (const Case& c : cases) {
        const std::string path = soxFile(c.name, c.rate, c.channels, 0.2, c.bits);
        Sample* s = open(path);
        ASSERT_NE(s, nullptr) << c.name;
        const std::vector<int16_t> expected = soxFrames(path);
        const int32_t frames = s->functions.getFrameCount(s);
        ASSERT_EQ(size_t(frames) * size_t(c.channels), expected.size()) << c.name;
        EXPECT_EQ(readRange(s, 0, frames), expected) << c.name;
        // Past the end the read wraps to the start.
        std::vector<int16_t> wrapped = expected;
        wrapped.insert(wrapped.end(), expected.begin(), expected.begin() + 10 * c.channels);
        EXPECT_EQ(readRange(s, 0, frames + 10), wrapped) << c.name;
    }
}

// Builds a WAV from given 16-bit values and opens it.
class SampleConversion : public SampleRead {
protected:
    Sample* make(const std::string& name, int rate, int channels, const std::vector<int16_t>& values, int bits = 16)
    {
        const std::string path = dir.file(name);
        writeWav16(path, rate, channels, values, bits);
        return open(path);
    }
    template <typename T>
    static std::vector<T> read(Sample* s, int32_t start, int32_t end, int32_t frames, int32_t rate, int32_t channels)
    {
        std::vector<T> out(size_t(frames) * size_t(channels) + 8, T(0x5A5A));
        SampleReadRequest r;
        r.data = out.data();
        r.frames = frames;
        r.rate = rate;
        r.channels = channels;
        r.bits = int32_t(sizeof(T) * 8);
        EXPECT_EQ(s->functions.readFrames(s, start, end, &r), frames);
        EXPECT_EQ(r.data, out.data());
        EXPECT_EQ(r.frames, frames);
        return out;
    }
};

TEST_F(SampleConversion, ChannelAndWidthTable)
{
    Sample* mono = make("mono.wav", 44100, 1, {-32768, -1, 0, 1, 32767});
    Sample* stereo = make("stereo.wav", 44100, 2, {-3, 0, 100, 201, -32768, -32768, 32767, 32767});
    ASSERT_TRUE(mono && stereo);
    // mono 16 -> stereo 32: sign-extended on both channels.
    EXPECT_EQ(read<int32_t>(mono, 0, 5, 5, 44100, 2),
              (std::vector<int32_t>{-32768, -32768, -1, -1, 0, 0, 1, 1, 32767, 32767, 0x5A5A, 0x5A5A, 0x5A5A,
                                    0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A}));
    // stereo -> mono: (L + R) >> 1, so -3 and 0 give -2.
    EXPECT_EQ(read<int16_t>(stereo, 0, 4, 4, 44100, 1),
              (std::vector<int16_t>{-2, 150, -32768, 32767, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A,
                                    0x5A5A}));
    // stereo 16 -> stereo 32.
    const std::vector<int32_t> wide = read<int32_t>(stereo, 1, 3, 2, 44100, 2);
    EXPECT_EQ(std::vector<int32_t>(wide.begin(), wide.begin() + 4), (std::vector<int32_t>{100, 201, -32768, -32768}));
    // An 8-bit request writes nothing.
    std::vector<int8_t> narrow(16, 0x11);
    SampleReadRequest r;
    r.data = narrow.data();
    r.frames = 4;
    r.rate = 44100;
    r.channels = 1;
    r.bits = 8;
    EXPECT_EQ(mono->functions.readFrames(mono, 0, 4, &r), 4);
    EXPECT_EQ(narrow, std::vector<int8_t>(16, 0x11));
    // end == start writes nothing and returns request.frames.
    const std::vector<int16_t> none = read<int16_t>(mono, 3, 3, 2, 44100, 1);
    EXPECT_EQ(none, std::vector<int16_t>(10, 0x5A5A));
}

TEST_F(SampleConversion, EightBitFilesReadFullScale)
{
    // 8-bit WAV bytes 0x80 (silence), 0xFF and 0x00.
    Sample* s = make("eight.wav", 8000, 1, {0, 127, -128}, 8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read<int16_t>(s, 0, 3, 3, 8000, 1)[0], 0);
    EXPECT_EQ(read<int16_t>(s, 0, 3, 3, 8000, 1)[1], 32512);
    EXPECT_EQ(read<int16_t>(s, 0, 3, 3, 8000, 1)[2], -32768);
}

TEST_F(SampleConversion, RateFarAboveTheRequestStaysBounded)
{
    // Two frames at 2 GHz read at 4 kHz: each output frame spans millions of
    // laps of the sample; the read still ends at once with the frames it can give.
    Sample* s = make("fast.wav", 2000000000, 1, {1000, 1000});
    ASSERT_NE(s, nullptr);
    const std::vector<int16_t> out = read<int16_t>(s, 0, 4000, 4000, 4000, 1);
    size_t written = 0;
    while (written < out.size() && out[written] == 1000) ++written;
    EXPECT_LE(written, 4000u);
    EXPECT_EQ(out[4000], 0x5A5A);  // nothing past the caller's frames
}

TEST_F(SampleConversion, HalfRateDoublesByInterpolation)
{
    std::vector<int16_t> values;
    for (int i = 0; i < 2000; ++i) values.push_back(int16_t(std::lround(12000 * std::sin(i * 0.05)) + (i % 7)));
    Sample* s = make("half.wav", 22050, 1, values);
    ASSERT_NE(s, nullptr);
    // Frames counted at the request's rate: [0, 4000) at 44100 is the whole sample.
    const std::vector<int16_t> out = read<int16_t>(s, 0, 4000, 4000, 44100, 2);
    EXPECT_EQ(out[0], values[0]);
    for (size_t k = 0; k + 1 < values.size(); ++k) {
        ASSERT_EQ(out[4 * k], values[k]) << k;
        ASSERT_EQ(out[4 * k + 1], values[k]) << k;
        const int16_t mid = int16_t(std::trunc(values[k] * 0.5 + values[k + 1] * 0.5));
        ASSERT_EQ(out[4 * k + 2], mid) << k;
        ASSERT_EQ(out[4 * k + 3], mid) << k;
    }
}

// A half-rate read of frames [a, b) at the request's rate: what the
// interpolation gives with the sample frame after the range as the last
// frame's neighbour (the last frame itself at the end of the sample).
std::vector<int16_t> halfRateExpected(const std::vector<int16_t>& values, int32_t a, int32_t b)
{
    std::vector<int16_t> out;
    const int32_t first = a / 2;
    for (int32_t i = 0; i < b - a; ++i) {
        const size_t k = size_t(first + i / 2);
        const int16_t next = k + 1 < values.size() ? values[k + 1] : values[k];
        out.push_back(i % 2 == 0 ? values[k] : int16_t(std::trunc(values[k] * 0.5 + next * 0.5)));
    }
    return out;
}

TEST_F(SampleConversion, ResampledReadsInterpolateTowardsTheNextFrame)
{
    // The ramp 0, 100, 200 at 22.05 kHz read at 44.1 kHz, two sample frames
    // a read: each read's last frame leans towards the next one's first.
    Sample* ramp = make("ramp.wav", 22050, 1, {0, 100, 200, 300});
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(read<int16_t>(ramp, 0, 4, 4, 44100, 1),
              (std::vector<int16_t>{0, 50, 100, 150, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A}));
    EXPECT_EQ(read<int32_t>(ramp, 2, 6, 4, 44100, 2),
              (std::vector<int32_t>{100, 100, 150, 150, 200, 200, 250, 250, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A,
                                    0x5A5A, 0x5A5A, 0x5A5A}));
    // At the end of the sample there is no next frame: the last one stands in.
    EXPECT_EQ(std::vector<int16_t>(read<int16_t>(ramp, 4, 8, 4, 44100, 1)).at(3), 300);
    // A read that wraps: the part up to the sample's end ends on its last
    // frame; the part from the start interpolates on to frame 2.
    EXPECT_EQ(read<int16_t>(ramp, 6, 10, 4, 44100, 1),
              (std::vector<int16_t>{300, 300, 0, 50, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A}));

    // Block by block (mono, 95 s at 22.05 kHz: above the in-memory limit):
    // the next frame is the sample's, whatever block the cache held before
    // and through either handle.
    std::vector<int16_t> values(0x210000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t((i * 37) % 60000 - 30000);
    Sample* longRamp = make("long-ramp.wav", 22050, 1, values);
    ASSERT_NE(longRamp, nullptr);
    ASSERT_EQ(longRamp->functions.isInMemory(longRamp), 0);
    host.bufferFrames = 0;
    const int32_t block = SAMPLE_BLOCK_BYTES / 2;  // frames of one cache block
    const int32_t frames = int32_t(values.size());
    // Ranges in frames at 44.1 kHz: inside the first block, ending on its
    // last frame, ending one frame past it, a whole block (its last frame
    // repeats: no block holds the frame after it), the end of the sample.
    const int32_t ranges[][2] = {{0, 2000},
                                 {2 * 65000, 2 * (block - 1)},
                                 {2 * 65100, 2 * block},
                                 {2 * 40000, 2 * 41000},
                                 {2 * (frames - 500), 2 * frames}};
    for (const int32_t source : {SAMPLE_READ_SECONDARY, SAMPLE_READ_PRIMARY}) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& range : ranges) {
                SampleReadRequest r;
                std::vector<int16_t> out(size_t(range[1] - range[0]));
                r.data = out.data();
                r.frames = range[1] - range[0];
                r.rate = 44100;
                r.channels = 1;
                r.bits = 16;
                r.source = source;
                ASSERT_EQ(longRamp->functions.readFrames(longRamp, range[0], range[1], &r), r.frames);
                EXPECT_EQ(out, halfRateExpected(values, range[0], range[1]))
                    << range[0] << ".." << range[1] << " source " << source << " pass " << pass;
            }
        }
    }
    std::vector<int16_t> whole(size_t(2 * block));
    SampleReadRequest r;
    r.data = whole.data();
    r.frames = 2 * block;
    r.rate = 44100;
    r.channels = 1;
    r.bits = 16;
    ASSERT_EQ(longRamp->functions.readFrames(longRamp, 0, 2 * block, &r), r.frames);
    EXPECT_EQ(whole[size_t(2 * block - 1)], values[size_t(block - 1)]);
    EXPECT_EQ(whole[size_t(2 * block - 3)], int16_t(std::trunc(values[size_t(block - 2)] * 0.5 +
                                                               values[size_t(block - 1)] * 0.5)));
}

// What a read of sample frames [s0, s0 + n) onto m output frames gives at
// positions i x step from s0 (the frame after the range, where the sample
// has one, as the last one's neighbour).
template <typename T>
std::vector<T> atProducts(const std::vector<int16_t>& frames, int sc, int dc, int32_t s0, int32_t n, int32_t m)
{
    const int32_t count = int32_t(frames.size()) / sc;
    const int32_t last = std::min(s0 + n, count - 1);
    const double step = double(n) / double(m);
    std::vector<T> out;
    for (int32_t i = 0; i < m; ++i) {
        const double p = double(i) * step;
        const int32_t k = std::min(s0 + int32_t(p), last);
        const int32_t k1 = std::min(k + 1, last);
        const double w0 = (double(k - s0) + 1.0) - p;
        const double w1 = p - double(k - s0);
        auto value = [&](int c) { return frames[size_t(k) * sc + c] * w0 + frames[size_t(k1) * sc + c] * w1; };
        if (sc == dc) {
            for (int c = 0; c < sc; ++c) out.push_back(T(int32_t(value(c))));
        } else if (sc == 2) {
            out.push_back(T(int32_t((value(0) + value(1)) * 0.5)));
        } else {
            out.push_back(T(int32_t(value(0))));
            out.push_back(T(int32_t(value(0))));
        }
    }
    return out;
}

TEST_F(SampleConversion, ResampledReadsTakePositionsAtMultiplesOfTheStep)
{
    // Sox tones at 48 kHz read at 44.1 kHz: 9600 sample frames onto 8820
    // output frames, where the summed positions drift from i x step.
    const int32_t ranges[][2] = {{4410, 4410 + 8820}, {1000, 1000 + 8820}, {44100 - 8820, 44100}, {0, 30001}};
    for (int sc : {2, 1}) {
        const std::string path = soxFile("forty-eight-" + std::to_string(sc) + ".wav", 48000, sc, 1.0);
        Sample* s = open(path);
        ASSERT_NE(s, nullptr);
        const std::vector<int16_t> frames = soxFrames(path);
        for (int mode = 0; mode < 3; ++mode) {
            blockloops::allowAvx512(mode == 0);
            blockloops::allowAvx2(mode < 2);
            for (const auto& range : ranges) {
                const int32_t m = range[1] - range[0];
                const int32_t s0 = int32_t(range[0] * (48000.0 / 44100.0));
                const int32_t n = int32_t(range[1] * (48000.0 / 44100.0)) - s0;
                for (int dc : {1, 2}) {
                    std::vector<int32_t> wide = read<int32_t>(s, range[0], range[1], m, 44100, dc);
                    wide.resize(size_t(m) * size_t(dc));
                    EXPECT_EQ(wide, atProducts<int32_t>(frames, sc, dc, s0, n, m))
                        << range[0] << ".." << range[1] << ", " << sc << " to " << dc << " channels, mode " << mode;
                    std::vector<int16_t> narrow = read<int16_t>(s, range[0], range[1], m, 44100, dc);
                    narrow.resize(size_t(m) * size_t(dc));
                    EXPECT_EQ(narrow, atProducts<int16_t>(frames, sc, dc, s0, n, m))
                        << range[0] << ".." << range[1] << ", " << sc << " to " << dc << " channels, mode " << mode;
                }
            }
        }
        blockloops::allowAvx2(true);
        blockloops::allowAvx512(true);
    }
}

TEST_F(SampleRead, ReadsKnownToWriteEveryFrameDoSo)
{
    // In memory and block by block (PCM), through both handles, at the
    // sample's rate and resampled: where readWritesAll says so, no frame of
    // the caller's buffer is left as it was.
    const std::string shortPath = soxFile("short.wav", 48000, 2, 2.0);
    const std::string longPath = soxFile("long.wav", 48000, 2, 30.0);
    Sample* inMemory = open(shortPath);
    Sample* blocks = open(longPath);
    ASSERT_TRUE(inMemory && blocks);
    ASSERT_EQ(blocks->functions.isInMemory(blocks), 0);
    const int32_t block = SAMPLE_BLOCK_BYTES / 4;
    struct Case {
        Sample* sample;
        int32_t start, end, frames;
        bool writesAll;
    };
    const int32_t longFrames = blocks->functions.getFrameCount(blocks);
    const Case cases[] = {
        {inMemory, 100, 8920, 8820, true},
        {blocks, 100, 8920, 8820, true},
        {blocks, 44100 * 5, 44100 * 5 + 8820, 8820, true},
        {blocks, 0, block - 10, block - 10, true},
        {blocks, 0, block + 10, block + 10, false},  // more than one block: two chunks
        {blocks, longFrames - 100, longFrames + 100, 200, false},  // wraps
    };
    for (const int32_t source : {SAMPLE_READ_SECONDARY, SAMPLE_READ_PRIMARY}) {
        for (const Case& c : cases) {
            for (const int32_t rate : {48000, 44100}) {
                SampleReadRequest r;
                std::vector<int32_t> out(size_t(c.frames) * 2, 0x5A5A5A5A);
                r.data = out.data();
                r.frames = c.frames;
                r.rate = rate;
                r.channels = 2;
                r.bits = 32;
                r.source = source;
                const bool all = Sample::readWritesAll(c.sample, c.start, c.end, r);
                if (rate == 48000) {
                    EXPECT_EQ(all, c.writesAll) << c.start << ".." << c.end << " source " << source;
                }
                ASSERT_EQ(c.sample->functions.readFrames(c.sample, c.start, c.end, &r), c.frames);
                if (all) {
                    EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A5A5A5A), 0)
                        << c.start << ".." << c.end << " at " << rate << " source " << source;
                }
            }
        }
    }
}

TEST_F(SampleRead, LargeFileReadsBlockByBlockThroughBothHandles)
{
    // 16-bit stereo, 26 s: above the in-memory limit.
    const std::string path = soxFile("long.wav", 44100, 2, 26.0);
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->functions.isInMemory(s), 0);
    const std::vector<int16_t> expected = soxFrames(path);
    const int32_t frames = s->functions.getFrameCount(s);
    ASSERT_EQ(size_t(frames) * 2, expected.size());
    auto slice = [&](int64_t start, int64_t end) {
        std::vector<int16_t> out;
        for (int64_t f = start; f < end; ++f) {
            const size_t at = size_t(f % frames) * 2;
            out.push_back(expected[at]);
            out.push_back(expected[at + 1]);
        }
        return out;
    };
    host.bufferFrames = 3000;
    const int32_t blockFrames = SAMPLE_BLOCK_BYTES / 4;
    const int32_t ranges[][2] = {{0, 100},
                                 {blockFrames - 50, blockFrames + 50},
                                 {500000, 500000 + 3 * blockFrames + 17},
                                 {frames - 200, frames + 300},
                                 {7, 8},
                                 {frames - 1, frames}};
    for (const int32_t source : {SAMPLE_READ_SECONDARY, SAMPLE_READ_PRIMARY}) {
        for (const auto& range : ranges)
            EXPECT_EQ(readRange(s, range[0], range[1], source), slice(range[0], range[1]))
                << range[0] << ".." << range[1] << " source " << source;
    }
}

std::vector<float> progressSeen;
void recordProgress(float fraction) { progressSeen.push_back(fraction); }

TEST_F(SampleRead, ProgressOnlyForLongBlockReads)
{
    Sample* big = open(soxFile("long.wav", 22050, 2, 50.0));
    Sample* small = open(soxFile("short.wav", 22050, 2, 10.0));
    ASSERT_TRUE(big && small);
    ASSERT_EQ(big->functions.isInMemory(big), 0);
    ASSERT_EQ(small->functions.isInMemory(small), 1);
    SamplePool::setThreadProgress(&recordProgress);
    const int32_t fourSeconds = 4 * 22050;
    progressSeen.clear();
    (void)readRange(big, 1000, 1000 + fourSeconds);
    EXPECT_TRUE(progressSeen.empty());
    (void)readRange(small, 0, 9 * 22050);
    EXPECT_TRUE(progressSeen.empty());
    const int before = host.flushes;
    (void)readRange(big, 1000, 1000 + fourSeconds + 1);
    ASSERT_GE(progressSeen.size(), 2u);
    EXPECT_EQ(progressSeen.front(), 0.0f);
    for (size_t i = 1; i < progressSeen.size(); ++i) EXPECT_GT(progressSeen[i], progressSeen[i - 1]);
    EXPECT_LT(progressSeen.back(), 1.0f);
    EXPECT_EQ(host.flushes - before, int(progressSeen.size()));
    SamplePool::setThreadProgress(nullptr);
}

TEST_F(SampleRead, ResidencyLimitIsExactly4MiB)
{
    std::vector<int16_t> values(0x200000, 0);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(i * 31);
    SampleFormatHeader header;
    header.rate = 44100;
    header.bitsPerSample = 16;
    header.channels = 1;
    header.frames = 0x200000;  // exactly 0x400000 bytes
    Sample* inMemory = pool.createSampleFromData("limit.wav", header, values.data(), nullptr, 0x400000, true, true, 0, 0);
    ASSERT_NE(inMemory, nullptr);
    EXPECT_EQ(inMemory->functions.isInMemory(inMemory), 1);
    EXPECT_FALSE(std::filesystem::exists(inMemory->path()));

    values.push_back(1234);
    header.frames = 0x200001;  // one frame (two bytes) more
    Sample* onDisk = pool.createSampleFromData("limit.wav", header, values.data(), nullptr, 0x400002, true, true, 0, 0);
    ASSERT_NE(onDisk, nullptr);
    EXPECT_EQ(onDisk->name, "limit_.wav");
    EXPECT_EQ(onDisk->functions.isInMemory(onDisk), 0);
    const std::string file = onDisk->path();
    EXPECT_EQ(std::filesystem::path(file).parent_path(), dir.path() / "Temporary Files");
    EXPECT_TRUE(std::filesystem::exists(file));
    // The temporary file is a WAV that sox reads as the same samples.
    EXPECT_EQ(soxFrames(file), values);
    EXPECT_EQ(readRange(onDisk, 0x200001 - 3, 0x200001 + 2),
              (std::vector<int16_t>{values[0x1FFFFE], values[0x1FFFFF], 1234, values[0], values[1]}));
    EXPECT_EQ(readRange(inMemory, 0x1FFFFE, 0x200001),
              (std::vector<int16_t>{values[0x1FFFFE], values[0x1FFFFF], values[0]}));
    // Destroying the sample removes its temporary file.
    EXPECT_TRUE(pool.releaseSample(onDisk));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SampleRead, ShortFileLeavesNoStaleDataInTheCache)
{
    // A file cut after the header was read: the missing part reads as silence.
    const std::string path = soxFile("cut.wav", 44100, 2, 30.0);
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->functions.isInMemory(s), 0);
    const std::vector<int16_t> expected = soxFrames(path);
    const int32_t frames = s->functions.getFrameCount(s);
    (void)readRange(s, frames - 1000, frames);  // the last block is now cached
    std::filesystem::resize_file(path, 44 + 4 * 100000);
    // A fresh block from the cut file, read past what is left of it.
    const std::vector<int16_t> got = readRange(s, 99990, 100010);
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 20),
              std::vector<int16_t>(expected.begin() + 99990 * 2, expected.begin() + 100000 * 2));
    EXPECT_EQ(std::vector<int16_t>(got.begin() + 20, got.end()), std::vector<int16_t>(20, 0));
}

}  // namespace

namespace {

// A read of sample frames [s0, s0 + count) onto F output frames, chunk by
// chunk as readFrames takes them (a cache block at most, never past the
// sample's end): each chunk gets trunc(chunk / count x F + 0.5) frames at
// positions i x chunk / out from its own start, rounded independently, and
// the output stops at F. The chunk's last frame leans towards the next one
// where a block holds it (the chunk is shorter than a block and the sample
// goes on), else repeats.
template <typename T>
std::vector<T> chunkedRead(const std::vector<int16_t>& frames, int sc, int dc, int64_t s0, int64_t count, int64_t F,
                           int64_t capacity)
{
    const int64_t total = int64_t(frames.size()) / sc;
    std::vector<T> out;
    int64_t pos = s0 % total;
    for (int64_t done = 0; done < count && int64_t(out.size()) < F * dc;) {
        const int64_t chunk = std::min({count - done, capacity, total - pos});
        const int64_t m = int64_t(double(chunk) / double(count) * double(F) + 0.5);
        const bool nextHeld = pos + chunk < total && chunk < capacity;
        const int64_t last = pos + chunk - (nextHeld ? 0 : 1);
        const double step = double(chunk) / double(m);
        for (int64_t i = 0; i < m && int64_t(out.size()) < F * dc; ++i) {
            const double p = double(i) * step;
            const int64_t k = std::min(pos + int64_t(p), last);
            const int64_t k1 = std::min(k + 1, last);
            const double w0 = (double(k - pos) + 1.0) - p;
            const double w1 = p - double(k - pos);
            auto value = [&](int c) { return frames[size_t(k * sc + c)] * w0 + frames[size_t(k1 * sc + c)] * w1; };
            if (sc == dc) {
                for (int c = 0; c < sc; ++c) out.push_back(T(int32_t(value(c))));
            } else if (sc == 2) {
                out.push_back(T(int32_t((value(0) + value(1)) * 0.5)));
            } else {
                out.push_back(T(int32_t(value(0))));
                out.push_back(T(int32_t(value(0))));
            }
        }
        pos += chunk;
        if (pos >= total) pos -= total;
        done += chunk;
    }
    return out;
}

}  // namespace

TEST_F(SampleRead, ResampledReadsOverManyBlocksKeepEachChunksStep)
{
    // 40 s of 44.1 kHz stereo (read block by block) read as 30 s at 48 kHz:
    // 41 chunks whose rounded output counts add up to more than the request's
    // frames. Every frame written is the chunked formula's, the last chunk's
    // too, and nothing is written past the request.
    const std::string path = soxFile("forty.wav", 44100, 2, 40.0);
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->functions.isInMemory(s), 0);
    const std::vector<int16_t> frames = soxFrames(path);
    const int64_t capacity = SAMPLE_BLOCK_BYTES / 4;
    struct Case {
        int32_t start, end;  // at 48 kHz
    };
    // From the start (the roundings add 6 frames), from inside a block, and
    // one that wraps past the sample's end.
    const Case cases[] = {{0, 30 * 48000}, {123457, 123457 + 30 * 48000}, {39 * 48000, 39 * 48000 + 3 * 48000}};
    host.bufferFrames = 0;
    for (int mode = 0; mode < 3; ++mode) {
        blockloops::allowAvx512(mode == 0);
        blockloops::allowAvx2(mode < 2);
        for (const Case& c : cases) {
            const int64_t F = c.end - c.start;
            const int64_t s0 = int64_t(double(c.start) * (44100.0 / 48000.0));
            const int64_t count = int64_t(double(c.end) * (44100.0 / 48000.0)) - s0;
            for (const int32_t source : {SAMPLE_READ_SECONDARY, SAMPLE_READ_PRIMARY}) {
                for (int dc : {2, 1}) {
                    std::vector<int32_t> wide(size_t(F * dc) + 64, 0x5A5A5A5A);
                    SampleReadRequest r;
                    r.data = wide.data();
                    r.frames = int32_t(F);
                    r.rate = 48000;
                    r.channels = dc;
                    r.bits = 32;
                    r.source = source;
                    ASSERT_EQ(s->functions.readFrames(s, c.start, c.end, &r), F);
                    EXPECT_EQ(std::count(wide.begin() + F * dc, wide.end(), 0x5A5A5A5A), 64)
                        << "written past the request";
                    wide.resize(size_t(F * dc));
                    const std::vector<int32_t> expected = chunkedRead<int32_t>(frames, 2, dc, s0, count, F, capacity);
                    ASSERT_EQ(expected.size(), wide.size());
                    size_t differ = 0;
                    for (size_t i = 0; i < wide.size(); ++i) differ += wide[i] != expected[i] ? 1 : 0;
                    EXPECT_EQ(differ, 0u) << c.start << ".." << c.end << " to " << dc << " channels, source "
                                          << source << ", mode " << mode << ": values that differ";

                    std::vector<int16_t> narrow(size_t(F * dc));
                    r.data = narrow.data();
                    r.bits = 16;
                    ASSERT_EQ(s->functions.readFrames(s, c.start, c.end, &r), F);
                    EXPECT_EQ(narrow, chunkedRead<int16_t>(frames, 2, dc, s0, count, F, capacity))
                        << c.start << ".." << c.end << " to " << dc << " channels, 16 bits, mode " << mode;
                }
            }
        }
    }
    blockloops::allowAvx2(true);
    blockloops::allowAvx512(true);
}
