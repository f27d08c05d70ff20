// Concurrent reads through the shared (secondary) read handle, and release of
// samples while their analysis runs or while they are in use.
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace sampletest;

namespace {

// Supplies a mono WAV too large to be held in memory, so that its reads go to the file. The tests
// compare what two threads read at once with frames known beforehand, then check the pool's
// release rules, one of them with an analysis thread that ends only when told to. Reader threads
// count mismatches in atomics, and the test body judges the count after joining them.
class SampleThreads : public PoolTest {
protected:
    // Fills values with the frames written to the file, so that the caller can compare reads with
    // them. A failure is recorded with EXPECT because ASSERT cannot be used in a function that
    // returns a value; callers must therefore test the pointer themselves.
    Sample* blockSample(std::vector<int16_t>& values)
    {
        // 16-bit mono, above the in-memory limit, distinct values per frame.
        values.resize(0x280000);
        // Since 7 is odd, i * 7 alone repeats after exactly 65536 frames in 16 bits. Adding i >>
        // 16 shifts each such stretch by one: frame 0 holds 0 and frame 65536 holds 1, so a read
        // misplaced by 65536 frames is noticed.
        for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(i * 7 + (i >> 16));
        const std::string path = dir.file("big.wav");
        writeWav16(path, 44100, 1, values);
        int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_EQ(error, 0);
        return s;
    }
};

TEST_F(SampleThreads, TwoThreadsReadTheSecondaryHandleAtOnce)
{
    std::vector<int16_t> values;
    Sample* s = blockSample(values);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->functions.isInMemory(s), 0);
    const int32_t frames = int32_t(values.size());
    std::atomic<int> mismatches{0};
    auto reader = [&](int32_t seed) {
        std::vector<int16_t> out(5000);
        uint32_t x = uint32_t(seed);
        for (int round = 0; round < 60; ++round) {
            x = x * 1664525u + 1013904223u;
            // A start near the end makes the read run past it, and the frames are then expected to
            // go on from the beginning, hence the modulo in the comparison. From 2621000 the first
            // 440 frames finish the file, and i = 440 is compared with values[0].
            const int32_t start = int32_t(x % uint32_t(frames));
            SampleReadRequest r;
            r.data = out.data();
            r.frames = 5000;
            r.rate = 44100;
            r.channels = 1;
            r.bits = 16;
            r.source = SAMPLE_READ_SECONDARY;
            if (s->functions.readFrames(s, start, start + 5000, &r) != 5000) ++mismatches;
            for (int32_t i = 0; i < 5000; ++i)
                if (out[size_t(i)] != values[size_t((start + i) % frames)]) {
                    ++mismatches;
                    break;
                }
        }
    };
    std::thread a(reader, 1), b(reader, 2);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// A large MP3 read block by block: the player's thread reads the primary
// handle while another thread reads the secondary one, both starting right
// after the frame index exists (the first reads settle the exact length).
TEST_F(SampleThreads, PrimaryAndSecondaryReadersOfABlockReadMp3)
{
    const std::string wav = dir.file("long.src.wav");
    const std::string mp3 = dir.file("long.mp3");
    run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(wav) + " synth 26 sine 440 sawtooth 310 vol 0.8");
    run("lame --quiet -b 128 -q 9 " + quoted(wav) + " " + quoted(mp3));
    const std::vector<int16_t> expected = samples16(run("mpg123 -q -e s16 -s " + quoted(mp3)));
    const int64_t total = int64_t(expected.size() / 2);
    // Each round opens the file afresh, so the first reads have to settle the length again while
    // the other thread is reading.
    for (int round = 0; round < 3; ++round) {
        int32_t error = -1;
        Sample* s = pool.openSample(mp3, false, &error, false);
        ASSERT_NE(s, nullptr) << error;
        ASSERT_EQ(s->functions.isInMemory(s), 0);
        pool.decoder.waitIndex(int32_t(s->sourceInfo->primaryStream));
        std::atomic<int> ready{0};
        std::atomic<int> mismatches{0};
        auto reader = [&](int32_t source, int32_t start) {
            // Holds each thread until the other has arrived, so that the first reads overlap. Both
            // threads must be started, or the one waiting would spin forever.
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            std::vector<int16_t> out(2 * 3000);
            // Four blocks per thread: 1000, 41000, 81000 and 121000 for the player, 7000, 47000,
            // 87000 and 127000 for the saver. The ranges never overlap, so frames taken from the
            // other reader's position show as a mismatch.
            for (int32_t at = start; at < start + 4 * 40000; at += 40000) {
                SampleReadRequest r;
                r.data = out.data();
                r.frames = 3000;
                r.rate = 44100;
                r.channels = 2;
                r.bits = 16;
                r.source = source;
                if (s->functions.readFrames(s, at, at + 3000, &r) != 3000) ++mismatches;
                for (int32_t i = 0; i < 3000; ++i) {
                    const size_t from = size_t((at + i) % total) * 2;
                    if (out[2 * size_t(i)] != expected[from] || out[2 * size_t(i) + 1] != expected[from + 1]) {
                        ++mismatches;
                        break;
                    }
                }
            }
        };
        std::thread player(reader, SAMPLE_READ_PRIMARY, 1000), saver(reader, SAMPLE_READ_SECONDARY, 7000);
        player.join();
        saver.join();
        EXPECT_EQ(mismatches.load(), 0);
        EXPECT_EQ(s->functions.getFrameCount(s), total);
        EXPECT_TRUE(pool.releaseSample(s));
    }
}

// An analysis that runs until it is told to stop.
std::atomic<bool> analysisRunning{false};
std::atomic<bool> analysisStopped{false};

class EndlessAnalysis final : public Thread {
public:
    explicit EndlessAnalysis(Sample& sample) : sample(sample) {}
    // The join belongs in this destructor, while run() and the sample reference still exist. It
    // returns only if stopAnalysis has been set, since nothing else ends the loop.
    ~EndlessAnalysis() override { (void)waitForEnd(WAIT_FOREVER); }

protected:
    std::uint32_t run(std::uintptr_t) override
    {
        while (!sample.stopAnalysis) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        analysisStopped = true;
        return 0;
    }

private:
    Sample& sample;
};

// Raises analysisRunning on the calling thread before the start, so a test can check it right
// after openSample without depending on scheduling. If the release comes before run() gets going,
// the loop ends at its first check and analysisStopped is still set.
bool endlessAnalysis(SamplePool&, Sample& sample, bool async)
{
    if (!async) return true;
    analysisRunning = true;
    sample.analysisThread = std::make_unique<EndlessAnalysis>(sample);
    return sample.analysisThread->start(false, 0);
}

TEST_F(SampleThreads, ReleaseStopsAndJoinsTheAnalysis)
{
    // Fresh flags on every repetition of the test.
    analysisRunning = false;
    analysisStopped = false;
    // Must come before openSample, which calls this hook while opening.
    pool.setAnalysisStart(&endlessAnalysis);
    const std::string path = dir.file("a.wav");
    writeWav16(path, 44100, 1, std::vector<int16_t>(1000, 5));
    int32_t error = -1;
    Sample* s = pool.openSample(path, true, &error, false);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(analysisRunning);
    ASSERT_NE(s->analysisThread, nullptr);
    EXPECT_EQ(pool.count(), 1);
    EXPECT_TRUE(pool.releaseSample(s));
    EXPECT_TRUE(analysisStopped);  // joined before the sample went
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(host.undoDrops, 1);
}

TEST_F(SampleThreads, ReleasingAUsedSampleChangesNothing)
{
    const std::string path = dir.file("used.wav");
    writeWav16(path, 44100, 2, std::vector<int16_t>(2000, 9));
    int32_t error = -1;
    Sample* used = pool.openSample(path, true, &error, false);
    writeWav16(dir.file("free.wav"), 44100, 2, std::vector<int16_t>(2000, 9));
    Sample* unused = pool.openSample(dir.file("free.wav"), true, &error, false);
    ASSERT_TRUE(used && unused);
    // From here the host reports this sample as in use, which alone makes the pool refuse its
    // release; the other sample has the same format and frames.
    host.used = used;
    EXPECT_FALSE(pool.releaseSample(used));
    EXPECT_EQ(host.undoDrops, 0);
    EXPECT_TRUE(pool.contains(used));
    // Not listed samples only: a listed one stays.
    EXPECT_FALSE(pool.deleteIfUnlisted(unused));
    EXPECT_TRUE(pool.contains(unused));
    pool.removeUnused();
    EXPECT_TRUE(pool.contains(used));
    EXPECT_FALSE(pool.contains(unused));
    EXPECT_EQ(pool.count(), 1);
    host.used = nullptr;
}

}  // namespace
