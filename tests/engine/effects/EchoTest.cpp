/*
 * Exercises the echo effect as a delay line with separate delay and feedback knobs per side, and
 * the controls that set the delays from the song tempo. Impulses go through EffectHarness in
 * blocks, and the harness keeps both the line and the filter state between runs, so an echo can
 * return in a later block than its source. The tempo and drawing tests bypass process: they set a
 * control record, call its callback and inspect the controls or the returned labels.
 */
#include "engine/effects/Echo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "EffectHarness.h"

namespace {

// The record's songBpm hook is a plain function pointer with no context argument, so the tempo has
// to live at namespace scope. It keeps its value between tests; set it before a callback reads it.
double fakeTempo = 120.0;
double songBpm() { return fakeTempo; }

std::vector<int32_t> impulse(std::size_t frames, int channels, int32_t level) {
    std::vector<int32_t> v(frames * static_cast<std::size_t>(channels), 0);
    for (int c = 0; c < channels; ++c) v[static_cast<std::size_t>(c)] = level;
    return v;
}

TEST(Echo, RegistersWithItsControlsAndDefaults) {
    EffectHarness h(&Echo::init);
    ASSERT_TRUE(h.registered);
    EXPECT_STREQ(h.record.name, "Echo");
    // One second of stereo 32-bit samples: 44100 x 2 x 4 bytes.
    EXPECT_EQ(h.record.stateBytes, 352800u);
    EXPECT_EQ(h.record.realTime, 1u);
    EXPECT_EQ(h.knobCount, 4);
    EXPECT_FLOAT_EQ(h.knobValue[0], 287.0f);
    EXPECT_FLOAT_EQ(h.knobValue[1], 40.0f);
    EXPECT_FLOAT_EQ(h.knobValue[2], 168.0f);
    EXPECT_FLOAT_EQ(h.knobValue[3], 60.0f);
    EXPECT_EQ(h.control(0)->link, h.control(1));
    EXPECT_EQ(h.control(0)->readoutMode, 2u);
    EXPECT_EQ(h.control(8)->type, static_cast<uint32_t>(CONTROL_CUSTOM_AREA));
    EXPECT_EQ(h.control(9)->type, static_cast<uint32_t>(CONTROL_SCROLL_BAR));
    EXPECT_FLOAT_EQ(h.control(9)->value, 0.0f);
    EXPECT_EQ(h.control(9)->next, nullptr);
}

// Taps at the delay with the feedback and with its square, each side apart.
TEST(Echo, ImpulseReturnsAtTheDelayWithFeedbackAndItsSquare) {
    EffectHarness h(&Echo::init);
    h.setKnob(0, 100.0f);  // 4410 frames
    h.setKnob(1, 50.0f);
    h.setKnob(2, 50.0f);  // 2205 frames
    h.setKnob(3, 25.0f);
    // Blocks of 1000 frames put each echo in a later block than the impulse, so the result depends
    // on the line and its position surviving between calls.
    const std::vector<int32_t> out = h.runBlocks(impulse(10000, 2, 10000), 2, 1000);
    for (std::size_t i = 0; i < 10000; ++i) {
        int32_t left = 0, right = 0;
        if (i == 0) left = right = 10000;
        if (i == 4410) left = 5000;
        if (i == 8820) left = 2500;
        if (i == 2205) right = 2500;
        // Frame 4410 is the left side's first echo and the right side's second, hence separate ifs
        // without else. The right side quarters each time: 2500, 625, 156.25 cut to 156, then 39.
        if (i == 4410) right = 625;
        if (i == 6615) right = 156;
        if (i == 8820) right = 39;
        ASSERT_EQ(out[2 * i], left) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], right) << "frame " << i;
    }
}

TEST(Echo, FeedbackZeroPassesTheInputAndKeepsTheLineSilent) {
    EffectHarness h(&Echo::init);
    h.setKnob(1, 0.0f);
    h.setKnob(3, 0.0f);
    // 30000 frames outlast the longer default delay (287 ms, about 12656 frames), so anything
    // written to the line would have had time to come back.
    const std::vector<int32_t> in = testNoise(2 * 30000);
    EXPECT_EQ(h.runBlocks(in, 2, 4410), in);
    for (int32_t v : h.state) ASSERT_EQ(v, 0);
}

TEST(Echo, FullFeedbackRepeatsForever) {
    EffectHarness h(&Echo::init);
    h.setKnob(0, 50.0f);  // 2205 frames
    h.setKnob(1, 100.0f);
    // The extra frame lets the twentieth repeat fall on the very last output frame. 999 does not
    // divide 2205, so the repeats fall at varying offsets within their blocks.
    const std::vector<int32_t> out = h.runBlocks(impulse(2205 * 20 + 1, 1, 12345), 1, 999);
    ASSERT_EQ(out.size(), 2205u * 20 + 1);
    for (std::size_t k = 0; k <= 20; ++k) EXPECT_EQ(out[k * 2205], 12345) << k;
    EXPECT_EQ(h.block.channels, 1);  // stays mono
}

// Knob values beyond the range cannot reach outside the one-second line.
TEST(Echo, DelaysAreClampedToTheLine) {
    struct Case {
        float knob;
        std::size_t returnsAt;
    } cases[] = {{1e9f, 44100}, {std::numeric_limits<float>::infinity(), 44100}, {2000.0f, 44100},
                 {std::nanf(""), 2205}, {-5.0f, 2205}, {10.0f, 2205}};
    for (const Case& c : cases) {
        for (int channels : {1, 2}) {
            EffectHarness h(&Echo::init);
            h.setKnob(0, c.knob);
            h.setKnob(1, 100.0f);
            h.setKnob(2, c.knob);
            h.setKnob(3, 100.0f);
            // Knobs 0 and 2 share the value so both sides return together. Oversized values end at
            // 1000 ms (44100 frames); NaN and values that are too small end at 50 ms (2205
            // frames). The frame just before must still be silent, which pins the delay exactly.
            const std::vector<int32_t> out = h.runBlocks(impulse(44100 * 2 + 10, channels, 777), channels, 8820);
            for (int ch = 0; ch < channels; ++ch) {
                EXPECT_EQ(out[c.returnsAt * channels + ch], 777) << c.knob << " ch " << ch;
                EXPECT_EQ(out[(c.returnsAt - 1) * channels + ch], 0) << c.knob;
            }
        }
    }
}

TEST(Echo, TempoSyncSetsBothDelaysWithinTheirRange) {
    struct Case {
        double bpm;
        float divisor;
        float expected;  // ms; 0 = unchanged
    } cases[] = {
        {120.0, 4.0f, 125.0f},
        {120.0, 1.0f, 500.0f},
        {50.0, 1.0f, 1000.0f},  // a whole beat (1200 ms) does not fit the line
        {200.0, 16.0f, 50.0f},  // 18.75 ms is below the knob's range
        {120.0, 0.0f, 500.0f},  // the scroll bar's initial 0 counts as 1
        {120.0, std::nanf(""), 500.0f},
        {120.0, 99.0f, 50.0f},
        {0.0, 4.0f, 0.0f},  // no song: nothing changes
        {std::nan(""), 4.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // A new harness per case restores the 287 and 168 ms defaults, which the cases without a
        // usable tempo expect to find untouched.
        EffectHarness h(&Echo::init);
        h.record.songBpm = &songBpm;
        fakeTempo = c.bpm;
        h.control(9)->value = c.divisor;
        ASSERT_NE(h.control(9)->onChange, nullptr);
        // The callback takes no arguments, so the divisor and tempo must be in place first. A beat
        // lasts 60000 / bpm ms: 120 bpm with divisor 4 gives 500 / 4 = 125 ms for both sides.
        h.control(9)->onChange();
        const float left = c.expected != 0.0f ? c.expected : 287.0f;
        const float right = c.expected != 0.0f ? c.expected : 168.0f;
        EXPECT_FLOAT_EQ(h.control(1)->value, left) << c.bpm << " / " << c.divisor;
        EXPECT_FLOAT_EQ(h.control(5)->value, right) << c.bpm << " / " << c.divisor;
    }
}

TEST(Echo, InfoPrintsTheTempoText) {
    EffectHarness h(&Echo::init);
    h.record.songBpm = &songBpm;
    fakeTempo = 119.6;
    TextLabel* labels = h.control(8)->drawArea(nullptr);
    ASSERT_NE(labels, nullptr);
    ASSERT_NE(labels->next, nullptr);
    ASSERT_NE(labels->next->next, nullptr);
    EXPECT_EQ(labels->next->next->next, nullptr);
    EXPECT_STREQ(labels->text, "The delay is");
    // The text shows the scroll bar's raw 0, although the sync calculation treats that 0 as 1. The
    // tempo is rounded for display, 119.6 becoming 120.
    EXPECT_STREQ(labels->next->text, "1 / 0 beat");
    EXPECT_STREQ(labels->next->next->text, "at 120 bpm");
    int top = 0;
    for (TextLabel* l = labels; l != nullptr; l = l->next, top += 16) {
        EXPECT_EQ(l->left, 0);
        EXPECT_EQ(l->right, 70);
        EXPECT_EQ(l->top, top);
        EXPECT_EQ(l->bottom, top + 15);
    }
    while (labels != nullptr) {
        // The caller owns the labels and frees them one by one, so next has to be read before its
        // node is gone.
        TextLabel* next = labels->next;
        std::free(labels);
        labels = next;
    }
}

// A delay shortened while sounding takes the position modulo the new length.
TEST(Echo, ShorterDelayWrapsThePosition) {
    EffectHarness h(&Echo::init);
    h.setKnob(0, 1000.0f);
    h.setKnob(1, 0.0f);
    (void)h.run(std::vector<int32_t>(30000, 0), 1);
    // The position advances by one per frame and has not yet reached the 44100-frame wrap.
    EXPECT_EQ(h.filterState<Echo::State>().left, 30000u);
    h.setKnob(0, 100.0f);  // 4410 frames: 30000 -> 30001 mod 4410
    (void)h.run(std::vector<int32_t>(1, 0), 1);
    // Six whole lengths of 4410 are 26460, so the position becomes 3541, inside the shortened
    // line.
    EXPECT_EQ(h.filterState<Echo::State>().left, 30001u % 4410u);
}

}  // namespace
