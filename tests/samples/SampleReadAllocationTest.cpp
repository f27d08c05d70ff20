// Reads through the primary handle (what the players do on their output
// threads) allocate nothing: every operator new made by the reading thread
// while it reads is counted, for samples held in memory and read block by
// block, PCM and MP3, across the wrap at the end.
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations{0};
thread_local bool counting = false;

void* counted(std::size_t size)
{
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

// The replacements below pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace sampletest;

namespace {

class SampleReadAllocation : public PoolTest {
protected:
    // Reads `blocks` blocks of `frames` frames from `start` on, as 32-bit
    // stereo at 44100 Hz; returns the allocations made while reading.
    long readBlocks(Sample* s, int32_t start, int32_t frames, int blocks)
    {
        std::vector<int32_t> out(2 * size_t(frames));
        const long before = allocations.load();
        counting = true;
        for (int b = 0; b < blocks; ++b) {
            SampleReadRequest r;
            r.data = out.data();
            r.frames = frames;
            r.rate = 44100;
            r.channels = 2;
            r.bits = 32;
            r.source = SAMPLE_READ_PRIMARY;
            const int32_t at = start + b * frames;
            EXPECT_EQ(s->functions.readFrames(s, at, at + frames, &r), frames);
        }
        counting = false;
        return allocations.load() - before;
    }
    Sample* open(const std::string& path)
    {
        int32_t error = -1;
        // Outside the pool: no analysis thread allocates meanwhile.
        Sample* s = pool.openSample(path, false, &error, false);
        EXPECT_EQ(error, SAMPLE_OPEN_OK) << path;
        return s;
    }
};

TEST_F(SampleReadAllocation, PrimaryReadsOfPcmSamplesAllocateNothing)
{
    host.bufferFrames = 4410;
    struct Case {
        const char* name;
        int rate;
        int channels;
        double seconds;
        int expectInMemory;
    } cases[] = {{"short.wav", 22050, 1, 1.5, 1}, {"long.wav", 44100, 2, 30.0, 0}};
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        run("sox -D -n -r " + std::to_string(c.rate) + " -b 16 -c " + std::to_string(c.channels) + " " +
            quoted(path) + " synth " + std::to_string(c.seconds) + " sine 440 vol 0.5");
        Sample* s = open(path);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->functions.isInMemory(s), c.expectInMemory) << c.name;
        const int32_t total = int32_t(double(s->functions.getFrameCount(s)) * 44100.0 / c.rate);
        // Through the end and on past the start again, in 100 ms blocks.
        EXPECT_EQ(readBlocks(s, total - 10 * 4410, 4410, 20), 0) << c.name;
        delete s;
    }
}

TEST_F(SampleReadAllocation, PrimaryReadsOfABlockReadMp3AllocateNothing)
{
    host.bufferFrames = 4410;
    const std::string wav = dir.file("long.src.wav");
    const std::string mp3 = dir.file("long.mp3");
    run("sox -D -n -r 44100 -b 16 -c 2 " + quoted(wav) + " synth 26 sine 440 vol 0.5");
    run("lame --quiet -b 128 -q 9 " + quoted(wav) + " " + quoted(mp3));
    Sample* s = open(mp3);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->functions.isInMemory(s), 0);
    pool.decoder.waitIndex(int32_t(s->sourceInfo->primaryStream));
    ASSERT_TRUE(Sample::isReadable(s));
    // From the start (the first read settles the exact length), then across
    // the wrap twice.
    EXPECT_EQ(readBlocks(s, 0, 4410, 3), 0);
    const int32_t total = s->functions.getFrameCount(s);
    EXPECT_EQ(readBlocks(s, total - 10 * 4410, 4410, 20), 0);
    EXPECT_EQ(readBlocks(s, 2 * total - 10 * 4410, 4410, 20), 0);
    delete s;
}

TEST_F(SampleReadAllocation, CounterSeesAllocations)
{
    const long before = allocations.load();
    // The probe leaves through a volatile, so the optimiser cannot drop the pair.
    static int* volatile probe;
    counting = true;
    probe = new int(1);
    counting = false;
    delete probe;
    EXPECT_EQ(allocations.load() - before, 1);
}

}  // namespace
