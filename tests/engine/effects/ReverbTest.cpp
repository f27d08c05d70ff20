/*
 * Checks the reverb's tap table, its sample-exact output and its limits: no mix, full pre-delay,
 * long silence and a reverb time of 0. The model keeps its lines, filter states and cursors
 * between calls, so it must be given the same blocks in the same order as the effect. Its delays
 * are whole frames times the channel count, counted in interleaved samples, which lets each
 * channel read back only its own entries.
 */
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
    // 327680 bytes for the early line and four combs of 16384 int32 each, plus 1024 for two
    // diffusers of 128.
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
            // The room is 100 x 70 with the source at (65, 45) and the listener at (20, 12). Odd
            // copies are mirrored, so 65 becomes 100 - 65 = 35. Without abs the remainder of a
            // negative odd index would be -1.
            const int x = std::abs(j) % 2 == 0 ? 100 * j + 65 : 100 * j + 35;
            const int y = std::abs(i) % 2 == 1 ? 70 * i + 25 : 70 * i + 45;
            const double metres = std::sqrt(static_cast<double>((x - 20) * (x - 20) + (y - 12) * (y - 12)));
            expected.emplace_back(static_cast<int>(metres * (1.0 / 340.0) * 44100), std::abs(i) + std::abs(j));
        }
    // Sources with equal delays keep their grid order, which settles the reflection order expected
    // at each place.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const Reverb::TapTable& taps = Reverb::taps();
    for (std::size_t n = 0; n < taps.size(); ++n) {
        EXPECT_EQ(taps[n].delay, expected[n].first) << n;
        EXPECT_EQ(taps[n].order, expected[n].second) << n;
    }
    // For i = -1, j = 0 the source lies at y = -45, so the distance is sqrt(45 x 45 + 57 x 57) =
    // 72.6 and the delay 9419 frames. These three entries are the single reflections the model
    // uses; entry 0 is the direct path.
    EXPECT_EQ(taps[1].delay, 9419);
    EXPECT_EQ(taps[2].delay, 11826);
    EXPECT_EQ(taps[3].delay, 12246);
}

// The whole signal path written out step by step for block-start knobs and a
// per-frame mix: high-pass into the early line, pre-delay and three
// reflections, early low-pass, four combs, two all-pass diffusers.
struct ReverbModel {
    // Has to stay the first member, because the test sets it with ReverbModel{channels}.
    int ch;
    // All lines are sized for stereo; mono uses the first half.
    std::vector<int32_t> early = std::vector<int32_t>(16384, 0);
    std::vector<std::vector<int32_t>> comb = std::vector<std::vector<int32_t>>(4, std::vector<int32_t>(16384, 0));
    std::vector<int32_t> ap1 = std::vector<int32_t>(128, 0);
    std::vector<int32_t> ap2 = std::vector<int32_t>(128, 0);
    uint32_t a = 0, b = 0, c = 0;
    double hp[2] = {0, 0}, lp[2] = {0, 0};

    // Entry p frames back, in samples of this channel's line.
    static std::size_t at(int ch, uint32_t pos, int back, int chan) {
        const int n = 8192 * ch;
        // back may exceed the line and then wraps: at room 1 the tap of 9419 reads 9419 - 8192 =
        // 1227 frames back. A negative remainder lies above -n, so one addition is enough.
        int i = (ch * static_cast<int>(pos) - back) % n;
        if (i < 0) i += n;
        return static_cast<std::size_t>(i + chan);
    }

    std::vector<int32_t> run(const std::vector<int32_t>& in, float room, float seconds, float preDelay,
                             const std::vector<float>& mixes) {
        const double L[4] = {8003, 7954, 7123, 6791};
        const int taps[3] = {9419, 11826, 12246};
        const double T = seconds * 44100.0;
        const int pd = static_cast<int>(preDelay * 8192.0) * ch;
        int d[4];
        double g[4];
        for (int k = 0; k < 4; ++k) {
            // Truncating before multiplying by ch keeps the delay on whole frames. An odd sample
            // count in stereo would read the other channel.
            d[k] = static_cast<int>(room * L[k]) * ch;
            // In mono, room 1 and 2 s give exp(-13.8 x 8003 / 88200) = 0.29 per pass, which falls
            // to 1e-6 over T frames. d already contains ch, so the stereo gain is the square of
            // that. T = 0 switches the feedback off without dividing by it.
            g[k] = T == 0 ? 0.0 : std::exp(std::log(0.000001) * d[k] / T);
        }
        int e[3];
        for (int n = 0; n < 3; ++n) e[n] = static_cast<int>(taps[n] * static_cast<double>(room)) * ch + pd;
        std::vector<int32_t> out(in.size());
        const std::size_t frames = in.size() / static_cast<std::size_t>(ch);
        for (std::size_t i = 0; i < frames; ++i) {
            const float m = mixes[i % mixes.size()];
            for (int chan = 0; chan < ch; ++chan) {
                const int32_t x = in[i * ch + chan];
                const double h = x - 1000000.0 * hp[chan];
                hp[chan] += h * (1.0 / 637.0) * (1.0 / 44100.0);
                // Stored before the reads below, since without pre-delay the first term of the sum
                // is this very sample.
                early[at(ch, a, 0, chan)] = static_cast<int32_t>(h * 0.25);
                const int32_t sum = early[at(ch, a, pd, chan)] + early[at(ch, a, e[0], chan)] +
                                    early[at(ch, a, e[1], chan)] + early[at(ch, a, e[2], chan)];
                // Taken before the update, so the low-passed value arrives one frame late.
                const int32_t er = static_cast<int32_t>(1000000.0 * lp[chan]);
                lp[chan] += (sum - 1000000.0 * lp[chan]) * 0.0125 * (1.0 / 44100.0);
                int32_t combSum = 0;
                for (int k = 0; k < 4; ++k) {
                    const int32_t y = comb[k][at(ch, b, d[k], chan)];
                    // The cast truncates towards zero, so with g below 1 the feedback alone
                    // shrinks to exactly 0.
                    comb[k][at(ch, b, 0, chan)] = static_cast<int32_t>(y * g[k]) + er;
                    combSum += y;
                }
                // Unlike the casts, these shifts round down: -1 >> 2 is still -1.
                const int32_t t1 = ap1[ch * c + chan] - (combSum >> 2);
                // Written 7 entries behind the cursor, so the value is read again 64 - 7 = 57
                // frames later; in the second diffuser it takes 64 - 23 = 41.
                ap1[ch * ((c + 64 - 7) % 64) + chan] = (t1 >> 2) + combSum;
                const int32_t t2 = ap2[ch * c + chan] - (t1 >> 2);
                ap2[ch * ((c + 64 - 23) % 64) + chan] = (t2 >> 2) + t1;
                const float dry = 1.0f - m;
                out[i * ch + chan] = static_cast<int32_t>(static_cast<float>(t2) * m + static_cast<float>(x) * dry);
            }
            a = (a + 1) % 8192;
            b = (b + 1) % 8192;
            c = (c + 1) % 64;
        }
        // Done once per call and not per frame, so the block length affects when a fading state
        // becomes exactly 0.
        for (double* v : {&hp[0], &hp[1], &lp[0], &lp[1]})
            if (std::fabs(*v) < 1e-100) *v = 0.0;
        return out;
    }
};

TEST(Reverb, FollowsTheSignalPath) {
    // Room 0.2 keeps the taps inside the line. The other cases push them past 8192 frames through
    // room size or pre-delay, and the last one also runs without comb feedback.
    struct Case {
        float room, seconds, preDelay;
    } cases[] = {{0.2f, 2.0f, 0.0f}, {1.0f, 0.5f, 0.25f}, {0.75f, 5.0f, 0.5f}, {0.03f, 0.0f, 1.0f}};
    const std::vector<float> mixes = {0.5f, 0.75f, 1.0f, 0.25f};
    for (const Case& k : cases) {
        for (int channels : {1, 2}) {
            EffectHarness h(&Reverb::init);
            h.setKnob(1, k.room);
            h.setKnob(2, k.seconds);
            h.setKnob(3, k.preDelay);
            h.setKnobFrames(0, mixes);
            ReverbModel model{channels};
            const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 30000, 21, 20000);
            // 1000 frames are a multiple of the four mixes, so the model's pattern, which restarts
            // on each call, continues without a jump.
            const std::size_t step = static_cast<std::size_t>(channels) * 1000;
            for (std::size_t at = 0; at < in.size(); at += step) {
                const std::vector<int32_t> part(in.begin() + static_cast<std::ptrdiff_t>(at),
                                                in.begin() + static_cast<std::ptrdiff_t>(at + step));
                ASSERT_EQ(h.run(part, channels), model.run(part, k.room, k.seconds, k.preDelay, mixes))
                    << "room " << k.room << " channels " << channels << " at frame " << at / channels;
            }
        }
    }
}

TEST(Reverb, MixZeroReturnsTheInput) {
    for (int channels : {1, 2}) {
        EffectHarness h(&Reverb::init);
        h.setKnob(0, 0.0f);
        const std::vector<int32_t> in = testNoise(static_cast<std::size_t>(channels) * 30000, 5, 30000);
        // At mix 0 the wet term vanishes and the input is multiplied by 1. A float holds integers
        // up to 2^24 exactly, so these samples survive the conversion.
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
        // A diffuser entry can settle at -1 because of the shifts. At the default mix of 0.5 that
        // gives -0.5, which the output cast turns into 0.
        for (std::size_t i = out.size() - tail; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
        const Reverb::State s = h.filterState<Reverb::State>();
        EXPECT_EQ(s.highPass[0], 0.0);
        EXPECT_EQ(s.lowPass[0], 0.0);
        EXPECT_EQ(s.highPass[1], 0.0);
        EXPECT_EQ(s.lowPass[1], 0.0);
        // The cursors advance once per frame from 0, so 485100 frames leave them at 1772 and 44.
        EXPECT_EQ(s.early, frames % 8192);
        EXPECT_EQ(s.allpass, frames % 64);
    }
}

// Reverb time 0: no comb feedback, so an impulse dies within the lines'
// length once the filters have settled; with a reverb time it rings longer.
TEST(Reverb, ZeroReverbTimeLeavesOnlyTheFedReflections) {
    // Gives the last frame in which either channel is not zero, or 0 for silence.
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
    // At room 1 the longest wrapped tap is 12246 - 8192 = 4054 frames and the longest comb 8003,
    // together 12057. The rest of the second is room for the filters and diffusers to settle.
    EXPECT_LT(dry, 44100u);
    EXPECT_GT(wet, 2 * dry);
}

}  // namespace
