// Bouncing a song range into a new pool sample.
#include "engine/SongBounce.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "samples/Sample.h"
#include "samples/SampleTestTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace sampletest;

namespace {

// Opens sox-made tones through the fixture's pool, lays them on a song's tracks and bounces the
// stretch between the song's left and right markers. The result is checked sample by sample
// against a mix sox makes of the same files, or must be null where the markers enclose nothing.
// The bounce takes its range from the markers, so they have to be set before it is called.
class SongBounce : public PoolTest {
protected:
    SampleBox* place(Song& song, int track, Sample* sample, double start, double end)
    {
        auto* box = new SampleBox;
        box->sample = sample;
        // A speed equal to the sample's duration plays it unstretched, at its own pitch, which the
        // comparison with sox needs.
        box->speed = sample->functions.getDuration(sample);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // gives back a value.
        EXPECT_TRUE(box->start.setSeconds(start));
        EXPECT_TRUE(box->end.setSeconds(end));
        EXPECT_TRUE(song.tracks[std::size_t(track)].insert(box));
        return box;
    }
    Sample* openTone(const std::string& name, const std::string& synth)
    {
        const std::string path = (dir.path() / name).string();
        run("sox -n -r 44100 -c 2 -b 16 " + quoted(path) + " synth " + synth);
        int32_t error = -1;
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_EQ(error, SAMPLE_OPEN_OK);
        return s;
    }
};

} // namespace

TEST_F(SongBounce, TheMarkedRangeBecomesA16BitStereoPoolSampleThatSoundsAsSoxMixesIt)
{
    // Quiet tones, where the soft clipper is within a step of straight.
    Sample* a = openTone("a.wav", "6 sine 440 gain -40");
    Sample* b = openTone("b.wav", "6 square 220 gain -42");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::string ref = (dir.path() / "ref.raw").string();
    // No dither (-D), so the reference holds nothing random; each tone enters the mix at half
    // volume. The trim skips 2 s and keeps 2 s, the same range as the markers at 2.0 and 4.0.
    run("sox -D -m -v 0.5 " + quoted(a->path()) + " -v 0.5 " + quoted(b->path()) + " -t s16 -c 2 " + quoted(ref) +
        " trim 2 2");
    const std::vector<int16_t> expected = samples16(readFile(ref));
    // 2 s at 44100 Hz is 88200 frames, so 176400 interleaved values.
    ASSERT_EQ(expected.size(), 2u * 88200u);

    Song song;  // 125 bpm, gain 16384
    place(song, 0, a, 0.0, 6.0);
    place(song, 3, b, 0.0, 6.0);
    ASSERT_TRUE(song.leftMarker.setSeconds(2.0));
    ASSERT_TRUE(song.rightMarker.setSeconds(4.0));
    ASSERT_TRUE(song.leftMarker.setTempo(song.bpm, song.grid));
    ASSERT_TRUE(song.rightMarker.setTempo(song.bpm, song.grid));
    // Counted after both tones are open, so the one extra sample can only come from the bounce.
    const int before = pool.count();

    Sample* s = bounceRangeToSample(pool, song, "bounce.wav");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pool.count(), before + 1);
    EXPECT_TRUE(pool.contains(s));
    EXPECT_EQ(s->functions.getFrameCount(s), 88200);
    EXPECT_EQ(s->functions.getSampleRate(s), 44100);
    EXPECT_EQ(s->functions.getChannels(s), 2);
    EXPECT_EQ(s->functions.getBitsPerSample(s), 16);
    // 4 s at 125 bpm is 8 1/3 beats: the whole-beat part, at the song's tempo.
    EXPECT_EQ(s->functions.getBeats(s), 8);
    EXPECT_TRUE(s->functions.hasTempo(s));
    EXPECT_DOUBLE_EQ(s->functions.getBpm(s), 125.0);

    // sox rounds its mix; the gain's arithmetic shift and the soft clipper's
    // truncation each take at most one step off ours.
    const std::vector<int16_t> got = readRange(s, 0, 88200);
    ASSERT_EQ(got.size(), expected.size());
    // Values are interleaved: i = 5 is frame 2, channel 1.
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], expected[i], 2) << "first difference at frame " << i / 2 << " channel " << i % 2;
}

TEST_F(SongBounce, AnEmptyOrReversedRangeMakesNoSample)
{
    Sample* a = openTone("a.wav", "1 sine 440 gain -20");
    ASSERT_NE(a, nullptr);
    Song song;
    place(song, 0, a, 0.0, 1.0);
    const int before = pool.count();
    // Right marker on the left one, then half a second before it.
    const double ranges[][2] = {{1.0, 1.0}, {1.0, 0.5}};
    for (const auto& r : ranges) {
        ASSERT_TRUE(song.leftMarker.setSeconds(r[0]));
        ASSERT_TRUE(song.rightMarker.setSeconds(r[1]));
        EXPECT_EQ(bounceRangeToSample(pool, song, "none.wav"), nullptr) << r[0] << " to " << r[1];
    }
    EXPECT_EQ(pool.count(), before);
}
