#include "engine/effects/Reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "EffectHarness.h"

namespace {

TEST(Reverb, RegistersWithItsDefaults) {
    EffectHarness h(&Reverb::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Reverb");
    EXPECT_EQ(h.record.stateBytes, 328704u);
    EXPECT_EQ(h.knobCount, 4);
    EXPECT_FLOAT_EQ(h.knobValue[0], 0.5f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 0.2f);
    EXPECT_FLOAT_EQ(h.knobValue[2], 2.0f);
    EXPECT_FLOAT_EQ(h.knobValue[3], 0.0f);
    EXPECT_STREQ(h.control(4)->name, "Reverb time");
}

// 49 mirror sources of a 7 x 7 grid, sorted by their distance in frames.
TEST(Reverb, TapTableFollowsTheMirrorSources) {
    std::vector<std::pair<int, int>> expected;
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
            const int x = std::abs(j) % 2 == 0 ? 100 * j + 65 : 100 * j + 35;
            const int y = std::abs(i) % 2 == 1 ? 70 * i + 25 : 70 * i + 45;
            const double metres = std::sqrt(static_cast<double>((x - 20) * (x - 20) + (y - 12) * (y - 12)));
            expected.emplace_back(static_cast<int>(metres * (1.0 / 340.0) * 44100), std::abs(i) + std::abs(j));
        }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const Reverb::TapTable& taps = Reverb::taps();
    for (std::size_t n = 0; n < taps.size(); ++n) {
        EXPECT_EQ(taps[n].delay, expected[n].first) << n;
        EXPECT_EQ(taps[n].order, expected[n].second) << n;
    }
    EXPECT_EQ(taps[1].delay, 9419);
    EXPECT_EQ(taps[2].delay, 11826);
    EXPECT_EQ(taps[3].delay, 12246);
}

TEST(Reverb, MixZeroReturnsTheInput) {
    for (int channels : {1, 2}) {
        EffectHarness h(&Reverb::init);
        h.setKnob(0, 0.0f);
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 30000, 5, 30000);
        EXPECT_EQ(h.runBlocks(in, channels, 4410), in);
    }
}

// 8192 frames is the line length: a pre-delay of 1 wraps to none.
TEST(Reverb, FullPreDelayWrapsToNone) {
    for (int channels : {1, 2}) {
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 20000, 9);
        auto render = [&](float preDelay) {
            EffectHarness h(&Reverb::init);  // one record at a time, as the registry holds it
            h.setKnob(3, preDelay);
            return h.runBlocks(in, channels, 2000);
        };
        EXPECT_EQ(render(0.0f), render(1.0f)) << channels;
    }
}

std::vector<int32_t> loudThenSilent(int channels, std::size_t loudFrames, std::size_t silentFrames) {
    std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * loudFrames, 11, 30000);
    in.resize(static_cast<std::size_t>(channels) * (loudFrames + silentFrames), 0);
    return in;
}

// A silent input after a loud one ends in exact zeros, and so do the states.
TEST(Reverb, DecaysToExactZeros) {
    for (int channels : {1, 2}) {
        EffectHarness h(&Reverb::init);
        const std::size_t frames = 44100 + 10 * 44100;
        const std::vector<int32_t> out = h.runBlocks(loudThenSilent(channels, 44100, 10 * 44100), channels, 8820);
        const std::size_t tail = static_cast<std::size_t>(channels) * 44100;
        EXPECT_TRUE(std::any_of(out.begin() + static_cast<std::ptrdiff_t>(tail),
                                out.begin() + static_cast<std::ptrdiff_t>(3 * tail), [](int32_t v) { return v != 0; }))
            << "the reverb rings on after the input stops";
        for (std::size_t i = out.size() - tail; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
        const Reverb::State s = h.filterState<Reverb::State>();
        EXPECT_EQ(s.highPass[0], 0.0);
        EXPECT_EQ(s.lowPass[0], 0.0);
        EXPECT_EQ(s.highPass[1], 0.0);
        EXPECT_EQ(s.lowPass[1], 0.0);
        EXPECT_EQ(s.early, frames % 8192);
        EXPECT_EQ(s.allpass, frames % 64);
    }
}

// Reverb time 0: no comb feedback, so an impulse dies within the lines'
// length once the filters have settled; with a reverb time it rings longer.
TEST(Reverb, ZeroReverbTimeLeavesOnlyTheFedReflections) {
    auto lastNonZero = [](float seconds) {
        EffectHarness h(&Reverb::init);
        h.setKnob(1, 1.0f);
        h.setKnob(2, seconds);
        std::vector<int32_t> in(2 * 5 * 44100, 0);
        in[0] = in[1] = 30000;
        const std::vector<int32_t> out = h.runBlocks(in, 2, 4410);
        std::size_t last = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i] != 0) last = i / 2;
        return last;
    };
    const std::size_t dry = lastNonZero(0.0f);
    const std::size_t wet = lastNonZero(2.0f);
    EXPECT_LT(dry, 44100u);
    EXPECT_GT(wet, 2 * dry);
}

}  // namespace
