// Switching tracks on and off while a renderer mixes the song on another
// thread: the switches are edits of what is rendered and take the render
// lock (ThreadSanitizer watches), and every block sees each track either on
// or off.
#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/SongRenderer.h"
#include "engine/RampSample.h"
#include "shell/tracks/TrackInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(TrackButtonsThreadTest, TrackSwitchesAndTheRendererExcludeEachOther)
{
    RampSample ramp(44100, 44100, 2);
    ramp.logReads = false;
    ramp.value = [](std::int32_t) { return 1; };
    Song song;
    for (std::int32_t i = 0; i < Song::TRACK_COUNT; ++i) {
        auto* box = new SampleBox;
        box->sample = &ramp;
        ASSERT_TRUE(box->start.setSeconds(0.0));
        ASSERT_TRUE(box->end.setSeconds(1.0));
        box->speed = 1.0;
        ASSERT_TRUE(song.tracks[std::size_t(i)].insert(box));
    }
    song.gainQ15 = 32768;
    TrackInterface record;
    record.currentSong = &song;
    setTrackInterface(&record);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::atomic<int> oddBlocks{0};
    std::thread audio([&] {
        SongRenderer renderer(256, &song);
        while (!done.load()) {
            renderer.mixTracks(0, 0, 256, 1);
            const auto* out = static_cast<const std::int32_t*>(renderer.data);
            // 16 tracks of value 1, or one of them alone: 16 or 1, never between.
            if (out[0] != 16 && out[0] != 1)
                ++oddBlocks;
            ++blocks;
        }
    });
    for (int n = 0; n < 400; ++n) {
        toggleOtherTracks(5);
        setTrackOn(5, 1);
    }
    while (blocks.load() < 10)
        std::this_thread::yield();
    done = true;
    audio.join();
    setTrackInterface(nullptr);
    EXPECT_EQ(oddBlocks.load(), 0);
    for (const Track& track : song.tracks)
        EXPECT_TRUE(track.on) << "an even number of inversions";
}

}  // namespace
