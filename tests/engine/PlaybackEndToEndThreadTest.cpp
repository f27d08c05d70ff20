// A song played by the song player through SDL's "disk" driver, which writes
// what it plays to a file at the pace of a real device: the file holds
// exactly the bytes of an offline render of the same range, including a seek,
// which the play time shows only once it is heard.

#include "engine/FrameTime.h"
#include "engine/PlayerMixer.h"
#include "engine/RenderLock.h"
#include "engine/SongPlayer.h"
#include "engine/SongSource.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "RampSample.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 3000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The 16-bit stream an offline render of the song gives for [from, from + frames).
std::vector<std::uint8_t> offline(Song& song, std::int64_t from, std::uint32_t frames)
{
    song.playPosition = from;
    PlayerMixer mixer(8820, &song);
    std::vector<std::uint8_t> out;
    while (frames > 0) {
        const std::uint32_t n = std::min<std::uint32_t>(frames, 8820);
        mixer.render(n);
        std::vector<std::uint8_t> block(std::size_t{n} * 4);
        EXPECT_TRUE(mixer.convertInto(block.data(), AudioSpan(2, 2, 44100, n)));
        out.insert(out.end(), block.begin(), block.end());
        frames -= n;
    }
    return out;
}

}  // namespace

TEST(PlaybackEndToEndThread, TheDiskDriverGetsTheOfflineRenderAndASeekIsShownWhenHeard)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("marvane-play-" + std::to_string(::getpid()) + ".raw")).string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");  // the driver's default: a buffer's real time

    Song song;
    song.gainQ15 = 32768;
    RampSample tone(44100 * 30, 44100, 2);
    // Never silent, so the first frame played is found in the file.
    tone.value = [](std::int32_t k) { return (k * 37) % 20000 - 10000 + (k % 2 == 0 ? 5000 : 0) + 1; };
    auto* box = new SampleBox;
    box->sample = &tone;
    box->speed = 30.0;
    ASSERT_TRUE(box->start.setSeconds(0.0));
    ASSERT_TRUE(box->end.setSeconds(30.0));
    ASSERT_TRUE(song.tracks[0].insert(box));

    std::uint32_t seekAt = 0;
    {
        // Chunks of 400 ms keep the device 0.8 to 1.2 s ahead: a loaded
        // machine does not starve the driver.
        SongSource source(17640);
        SongPlayer player(17640, &source);
        source.setStream(&player);
        source.attach(&song);
        ASSERT_TRUE(player.isOpen());
        ASSERT_TRUE(player.start());
        ASSERT_TRUE(eventually([&] { return player.playedSamples() >= 22050; }));
        {
            // The seek's marker lands at the stream frame written so far.
            std::scoped_lock guard(RenderLock::instance());
            seekAt = player.streamWrittenFrames();
            source.seek(441000);
        }
        // Every reading is the song position of a frame played between the
        // counts taken around it: before the seek's frame the old position
        // (the played count itself), from it on 441000 plus what was played
        // since. The device plays on meanwhile, so no reading is assumed to
        // fall on either side.
        ASSERT_TRUE(eventually([&] {
            const std::int64_t before = player.playedSamples();
            const std::int64_t shown = secondsToFrames(player.playTime());
            const std::int64_t after = player.playedSamples();
            const bool old = shown < 441000;
            const std::int64_t heard = old ? shown : shown - 441000 + std::int64_t{seekAt};
            EXPECT_GE(heard, before) << shown;
            EXPECT_LE(heard, after) << shown;
            if (old) {
                EXPECT_LT(shown, std::int64_t{seekAt});
            }
            return !old;
        }));
        ASSERT_TRUE(eventually([&] { return player.playedSamples() >= std::int64_t{seekAt} + 44100; }));
        player.stop();
    }  // the device closes the file

    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    unsetenv("SDL_DISKAUDIOFILE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The driver writes silence while the device is paused, before play.
    std::size_t lead = 0;
    while (lead + 4 <= played.size() && played[lead] == 0 && played[lead + 1] == 0 && played[lead + 2] == 0 &&
           played[lead + 3] == 0)
        lead += 4;
    played.erase(played.begin(), played.begin() + std::ptrdiff_t(lead));

    std::vector<std::uint8_t> expected = offline(song, 0, seekAt);
    const std::vector<std::uint8_t> after = offline(song, 441000, 44100);
    expected.insert(expected.end(), after.begin(), after.end());
    ASSERT_GE(played.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(played[i], expected[i]) << "first difference at stream frame " << i / 4 << " (seek at " << seekAt
                                          << ")";
}
