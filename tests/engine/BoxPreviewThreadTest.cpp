// The box preview played through its own output thread to a null device on
// a manual clock: what the device receives frame by frame, where the cursor
// stands after a loop wrap, and that ranges the preview cannot play never
// hold the output thread up.
#include "BoxPreviewSupport.h"

#include "core/SoftClipper.h"
#include "core/TimerListener.h"
#include "engine/BoxPreviewPlayer.h"
#include "engine/FrameTime.h"
#include "engine/RenderLock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using previewtest::gainKnob;

std::uint64_t framesToMicros(std::int64_t frames)
{
    // Rounded up so that the null cursor (which truncates) reaches the frame.
    return (std::uint64_t(frames) * 1000000 + 44099) / 44100;
}

// Collects what the preview's output writes into the null ring, letting the
// device's clock move only as far as is needed for the next chunk.
class RingReader {
public:
    RingReader(NullDevices& devices, BoxPreviewPlayer& player) : devices(devices), player(player) {}

    // Frames [0, frames) of the stream; false when the output stopped
    // writing (a thread that hangs ends the test program: it could not be
    // stopped).
    [[nodiscard]] bool collect(std::int64_t frames)
    {
        const std::int64_t chunk = player.chunkFrames();
        // The device starts playing after the first three chunks; the clock
        // must not move before, or the start would be taken from there.
        if (!waitForWritten(3 * chunk))
            return false;
        while (!devices.ring()->isPlaying())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (read < frames) {
            const std::int64_t written = player.writtenFrames();
            copyUpTo(written);
            if (read >= frames)
                break;
            // One frame more than two chunks behind the write position lets
            // the thread write one chunk.
            devices.clock.set(framesToMicros(written - 2 * chunk + 1));
            if (!waitForWritten(written + chunk))
                return false;
        }
        return true;
    }
    // Waits until the output has written at least `frames` frames.
    [[nodiscard]] bool waitForWritten(std::int64_t frames) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (player.writtenFrames() < frames) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the output thread wrote nothing for 10 s: written " << player.writtenFrames() << " played " << player.playedSamples() << " wanted " << frames;
                std::fflush(nullptr);
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::vector<std::int16_t> left;
    std::vector<std::int16_t> right;

private:
    void copyUpTo(std::int64_t written)
    {
        const std::vector<std::uint8_t>& bytes = devices.ring()->bytes();
        const std::int64_t ringFrames = std::int64_t(bytes.size() / 4);
        for (; read < written; ++read) {
            const std::size_t at = std::size_t(read % ringFrames) * 4;
            std::int16_t l = 0;
            std::int16_t r = 0;
            std::memcpy(&l, &bytes[at], 2);
            std::memcpy(&r, &bytes[at + 2], 2);
            left.push_back(l);
            right.push_back(r);
        }
    }

    NullDevices& devices;
    BoxPreviewPlayer& player;
    std::int64_t read = 0;
};

using BoxPreviewThread = BoxPreviewFixture;

TEST_F(BoxPreviewThread, ARealTimePreviewPlaysASecondOfSilenceThenTheBoxThenAsksToStop)
{
    open(gain);
    gainKnob.value = 0.5f;
    ASSERT_TRUE(playBoxPreview());
    BoxPreviewPlayer* player = boxPreviewPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->isOpen());
    EXPECT_EQ(player->bufferFrames(), 4410u);
    ASSERT_EQ(playerHost.listeners.size(), 1u);

    // No cursor while the lead-in is heard.
    playerHost.listeners[0]->onTick();
    EXPECT_TRUE(host.columns.empty());

    constexpr std::int64_t LEAD_IN = 44099;
    constexpr std::int64_t BOX = 88200;
    RingReader reader(devices, *player);
    // The end is rendered before it is heard: no mStop yet.
    ASSERT_TRUE(reader.collect(LEAD_IN + BOX));
    EXPECT_LT(player->playedSamples(), LEAD_IN + BOX);
    EXPECT_EQ(host.posts.load(), 0);
    ASSERT_TRUE(reader.collect(LEAD_IN + BOX + 4 * 4410));
    EXPECT_GE(player->playedSamples(), LEAD_IN + BOX);
    const SoftClipper clipper(SoftClipper::BUFFER_LIMIT);
    std::int64_t firstBad = -1;
    for (std::int64_t f = 0; f < std::int64_t(reader.left.size()) && firstBad < 0; ++f) {
        std::int32_t l = 0;
        std::int32_t r = 0;
        if (f >= LEAD_IN && f < LEAD_IN + BOX) {
            const auto v = static_cast<float>((f - LEAD_IN) % 2000 + 1);
            l = clipper.clipSample(static_cast<std::int32_t>(v * 0.5f));
            r = clipper.clipSample(static_cast<std::int32_t>(-v * 0.5f));
        }
        if (reader.left[std::size_t(f)] != l || reader.right[std::size_t(f)] != r)
            firstBad = f;
    }
    EXPECT_EQ(firstBad, -1) << "first differing frame";
    // Once the end is heard every block asks the UI thread for mStop.
    EXPECT_GT(host.posts.load(), 0);
    stopBoxPreview();
    EXPECT_FALSE(isBoxPreviewPlaying());
    EXPECT_EQ(host.stopped, 1);
    EXPECT_TRUE(playerHost.listeners.empty());
}

TEST_F(BoxPreviewThread, ALoopWrapsWithoutAGapAndTheCursorFollowsWhatIsHeard)
{
    open(tool);
    previewtest::toolStart = 1000 / 44100.0;
    previewtest::toolEnd = 5000 / 44100.0;
    ASSERT_TRUE(toggleBoxPreviewLoop());
    ASSERT_TRUE(playBoxPreview());
    BoxPreviewPlayer* player = boxPreviewPlayer();
    ASSERT_NE(player, nullptr);
    RingReader reader(devices, *player);
    // The three chunks written before playback began wrap at 4000, 8000 and 12000.
    ASSERT_TRUE(reader.collect(3 * 4410));
    const SoftClipper clipper(SoftClipper::BUFFER_LIMIT);
    std::int64_t firstBad = -1;
    for (std::int64_t f = 0; f < 3 * 4410 && firstBad < 0; ++f) {
        const std::int32_t v = (1000 + f % 4000) % 2000 + 1;
        if (reader.left[std::size_t(f)] != clipper.clipSample(v) || reader.right[std::size_t(f)] != clipper.clipSample(-v))
            firstBad = f;
    }
    EXPECT_EQ(firstBad, -1) << "first differing frame";
    // The cursor jumps back exactly when the wrap is heard, never ahead of it.
    for (std::int64_t played : {10, 3999, 4001, 4410, 7990, 8001, 8820, 12001, 13000}) {
        devices.clock.set(framesToMicros(played));
        EXPECT_DOUBLE_EQ(player->playTime(), framesToSeconds(1000 + played % 4000)) << played;
    }
    stopBoxPreview();
    EXPECT_EQ(host.posts.load(), 0);
    // Stopping leaves the position at what was heard last.
    EXPECT_EQ(boxPreviewSource()->position(), 1000 + 13000 % 4000);
}

TEST_F(BoxPreviewThread, AnInvertedRangeWithLoopOnPlaysSilenceAndTheOutputGoesOn)
{
    open(tool);
    previewtest::toolStart = 0.0;
    previewtest::toolEnd = 0.1;
    ASSERT_TRUE(toggleBoxPreviewLoop());
    ASSERT_TRUE(playBoxPreview());
    BoxPreviewPlayer* player = boxPreviewPlayer();
    ASSERT_NE(player, nullptr);
    RingReader reader(devices, *player);
    ASSERT_TRUE(reader.collect(3 * 4410));
    // The tool now names a range whose start lies after its end: every
    // block from the next on is silent, and the output keeps writing.
    previewtest::toolStart = 0.2;
    previewtest::toolEnd = 0.1;
    ASSERT_TRUE(reader.collect(10 * 4410));
    for (std::size_t f = 3 * 4410; f < reader.left.size(); ++f)
        ASSERT_EQ(reader.left[f], 0) << f;
    EXPECT_EQ(boxPreviewSource()->markerSamples(0), 8820);
    EXPECT_EQ(boxPreviewSource()->markerSamples(1), 4410);
    EXPECT_EQ(host.posts.load(), 0);
    stopBoxPreview();
    // Without loop the same range asks for mStop (a source of no stream at once).
    BoxPreviewSource alone(4410);
    alone.seek(9000);
    {
        std::scoped_lock guard(RenderLock::instance());
        alone.render(4410);
    }
    EXPECT_EQ(alone.position(), 9000);
    EXPECT_EQ(host.posts.load(), 1);
}

}  // namespace
