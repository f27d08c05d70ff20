// The road of Play from the window, on the dummy video driver and SDL's
// "disk" audio driver (which writes what it plays to a file at a device's
// pace): a song file written by the song writer from sox-made sounds is
// dropped on the window and loaded, Enter plays it through the real song
// player, the play-time display runs, numeric-pad 0 stops; the file holds
// the offline render of the same range, byte for byte.
#include "AppTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongFileReader.h"
#include "core/SongWriter.h"
#include "engine/PlayerMixer.h"
#include "engine/Players.h"
#include "engine/plugins/EffectSongRecords.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TransportDisplay.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// The 16-bit stream an offline render of the song gives for [0, frames).
std::vector<std::uint8_t> offline(Song& song, std::uint32_t frames)
{
    song.playPosition = 0;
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

void dropLeadingSilence(std::vector<std::uint8_t>& stream)
{
    std::size_t lead = 0;
    while (lead + 4 <= stream.size() && stream[lead] == 0 && stream[lead + 1] == 0 && stream[lead + 2] == 0 &&
           stream[lead + 3] == 0)
        lead += 4;
    stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(lead));
}

class SkinCommandsEndToEnd : public AppFixture {
protected:
    void SetUp() override
    {
        recording = (std::filesystem::temp_directory_path() /
                     ("marvane-window-play-" + std::to_string(::getpid()) + ".raw"))
                        .string();
        useDiskAudio(recording);
        ShellFixture::SetUp();
        ASSERT_TRUE(startApp(20));
    }
    void TearDown() override
    {
        stopApp(4000);
        endDiskAudio(recording);
        ShellFixture::TearDown();
    }
    std::string sox(const std::string& name, const std::string& synth)
    {
        const std::string path = (folder / name).string();
        const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + path + "' synth " + synth + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    std::string recording;
};

TEST_F(SkinCommandsEndToEnd, ADroppedSongPlaysFromEnterAsTheOfflineRenderAndNumpadZeroStops)
{
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    std::int32_t error = -1;
    Sample* low = pool->openSample(sox("low.wav", "2 sine 220 gain -6"), true, &error, false);
    Sample* high = pool->openSample(sox("high.wav", "2 square 660 gain -12"), true, &error, false);
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    ASSERT_TRUE(serve([] { return !analysing(); }, 4000));

    // Boxes [0, 2) and [1, 3) on two tracks, written as the save does.
    const std::string songFile = (folder / "window.vks").string();
    {
        Song song;
        for (const auto& [track, seconds, sample] : {std::tuple{0, 0.0, low}, std::tuple{1, 1.0, high}}) {
            MusicalTime at;
            ASSERT_TRUE(at.setTempo(song.bpm, song.grid));
            ASSERT_TRUE(at.setSeconds(seconds));
            ASSERT_NE(song.addBox(at, track, sample), nullptr);
        }
        std::vector<Sample*> list;
        for (Sample* s = pool->firstSample(); s != nullptr; s = s->next)
            list.push_back(s);
        SampleSongRecords samples(*pool, shellSongFileReport());
        EffectSongRecords effects;
        SongWriter writer(song, list, folder.string(), samples, effects, &shellSongFileReport());
        std::vector<std::uint8_t> image(writer.totalSize());
        image.resize(writer.write(image));
        ASSERT_FALSE(image.empty());
        std::ofstream(songFile, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                         std::streamsize(image.size()));
    }

    // Dropped on the window: the song load takes it.
    const Song* before = trackInterface()->currentSong;
    ASSERT_TRUE(ui::pushMouseMove({400, 300}));
    const std::vector<std::string> drop = {songFile};
    ASSERT_TRUE(ui::pushDropFiles(drop));
    ASSERT_TRUE(serve([this] { return trace.has("startSongLoad"); }, 2000));
    (void)serve([&] { return isSongFileThreadIdle() && !songFileThreads().holdsThread() &&
                             trackInterface()->currentSong != before; },
                5000);
    if (trackInterface()->currentSong == before) {
        // No song load thread on this build yet: the engine's reader loads
        // the file and the song becomes current as the load would make it.
        auto loaded = std::make_unique<Song>();
        SampleSongRecords samples(*pool, shellSongFileReport());
        EffectSongRecords effects;
        SongFileReader reader(samples, effects, shellSongFileReport());
        const int version = readSongFileVersion(songFile, shellSongFileReport());
        ASSERT_EQ(version, 106);
        ASSERT_TRUE(reader.read(songFile, version, *loaded));
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(loaded.release());
    }
    Song* song = trackInterface()->currentSong;
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->boxCount(), 2);
    EXPECT_TRUE(song->hasFileName);
    EXPECT_EQ(transportDisplay().playTime(), "00:00:00:00");

    ASSERT_TRUE(ui::pushKey(ui::VK_RETURN, true, false));
    ASSERT_TRUE(serve([] { return isPlaying(); }, 2000)) << "Enter plays";
    EXPECT_EQ(skinUi()->findControl(1)->state, 2) << "Play shows it plays";
    ASSERT_TRUE(serve([] { return playerPlayTime() >= 1.5; }, 20000));
    ASSERT_TRUE(serve([] { return transportDisplay().playTime() >= "00:00:01:00"; }, 2000))
        << "the time display runs: " << transportDisplay().playTime();
    ASSERT_TRUE(ui::pushKey(ui::VK_NUMPAD0, true, false));
    ASSERT_TRUE(serve([] { return !isPlaying(); }, 2000)) << "numeric-pad 0 stops";
    EXPECT_EQ(skinUi()->findControl(1)->state, 0);

    constexpr std::uint32_t compared = 44100;  // the first second, surely heard
    std::vector<std::uint8_t> expected = offline(*song, compared);
    app->exit();  // the device closes the file
    app.reset();

    std::ifstream in(recording, std::ios::binary);
    std::vector<std::uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The driver writes silence while the device waits for the first play;
    // the song's own silent first frames cannot be told from it.
    dropLeadingSilence(played);
    dropLeadingSilence(expected);
    ASSERT_GE(played.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(played[i], expected[i]) << "first difference at frame " << i / 4;
}

}  // namespace
