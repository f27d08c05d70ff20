// The device layer's null backend on a manual clock.

#include "platform/sound/AudioDeviceNull.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A frame is 4 bytes, so the rings of 65536 * 4 bytes below hold 65536 frames, about 1.49 seconds.
constexpr AudioRingFormat kStereo16{2, 44100, 16};

// The order of the members matters: the device is built on the clock and the ring comes from the
// device, so they are made in that order and destroyed in reverse.
struct NullRingTest : ::testing::Test {
    AudioDeviceManualClock clock;
    AudioDeviceNull device{clock};
    std::unique_ptr<AudioRing> ring = device.createRing(kStereo16, 65536 * 4);
    // The cast holds because the null device makes rings of this type; it reaches the hooks for
    // losing buffers and failing calls.
    AudioDeviceNullRing& nullRing() { return *static_cast<AudioDeviceNullRing*>(ring.get()); }
    std::uint32_t cursor() {
        // Starts at a value outside the ring, so a query that leaves it unset shows up.
        std::uint32_t c = 0xFFFFFFFFu;
        EXPECT_TRUE(ring->playCursor(&c));
        return c;
    }
};

TEST_F(NullRingTest, RingsAreMadeOnlyForFormatsAndSizesThatFit) {
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->sizeBytes(), 65536u * 4);
    EXPECT_EQ(ring->format().blockAlign(), 4u);
    EXPECT_EQ(device.createRing(kStereo16, 0), nullptr);
    EXPECT_EQ(device.createRing(kStereo16, 4 * 100 + 2), nullptr);
    // 1200 is a whole number of 6-byte frames for this format and the next, so it is the channel
    // count and the sample width that are refused, not the size.
    EXPECT_EQ(device.createRing({3, 44100, 16}, 1200), nullptr);
    EXPECT_EQ(device.createRing({2, 44100, 24}, 1200), nullptr);
    EXPECT_EQ(device.createRing({2, 0, 16}, 1200), nullptr);
    EXPECT_NE(device.createRing({1, 22050, 8}, 1000), nullptr);
    ASSERT_EQ(AudioDeviceNull::listDevices().size(), 1u);
}

TEST_F(NullRingTest, RegionsAcrossTheEndComeInTwoPartsThatAddUpToTheCount) {
    struct Case { std::uint32_t offset, count, bytes1, bytes2; };
    const std::uint32_t size = ring->sizeBytes();
    // The ring has 262144 bytes. From size - 4000, a count of 35280 gets 4000 bytes up to the end
    // and 31280 from the start; a region that stops exactly at the end has a null second part.
    for (const Case& c : {Case{0, 35280, 35280, 0}, Case{size - 35280, 35280, 35280, 0},
                          Case{size - 4000, 35280, 4000, 31280}, Case{size - 4, 8, 4, 4}, Case{0, size, size, 0},
                          Case{100, size, size - 100, 100}}) {
        AudioRegion r;
        ASSERT_EQ(ring->lock(c.offset, c.count, &r), AudioLockResult::Ok) << c.offset;
        EXPECT_EQ(r.part1, nullRing().bytes().data() + c.offset);
        EXPECT_EQ(r.bytes1, c.bytes1);
        EXPECT_EQ(r.bytes2, c.bytes2);
        EXPECT_EQ(r.part2, c.bytes2 ? nullRing().bytes().data() : nullptr);
        EXPECT_EQ(r.bytes1 + r.bytes2, c.count);
        std::memset(r.part1, 0x11, r.bytes1);
        if (r.part2) std::memset(r.part2, 0x22, r.bytes2);
        EXPECT_TRUE(ring->unlock(r));
    }
    AudioRegion r;
    // An offset equal to the size is refused, not wrapped to 0.
    EXPECT_EQ(ring->lock(size, 4, &r), AudioLockResult::Failed);
    EXPECT_EQ(ring->lock(0, size + 4, &r), AudioLockResult::Failed);
    EXPECT_EQ(ring->lock(0, 0, &r), AudioLockResult::Failed);
    EXPECT_EQ(ring->lock(0, 4, nullptr), AudioLockResult::Failed);
    EXPECT_EQ(nullRing().locksHeld(), 0u);
    // This region points outside the ring, and unlock must turn it down.
    AudioRegion foreign{&r, 4, nullptr, 0};
    EXPECT_FALSE(ring->unlock(foreign));
}

TEST_F(NullRingTest, TheCursorFollowsTheClockWhilePlayingAndWraps) {
    clock.set(5'000'000);
    EXPECT_EQ(cursor(), 0u);
    clock.advance(100'000);
    EXPECT_EQ(cursor(), 0u) << "stopped rings do not move";
    ASSERT_TRUE(ring->play());
    EXPECT_TRUE(ring->isPlaying());
    clock.advance(100'000);  // 4410 frames
    EXPECT_EQ(cursor(), 4410u * 4);
    clock.advance(1'000'000);  // 44100 + 4410 = 48510 frames
    EXPECT_EQ(cursor(), 48510u * 4);
    clock.advance(500'000);  // 70560 frames, past the 65536 of the ring
    EXPECT_EQ(cursor(), (70560u - 65536u) * 4);
    ASSERT_TRUE(ring->stop());
    const std::uint32_t held = cursor();
    clock.advance(3'000'000);
    EXPECT_EQ(cursor(), held);
    ASSERT_TRUE(ring->setPlayCursor(0));
    EXPECT_EQ(cursor(), 0u);
    ASSERT_TRUE(ring->play());
    // At 44100 Hz, 10 microseconds are 0.44 of a frame and 23 are 1.01. The 13 added next would be
    // only 0.57 alone, so the query in between must not throw the fraction away.
    clock.advance(10);  // less than a frame
    EXPECT_EQ(cursor(), 0u);
    clock.advance(13);
    EXPECT_EQ(cursor(), 4u);
    EXPECT_FALSE(ring->setPlayCursor(ring->sizeBytes()));
}

TEST_F(NullRingTest, ALostBufferRefusesLocksUntilRestored) {
    EXPECT_EQ(nullRing().restores(), 0u);
    nullRing().loseBuffer();
    AudioRegion r;
    EXPECT_EQ(ring->lock(0, 400, &r), AudioLockResult::BufferLost);
    EXPECT_EQ(r.part1, nullptr);
    nullRing().failRestores(true);
    EXPECT_FALSE(ring->restore());
    EXPECT_EQ(ring->lock(0, 400, &r), AudioLockResult::BufferLost);
    nullRing().failRestores(false);
    EXPECT_TRUE(ring->restore());
    EXPECT_EQ(ring->lock(0, 400, &r), AudioLockResult::Ok);
    EXPECT_TRUE(ring->unlock(r));
    // The failed attempt counts too.
    EXPECT_EQ(nullRing().restores(), 2u);
}

TEST_F(NullRingTest, CursorQueriesCanFailAndVolumeIsClampedToItsRange) {
    nullRing().failCursorQueries(true);
    std::uint32_t c = 7;
    EXPECT_FALSE(ring->playCursor(&c));
    // A failed query leaves the caller's value as it was.
    EXPECT_EQ(c, 7u);
    nullRing().failCursorQueries(false);
    EXPECT_TRUE(ring->playCursor(&c));
    for (auto [set, got] : {std::pair{0, 0}, {-427, -427}, {-10000, -10000}, {-20000, -10000}, {300, 0}}) {
        std::int32_t v = 1;
        ASSERT_TRUE(ring->setVolume(set));
        ASSERT_TRUE(ring->volume(&v));
        EXPECT_EQ(v, got);
    }
}

// Writes one stream of chunks the way an output does: the whole ring cleared,
// three chunks before play, then a chunk whenever asked.
struct StarvingRingTest : NullRingTest {
    static constexpr std::uint32_t kChunk = 8820;
    AudioUnderrunWatch shared;
    AudioDeviceNull watched{clock, &shared};
    std::unique_ptr<AudioRing> r = watched.createRing(kStereo16, 65536 * 4);
    std::uint32_t writeFrame = 0;
    // No samples are stored: the lock and unlock alone tell the watch how far the written data
    // reaches.
    void write(std::uint32_t frames) {
        AudioRegion region;
        ASSERT_EQ(r->lock(writeFrame * 4, frames * 4, &region), AudioLockResult::Ok);
        ASSERT_TRUE(r->unlock(region));
        writeFrame = (writeFrame + frames) % 65536;
    }
    std::uint32_t ask() {
        std::uint32_t c = 0;
        EXPECT_TRUE(r->playCursor(&c));
        return c / 4;
    }
    const AudioUnderrunWatch& own() { return static_cast<AudioDeviceNullRing&>(*r).underrunWatch(); }
    // Rounds up, so that the clock reaches the wanted frame: 8820 frames give 200001 microseconds.
    static std::uint64_t micros(std::uint32_t frames) { return std::uint64_t{frames} * 1'000'000 / 44100 + 1; }
};

TEST_F(StarvingRingTest, TheCursorPassingTheWrittenDataCountsOneUnderrunPerStretch) {
    ASSERT_TRUE(r->setPlayCursor(0));
    write(65536);  // the clearing holds nothing to be played
    writeFrame = 0;
    for (int i = 0; i < 3; ++i) write(kChunk);
    ASSERT_TRUE(r->play());
    clock.advance(micros(kChunk));
    (void)ask();
    EXPECT_EQ(shared.underruns(), 0u);
    // Three chunks written less one played leave 17640 of 65536 frames, about 0.27 of the ring.
    EXPECT_NEAR(shared.smallestLead(), 2.0 * kChunk / 65536, 0.001);
    write(kChunk);
    // Stalled: the cursor passes the end of four chunks.
    clock.advance(micros(3 * kChunk + 100));
    (void)ask();
    (void)ask();
    EXPECT_EQ(shared.underruns(), 1u) << "one stretch counts once";
    EXPECT_LT(shared.smallestLead(), 0.0);
    // Caught up again, then a second stretch.
    for (int i = 0; i < 3; ++i) write(kChunk);
    (void)ask();
    EXPECT_EQ(shared.underruns(), 1u);
    // 61740 frames are written and about 35380 played, a lead of 26360. Four chunks are 35280, so
    // the cursor ends 8920 past the data before the late write arrives.
    clock.advance(micros(4 * kChunk));
    write(kChunk);  // a write that comes too late is seen as well
    EXPECT_EQ(shared.underruns(), 2u);
    EXPECT_EQ(own().underruns(), 2u);
    shared.reset();
    EXPECT_EQ(shared.underruns(), 0u);
    EXPECT_EQ(shared.smallestLead(), 1.0);
}

TEST_F(StarvingRingTest, AStoppedRingAndAMovedCursorStartANewStream) {
    for (int i = 0; i < 2; ++i) write(kChunk);
    ASSERT_TRUE(r->play());
    clock.advance(micros(kChunk));
    write(kChunk);
    ASSERT_TRUE(r->stop());
    clock.advance(micros(10 * kChunk));  // stopped: nothing is asked for
    (void)ask();
    EXPECT_EQ(shared.underruns(), 0u);
    // Moving the cursor drops the old stream's position, so the lead is counted from the two
    // chunks written next: 17640 written less 13230 played leave 4410, about 0.07 of the ring.
    ASSERT_TRUE(r->setPlayCursor(0));
    writeFrame = 0;
    write(kChunk);
    write(kChunk);
    ASSERT_TRUE(r->play());
    clock.advance(micros(kChunk + kChunk / 2));
    (void)ask();
    EXPECT_EQ(shared.underruns(), 0u);
    EXPECT_NEAR(shared.smallestLead(), 0.5 * kChunk / 65536, 0.001);
}

TEST(AudioVolumeGain, HundredthsOfADecibel) {
    EXPECT_EQ(audioVolumeGain(0), 1.0);
    // The lowest setting is exact silence, where 10^(v / 2000), which fits the values below, would
    // still give 0.00001.
    EXPECT_EQ(audioVolumeGain(-10000), 0.0);
    EXPECT_EQ(audioVolumeGain(-12000), 0.0);
    EXPECT_NEAR(audioVolumeGain(-600), 0.501187, 1e-6);
    EXPECT_NEAR(audioVolumeGain(-2000), 0.1, 1e-12);
}

}  // namespace
