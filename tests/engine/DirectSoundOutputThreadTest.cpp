// The output thread's fill rule on a null device whose play cursor follows a
// manual clock: each nap of the thread runs a script that moves the clock
// (and injects device faults), so every wake-up is deterministic.

#include "engine/DirectSoundOutput.h"

#include "NullDevices.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Kept out of the optimiser's reach so the product happens at run time.
volatile float smallest = FLT_MIN;
volatile float half = 0.5f;

constexpr std::uint32_t CHUNK = 4410;  // 100 ms at 44100 Hz
constexpr std::uint64_t CHUNK_US = 100000;

struct MixCall {
    std::uint32_t frames1;
    std::uint32_t frames2;
    bool secondPart;
    std::int64_t writtenBefore;
    int napsBefore;
    std::ptrdiff_t part1Offset;  // bytes from the ring's start
    bool denormalsFlushed;       // on the output thread, during mix
};

struct NapRecord {
    std::int64_t written;
    std::int64_t played;
    std::uint32_t restores;  // of the ring, so far
    std::uint32_t ms;        // the nap asked for
};

// An output whose mix writes the running frame number into both channels
// (low and high 16 bits) and whose nap runs a script on the output thread.
class ProbeOutput : public DirectSoundOutput {
public:
    explicit ProbeOutput(NullDevices& devices) : DirectSoundOutput(true), devices(devices) {}
    ~ProbeOutput() override { stop(); }

    // Called at each nap with its number; true ends the thread.
    std::function<bool(int)> script;
    std::vector<MixCall> mixes;
    std::vector<NapRecord> naps;

protected:
    void mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2) override
    {
        const std::int64_t base = writtenFrames();
        const auto* ringStart = devices.ring()->bytes().data();
        const float product = smallest * half;
        mixes.push_back({frames1, frames2, part2 != nullptr, base, int(naps.size()),
                         static_cast<const std::uint8_t*>(part1) - ringStart, product == 0.0f});
        write(static_cast<std::uint16_t*>(part1), frames1, base);
        if (part2)
            write(static_cast<std::uint16_t*>(part2), frames2, base + frames1);
    }

    bool nap(std::uint32_t ms) override
    {
        naps.push_back({writtenFrames(), playedSamples(), devices.ring()->restores(), ms});
        return script(int(naps.size()) - 1);
    }

private:
    static void write(std::uint16_t* at, std::uint32_t frames, std::int64_t first)
    {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const auto n = static_cast<std::uint32_t>(first + i);
            at[2 * i] = static_cast<std::uint16_t>(n & 0xFFFF);
            at[2 * i + 1] = static_cast<std::uint16_t>(n >> 16);
        }
    }

    NullDevices& devices;
};

void runToEnd(ProbeOutput& out)
{
    out.start();
    ASSERT_TRUE(out.isRunning());
    ASSERT_TRUE(out.waitForEnd(WAIT_FOREVER));
    out.stop();
    EXPECT_FALSE(out.isRunning());
}

}  // namespace

TEST(DirectSoundOutputThread, PrefillsThenKeepsTwoToThreeChunksAheadUnderJitter)
{
    NullDevices devices;
    devices.clock.set(1000000);
    ProbeOutput out(devices);
    ASSERT_TRUE(out.open(CHUNK, 2, 44100, 16, -1, 0));
    ASSERT_EQ(out.ringFrames(), 32768u);
    // Steps of the clock per nap, in microseconds, some of them backwards
    // (a jittering cursor); never more than one chunk.
    const std::int64_t steps[] = {25000, 40000, 10000, 25000, 0, 60000, -5000, 25000, 99000, -20000, 30000};
    out.script = [&](int n) {
        if (n >= 300)
            return true;
        const std::int64_t step = steps[n % std::size(steps)];
        if (step >= 0)
            devices.clock.advance(std::uint64_t(step));
        else
            devices.clock.set(devices.clock.nowMicroseconds() - std::uint64_t(-step));
        return false;
    };
    runToEnd(out);

    // Three chunks before the first nap, then whole chunks only.
    ASSERT_GE(out.mixes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out.mixes[std::size_t(i)].napsBefore, 0);
    bool sawWrap = false;
    for (const MixCall& m : out.mixes) {
        ASSERT_EQ(m.frames1 + m.frames2, CHUNK);
        // The output thread renders with denormals flushed to zero.
        EXPECT_TRUE(m.denormalsFlushed);
        // The region starts at the write position, which is written modulo the ring.
        EXPECT_EQ(m.part1Offset, std::ptrdiff_t(m.writtenBefore % 32768) * 4);
        if (m.secondPart) {
            sawWrap = true;
            EXPECT_EQ(m.part1Offset + std::ptrdiff_t(m.frames1) * 4, std::ptrdiff_t(32768 * 4));
        }
    }
    EXPECT_TRUE(sawWrap);

    // After every wake-up the device holds two to three chunks; the played
    // count never goes back.
    std::int64_t lastPlayed = 0;
    for (std::size_t i = 0; i < out.naps.size(); ++i) {
        const NapRecord& r = out.naps[i];
        const std::int64_t ahead = r.written - r.played;
        EXPECT_GE(ahead, 2 * std::int64_t{CHUNK}) << "nap " << i;
        EXPECT_LE(ahead, 3 * std::int64_t{CHUNK}) << "nap " << i;
        EXPECT_GE(r.played, lastPlayed) << "nap " << i;
        lastPlayed = r.played;
        EXPECT_EQ(r.ms, 25u) << "a quarter of 4410 frames at 44100 Hz";
    }
    EXPECT_GT(lastPlayed, 50 * std::int64_t{CHUNK});

    // The ring holds the latest frames in order: position p holds the frame
    // number n with n = p modulo the ring, within the last ring's length.
    const std::int64_t written = out.writtenFrames();
    const auto& bytes = devices.ring()->bytes();
    for (std::uint32_t p = 0; p < 32768; ++p) {
        std::uint16_t lo = 0, hi = 0;
        std::memcpy(&lo, &bytes[p * 4], 2);
        std::memcpy(&hi, &bytes[p * 4 + 2], 2);
        const std::int64_t n = std::int64_t(lo) | std::int64_t(hi) << 16;
        ASSERT_EQ(n % 32768, p);
        ASSERT_LT(n, written);
        ASSERT_GE(n, written - 32768);
    }
}

TEST(DirectSoundOutputThread, AFailedCursorQueryFillsNothing)
{
    NullDevices devices;
    ProbeOutput out(devices);
    ASSERT_TRUE(out.open(CHUNK, 2, 44100, 16, -1, 0));
    std::int64_t playedWhileFailing = -1;
    out.script = [&](int n) {
        if (n == 5)
            devices.ring()->failCursorQueries(true);
        if (n == 6) {
            playedWhileFailing = out.playedSamples();
            devices.ring()->failCursorQueries(false);
        }
        devices.clock.advance(CHUNK_US);
        return n >= 10;
    };
    runToEnd(out);
    ASSERT_EQ(out.naps.size(), 11u);
    EXPECT_EQ(out.naps[0].ms, 25u);
    EXPECT_EQ(playedWhileFailing, 0);
    // Wake-up 5 could not read the cursor: nothing written.
    EXPECT_EQ(out.naps[6].written, out.naps[5].written);
    // Once the cursor answers again the filling catches up.
    EXPECT_GT(out.naps[7].written, out.naps[6].written);
    EXPECT_GE(out.naps[10].written - out.naps[10].played, 2 * std::int64_t{CHUNK});
}

TEST(DirectSoundOutputThread, ALostBufferIsRestoredOnceAndAFailedRestoreEndsTheWakeUp)
{
    NullDevices devices;
    ProbeOutput out(devices);
    ASSERT_TRUE(out.open(CHUNK, 2, 44100, 16, -1, 0));
    out.script = [&](int n) {
        if (n == 3)
            devices.ring()->loseBuffer();
        if (n == 6) {
            devices.ring()->loseBuffer();
            devices.ring()->failRestores(true);
        }
        if (n == 8)
            devices.ring()->failRestores(false);
        devices.clock.advance(CHUNK_US);
        return n >= 12;
    };
    runToEnd(out);
    ASSERT_EQ(out.naps.size(), 13u);
    // Lost at nap 3: the next fill restores and carries on.
    EXPECT_EQ(out.naps[4].written, out.naps[3].written + CHUNK);
    // Lost with failing restores: no fill at wake-ups 6 and 7, the thread
    // keeps running and fills again once a restore works.
    EXPECT_EQ(out.naps[7].written, out.naps[6].written);
    EXPECT_EQ(out.naps[8].written, out.naps[6].written);
    EXPECT_GT(out.naps[9].written, out.naps[8].written);
    EXPECT_GE(out.naps[12].written - out.naps[12].played, 2 * std::int64_t{CHUNK});
    // One restore per lost lock, never a retry loop: wake-ups 3 (restored),
    // 6 and 7 (restore failed, filling ended) and 8 (restored).
    EXPECT_EQ(out.naps[3].restores, 0u);
    const std::uint32_t perWakeUp[] = {1, 0, 0, 1, 1, 1, 0, 0, 0};
    for (int n = 3; n < 12; ++n)
        EXPECT_EQ(out.naps[std::size_t(n) + 1].restores - out.naps[std::size_t(n)].restores, perWakeUp[n - 3])
            << "wake-up " << n;
}

TEST(DirectSoundOutputThread, AStopEndsTheThreadFromItsNap)
{
    NullDevices devices;
    // The real nap: waits on the stop event, so stop returns promptly.
    DirectSoundOutput out(true);
    ASSERT_TRUE(out.open(CHUNK, 2, 44100, 16, -1, 0));
    out.start();
    EXPECT_TRUE(out.isRunning());
    EXPECT_EQ(out.writtenFrames() >= 0, true);
    out.stop();
    EXPECT_FALSE(out.isRunning());
    EXPECT_EQ(out.writtenFrames(), 3 * std::int64_t{CHUNK});
    EXPECT_FALSE(devices.ring()->isPlaying());
}

// The system's devices through SDL (the "dummy" driver in tests): the ring
// plays, the played count grows past the prefill and the thread keeps up.
TEST(DirectSoundOutputThread, OnTheSystemDevicesThePlayedCountGrows)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    DirectSoundOutput out(true);
    EXPECT_FALSE(out.devices().empty());
    ASSERT_TRUE(out.open(CHUNK, 2, 44100, 16, -1, 0));
    out.start();
    ASSERT_TRUE(out.isRunning());
    bool grew = false;
    for (int i = 0; i < 3000 && !grew; ++i) {
        grew = out.playedSamples() > 4 * std::int64_t{CHUNK} && out.writtenFrames() > 6 * std::int64_t{CHUNK};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(grew);
    out.stop();
    EXPECT_FALSE(out.isRunning());
}

TEST(DirectSoundOutputThread, NapsAreAQuarterChunkAtTheRingsRate)
{
    NullDevices devices;
    struct Case {
        std::uint32_t chunk, rate, ms;
    };
    for (const Case& c : {Case{8820, 44100, 50}, Case{8820, 22050, 100}, Case{4410, 48000, 22}}) {
        ProbeOutput out(devices);
        ASSERT_TRUE(out.open(c.chunk, 2, c.rate, 16, -1, 0));
        out.script = [&](int n) { return n >= 1; };
        runToEnd(out);
        ASSERT_FALSE(out.naps.empty());
        EXPECT_EQ(out.naps[0].ms, c.ms) << c.chunk << " at " << c.rate;
    }
}
