// The song renderer and the player mixer on samples with a known ramp: box
// placement and cutting, stretch, mono widening, gain, loop wraps and the
// preview list.

#include "engine/FrameTime.h"
#include "engine/PlayerMixer.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "RampSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

double secondsOf(std::int64_t frames) { return double(frames) / 44100.0; }

SampleBox* makeBox(Sample* sample, std::int64_t startFrame, std::int64_t endFrame, double speed,
                   double offset = 0.0)
{
    auto* box = new SampleBox;
    box->sample = sample;
    EXPECT_TRUE(box->start.setSeconds(secondsOf(startFrame)));
    EXPECT_TRUE(box->end.setSeconds(secondsOf(endFrame)));
    box->speed = speed;
    box->offset = offset;
    return box;
}

SampleBox* addBox(Song& song, int track, Sample* sample, std::int64_t startFrame, std::int64_t endFrame,
                  double speed, double offset = 0.0)
{
    SampleBox* box = makeBox(sample, startFrame, endFrame, speed, offset);
    EXPECT_TRUE(song.tracks[std::size_t(track)].insert(box));
    return box;
}

double durationOf(const RampSample& s) { return double(s.frameCount) / s.rate; }

std::vector<std::int32_t> left(const AudioBuffer& b)
{
    std::vector<std::int32_t> out(b.frames);
    const auto* d = static_cast<const std::int32_t*>(b.data);
    for (std::uint32_t i = 0; i < b.frames; ++i)
        out[i] = d[2 * i];
    return out;
}

std::vector<std::int32_t> right(const AudioBuffer& b)
{
    std::vector<std::int32_t> out(b.frames);
    const auto* d = static_cast<const std::int32_t*>(b.data);
    for (std::uint32_t i = 0; i < b.frames; ++i)
        out[i] = d[2 * i + 1];
    return out;
}

// A mixer that logs its wraps.
class LoggingMixer : public PlayerMixer {
public:
    using PlayerMixer::PlayerMixer;
    void onLoopWrap(std::uint32_t written, std::int64_t loopStart) override
    {
        wraps.push_back({written, loopStart});
    }
    std::vector<std::pair<std::uint32_t, std::int64_t>> wraps;
};

}  // namespace

TEST(FrameTime, ConversionsTruncateAfterTheSmallBias)
{
    EXPECT_EQ(secondsToFrames(1.5), 66150);
    EXPECT_EQ(secondsToFrames(-0.5), -22049);
    EXPECT_EQ(secondsToFrames(0.0), 0);
    EXPECT_EQ(secondsToFrames(secondsOf(12345)), 12345);
    EXPECT_EQ(secondsToFrames(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(secondsToFrames(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_DOUBLE_EQ(framesToSeconds(66150), 1.5);
}

TEST(SongRenderer, BoxesAreCutGapsStaySilentAndEdgesAreExact)
{
    Song song;
    song.gainQ15 = 32768;
    RampSample ramp(100000, 44100, 1);
    // A: [0, 300) but cut at B's start 200; B: [200, 400); gap [400, 500);
    // C: [500, 700) starts exactly at the block end of the second block.
    addBox(song, 0, &ramp, 0, 300, durationOf(ramp));
    addBox(song, 0, &ramp, 200, 400, durationOf(ramp));
    addBox(song, 0, &ramp, 500, 700, durationOf(ramp));
    SongRenderer renderer(1000, &song);

    renderer.mixTracks(0, 0, 500, 2);
    ASSERT_EQ(renderer.frames, 500u);
    const auto l = left(renderer);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(l[i], i + 1) << i;  // A from its frame 0
    for (int i = 200; i < 400; ++i)
        ASSERT_EQ(l[i], i - 200 + 1) << i;  // B restarts the ramp at its start
    for (int i = 400; i < 500; ++i)
        ASSERT_EQ(l[i], 0) << i;
    // A mono sample comes out on both channels alike.
    EXPECT_EQ(left(renderer), right(renderer));
    // C starts at the block end: the walk stops before it; A was read only up
    // to B's start.
    ASSERT_EQ(ramp.reads.size(), 2u);
    EXPECT_EQ(ramp.reads[0].start, 0);
    EXPECT_EQ(ramp.reads[0].end, 200);
    EXPECT_EQ(ramp.reads[0].source, 2);

    // A box that ends exactly at the block's first frame adds nothing.
    ramp.reads.clear();
    renderer.mixTracks(400, 0, 100, 1);
    EXPECT_TRUE(ramp.reads.empty());
    for (std::int32_t v : left(renderer))
        ASSERT_EQ(v, 0);
}

TEST(SongRenderer, StretchOffsetAndRatesFollowTheBox)
{
    struct Case {
        const char* name;
        std::int32_t rate;
        double speedFactor;  // speed = factor x duration
        double offset;
        std::int32_t from, to;     // frames of the box
        std::int32_t start, end;   // expected read range at 44100
    };
    const Case cases[] = {
        {"unity", 44100, 1.0, 0.0, 0, 1000, 0, 1000},
        {"speed x2 reads half", 44100, 2.0, 0.0, 0, 1000, 0, 500},
        {"speed x0.5 reads double", 44100, 0.5, 0.0, 100, 300, 200, 600},
        {"offset in 44.1 kHz frames", 44100, 1.0, 1.0, 0, 100, 44100, 44200},
        // The offset counts at 44100 frames a second for any sample rate.
        {"offset of a 22.05 kHz sample", 22050, 1.0, 1.0, 0, 100, 44100, 44200},
    };
    for (const Case& c : cases) {
        Song song;
        RampSample ramp(88200, c.rate, 2);
        SampleBox* box = addBox(song, 0, &ramp, 0, 200000, c.speedFactor * durationOf(ramp), c.offset);
        SongRenderer renderer(2000, &song);
        renderer.renderBox(box, c.from, c.to, 1, nullptr);
        ASSERT_EQ(ramp.reads.size(), 1u) << c.name;
        EXPECT_EQ(ramp.reads[0].start, c.start) << c.name;
        EXPECT_EQ(ramp.reads[0].end, c.end) << c.name;
        EXPECT_EQ(ramp.reads[0].frames, c.to - c.from) << c.name;
        EXPECT_EQ(ramp.reads[0].source, 1) << c.name;
    }
}

TEST(SongRenderer, UnplayableBoxesWriteSilenceWithoutReading)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::int32_t frames;
        double speed;
        double offset;
    };
    const Case cases[] = {
        {"zero speed", 1000, 0.0, 0.0},      {"negative speed", 1000, -1.0, 0.0},
        {"NaN speed", 1000, nan, 0.0},       {"infinite speed", 1000, inf, 0.0},
        {"negative offset", 1000, 1.0, -0.5}, {"NaN offset", 1000, 1.0, nan},
        {"empty sample", 0, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        Song song;
        song.gainQ15 = 32768;
        RampSample ramp(c.frames, 44100, 1);
        addBox(song, 3, &ramp, 0, 1000, c.speed, c.offset);
        SongRenderer renderer(500, &song);
        renderer.mixTracks(0, 0, 500, 2);
        EXPECT_TRUE(ramp.reads.empty()) << c.name;
        for (std::int32_t v : left(renderer))
            ASSERT_EQ(v, 0) << c.name;
    }
    // A box that began 20 hours before the block: its inner positions do
    // not fit 32 bits, so it is left out.
    {
        Song song;
        song.gainQ15 = 32768;
        RampSample ramp(1000, 44100, 1);
        SampleBox* box = addBox(song, 0, &ramp, 0, 1000, durationOf(ramp));
        ASSERT_TRUE(box->start.setSeconds(-72000.0));
        SongRenderer renderer(100, &song);
        renderer.mixTracks(0, 0, 100, 2);
        EXPECT_TRUE(ramp.reads.empty());
        for (std::int32_t v : left(renderer))
            ASSERT_EQ(v, 0);
    }
    // A box without a sample too.
    Song song;
    addBox(song, 0, nullptr, 0, 1000, 1.0);
    SongRenderer renderer(100, &song);
    renderer.mixTracks(0, 0, 100, 2);
    for (std::int32_t v : left(renderer))
        ASSERT_EQ(v, 0);
}

TEST(SongRenderer, GainTracksOffAndTrackSums)
{
    Song song;
    RampSample minusThree(1000, 44100, 1);
    minusThree.value = [](std::int32_t) { return -3; };
    RampSample seven(1000, 44100, 2);
    seven.value = [](std::int32_t) { return 7; };
    addBox(song, 0, &minusThree, 0, 1000, durationOf(minusThree));
    addBox(song, 5, &seven, 0, 1000, durationOf(seven));
    SongRenderer renderer(64, &song);

    // Two tracks sum, then the default gain 16384 halves with an arithmetic
    // shift: -3 + 7 = 4 -> 2 on the left, -3 - 7 = -10 -> -5 on the right.
    renderer.mixTracks(0, 0, 64, 2);
    EXPECT_EQ(left(renderer)[10], 2);
    EXPECT_EQ(right(renderer)[10], -5);

    // -3 alone under gain 16384 turns into -2 (the shift rounds down).
    song.tracks[5].on = false;
    renderer.mixTracks(0, 0, 64, 2);
    EXPECT_EQ(left(renderer)[0], -2);
    EXPECT_EQ(right(renderer)[0], -2);

    song.gainQ15 = 32768;
    renderer.mixTracks(0, 0, 64, 2);
    EXPECT_EQ(left(renderer)[0], -3);

    // Every track off: a cleared block, even over old contents.
    song.tracks[0].on = false;
    renderer.mixTracks(0, 0, 64, 2);
    for (std::int32_t v : left(renderer))
        ASSERT_EQ(v, 0);
    // Offset rendering writes after the frames already there.
    song.tracks[0].on = true;
    renderer.mixTracks(0, 32, 32, 2);
    EXPECT_EQ(renderer.frames, 64u);
    EXPECT_EQ(left(renderer)[31], 0);
    EXPECT_EQ(left(renderer)[32], -3);
}

TEST(SongRenderer, WithoutASongNothingIsTouched)
{
    SongRenderer renderer(16, nullptr);
    renderer.frames = 7;
    renderer.mixTracks(0, 0, 16, 2);
    EXPECT_EQ(renderer.frames, 7u);
    EXPECT_EQ(renderer.markerSamples(0), 0);
    EXPECT_FALSE(renderer.setMarkerSamples(0, 10));
    renderer.setPosition(100);
    renderer.stop();
}

TEST(SongRenderer, MarkersRoundTripInFrames)
{
    Song song;
    SongRenderer renderer(16, &song);
    ASSERT_TRUE(renderer.setMarkerSamples(0, 100));
    ASSERT_TRUE(renderer.setMarkerSamples(1, 441000));
    EXPECT_EQ(renderer.markerSamples(0), 100);
    EXPECT_EQ(renderer.markerSamples(1), 441000);
    EXPECT_FALSE(renderer.setMarkerSamples(2, 5));
    renderer.setPosition(1234);
    EXPECT_EQ(song.playPosition, 1234);
}

TEST(PlayerMixer, LoopWrapTable)
{
    struct Case {
        const char* name;
        bool loopOn;
        std::int64_t left, right, pos;
        std::uint32_t asked;
        std::uint32_t written;
        std::vector<std::pair<std::uint32_t, std::int64_t>> wraps;
        std::int64_t endPos;
        std::vector<std::int32_t> firstValues;  // ramp value k + 1 at frame k of the song
    };
    const std::vector<Case> cases = {
        {"wrap inside the block", true, 100, 200, 150, 100, 100, {{50, 100}}, 150, {151, 200, 101}},
        {"loop off plays through", false, 100, 200, 150, 100, 100, {}, 250, {151, 200, 201}},
        {"ends exactly at the marker", true, 100, 200, 100, 100, 100, {{100, 100}}, 100, {101, 200, 0}},
        {"already past the end", true, 100, 200, 300, 100, 100, {}, 400, {301, 350, 351}},
        {"equal markers end the block there", true, 150, 150, 100, 100, 50, {{50, 150}}, 150, {101, 150, 0}},
        {"equal markers, from the marker on", true, 150, 150, 150, 100, 100, {}, 250, {151, 200, 201}},
        {"a short loop wraps each time round", true, 100, 140, 130, 100, 100,
         {{10, 100}, {50, 100}, {90, 100}}, 110, {131, 140, 101}},
    };
    for (const Case& c : cases) {
        Song song;
        song.gainQ15 = 32768;
        song.loopOn = c.loopOn;
        RampSample ramp(100000, 44100, 1);
        addBox(song, 0, &ramp, 0, 100000, durationOf(ramp));
        LoggingMixer mixer(1000, &song);
        ASSERT_TRUE(mixer.setMarkerSamples(0, c.left));
        ASSERT_TRUE(mixer.setMarkerSamples(1, c.right));
        song.playPosition = c.pos;
        mixer.render(c.asked);
        EXPECT_EQ(mixer.frames, c.written) << c.name;
        EXPECT_EQ(mixer.wraps, c.wraps) << c.name;
        EXPECT_EQ(song.playPosition, c.endPos) << c.name;
        const auto l = left(mixer);
        // first frame, last frame of the first piece, first frame after it
        const std::uint32_t firstPiece = c.wraps.empty() ? 50 : c.wraps[0].first;
        EXPECT_EQ(l[0], c.firstValues[0]) << c.name;
        EXPECT_EQ(l[firstPiece - 1], c.firstValues[1]) << c.name;
        if (firstPiece < l.size()) {
            EXPECT_EQ(l[firstPiece], c.firstValues[2]) << c.name;
        }
    }
}

TEST(PlayerMixer, PreviewBoxesLandAfterTheFirstPieceAndSkipTheGain)
{
    Song song;
    song.loopOn = true;
    RampSample songRamp(100000, 44100, 1);
    songRamp.value = [](std::int32_t) { return 1000; };
    addBox(song, 0, &songRamp, 0, 100000, durationOf(songRamp));
    RampSample hit(100000, 44100, 1);
    hit.value = [](std::int32_t k) { return k + 1; };
    LoggingMixer mixer(1000, &song);
    ASSERT_TRUE(mixer.setMarkerSamples(0, 100));
    ASSERT_TRUE(mixer.setMarkerSamples(1, 200));
    // A preview box over [100, 150): heard only in the second piece.
    ASSERT_TRUE(mixer.previewBoxes->insert(makeBox(&hit, 100, 150, durationOf(hit))));
    song.playPosition = 150;
    mixer.render(100);
    ASSERT_EQ(mixer.frames, 100u);
    const auto l = left(mixer);
    EXPECT_EQ(l[0], 500);  // the song at gain 1/2, no preview in [150, 200)
    EXPECT_EQ(l[49], 500);
    EXPECT_EQ(l[50], 500 + 1);  // preview frame 0 at song frame 100, unscaled
    EXPECT_EQ(l[99], 500 + 50);
}

namespace {

class RendererWithEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        ASSERT_TRUE(pluginSystem().setUp(setup));
    }
    void TearDown() override { pluginSystem().shutDown(); }

    static EffectInstance* add(const char* name, EffectInstance** chain)
    {
        EffectRecord* record = pluginSystem().findEffectByName(name);
        EXPECT_NE(record, nullptr) << name;
        if (!record)
            return nullptr;
        if (record->open)
            record->open();
        EffectInstance* instance = createEffectInstance(record, chain);
        EXPECT_NE(instance, nullptr);
        if (instance) {
            EXPECT_TRUE(setEffectInstanceActive(instance, true));
        }
        return instance;
    }
};

}  // namespace

// A track chain runs on blocks where none of its boxes sound (the echo's
// tail goes on), and setting the position clears the effect history.
TEST_F(RendererWithEffects, TrackChainsRunOnSilentBlocksAndPositionsClearHistory)
{
    Song song;
    song.gainQ15 = 32768;
    RampSample pulse(200, 44100, 1);
    pulse.value = [](std::int32_t) { return 10000; };
    SampleBox* box = addBox(song, 2, &pulse, 0, 200, durationOf(pulse));
    // Mono box through Volume / Panning (mono becomes stereo by the effect).
    EffectInstance* volume = add("Volume / Panning", &box->effectChain);
    ASSERT_NE(volume, nullptr);
    EffectInstance* echo = add("Echo", &song.tracks[2].effectChain);
    ASSERT_NE(echo, nullptr);
    echo->envelopes[0].value = 50.0f;  // 2205 frames
    echo->envelopes[1].value = 50.0f;
    echo->envelopes[2].value = 50.0f;
    echo->envelopes[3].value = 0.0f;

    SongRenderer renderer(4410, &song);
    renderer.mixTracks(0, 0, 1000, 2);
    EXPECT_EQ(left(renderer)[100], 10000);
    EXPECT_EQ(right(renderer)[100], 10000);
    // [1000, 4410): no box sounds, the echo of the pulse does.
    renderer.mixTracks(1000, 0, 3410, 2);
    EXPECT_EQ(left(renderer)[2205 + 100 - 1000], 5000);
    EXPECT_EQ(left(renderer)[0], 0);

    // A new position clears the delay line: the same block is silent now.
    renderer.setPosition(1000);
    EXPECT_EQ(song.playPosition, 1000);
    renderer.mixTracks(1000, 0, 3410, 2);
    for (std::int32_t v : left(renderer))
        ASSERT_EQ(v, 0);
    destroyEffectList(&box->effectChain);
    destroyEffectList(&song.tracks[2].effectChain);
}
