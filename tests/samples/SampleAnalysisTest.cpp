/*
 * Checks what happens when a sample joins the pool: its tempo is detected unless known, the first
 * sample's tempo goes to the song, and an overview of one byte per point is built. A recording
 * host stands in for the upper layers and logs tempos, selections, redraws and posted messages.
 * Samples are opened outside the pool and noted in a list for tear-down; a test that adds them to
 * the pool empties that list, so that they are not deleted through it as well.
 */
#include "samples/SampleAnalysis.h"

#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include "AnalysisTestHost.h"
#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace sampletest;

class SampleAnalysis : public PoolTest {
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        analyseAddedSamples();
        installSampleAnalysisHost(&analysis);
        PluginSetup setup;
        // No such folder exists, so the plugin system starts without plugins from disk.
        setup.pluginFolder = "/nonexistent";
        ASSERT_TRUE(pluginSystem().setUp(setup));
    }
    void TearDown() override
    {
        // Samples that never reached the pool are deleted here, while the pool still exists.
        for (Sample* s : unlisted) (void)pool.deleteIfUnlisted(s);
        PoolTest::TearDown();
        pluginSystem().shutDown();
        // The host goes last, so it is still installed while the pool and the plugin system shut
        // down. It is a member of the fixture, so the pointer must not outlive the test.
        installSampleAnalysisHost(nullptr);
    }
    // A sox-made file opened outside the pool.
    Sample* make(const std::string& name, const std::string& soxEffects)
    {
        const std::string path = dir.file(name);
        run("sox -n -r 44100 -c 1 -b 16 " + quoted(path) + " " + soxEffects);
        std::int32_t error = -1;
        Sample* s = pool.openSample(path, false, &error, false);
        EXPECT_NE(s, nullptr) << name;
        if (s) unlisted.push_back(s);
        return s;
    }
    static void setKnownTempo(Sample* s, std::int32_t beats, double bpm)
    {
        s->functions.setBeats(s, beats);
        s->functions.setBpm(s, bpm);
    }
    RecordingAnalysisHost analysis;
    std::vector<Sample*> unlisted;
};

TEST_F(SampleAnalysis, OnlyTheFirstSampleHandsItsKnownTempoToTheSong)
{
    host.width = 640;
    Sample* first = make("first.wav", "synth 1 sine 440");
    Sample* second = make("second.wav", "synth 1 sine 440");
    ASSERT_TRUE(first && second);
    setKnownTempo(first, 4, 100.0);
    setKnownTempo(second, 6, 140.0);
    UiScope ui(analysis);
    ASSERT_TRUE(pool.addSample(first, false));
    // The log holds every tempo handed over, so comparing the whole list also rules out a second
    // handover of the same value.
    EXPECT_EQ(analysis.tempos, std::vector<double>{100.0});
    EXPECT_EQ(analysis.selected, std::vector<std::string>{"TimeControl"});
    EXPECT_EQ(first->firstTempo, 0);
    EXPECT_GE(host.flushes.load(), 1);
    ASSERT_TRUE(pool.addSample(second, false));
    // The second sample's 140 must not appear: the list still holds just the 100 from the first.
    EXPECT_EQ(analysis.tempos, std::vector<double>{100.0});
    EXPECT_EQ(second->firstTempo, 0);
    // A known tempo is kept; the overview is still built.
    EXPECT_DOUBLE_EQ(second->functions.getBpm(second), 140.0);
    EXPECT_EQ(second->overviewDone, 1);
    EXPECT_EQ(pool.count(), 2);
    unlisted.clear();
}

TEST_F(SampleAnalysis, AddingThePoolsOnlySampleAgainHandsItsTempoOverOnce)
{
    host.width = 64;
    Sample* s = make("again.wav", "synth 1 sine 440");
    ASSERT_NE(s, nullptr);
    setKnownTempo(s, 4, 100.0);
    UiScope ui(analysis);
    ASSERT_TRUE(pool.addSample(s, false));
    EXPECT_EQ(analysis.tempos, std::vector<double>{100.0});
    // A drag from the tray adds the sample again at every move over the tracks.
    for (bool async : {true, false, true}) {
        ASSERT_TRUE(pool.addSample(s, async));
        EXPECT_EQ(s->firstTempo, 0);
    }
    EXPECT_EQ(analysis.tempos, std::vector<double>{100.0});
    EXPECT_EQ(analysis.selected, std::vector<std::string>{"TimeControl"});
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(s->analysisThread, nullptr);
    unlisted.clear();
}

TEST_F(SampleAnalysis, AnUnknownTempoIsDetectedInlineAndReachesTheSong)
{
    // A click every half second, eight of them.
    Sample* s = make("clicks.wav", "synth 0.01 sine 1000 pad 0 0.49 repeat 7");
    ASSERT_NE(s, nullptr);
    UiScope ui(analysis);
    ASSERT_TRUE(pool.addSample(s, false));
    EXPECT_TRUE(s->functions.hasTempo(s));
    // A click of 0.01 s and 0.49 s of silence last half a second. Played once and repeated 7
    // times, that is 8 beats in 4 s, or 120 BPM.
    EXPECT_EQ(s->functions.getBeats(s), 8);
    ASSERT_EQ(analysis.tempos.size(), 1u);
    EXPECT_NEAR(analysis.tempos[0], 120.0, 1e-9);
    EXPECT_EQ(s->overviewDone, 1);
    EXPECT_EQ(s->analysisThread, nullptr);
    // Inline analysis posts nothing: the caller knows it is done.
    EXPECT_TRUE(analysis.posted.empty());
    unlisted.clear();
}

TEST_F(SampleAnalysis, OverviewLengthsFollowWidthAndDuration)
{
    struct Case {
        const char* length;  // sox duration
        std::int32_t width;
        std::int32_t points;
    };
    // Ten points per pixel and second, at least one per pixel.
    const Case cases[] = {{"1", 640, 6400}, {"0.05", 640, 640}, {"2.5", 347, 8675}, {"0.2", 100, 200}, {"0.09", 100, 100}};
    int i = 0;
    for (const Case& c : cases) {
        host.width = c.width;
        Sample* s = make("len" + std::to_string(i++) + ".wav", std::string("synth ") + c.length + " sine 440");
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(Sample::allocOverview(s));
        EXPECT_EQ(s->overviewLength, c.points) << c.length;
        EXPECT_EQ(s->overviewDone, 0);
        EXPECT_TRUE(std::all_of(s->overview, s->overview + s->overviewLength, [](std::uint8_t b) { return b == 0; }));
        // An existing overview is kept.
        std::uint8_t* kept = s->overview;
        // The width is doubled so that a fresh allocation would have another length; the unchanged
        // pointer shows that none was made.
        host.width = c.width * 2;
        ASSERT_TRUE(Sample::allocOverview(s));
        EXPECT_EQ(s->overview, kept);
    }
}

TEST_F(SampleAnalysis, OverviewHoldsTheHighBytesOfEvenlySpacedFrames)
{
    host.width = 50;
    // A rising and falling tone whose values sox gives us to compare with.
    Sample* s = make("sweep.wav", "synth 1.3 sine 30:3000 vol 0.9");
    ASSERT_NE(s, nullptr);
    const std::vector<std::int16_t> values =
        samples16(run("sox " + quoted(dir.file("sweep.wav")) + " -t raw -e signed -b 16 -"));
    ASSERT_EQ(values.size(), std::size_t(s->functions.getFrameCount(s)));
    ASSERT_TRUE(Sample::allocOverview(s));
    // 50 pixels x 10 x 1.3 s.
    ASSERT_EQ(s->overviewLength, 650);
    Sample::buildOverview(s);
    ASSERT_EQ(s->overviewDone, 1);
    // The spacing is fractional: 57330 frames over 650 points are 88.2 frames each, so the points
    // fall on frames 0, 88, 176 and so on.
    const double step = double(values.size()) / 650;
    double position = 0.0;
    int mismatches = 0;
    for (int i = 0; i < 650; ++i) {
        // The shift keeps the sign, so a sample of -256 becomes -1 and is stored as 0xFF.
        const auto expected = std::uint8_t(values[std::size_t(position)] >> 8);
        if (s->overview[i] != expected) ++mismatches;
        // The position is summed up instead of computed as i * step, because rounding could make
        // the two truncate to different frames.
        position += step;
    }
    EXPECT_EQ(mismatches, 0);
    // The boxes are redrawn at point 0 (and every 0x2000 points after it).
    EXPECT_EQ(analysis.invalidations.load(), 1);
}

TEST_F(SampleAnalysis, BoxesAreRedrawnEvery0x2000OverviewPoints)
{
    struct Case {
        std::int32_t width;  // points: a 0.05 s sample gets one per pixel
        int redraws;
    };
    // At points 0, 0x2000, 0x4000, ...
    const Case cases[] = {{8192, 1}, {8193, 2}, {16384, 2}, {16385, 3}};
    int i = 0;
    for (const Case& c : cases) {
        host.width = c.width;
        Sample* s = make("redraw" + std::to_string(i++) + ".wav", "synth 0.05 sine 440");
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(Sample::allocOverview(s));
        ASSERT_EQ(s->overviewLength, c.width);
        // Reset for each case, so that only the redraws of the build below are counted.
        analysis.invalidations = 0;
        Sample::buildOverview(s);
        EXPECT_EQ(s->overviewDone, 1);
        EXPECT_EQ(analysis.invalidations.load(), c.redraws) << c.width;
    }
}

TEST_F(SampleAnalysis, AnalysisWithoutUpperLayersStillDetectsAndBuilds)
{
    installSampleAnalysisHost(nullptr);
    host.width = 10;
    Sample* s = make("alone.wav", "synth 0.01 sine 1000 pad 0 0.49 repeat 7");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(pool.addSample(s, false));
    EXPECT_TRUE(s->functions.hasTempo(s));
    // The first-tempo flag is cleared even with no host to receive the tempo.
    EXPECT_EQ(s->firstTempo, 0);
    EXPECT_EQ(s->overviewDone, 1);
    unlisted.clear();
}

TEST_F(SampleAnalysis, NoOverviewWidthMeansNoOverview)
{
    host.width = 0;
    Sample* s = make("nowidth.wav", "synth 0.5 sine 440");
    ASSERT_NE(s, nullptr);
    UiScope ui(analysis);
    ASSERT_TRUE(pool.addSample(s, false));
    EXPECT_EQ(s->overview, nullptr);
    EXPECT_EQ(s->overviewLength, 0);
    // Tempo detection does not depend on the overview, so it still runs when the width rules one
    // out.
    EXPECT_TRUE(s->functions.hasTempo(s));
    unlisted.clear();
}

TEST_F(SampleAnalysis, InlineAnalysisOfAnMp3WaitsForItsFrameIndex)
{
    host.width = 20;
    // 30 s of stereo clicks at 120 BPM: read through the frame index, not from memory.
    const std::string wav = dir.file("mp3src.wav");
    const std::string mp3 = dir.file("inline.mp3");
    // One click and 59 repeats at half a second each give 60 beats in 30 s.
    run("sox -n -r 44100 -c 2 -b 16 " + quoted(wav) + " synth 0.01 sine 1000 pad 0 0.49 repeat 59");
    run("lame --quiet -b 128 " + quoted(wav) + " " + quoted(mp3));
    std::int32_t error = -1;
    Sample* s = pool.openSample(mp3, false, &error, false);
    ASSERT_NE(s, nullptr);
    // This sample does not come from make, so it has to be noted for tear-down here.
    unlisted.push_back(s);
    ASSERT_EQ(s->kind, SAMPLE_KIND_MP3);
    UiScope ui(analysis);
    ASSERT_TRUE(pool.addSample(s, false));
    EXPECT_EQ(s->functions.getBeats(s), 60);
    EXPECT_NEAR(s->functions.getBpm(s), 120.0, 1.0);
    EXPECT_EQ(s->overviewDone, 1);
    // The overview is not silent: clicks were read.
    EXPECT_TRUE(std::any_of(s->overview, s->overview + s->overviewLength, [](std::uint8_t b) { return b != 0; }));
    unlisted.clear();
}

}  // namespace
