// The granular time stretch: output lengths, the ratio's limits, pitch kept
// (a sox sine keeps its frequency), short and empty sources, progress.
#include "engine/effects/TimeStretch.h"

#include "SoxSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::int16_t> toI16(const std::vector<int32_t>& v)
{
    return std::vector<std::int16_t>(v.begin(), v.end());
}

// Rising zero crossings per second of the mono signal `s` (44100 Hz),
// counted after `skip` frames.
double risingCrossingsPerSecond(const std::int16_t* s, std::int32_t frames, std::int32_t skip)
{
    int crossings = 0;
    for (std::int32_t i = skip + 1; i < frames; ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            ++crossings;
    return crossings * 44100.0 / double(frames - skip - 1);
}

// Owns the output of one stretch.
struct Stretched {
    std::int16_t* data = nullptr;
    std::int32_t frames = 0;
    ~Stretched() { std::free(data); }
};

}  // namespace

TEST(TimeStretch, NewLengthIsTruncatedFramesTimesClampedRatio)
{
    struct Case {
        std::int32_t frames;
        std::int32_t channels;
        double ratio;
        std::int32_t expected;
    } cases[] = {
        {44100, 1, 1.2, 52920},  {12345, 1, 0.7, 8641},  {1000, 2, 1.5, 1500}, {44100, 2, 120.0 / 100.0, 52920},
        {10000, 1, 5.0, 40000},  {10000, 1, 0.1, 2500},  {10001, 2, 0.1, 2500}, {3000, 1, 4.0, 12000},
        {4410, 2, 0.25, 1102},   {7, 1, 1.0, 7},
    };
    for (const Case& c : cases) {
        std::vector<std::int16_t> in(std::size_t(c.frames) * std::size_t(c.channels), 100);
        Stretched out;
        out.frames = stretchSample(in.data(), &out.data, c.channels, c.frames, c.ratio);
        EXPECT_EQ(out.frames, c.expected) << c.frames << " x " << c.ratio;
        EXPECT_EQ(timestretch::stretchedFrames(c.frames, c.ratio), c.expected);
        ASSERT_NE(out.data, nullptr);
        // A constant source stays constant: every output sample is a full
        // cross-fade of two equal grains.
        for (std::int32_t i = 0; i < out.frames * c.channels; ++i)
            ASSERT_NEAR(out.data[i], 100, 1) << i;
    }
    EXPECT_DOUBLE_EQ(timestretch::clampRatio(5.0), 4.0);
    EXPECT_DOUBLE_EQ(timestretch::clampRatio(0.1), 0.25);
    EXPECT_DOUBLE_EQ(timestretch::clampRatio(std::nan("")), 0.25);
}

TEST(TimeStretch, ASoxSineKeepsItsFrequency)
{
    SoxSines sox;
    const std::vector<std::int16_t> sine = toI16(sox.sine(440));
    ASSERT_EQ(sine.size(), 44100u) << "sox is needed";
    const double before = risingCrossingsPerSecond(sine.data(), 44100, 0);
    ASSERT_NEAR(before, 440.0, 1.0);
    for (double ratio : {1.2, 0.8, 2.0, 0.5}) {
        Stretched out;
        out.frames = stretchSample(sine.data(), &out.data, 1, 44100, ratio);
        ASSERT_EQ(out.frames, std::int32_t(std::trunc(44100 * ratio)));
        // The frequency of the stretched sound, not its length, stays.
        const double after = risingCrossingsPerSecond(out.data, out.frames, 0);
        EXPECT_NEAR(after, 440.0, 440.0 * 0.02) << ratio;
        // And the level stays near the source's (half of full scale).
        int peak = 0;
        for (std::int32_t i = 0; i < out.frames; ++i)
            peak = std::max(peak, std::abs(int(out.data[i])));
        EXPECT_GT(peak, 15000) << ratio;
        EXPECT_LE(peak, 16500) << ratio;
    }
}

TEST(TimeStretch, StereoChannelsStayApart)
{
    std::vector<std::int16_t> in(2 * 5000);
    for (std::size_t i = 0; i < 5000; ++i) {
        in[2 * i] = 1000;
        in[2 * i + 1] = -2000;
    }
    Stretched out;
    out.frames = stretchSample(in.data(), &out.data, 2, 5000, 1.3);
    ASSERT_EQ(out.frames, 6500);
    for (std::int32_t i = 0; i < out.frames; ++i) {
        ASSERT_NEAR(out.data[2 * i], 1000, 1) << i;
        ASSERT_NEAR(out.data[2 * i + 1], -2000, 1) << i;
    }
}

TEST(TimeStretch, NothingToStretchLeavesTheOutputAlone)
{
    std::int16_t source[4] = {1, 2, 3, 4};
    std::int16_t untouched[1] = {7};
    std::int16_t* out = untouched;
    EXPECT_EQ(stretchSample(source, &out, 1, 0, 1.5), 0);
    EXPECT_EQ(stretchSample(source, &out, 1, -3, 1.5), 0);
    EXPECT_EQ(stretchSample(source, &out, 3, 1, 1.5), 0);
    EXPECT_EQ(stretchSample(source, &out, 0, 1, 1.5), 0);
    EXPECT_EQ(stretchSample(nullptr, &out, 1, 4, 1.5), 0);
    EXPECT_EQ(stretchSample(source, nullptr, 1, 4, 1.5), 0);
    // One frame at a quarter: no output frame.
    EXPECT_EQ(stretchSample(source, &out, 1, 1, 0.25), 0);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(untouched[0], 7);
}

TEST(TimeStretch, SourcesShorterThanAGrainRepeatTheirLastFrame)
{
    // Under ASan: grains reach past the end of a short source and read its
    // last frame instead.
    for (std::int32_t frames : {1, 2, 100, 2204, 2205, 2206}) {
        std::vector<std::int16_t> in(std::size_t(frames) * 2);
        for (std::int32_t i = 0; i < frames; ++i) {
            in[std::size_t(2 * i)] = std::int16_t(i % 1000);
            in[std::size_t(2 * i + 1)] = std::int16_t(-(i % 1000));
        }
        for (double ratio : {0.25, 1.0, 4.0}) {
            Stretched out;
            out.frames = stretchSample(in.data(), &out.data, 2, frames, ratio);
            ASSERT_EQ(out.frames, timestretch::stretchedFrames(frames, ratio));
            if (out.frames == 0)
                continue;
            // Every output sample lies between the source's extremes.
            const int top = std::min(frames - 1, 999);
            for (std::int32_t i = 0; i < out.frames; ++i) {
                ASSERT_GE(out.data[2 * i], 0);
                ASSERT_LE(out.data[2 * i], top);
                ASSERT_EQ(out.data[2 * i + 1], -out.data[2 * i]);
            }
            // Within the first grain, what lies past the source's end is its
            // last frame.
            if (frames <= 100) {
                for (std::int32_t i = frames; i < out.frames; ++i)
                    ASSERT_NEAR(out.data[2 * i], frames - 1, 1) << frames << " " << i;
            }
        }
    }
}

TEST(TimeStretch, ProgressRisesToOneBetweenBeginAndEnd)
{
    struct Log {
        int begins = 0;
        int ends = 0;
        std::vector<float> fractions;
    } log;
    timestretch::Progress progress;
    progress.context = &log;
    progress.begin = [](void* c) { ++static_cast<Log*>(c)->begins; };
    progress.advance = [](void* c, float f) {
        auto* l = static_cast<Log*>(c);
        EXPECT_EQ(l->begins, 1);
        EXPECT_EQ(l->ends, 0);
        l->fractions.push_back(f);
    };
    progress.end = [](void* c) { ++static_cast<Log*>(c)->ends; };
    std::vector<std::int16_t> in(20000, 5);
    Stretched out;
    out.frames = stretchSample(in.data(), &out.data, 1, 20000, 1.1, progress);
    ASSERT_EQ(out.frames, 22000);
    EXPECT_EQ(log.begins, 1);
    EXPECT_EQ(log.ends, 1);
    // One report per grain of 2205 output frames.
    ASSERT_EQ(log.fractions.size(), std::size_t((22000 + 2204) / 2205));
    for (std::size_t i = 1; i < log.fractions.size(); ++i)
        EXPECT_GT(log.fractions[i], log.fractions[i - 1]);
    EXPECT_FLOAT_EQ(log.fractions.back(), 1.0f);
}

TEST(TimeStretch, TheFirstGrainIsTheSourceItself)
{
    // The first grain fades the source's start over itself, so the first
    // 2205 frames are the source's (within the truncation of the fade).
    std::vector<std::int16_t> in(10000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::int16_t((i * 37) % 20000 - 10000);
    Stretched out;
    out.frames = stretchSample(in.data(), &out.data, 1, 10000, 1.5);
    ASSERT_EQ(out.frames, 15000);
    for (std::int32_t i = 0; i < timestretch::GRAIN_FRAMES; ++i)
        ASSERT_NEAR(out.data[i], in[std::size_t(i)], 1) << i;
}
