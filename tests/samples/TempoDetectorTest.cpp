#include "samples/TempoDetector.h"

#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "samples/TempoFilterRunner.h"
#include "samples/TempoMath.h"

#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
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
    std::string clickTrack(double bpm, int beats, int bits = 16, int rate = 44100)
    {
        const std::string tag = std::to_string(int(bpm)) + "-" + std::to_string(beats) + "-" + std::to_string(bits) +
                                "-" + std::to_string(rate);
        const std::string click = dir.file("click" + tag + ".wav");
        const std::string out = dir.file("clicks" + tag + ".wav");
        run("sox -n -r " + std::to_string(rate) + " -c 1 -b " + std::to_string(bits) + " " + quoted(click) +
            " synth 0.01 sine 1000 pad 0 " + std::to_string(60.0 / bpm - 0.01));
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
        int rate = 44100;
    };
    // 8 and 16 beats are short samples (analysed whole), 48 beats long ones.
    const Case cases[] = {{90, 8},   {90, 14},  {120, 8},  {120, 16},        {120, 48},        {140, 8},
                          {140, 48}, {174, 8},  {174, 16}, {174, 48},        {120, 8, 48000},  {140, 48, 22050}};
    for (const Case& c : cases) {
        Sample* s = open(clickTrack(c.bpm, c.beats, 16, c.rate));
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(detectBpm(s)) << c.bpm;
        EXPECT_TRUE(s->functions.hasTempo(s));
        EXPECT_EQ(s->functions.getBeats(s), c.beats) << c.bpm << " x " << c.beats << " at " << c.rate;
        // A short sample's tempo is exactly its beats over its duration.
        const double exact = 60.0 * c.beats / s->functions.getDuration(s);
        EXPECT_NEAR(s->functions.getBpm(s), exact, resolution(s, exact) + 1e-9) << c.bpm << " x " << c.beats << " at " << c.rate;
        EXPECT_NEAR(s->functions.getBpm(s), c.bpm, 1.0) << c.bpm << " x " << c.beats << " at " << c.rate;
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

TEST_F(TempoDetector, ALoopWithAMetadataChunkAfterItsDataKeepsItsTempo)
{
    // A 120 BPM loop as an editor saves it: an "INFO" list after the data.
    const std::string source = clickTrack(120, 8);
    const std::vector<int16_t> frames = samples16(run("sox -D " + quoted(source) + " -t raw -e signed -b 16 -L -"));
    Bytes file = readFile(source);
    Bytes list = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 100, 0, 0, 0};
    list.resize(list.size() + 100, 'x');
    putLe32(list, 4, uint32_t(list.size() - 8));
    file.insert(file.end(), list.begin(), list.end());
    putLe32(file, 4, uint32_t(file.size() - 8));
    const std::string path = dir.file("tagged.wav");
    writeFile(path, file);

    Sample* s = open(path);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->functions.getFrameCount(s), int32_t(frames.size()));
    ASSERT_TRUE(detectBpm(s));
    EXPECT_EQ(s->functions.getBeats(s), 8);
    EXPECT_NEAR(s->functions.getBpm(s), 60.0 * 8 * 44100 / double(frames.size()), 1e-9);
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

// Stands in for the filter effects: records what each pass hands over, then
// overwrites the buffer with a constant so that the band levels are known.
class RecordingFilterRunner final : public TempoFilterRunner {
public:
    struct Call {
        std::string name;
        std::int32_t rate;
        float knob0, knob1, value0;
        std::vector<std::int32_t> values;
    };
    bool runFilter(const char* name, std::span<std::int32_t> buffer, std::int32_t rate, float knob0, float knob1,
                   float value0) override
    {
        calls.push_back({name, rate, knob0, knob1, value0, std::vector<std::int32_t>(buffer.begin(), buffer.end())});
        const std::size_t pass = calls.size() - 1;
        if (pass < fill.size())
            for (std::int32_t& v : buffer) v = fill[pass];
        if (stopOnCall == calls.size() && sample) sample->stopAnalysis = 1;
        return true;
    }
    std::vector<Call> calls;
    std::vector<std::int32_t> fill;
    std::size_t stopOnCall = 0;  // 1-based; 0: never
    Sample* sample = nullptr;
};

TEST_F(TempoDetector, EachBandFilterGetsTheFreshlyReadWindowAndItsSettings)
{
    struct Case {
        const char* name;
        int rate;
        const char* seconds;
        std::int32_t start, length;
    };
    // Short: the whole sample; long: 16 x trunc(0.48 x rate) frames from a fifth on.
    const Case cases[] = {{"two.wav", 44100, "2", 0, 88200},
                          {"twenty.wav", 44100, "20", 176400, 16 * 21168},
                          {"twelve.wav", 22050, "12", 52920, 16 * 10584}};
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        run("sox -R -n -r " + std::to_string(c.rate) + " -c 1 -b 16 " + quoted(path) + " synth " + c.seconds +
            " whitenoise vol 0.8");
        Sample* s = open(path);
        ASSERT_NE(s, nullptr);
        const std::vector<std::int16_t> window = samples16(run("sox " + quoted(path) + " -t raw -e signed -b 16 - trim " +
                                                               std::to_string(c.start) + "s " +
                                                               std::to_string(c.length) + "s"));
        ASSERT_EQ(window.size(), std::size_t(c.length)) << c.name;
        const std::vector<std::int32_t> expected(window.begin(), window.end());

        RecordingFilterRunner runner;
        // Levels: 150 after >> 7 gives 128; a magnitude of 200 is above 192 and counts as 160.
        runner.fill = {150 << 7, -(200 << 7)};
        installTempoFilterRunner(&runner);
        const bool detected = detectBpm(s);
        installTempoFilterRunner(nullptr);
        ASSERT_TRUE(detected) << c.name;
        ASSERT_EQ(runner.calls.size(), 2u) << c.name;
        const RecordingFilterRunner::Call& low = runner.calls[0];
        const RecordingFilterRunner::Call& high = runner.calls[1];
        EXPECT_EQ(low.name, "Resonance filter");
        EXPECT_EQ(high.name, "High cutoff filter");
        EXPECT_EQ(low.rate, c.rate);
        EXPECT_EQ(high.rate, c.rate);
        EXPECT_EQ(low.knob0, 200.0f);
        EXPECT_EQ(high.knob0, 600.0f);
        EXPECT_EQ(low.knob1, 0.0f);
        EXPECT_EQ(high.knob1, 0.0f);
        EXPECT_EQ(low.value0, 1.0f);
        EXPECT_EQ(high.value0, 3.0f);
        // The high band starts again from the sample, not from the low band's output.
        EXPECT_TRUE(low.values == expected) << c.name;
        EXPECT_TRUE(high.values == expected) << c.name;
        // Blue 0xA5, green the low band, red the high band.
        EXPECT_EQ(s->colour, 0xA580A0u) << c.name;
        EXPECT_TRUE(s->functions.hasTempo(s));
    }
}

TEST_F(TempoDetector, AStopRequestBetweenOrAfterThePassesLeavesTheTempoUnknown)
{
    struct Case {
        std::size_t stopOnCall;
        std::size_t calls;
        bool colourWritten;
    };
    // Stopped in the low band: the high band is not filtered and no colour
    // is written; stopped in the high band: the colour is written, the
    // tempo is not.
    const Case cases[] = {{1, 1, false}, {2, 2, true}};
    for (const Case& c : cases) {
        Sample* s = open(clickTrack(120, 8));
        ASSERT_NE(s, nullptr);
        const std::uint32_t colour = s->colour;
        RecordingFilterRunner runner;
        runner.fill = {150 << 7, 100 << 7};
        runner.stopOnCall = c.stopOnCall;
        runner.sample = s;
        installTempoFilterRunner(&runner);
        const bool detected = detectBpm(s);
        installTempoFilterRunner(nullptr);
        EXPECT_FALSE(detected) << c.stopOnCall;
        EXPECT_EQ(runner.calls.size(), c.calls) << c.stopOnCall;
        EXPECT_FALSE(s->functions.hasTempo(s)) << c.stopOnCall;
        EXPECT_EQ(s->colour, c.colourWritten ? 0xA58060u : colour) << c.stopOnCall;
        s->stopAnalysis = 0;
    }
}

TEST_F(TempoDetector, DigitalSilenceFinishes)
{
    struct Case {
        const char* name;
        const char* seconds;
        std::int32_t beats;
        double bpm;
    };
    // No dither (-D): every value is 0, so neither period estimate finds
    // anything. Short: one beat over the duration, doubled into range (4 s:
    // 15 -> 60 BPM, 4 beats). Long: the folding estimate's 0 is nearer to 125
    // than the thousands of the fallback period and stays (a tempo the song
    // refuses).
    const Case cases[] = {{"zero4.wav", "4", 4, 60.0}, {"zero25.wav", "25", 1, 0.0}};
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        run("sox -D -n -r 44100 -c 1 -b 16 " + quoted(path) + " trim 0 " + c.seconds);
        const std::vector<std::int16_t> values = samples16(run("sox " + quoted(path) + " -t raw -e signed -b 16 -"));
        ASSERT_FALSE(values.empty());
        ASSERT_TRUE(std::all_of(values.begin(), values.end(), [](std::int16_t v) { return v == 0; })) << c.name;
        Sample* s = open(path);
        ASSERT_NE(s, nullptr) << c.name;
        ASSERT_TRUE(detectBpm(s)) << c.name;
        EXPECT_EQ(s->functions.getBeats(s), c.beats) << c.name;
        EXPECT_DOUBLE_EQ(s->functions.getBpm(s), c.bpm) << c.name;
        // The filters see silence in both bands: the lowest levels.
        EXPECT_EQ(s->colour, 0xA56060u) << c.name;
    }
}

}  // namespace
