// The playback stream on a null device with a manual clock: the output
// thread is stepped one wake-up at a time, so the frames written, the
// markers queued and the frames played are known at every check.

#include "engine/AudioSource.h"
#include "engine/FrameTime.h"
#include "engine/PlaybackStream.h"
#include "engine/PlayerHost.h"

#include "core/AudioBuffer.h"
#include "core/SoftClipper.h"
#include "resources/StringTable.h"
#include "NullDevices.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t CHUNK = 8820;
constexpr std::uint64_t US_PER_FRAME_NUM = 1000000;  // microseconds = frames x 1e6 / 44100

std::uint64_t framesToMicros(std::int64_t frames)
{
    // Rounded up so that the null cursor (which truncates) reaches the frame.
    return (std::uint64_t(frames) * US_PER_FRAME_NUM + 44099) / 44100;
}

// A source whose sample values tell the position they were rendered for:
// frame at position p holds (p, -p). It can wrap at `loopEnd` back to
// `loopStart` (pushing a marker like the song source) and render short.
class TestSource : public AudioSource {
public:
    explicit TestSource(std::uint32_t frames) : block(2, 4, 44100) { (void)block.allocate(frames); }

    void render(std::uint32_t frames) override
    {
        frames = std::min(frames, capacity());
        const std::uint32_t n = shortBy >= frames ? 0 : frames - shortBy;
        auto* d = static_cast<std::int32_t*>(block.data);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (loopEnd > loopStart && pos == loopEnd) {
                pos = loopStart;
                if (stream)
                    stream->pushMarkerAt(static_cast<std::int32_t>(i), loopStart);
            }
            d[2 * i] = static_cast<std::int32_t>(pos) * gain;
            d[2 * i + 1] = -static_cast<std::int32_t>(pos) * gain;
            ++pos;
        }
        block.frames = n;
    }
    void pushMarker(std::uint32_t written, std::int64_t songPos) override
    {
        if (stream)
            stream->pushMarkerAt(static_cast<std::int32_t>(written), songPos);
    }
    void setPosition(std::int64_t frames) override
    {
        pos = frames;
        ++positionsSet;
    }
    void stop() override { ++stops; }
    std::int64_t position() override { return pos; }
    void seek(std::int64_t frames) override
    {
        pos = frames;
        seeks.push_back(frames);
        if (stream)
            stream->pushMarker(frames);
    }
    std::int64_t markerSamples(std::int32_t) override { return 0; }
    bool setMarkerSamples(std::int32_t, std::int64_t) override { return false; }
    void resize(std::uint32_t frames) override
    {
        resized.push_back(frames);
        (void)block.allocate(frames);
    }
    void setLoop(bool) override {}
    bool isLoop() override { return false; }
    AudioBuffer* buffer() override { return &block; }

    std::uint32_t capacity() const { return resized.empty() ? CHUNK : resized.back(); }

    AudioBuffer block;
    PlaybackStream* stream = nullptr;
    std::int64_t pos = 0;
    std::int64_t loopStart = 0;
    std::int64_t loopEnd = 0;
    std::uint32_t shortBy = 0;
    std::int32_t gain = 1;
    int positionsSet = 0;
    int stops = 0;
    std::vector<std::int64_t> seeks;
    std::vector<std::uint32_t> resized;
};

// A stream whose output thread waits in each nap until the test lets it
// run one wake-up.
class SteppedStream : public PlaybackStream {
public:
    SteppedStream(std::uint32_t chunk, AudioSource* source) : PlaybackStream(chunk, source) {}
    ~SteppedStream() override { stop(); }

    // Lets the thread do one wake-up and waits until it naps again.
    void step()
    {
        std::unique_lock lock(mutex);
        const int before = napsEntered;
        ++permits;
        changed.notify_all();
        changed.wait(lock, [&] { return napsEntered > before || !isRunning(); });
    }
    // Waits until the thread has finished its prefill and naps.
    void waitForFirstNap()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return napsEntered > 0; });
    }

protected:
    bool nap(std::uint32_t) override
    {
        std::unique_lock lock(mutex);
        ++napsEntered;
        changed.notify_all();
        while (permits == 0) {
            if (stopRequested())
                return true;
            changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        --permits;
        return false;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int napsEntered = 0;
    int permits = 0;
};

std::int16_t ringSample(const NullDevices& devices, std::uint32_t frame, int channel)
{
    std::int16_t v = 0;
    std::memcpy(&v, &devices.ring()->bytes()[frame * 4 + std::uint32_t(channel) * 2], 2);
    return v;
}

}  // namespace

TEST(PlaybackStreamThread, ASeekIsShownOnlyOnceItIsHeard)
{
    NullDevices devices;
    RecordingHost host;
    TestSource source(CHUNK);
    SteppedStream stream(CHUNK, &source);
    source.stream = &stream;
    ASSERT_TRUE(stream.isOpen());
    EXPECT_EQ(stream.threadPriority(), THREAD_PRIORITY_TIME_CRITICAL);
    source.pos = 1000;
    ASSERT_TRUE(stream.start());
    EXPECT_EQ(source.positionsSet, 1);
    ASSERT_EQ(host.listeners.size(), 1u);
    stream.waitForFirstNap();
    ASSERT_EQ(stream.streamWrittenFrames(), 3 * CHUNK);
    EXPECT_DOUBLE_EQ(stream.playTime(), framesToSeconds(1000));

    // Two chunks heard, one still queued ahead, then the user seeks.
    devices.clock.advance(framesToMicros(2 * CHUNK));
    EXPECT_DOUBLE_EQ(stream.playTime(), framesToSeconds(1000 + 2 * CHUNK));
    source.seek(441000);
    EXPECT_EQ(stream.queuedMarkers(), 1);
    // The queued chunk still plays the old position...
    devices.clock.advance(framesToMicros(CHUNK - 1) - framesToMicros(0));
    EXPECT_DOUBLE_EQ(stream.playTime(), framesToSeconds(1000 + 3 * CHUNK - 1));
    // ... and once the seek's frame is played the new one: 10.0 seconds on.
    stream.step();  // the thread refills
    devices.clock.set(framesToMicros(3 * CHUNK + 1));
    EXPECT_DOUBLE_EQ(stream.playTime(), framesToSeconds(441001));
    EXPECT_EQ(stream.queuedMarkers(), 0);
    devices.clock.set(framesToMicros(3 * CHUNK + 4410));
    EXPECT_DOUBLE_EQ(stream.playTime(), 10.1);

    // Stopping leaves the source at what was heard, not at what was rendered.
    stream.stop();
    EXPECT_FALSE(stream.isPlaying());
    EXPECT_TRUE(host.listeners.empty());
    EXPECT_EQ(source.stops, 1);
    ASSERT_FALSE(source.seeks.empty());
    EXPECT_EQ(source.seeks.back(), secondsToFrames(10.1));
    EXPECT_EQ(stream.level(), 0);
}

TEST(PlaybackStreamThread, ALoopWrapShowsTheLoopStartExactlyWhenHeard)
{
    NullDevices devices;
    TestSource source(CHUNK);
    source.loopStart = 100;
    source.loopEnd = 5000;  // reached 4900 frames into the first block
    SteppedStream stream(CHUNK, &source);
    source.stream = &stream;
    source.pos = 100;
    ASSERT_TRUE(stream.start());
    stream.waitForFirstNap();
    // The first block wrapped once at 4900, the second at 4900 + 4900 ...
    devices.clock.set(framesToMicros(4899));
    EXPECT_DOUBLE_EQ(stream.playTime(), framesToSeconds(100 + 4899));
    devices.clock.set(framesToMicros(4901));
    EXPECT_DOUBLE_EQ(stream.playTime(), framesToSeconds(101));
    devices.clock.set(framesToMicros(4950));
    EXPECT_DOUBLE_EQ(stream.playTime(), framesToSeconds(150));
    // What the ring holds is what was rendered for each position, through
    // the soft clipper.
    const SoftClipper clipper(SoftClipper::BUFFER_LIMIT);
    EXPECT_EQ(ringSample(devices, 4899, 0), clipper.clipSample(4999));
    EXPECT_EQ(ringSample(devices, 4900, 0), clipper.clipSample(100));
    EXPECT_EQ(ringSample(devices, 4900, 1), clipper.clipSample(-100));
    // Stopping in the middle of the loop leaves the source at the heard frame.
    stream.stop();
    EXPECT_EQ(source.seeks.back(), 150);
}

TEST(PlaybackStreamThread, AFullMarkerPoolDropsTheNextMarker)
{
    NullDevices devices;
    TestSource source(CHUNK);
    SteppedStream stream(CHUNK, &source);
    source.stream = &stream;
    ASSERT_TRUE(stream.start());
    stream.waitForFirstNap();
    // 1000 markers far ahead of the cursor fill the pool.
    for (int i = 0; i < PlaybackStream::MARKER_POOL_SIZE; ++i)
        stream.pushMarkerAt(100000 + i, 5000000 + i);
    EXPECT_EQ(stream.queuedMarkers(), 1000);
    source.seek(441000);  // dropped
    EXPECT_EQ(stream.queuedMarkers(), 1000);
    devices.clock.set(framesToMicros(CHUNK));
    EXPECT_DOUBLE_EQ(stream.playTime(), framesToSeconds(CHUNK));  // the seek is not reflected
    stream.stop();
}

TEST(PlaybackStreamThread, FramesTheSourceDidNotRenderAreSilentAndLoudOnesAreClipped)
{
    NullDevices devices;
    TestSource source(CHUNK);
    source.gain = 16;  // positions x 16 pass 32767 after 2048 frames
    SteppedStream stream(CHUNK, &source);
    source.stream = &stream;
    ASSERT_TRUE(stream.start());
    stream.waitForFirstNap();
    const SoftClipper clipper(SoftClipper::BUFFER_LIMIT);
    for (std::uint32_t f : {0u, 100u, 2047u, 4000u, 20000u}) {
        EXPECT_EQ(ringSample(devices, f, 0), clipper.clipSample(std::int32_t(f) * 16)) << f;
        EXPECT_EQ(ringSample(devices, f, 1), clipper.clipSample(-std::int32_t(f) * 16)) << f;
    }
    // Go once round the ring (65536 frames) so that it holds old audio, then
    // let the source render only part of a chunk.
    std::uint64_t played = 3 * CHUNK;
    while (stream.writtenFrames() < 65536) {
        played += CHUNK;
        devices.clock.set(framesToMicros(std::int64_t(played) - 2 * CHUNK));
        stream.step();
    }
    const auto at = static_cast<std::uint32_t>(stream.writtenFrames() % 65536);
    ASSERT_NE(ringSample(devices, (at + CHUNK - 1) % 65536, 0), 0);
    source.shortBy = 1000;
    devices.clock.set(framesToMicros(std::int64_t(played) - CHUNK));
    stream.step();
    // The chunk's rendered part holds the source's values, the rest is zero.
    EXPECT_NE(ringSample(devices, (at + CHUNK - 1001) % 65536, 0), 0);
    for (std::uint32_t i = CHUNK - 1000; i < CHUNK; ++i) {
        ASSERT_EQ(ringSample(devices, (at + i) % 65536, 0), 0) << i;
        ASSERT_EQ(ringSample(devices, (at + i) % 65536, 1), 0) << i;
    }
    stream.stop();
}

TEST(PlaybackStreamThread, LevelsFollowTheAudiblePosition)
{
    NullDevices devices;
    TestSource source(CHUNK);
    source.gain = 100;
    SteppedStream stream(CHUNK, &source);
    source.stream = &stream;
    EXPECT_EQ(stream.level(), 0);
    ASSERT_TRUE(stream.start());
    stream.waitForFirstNap();
    // Slot 3 covers stream frames [2646, 3528): the left channel ran from
    // 0 (min starts at 0) to 3527 x 100, the right from -3527 x 100 to 0.
    devices.clock.set(framesToMicros(3000));
    const std::uint16_t level = stream.level();
    const int expected = std::min(255, (3527 * 100) >> 8);
    EXPECT_EQ(level & 0xFF, expected);
    EXPECT_EQ(level >> 8, expected);
    stream.stop();
    EXPECT_EQ(stream.level(), 0);
}

TEST(PlaybackStreamThread, AStreamWithoutADeviceSaysSoAndStillPlays)
{
    NullDevices devices;
    devices.failCreate = true;
    RecordingHost host;
    TestSource source(CHUNK);
    PlaybackStream stream(CHUNK, &source);
    EXPECT_FALSE(stream.isOpen());
    ASSERT_EQ(host.alerts, (std::vector<std::uint32_t>{STR_AUDIO_DEVICE_FAILED}));
    EXPECT_TRUE(stream.start());
    EXPECT_TRUE(stream.isPlaying());
    EXPECT_FALSE(stream.DirectSoundOutput::isRunning());
    source.pos = 777;
    stream.stop();
    EXPECT_EQ(source.seeks.back(), 0);  // nothing was heard of a stream that never played
}

// The song player and the box preview both find a device that fails, at
// construction and again at every reopen: the user is told once, and again
// only after the device has worked in between.
TEST(PlaybackStreamThread, ADeviceThatFailsIsReportedOncePerFailure)
{
    NullDevices devices;
    devices.failCreate = true;
    RecordingHost host;
    TestSource songSource(CHUNK);
    TestSource previewSource(CHUNK);
    PlaybackStream song(CHUNK, &songSource);
    PlaybackStream preview(0, &previewSource);
    song.reopen(4410);
    preview.reopen(4410);
    EXPECT_EQ(host.alerts, (std::vector<std::uint32_t>{STR_AUDIO_DEVICE_FAILED}));

    devices.failCreate = false;
    song.reopen(8820);
    preview.reopen(8820);
    ASSERT_TRUE(song.isOpen());
    ASSERT_TRUE(preview.isOpen());
    EXPECT_EQ(host.alerts.size(), 1u);
    devices.failCreate = true;
    // Each holds its device (-1 keeps it): make them ask for a new one.
    (void)song.open(CHUNK, 2, 44100, 16, 0, 0);
    (void)preview.open(CHUNK, 2, 44100, 16, 0, 0);
    song.reopen(4410);
    preview.reopen(4410);
    EXPECT_EQ(host.alerts, (std::vector<std::uint32_t>{STR_AUDIO_DEVICE_FAILED, STR_AUDIO_DEVICE_FAILED}));
}

TEST(PlaybackStreamThread, ReopenResizesTheSourceAndPlaysOn)
{
    NullDevices devices;
    TestSource source(CHUNK);
    PlaybackStream stream(CHUNK, &source);
    source.stream = &stream;
    ASSERT_TRUE(stream.start());
    stream.reopen(4410);
    EXPECT_TRUE(stream.isPlaying());
    EXPECT_EQ(stream.bufferFrames(), 4410u);
    EXPECT_EQ(stream.chunkFrames(), 4410u);
    EXPECT_EQ(source.resized, (std::vector<std::uint32_t>{4410}));
    EXPECT_EQ(stream.ringFrames(), 32768u);
    stream.stop();
    stream.reopen(0);  // the output's default chunk
    EXPECT_EQ(stream.bufferFrames(), 4410u);
    EXPECT_FALSE(stream.isPlaying());
}

TEST(PlaybackStream, LevelSlotsOfABlock)
{
    std::array<std::atomic<std::uint8_t>, PlaybackStream::LEVEL_SLOTS> left{};
    std::array<std::atomic<std::uint8_t>, PlaybackStream::LEVEL_SLOTS> right{};
    // Frame i of a block holds (s, -s) with s = 256 x (slot it should land in + 1).
    auto makeBlock = [](std::uint32_t frames, std::uint32_t firstStreamFrame, AudioBuffer& b) {
        ASSERT_TRUE(b.allocate(frames));
        b.frames = frames;
        auto* d = static_cast<std::int32_t*>(b.data);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const std::int32_t s = 256 * std::int32_t((firstStreamFrame + i) / 882 % 150 + 1);
            d[2 * i] = s;
            d[2 * i + 1] = -2 * s;
        }
    };
    AudioBuffer big(2, 4, 44100);
    makeBlock(8820, 0, big);
    PlaybackStream::recordLevels(left, right, 0, big);
    for (int slot = 0; slot < 10; ++slot) {
        EXPECT_EQ(left[slot].load(), slot + 1) << slot;
        EXPECT_EQ(right[slot].load(), 2 * (slot + 1)) << slot;
    }
    EXPECT_EQ(left[10].load(), 0);

    // 4410 frames from stream frame 441: slot 0 merged (441 frames), slots 1
    // to 4 whole, 441 frames of slot 5.
    for (auto& v : left)
        v.store(0);
    left[0].store(200);  // larger than what the block brings: kept
    left[5].store(200);  // overwritten: the block starts slot 5 afresh
    AudioBuffer part(2, 4, 44100);
    makeBlock(4410, 441, part);
    PlaybackStream::recordLevels(left, right, 441, part);
    EXPECT_EQ(left[0].load(), 200);
    for (int slot = 1; slot <= 5; ++slot)
        EXPECT_EQ(left[slot].load(), slot + 1) << slot;
    EXPECT_EQ(left[6].load(), 0);

    // Full-range samples: the span does not fit 32 bits and is held at 255.
    AudioBuffer loud(2, 4, 44100);
    ASSERT_TRUE(loud.allocate(2));
    loud.frames = 2;
    auto* d = static_cast<std::int32_t*>(loud.data);
    d[0] = std::numeric_limits<std::int32_t>::max();
    d[1] = std::numeric_limits<std::int32_t>::min();
    d[2] = std::numeric_limits<std::int32_t>::min();
    d[3] = 1000;
    PlaybackStream::recordLevels(left, right, 882 * 149, loud);
    EXPECT_EQ(left[149].load(), 255);
    EXPECT_EQ(right[149].load(), 255);
}
