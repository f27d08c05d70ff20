// The song player keeps its ring fed while the window works: the program is
// started in-process on the dummy video driver with the null sound device on
// the real (steady) clock; a looping song of 16 tracks, each with effects on
// its boxes and on the track, plays while the window repaints all the time,
// boxes are dragged in the track area, the effect panel opens and closes, a
// second song is written to disk on a thread of its own (the save thread's
// work, which the program's own save road cannot overlap with playback:
// it stops the players first) and the tray is scrolled. The device counts
// every moment its cursor played frames no fill had written: there must be
// none.
//
// The buffer is the longest the options offer (300 ms), as a user who hears
// drop-outs would choose; the check is that the program's own work never
// starves the ring, not how short a buffer a quiet machine gets away with.
#include "PlaybackLoadSupport.h"

#include <gtest/gtest.h>

namespace {

class PlaybackUnderLoad : public PlaybackLoadFixture {};

TEST_F(PlaybackUnderLoad, SixteenTracksPlayWithoutUnderrunsWhileTheWindowWorks)
{
    ASSERT_NO_FATAL_FAILURE(buildSong(300));
    Song* song = trackInterface()->currentSong;
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(song->boxCount(), Song::TRACK_COUNT * BOXES_PER_TRACK);

    devices.watch.reset();
    ASSERT_TRUE(startPlaying());
    const auto began = std::chrono::steady_clock::now();

    BackgroundWriter writer(*this);
    LoadRound round;
    std::uint16_t loudest = 0;
    while (std::chrono::steady_clock::now() - began < std::chrono::seconds(LOAD_SECONDS)) {
        ASSERT_NO_FATAL_FAILURE(workTheWindow(round));
        loudest = std::max(loudest, songPlayerLevel());
    }
    writer.finish();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    EXPECT_TRUE(isPlaying()) << "nothing the window did may stop the song";
    ASSERT_NO_FATAL_FAILURE(stopPlaying());

    EXPECT_GT(round.drags, 10);
    EXPECT_GT(round.panels, 10);
    EXPECT_GT(round.scrolls, 10);
    EXPECT_GT(round.repaints, 100);
    EXPECT_GE(writer.saves(), 1);
    EXPECT_GT(devices.played(), 0.0);
    EXPECT_GT(loudest, 0) << "the tracks were heard";
    EXPECT_EQ(devices.watch.underruns(), 0u)
        << "the ring ran dry; smallest lead " << devices.watch.smallestLead() << " of the ring in " << seconds
        << " s";
    EXPECT_GT(devices.watch.smallestLead(), 0.0);
    std::printf("[ load ] %.1f s, %d repaints, %d drags, %d panels, %d scrolls, %d saves; smallest lead %.3f of "
                "the ring\n",
                seconds, round.repaints, round.drags, round.panels, round.scrolls, writer.saves(),
                devices.watch.smallestLead());
}

}  // namespace
