// Several outputs on the system's one sound device (SDL's dummy driver, which
// gives a single stream, and its disk driver, which records it): each output
// thread fills its own ring, the device mixes the rings that play, and each
// output's played count follows only what was heard of it.

#include "engine/DirectSoundOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t CHUNK = 4410;

// An output whose every sample is `value` (16-bit PCM of its ring's format).
class ToneOutput : public DirectSoundOutput {
public:
    explicit ToneOutput(std::int16_t value) : DirectSoundOutput(true), value(value) {}
    ~ToneOutput() override { stop(); }
    std::uint16_t channels = 2;

protected:
    void mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2) override
    {
        write(part1, frames1);
        if (part2)
            write(part2, frames2);
    }

private:
    void write(void* at, std::uint32_t frames) const
    {
        auto* s = static_cast<std::int16_t*>(at);
        for (std::uint32_t i = 0; i < frames * channels; ++i)
            s[i] = value;
    }
    const std::int16_t value;
};

template <class F>
bool eventually(F done, std::chrono::seconds bound = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::unique_ptr<ToneOutput> openTone(std::int16_t value, std::uint16_t channels, std::uint32_t rate)
{
    auto out = std::make_unique<ToneOutput>(value);
    out->channels = channels;
    if (!out->open(CHUNK, channels, rate, 16, DirectSoundOutput::DEFAULT_DEVICE, 0))
        return nullptr;
    return out;
}

}  // namespace

// The song player keeps playing while a preview is stopped and started
// again and again, and opened again; a third output at a sample's own rate
// plays beside them.
TEST(SharedSoundDeviceThread, OutputsPlayTogetherWhileOneStopsAndStartsAgain)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto song = openTone(1000, 2, 44100);
    auto preview = openTone(3000, 2, 44100);
    auto sample = openTone(500, 1, 22050);
    ASSERT_NE(song, nullptr);
    ASSERT_NE(preview, nullptr) << "the second output found no device";
    ASSERT_NE(sample, nullptr) << "the third output found no device";
    song->start();
    sample->start();
    ASSERT_TRUE(song->isRunning());
    std::int64_t songBefore = 0;
    for (int round = 0; round < 4; ++round) {
        // Every other round the preview opens again (a new mix-buffer
        // length): its ring leaves the device and a new one joins.
        if (round % 2 == 1) {
            ASSERT_TRUE(preview->open(CHUNK, 2, 44100, 16, DirectSoundOutput::DEFAULT_DEVICE, 0));
        }
        preview->start();
        ASSERT_TRUE(preview->isRunning());
        EXPECT_TRUE(eventually([&] { return preview->playedSamples() > 4 * std::int64_t{CHUNK}; }))
            << "round " << round;
        EXPECT_GE(preview->writtenFrames() - preview->playedSamples(), 0);
        preview->stop();
        const std::int64_t songNow = song->playedSamples();
        EXPECT_GT(songNow, songBefore) << "the song kept playing in round " << round;
        songBefore = songNow;
    }
    EXPECT_TRUE(eventually([&] { return sample->playedSamples() > 4 * std::int64_t{CHUNK}; }));
    song->stop();
    sample->stop();
}

// What the disk driver recorded: the song's tone alone, the song and the
// preview summed while the preview played, once per start of the preview.
TEST(SharedSoundDeviceThread, TheDeviceRecordsTheSumOfTheOutputsThatPlay)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("marvane-shared-" + std::to_string(::getpid()) + ".raw")).string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
    constexpr int starts = 3;
    {
        auto song = openTone(1000, 2, 44100);
        auto preview = openTone(3000, 2, 44100);
        ASSERT_NE(song, nullptr);
        ASSERT_NE(preview, nullptr);
        song->start();
        ASSERT_TRUE(eventually([&] { return song->playedSamples() > 2 * std::int64_t{CHUNK}; }));
        for (int i = 0; i < starts; ++i) {
            preview->start();
            EXPECT_TRUE(eventually([&] { return preview->playedSamples() > 3 * std::int64_t{CHUNK}; }));
            preview->stop();
            const std::int64_t at = song->playedSamples();
            EXPECT_TRUE(eventually([&] { return song->playedSamples() > at + 2 * std::int64_t{CHUNK}; }));
        }
        song->stop();
    }  // the last ring closes the device and the file
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(file);
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_GE(bytes.size(), 4u);
    std::vector<std::int16_t> rec(bytes.size() / 2);
    std::memcpy(rec.data(), bytes.data(), rec.size() * 2);
    int rises = 0;
    std::int16_t last = 0;
    std::size_t songAlone = 0;
    for (std::size_t i = 0; i + 1 < rec.size(); i += 2) {
        ASSERT_EQ(rec[i], rec[i + 1]) << "frame " << i / 2;
        const std::int16_t v = rec[i];
        ASSERT_TRUE(v == 0 || v == 1000 || v == 4000) << v << " at frame " << i / 2;
        if (v == 4000 && last == 1000)
            ++rises;
        if (v == 1000)
            ++songAlone;
        last = v;
    }
    EXPECT_GE(rises, starts) << "each start of the preview is heard over the song";
    EXPECT_GT(songAlone, std::size_t{4 * CHUNK});
}
