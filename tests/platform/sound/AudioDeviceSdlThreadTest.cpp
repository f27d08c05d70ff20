// An SDL ring filled ahead of its play cursor (the output thread's way)
// while SDL's audio thread plays it: the two never touch the same bytes.

#include "platform/sound/AudioDeviceSdl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

TEST(AudioDeviceSdlThread, FillingAheadOfTheCursorWhilePlaying) {
    auto device = AudioDeviceSdl::create(-1);  // SDL_AUDIODRIVER=dummy in the test run
    ASSERT_NE(device, nullptr);
    // 2 to 3 chunks ahead: 186 to 279 ms, so that a test thread held up on a
    // loaded machine does not fall behind the cursor.
    constexpr std::uint32_t chunkFrames = 4096;
    constexpr std::uint32_t ringFrames = 8 * chunkFrames;
    auto ring = device->createRing({2, 44100, 16}, ringFrames * 4);
    ASSERT_NE(ring, nullptr);
    const std::uint32_t chunk = chunkFrames * 4;
    std::uint64_t written = 0;  // bytes
    std::uint64_t played = 0;   // bytes, from the cursor's moves
    std::uint32_t last = 0;
    std::uint32_t writePos = 0;
    auto fillChunk = [&] {
        AudioRegion r;
        ASSERT_EQ(ring->lock(writePos, chunk, &r), AudioLockResult::Ok);
        std::memset(r.part1, int(written / chunk), r.bytes1);
        if (r.part2) std::memset(r.part2, int(written / chunk), r.bytes2);
        ASSERT_EQ(r.bytes1 + r.bytes2, chunk);
        ASSERT_TRUE(ring->unlock(r));
        written += chunk;
        writePos = (writePos + chunk) % ring->sizeBytes();
    };
    for (int i = 0; i < 3; ++i) fillChunk();
    ASSERT_TRUE(ring->play());
    // SDL's dummy driver plays at the pace of a real device: wake up until
    // the ring has played once round (both sides wrapped), with a bound only
    // against a broken driver.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (played < ring->sizeBytes() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(chunkFrames * 1000 / (4 * 44100)));
        std::uint32_t c = 0;
        ASSERT_TRUE(ring->playCursor(&c));
        played += (c + ring->sizeBytes() - last) % ring->sizeBytes();
        last = c;
        while (written - played < 2ull * chunk) fillChunk();
    }
    ring->stop();
    EXPECT_GE(played, std::uint64_t{ring->sizeBytes()});
}

}  // namespace
