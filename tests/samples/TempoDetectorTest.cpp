#include "samples/TempoDetector.h"

#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "samples/TempoMath.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace sampletest;

class TempoDetector : public PoolTest {
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        analyseAddedSamples();
        // The real filter effects, reached through the runner the plug-in
        // system installs at set-up.
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        ASSERT_TRUE(pluginSystem().setUp(setup));
    }
    void TearDown() override
    {
        for (Sample* s : opened) (void)pool.deleteIfUnlisted(s);
        pluginSystem().shutDown();
        PoolTest::TearDown();
    }
    Sample* open(const std::string& path)
    {
        std::int32_t error = -1;
        Sample* s = pool.openSample(path, false, &error, false);
        EXPECT_NE(s, nullptr) << path << " error " << error;
        if (s) opened.push_back(s);
        return s;
    }
    // A click of 10 ms at 1 kHz on every beat, made by sox.
    std::string clickTrack(double bpm, int beats, int bits = 16)
    {
        const std::string tag = std::to_string(int(bpm)) + "-" + std::to_string(beats) + "-" + std::to_string(bits);
        const std::string click = dir.file("click" + tag + ".wav");
        const std::string out = dir.file("clicks" + tag + ".wav");
        run("sox -n -r 44100 -c 1 -b " + std::to_string(bits) + " " + quoted(click) + " synth 0.01 sine 1000 pad 0 " +
            std::to_string(60.0 / bpm - 0.01));
        run("sox " + quoted(click) + " " + quoted(out) + " repeat " + std::to_string(beats - 1));
        return out;
    }
    // A drum loop at 100 BPM made of sox-synthesised sounds: a falling sine
    // kick on every beat, a noise snare on 2 and 4, quieter high-passed
    // noise hats on every eighth; `bars` bars of four beats.
    std::string drumLoop(int bars)
    {
        const std::string r = " -r 44100 -c 1 -b 16 ";
        auto f = [&](const std::string& name) { return quoted(dir.file(name)); };
        run("sox -n" + r + f("kick.wav") + " synth 0.25 sine 150:45 fade q 0.002 0.25 0.2");
        // Repeatable noise (-R): the same loop on every run.
        run("sox -R -n" + r + f("snare.wav") + " synth 0.15 whitenoise lowpass 6000 fade q 0.001 0.15 0.14 vol 0.5");
        run("sox -R -n" + r + f("hat.wav") + " synth 0.04 whitenoise highpass 7000 fade q 0 0.04 0.035 vol 0.25");
        run("sox -n" + r + f("bar0.wav") + " trim 0 2.4");
        std::string mix = "sox -m -v 1 " + f("bar0.wav");
        struct Hit {
            const char* sound;
            double at;
        };
        const Hit hits[] = {{"kick", 0},   {"kick", 0.6}, {"kick", 1.2}, {"kick", 1.8}, {"snare", 0.6}, {"snare", 1.8}, {"hat", 0},
                            {"hat", 0.3},  {"hat", 0.6},  {"hat", 0.9},   {"hat", 1.2},   {"hat", 1.5},
                            {"hat", 1.8},  {"hat", 2.1}};
        int i = 0;
        for (const Hit& h : hits) {
            const std::string placed = "hit" + std::to_string(i++) + ".wav";
            run("sox " + f(std::string(h.sound) + ".wav") + " " + f(placed) + " pad " + std::to_string(h.at));
            mix += " -v 0.7 " + f(placed);
        }
        run(mix + " " + f("bar.wav") + " trim 0 2.4");
        const std::string out = "loop" + std::to_string(bars) + ".wav";
        run("sox " + f("bar.wav") + " " + f(out) + " repeat " + std::to_string(bars - 1));
        return dir.file(out);
    }
    // How far the tempo may lie off: nothing for a short sample (its tempo is
    // its beats over its duration), one envelope point of the period for a
    // long one.
    static double resolution(Sample* s, double bpm)
    {
        TempoWindow w;
        EXPECT_TRUE(tempoWindow(s->functions.getFrameCount(s), s->functions.getSampleRate(s),
                                s->functions.getDuration(s), w));
        if (!w.isLong) return 0.0;
        return bpm * bpm * w.seconds / (60.0 * w.points());
    }
    std::vector<Sample*> opened;
};

TEST_F(TempoDetector, ClickTracksAtKnownTempos)
{
    struct Case {
        double bpm;
        int beats;
    };
    // 8 and 16 beats are short samples (analysed whole), 48 beats long ones.
    const Case cases[] = {{90, 8}, {90, 14}, {120, 8}, {120, 16}, {120, 48}, {140, 8},
                          {140, 48}, {174, 8}, {174, 16}, {174, 48}};
    for (const Case& c : cases) {
        Sample* s = open(clickTrack(c.bpm, c.beats));
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(detectBpm(s)) << c.bpm;
        EXPECT_TRUE(s->functions.hasTempo(s));
        EXPECT_EQ(s->functions.getBeats(s), c.beats) << c.bpm << " x " << c.beats;
        // A short sample's tempo is exactly its beats over its duration.
        const double exact = 60.0 * c.beats / s->functions.getDuration(s);
        EXPECT_NEAR(s->functions.getBpm(s), exact, resolution(s, exact) + 1e-9) << c.bpm << " x " << c.beats;
        EXPECT_NEAR(s->functions.getBpm(s), c.bpm, 1.0) << c.bpm << " x " << c.beats;
        EXPECT_EQ(s->colour >> 16, 0xA5u);
    }
}

TEST_F(TempoDetector, DrumLoopAtOneHundred)
{
    // Four bars (9.6 s, the longest short sample) and eight bars (long).
    for (int bars : {4, 8}) {
        Sample* s = open(drumLoop(bars));
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(detectBpm(s));
        EXPECT_EQ(s->functions.getBeats(s), 4 * bars) << bars;
        EXPECT_NEAR(s->functions.getBpm(s), 100.0, resolution(s, 100.0) + 1e-9) << bars;
    }
}

TEST_F(TempoDetector, EightBitSamplesAreReadIntoAWideEnoughBuffer)
{
    // One byte per value in the file; the detector still reads 16-bit values
    // and widens them to 32 bits.
    Sample* s = open(clickTrack(120, 8, 8));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->functions.getBlockAlign(s) > 0, true);
    ASSERT_TRUE(detectBpm(s));
    EXPECT_EQ(s->functions.getBeats(s), 8);
    EXPECT_NEAR(s->functions.getBpm(s), 120.0, 0.01);
}

TEST_F(TempoDetector, ATwoTenthsSecondSampleHasOneBeatAtOneHundredFifty)
{
    const std::string path = dir.file("short.wav");
    run("sox -n -r 44100 -c 1 -b 16 " + quoted(path) + " synth 0.2 sine 440");
    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->functions.getFrameCount(s), 8820);
    ASSERT_TRUE(detectBpm(s));
    EXPECT_EQ(s->functions.getBeats(s), 1);
    EXPECT_DOUBLE_EQ(s->functions.getBpm(s), 150.0);
}

TEST_F(TempoDetector, NearSilenceAndSilenceFinish)
{
    struct Case {
        const char* name;
        const char* effect;
    };
    // Values of a few units, a single click in silence, and digital silence, short and long.
    const Case cases[] = {{"faint.wav", "synth 4 whitenoise vol 0.0001"},
                          {"faintlong.wav", "synth 30 whitenoise vol 0.0002"},
                          {"oneclick.wav", "synth 0.01 sine 1000 pad 1 3"},
                          {"silence.wav", "trim 0 4"},
                          {"silencelong.wav", "trim 0 25"}};
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        run("sox -n -r 44100 -c 1 -b 16 " + quoted(path) + " " + c.effect);
        Sample* s = open(path);
        ASSERT_NE(s, nullptr) << c.name;
        ASSERT_TRUE(detectBpm(s)) << c.name;
        EXPECT_GE(s->functions.getBeats(s), 1) << c.name;
        EXPECT_GE(s->functions.getBpm(s), 50.0) << c.name;
        EXPECT_LE(s->functions.getBpm(s), 200.0) << c.name;
    }
}

TEST_F(TempoDetector, AStopRequestLeavesTheTempoUnknown)
{
    Sample* s = open(clickTrack(120, 8));
    ASSERT_NE(s, nullptr);
    const std::uint32_t colour = s->colour;
    s->stopAnalysis = 1;
    EXPECT_FALSE(detectBpm(s));
    EXPECT_FALSE(s->functions.hasTempo(s));
    EXPECT_EQ(s->colour, colour);
    s->stopAnalysis = 0;
}

TEST_F(TempoDetector, WithoutTheFilterEffectsTheSignalIsAnalysedAsItIs)
{
    Sample* s = open(clickTrack(140, 8));
    ASSERT_NE(s, nullptr);
    pluginSystem().shutDown();  // removes the filter runner
    ASSERT_TRUE(detectBpm(s));
    EXPECT_EQ(s->functions.getBeats(s), 8);
    EXPECT_NEAR(s->functions.getBpm(s), 140.0, 0.01);
    // Both bands see the full-scale click: above 192 after >> 7, taken as 160.
    EXPECT_EQ(s->colour, 0xA5A0A0u);
}

TEST_F(TempoDetector, ARateOfZeroIsRefused)
{
    Sample* s = open(clickTrack(120, 8));
    ASSERT_NE(s, nullptr);
    const std::int32_t rate = s->readState->rate;
    s->readState->rate = 0;
    EXPECT_FALSE(detectBpm(s));
    EXPECT_FALSE(s->functions.hasTempo(s));
    s->readState->rate = rate;
}

}  // namespace
