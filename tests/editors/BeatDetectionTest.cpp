// Beat detection on sox click trains, the qualifying lengths, the level
// blocks of a short sample, the candidate table's merging and replacement,
// the beat controls and the double-click snap.
#include "SampleEditorFixture.h"

#include "editors/BeatDetection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace sampleeditortest;

namespace {

// Checks beat detection from generated audio down to its single steps, then the controls that use
// the result. The sox tests open a sample in the editor and read the outcome from its state, while
// the candidate tests hand times and strengths straight to addCandidate and compactBeats.
// Candidates fill a table from slot 63 downwards; compaction turns it into detectedBeats, ordered
// by strength with the fixed start and end entries in front. The control tests then set the field
// and switches, double-click, and compare the marked range and the drawn lines.
class BeatDetection : public SampleEditorFixture {};

TEST_F(BeatDetection, ClickTrainGivesOneBeatJustBeforeEachOnset) {
    // 8 clicks 0.5 s apart, the first at 0.25 s: 4.0 s in all.
    for (const char* format : {"-r 44100 -c 1", "-r 44100 -c 2"}) {
        SCOPED_TRACE(format);
        // Character 12 of the format is the channel digit, which gives clicks1.wav and
        // clicks2.wav. One click with its padding lasts 0.25 + 0.004 + 0.246 = 0.5 s, and seven
        // repeats make eight of them.
        Sample* sample = soxSample(std::string("clicks") + format[12] + ".wav", format,
                                   "synth 0.004 square 1500 gain -3 pad 0.25 0.246 repeat 7");
        ASSERT_NE(sample, nullptr);
        ASSERT_EQ(sample->functions.getFrameCount(sample), 176400);
        openOn(sample);
        const SampleEditorState& s = state();
        // Ten is the two fixed entries for start and end plus one beat for each of the eight
        // clicks.
        ASSERT_GE(s.detectedCount, 10);
        EXPECT_EQ(s.detectedBeats[0].time, 0.0);
        EXPECT_DOUBLE_EQ(s.detectedBeats[1].time, 4.0);
        EXPECT_EQ(s.detectedBeats[0].strength, beats::fixedStrength);
        // The 32 smoothing passes spread a click's rise over some 20 level
        // blocks, and a run of seven rising values ends inside it: each onset
        // is found a little before it (about 15 blocks of 1 ms here).
        const double block = 4.0 / levelBlocks;
        // The window leaves room beyond the usual 15 blocks yet stays far below the 0.5 s between
        // clicks, so one beat cannot count for two onsets.
        const double window = 24.0 * block;
        for (int k = 0; k < 8; ++k) {
            const double onset = 0.25 + 0.5 * k;
            int near = 0;
            // Entries 0 and 1 are the sample's ends, not clicks, so the search starts at 2.
            for (int i = 2; i < 10; ++i) {
                const double t = s.detectedBeats[i].time;
                if (t <= onset && onset - t <= window) ++near;
            }
            // Exactly one catches a missed click as well as one reported twice; a beat after its
            // onset is not counted at all.
            EXPECT_EQ(near, 1) << "onset " << onset;
        }
        for (int i = 2; i < 10; ++i)
            EXPECT_GT(s.detectedBeats[i].strength, int64_t(INT32_MAX)) << "strengths beyond 32 bits";
        // Weaker candidates follow the strongest eight.
        EXPECT_LT(s.detectedBeats[10].strength, s.detectedBeats[9].strength);
    }
}

TEST_F(BeatDetection, TenSecondsQualifyTenAndAHalfDoNot) {
    Sample* ten = soxSample("ten.wav", "-r 22050 -c 1", "synth 10 sine 200 tremolo 2 90");
    openOn(ten);
    EXPECT_GE(state().candidateEntries, 2);
    const BeatEntry kept = state().detectedBeats[1];
    EXPECT_DOUBLE_EQ(kept.time, 10.0);
    // This local hides the fixture's counter of the same name, hence this->reads in the comparison
    // below.
    const int reads = this->reads;
    Sample* longer = soxSample("long.wav", "-r 22050 -c 1", "synth 10.5 sine 200");
    openOn(longer);
    EXPECT_EQ(this->reads, reads) << "no detection reads";
    // The open sample is 10.5 s long, yet entry 1 still holds the 10 s end of the previous one.
    EXPECT_DOUBLE_EQ(state().detectedBeats[1].time, 10.0) << "the tables of the last detection stay";
}

TEST_F(BeatDetection, ShortSampleMakesEveryFrameABlock) {
    Sample* sample = soxSample("short.wav", "-r 44100 -c 1", "synth 2048s sine 300 gain -6");
    ASSERT_EQ(sample->functions.getFrameCount(sample), 2048);
    openOn(sample);
    const SampleEditorState& s = state();
    // Smoothing spreads the 2048 levels by at most 2 blocks a pass.
    for (int i = 2048 + 2 * beats::smoothingPasses; i < levelBlocks; ++i) ASSERT_EQ(s.levels[0][i], 0) << i;
    EXPECT_GT(s.levels[0][1000], 0);
    // Block times divide the sample's whole length, about 46.4 ms, by levelBlocks, not by the 2048
    // frames.
    EXPECT_DOUBLE_EQ(s.blockTime[1], (2048.0 / 44100.0) / levelBlocks);
    EXPECT_GE(s.candidateEntries, 2);

    // Shorter than 512 frames: nothing is read.
    const int before = reads;
    // 511 frames is one below the shortest length that is read.
    openOn(soxSample("tiny.wav", "-r 44100 -c 1", "synth 511s sine 300"));
    EXPECT_EQ(reads, before);
}

// The reader gets frames as wide as the sample says (a padded 16-bit stereo
// frame of 8 bytes here): the chunk buffer must hold them.
std::uint8_t wideReader(std::int32_t, std::int32_t frames, void* buffer, std::int32_t) {
    // Writes 8 bytes a frame, so a buffer sized for 4-byte stereo frames would be overrun.
    std::memset(buffer, 0x11, std::size_t(frames) * 8);
    return 1;
}

TEST(BeatDetectionFormats, BuffersFollowTheBlockAlignAndOtherWidthsAreRefused) {
    auto state = std::make_unique<SampleEditorState>();
    // Long enough and, at about 0.45 s, short enough to qualify, so the format alone decides the
    // results below.
    state->frames = 20000;
    state->duration = 20000.0 / 44100.0;
    EXPECT_EQ(beats::detectBeats(*state, {2, 16, 8}, &wideReader), beats::DetectResult::detected);
    // The refusals must come before any read: the reader writes 8 bytes a frame, more than the 6
    // or 4 these formats state.
    EXPECT_EQ(beats::detectBeats(*state, {2, 24, 6}, &wideReader), beats::DetectResult::unsupported);
    EXPECT_EQ(beats::detectBeats(*state, {3, 16, 6}, &wideReader), beats::DetectResult::unsupported);
    EXPECT_EQ(beats::detectBeats(*state, {1, 32, 4}, &wideReader), beats::DetectResult::unsupported);
}

TEST(BeatDetectionCandidates, MergingAndReplacement) {
    // One addCandidate call: the time, the strength, and the distance within which a weaker entry
    // is replaced.
    struct Step {
        double t;
        int64_t w;
        double d;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int free;                          // free slots afterwards
        std::vector<BeatEntry> top;        // slots 63, 62, ... afterwards
    };
    // A distance of 0.0 puts an entry in a slot of its own. In the fifth case 1.05 is within 0.1
    // of both 1.0 (slot 63) and 1.1 (slot 62), both weaker, and slot 63 is replaced. In the last
    // case slot 63 is stronger, so the search passes on to slot 62. The inclusive case uses 0.25
    // because 1.25 - 1.0 is exact in binary.
    const Case cases[] = {
        {"a new entry goes into the last free slot", {{1.0, 10, 0.1}}, 63, {{1.0, 10}}},
        {"a stronger one nearby takes the slot", {{1.0, 10, 0.1}, {1.05, 20, 0.1}}, 63, {{1.05, 20}}},
        {"a weaker one nearby is a new entry", {{1.0, 10, 0.1}, {1.05, 5, 0.1}}, 62, {{1.0, 10}, {1.05, 5}}},
        {"the distance is inclusive", {{1.0, 10, 0.25}, {1.25, 20, 0.25}}, 63, {{1.25, 20}}},
        {"the first weaker slot from the top wins",
         {{1.0, 10, 0.1}, {1.1, 5, 0.0}, {1.05, 30, 0.1}},
         62,
         {{1.05, 30}, {1.1, 5}}},
        {"a stronger slot nearby does not stop the search",
         {{1.0, 50, 0.1}, {1.08, 5, 0.0}, {1.04, 20, 0.1}},
         62,
         {{1.0, 50}, {1.04, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BeatEntry table[beatSlots] = {};
        // Counts down as slots are taken: the next new entry goes to index free - 1.
        int32_t free = beatSlots;
        for (const Step& s : c.steps) beats::addCandidate(table, free, s.t, s.w, s.d);
        EXPECT_EQ(free, c.free);
        for (size_t i = 0; i < c.top.size(); ++i) {
            EXPECT_DOUBLE_EQ(table[beatSlots - 1 - i].time, c.top[i].time) << i;
            EXPECT_EQ(table[beatSlots - 1 - i].strength, c.top[i].strength) << i;
        }
    }

    // A full table: first a weaker slot within the distance, else the weakest
    // slot below the strength, else the candidate is dropped.
    BeatEntry table[beatSlots];
    // Zero free slots marks the table as full, so the calls below can only replace or drop.
    int32_t free = 0;
    // Slot i holds time i and strength 100 + i, which makes slot 0 the weakest.
    for (int i = 0; i < beatSlots; ++i) table[i] = {double(i), 100 + i};
    // Slot 10 (time 10.0, strength 110) lies within 0.5 and is weaker, so it is replaced although
    // slot 0 is weaker still.
    beats::addCandidate(table, free, 10.2, 150, 0.5);
    EXPECT_DOUBLE_EQ(table[10].time, 10.2);
    EXPECT_EQ(table[10].strength, 150);
    // The nearest time is 63.0, well outside 0.5, so the weakest slot overall, strength 100, gives
    // way to 120.
    beats::addCandidate(table, free, 70.0, 120, 0.5);
    EXPECT_DOUBLE_EQ(table[0].time, 70.0) << "the weakest, far from the others";
    // The lowest strength is now 101 in slot 1, so 50 beats nothing.
    beats::addCandidate(table, free, 80.0, 50, 0.5);
    for (const BeatEntry& e : table) EXPECT_NE(e.time, 80.0) << "nothing weaker: dropped";
    EXPECT_EQ(free, 0);
}

TEST(BeatDetectionCandidates, CompactionDropsRepeatedTimesAndSortsStablyByStrength) {
    auto s = std::make_unique<SampleEditorState>();
    s->candidates[63] = {0.5, 10};
    s->candidates[62] = {0.7, 30};
    s->candidates[61] = {0.5, 40};  // same time as slot 63: left out
    s->candidates[60] = {0.9, 10};
    s->candidates[59] = {0.0, beats::fixedStrength};
    s->candidateEntries = 5;
    beats::compactBeats(*s);
    ASSERT_EQ(s->detectedCount, 4);
    // Slots are taken from 63 down, so time 0.5 keeps strength 10 although its repeat has 40; with
    // 40 it would stand before 0.7. The two entries of strength 10 keep their slot order, 0.5
    // before 0.9.
    const double times[] = {0.0, 0.7, 0.5, 0.9};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(s->detectedBeats[i].time, times[i]) << i;
}

class BeatControls : public SampleEditorFixture {
protected:
    void SetUp() override {
        SampleEditorFixture::SetUp();
        // A 2-second sample, the panel 101 pixels wide: x is 2 % of the sample.
        sample = soxSample("two.wav", "-r 22050 -c 1", "synth 2 sine 300");
        // 101 columns give 100 steps over two seconds: column 30 is 0.6 s and column 100 the end.
        openOn(sample, false, 101);
    }
    void setField(float v) {
        control(controlBeatLevel)->value = v;
        press(controlBeatLevel);
    }
    void setSwitch(int index, float v) {
        // The value is stored before the press, since the press is what carries it into the
        // editor's state.
        control(index)->value = v;
        press(index);
    }
    // Sends press, release and then the double-click event at one spot.
    void doubleClick(int32_t x) {
        record.leftMouse(x, 5, 1);
        record.leftMouse(x, 5, 3);
        record.leftMouse(x, 5, 4);
    }
    void expectMarks(double lo, double hi) {
        double a = 0, b = 0;
        uint32_t fx = 0;
        record.previewRange(&a, &b, &fx);
        EXPECT_NEAR(a, lo, 1e-9);
        EXPECT_NEAR(b, hi, 1e-9);
    }
    // Static, so the captureless lambda given to setControlKeyState can read it and stays valid
    // after a fixture object is gone. It also keeps its value between tests.
    static inline bool ctrl = false;
    Sample* sample = nullptr;
};

TEST_F(BeatControls, DoubleClicksSnapToBeatIntervals) {
    SampleEditor::setControlKeyState([] { return ctrl; });
    setField(4);
    setSwitch(controlBeats, 1);
    EXPECT_EQ(state().beatMode, 1);
    EXPECT_EQ(state().evenBeats, 4);
    struct Case {
        const char* what;
        int32_t x;
        bool ctrl;
        double lo, hi;
    };
    // Four beats over 2 s give intervals of 0.5 s. Column 30 is 0.6 s, inside 0.5 to 1.0; Ctrl at
    // 1.2 s adds 1.0 to 1.5, and Ctrl at 0.2 s adds 0.0 to 0.5. The cases depend on their order,
    // because a Ctrl click starts from the marks the previous case left.
    const Case cases[] = {
        {"30 % marks its beat", 30, false, 0.5, 1.0},
        {"Ctrl at 60 % extends to the right", 60, true, 0.5, 1.5},
        {"Ctrl at 10 % extends to the left", 10, true, 0.0, 1.5},
        {"Ctrl inside the range stays at the point", 40, true, 0.8, 0.8},
        {"at the start the point 0", 0, false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctrl = c.ctrl;
        doubleClick(c.x);
        expectMarks(c.lo, c.hi);
    }
    // Detected beats with none shown: the whole sample, and no lines.
    setSwitch(controlDetect, 1);
    EXPECT_EQ(control(controlBeats)->value, 0.0f) << "the switches are exclusive";
    EXPECT_EQ(state().beatMode, 2);
    setField(0);
    ctrl = false;
    doubleClick(50);
    expectMarks(0.0, 2.0);
    std::vector<uint32_t> pixels(101 * 4, 0);
    // Without a marked range, anything drawn into the buffer could come only from beat lines.
    state().marked = 0;
    record.draw(pixels.data());
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0; }));
}

TEST_F(BeatControls, DetectedBeatsBoundTheSnapAndDrawLines) {
    SampleEditorState& s = state();
    // Overwrites what opening detected with a table in compaction order: the ends first, then
    // falling strength, not rising time.
    s.detectedCount = 4;
    s.detectedBeats[0] = {0.0, beats::fixedStrength};
    s.detectedBeats[1] = {2.0, beats::fixedStrength};
    s.detectedBeats[2] = {1.2, 900};
    s.detectedBeats[3] = {0.4, 800};
    setSwitch(controlDetect, 1);
    setField(64);
    EXPECT_EQ(s.shownBeats, 4);
    doubleClick(50);  // 1.0 s
    expectMarks(0.4, 1.2);
    // The share shown fits 4 x 48 / 64 = 3, so the weakest entry, 0.4 s, drops out.
    setField(48);     // three shown: 0, 2 and 1.2
    doubleClick(20);  // 0.4 s
    // With 0.4 s hidden, the neighbours around the click are 0 and 1.2 s.
    expectMarks(0.0, 1.2);

    std::vector<uint32_t> pixels(101 * 4, 0);
    s.marked = 0;
    record.draw(pixels.data());
    // Columns 0, 60 and 100 are the shown times 0, 1.2 and 2.0 s at 0.02 s a column.
    for (int x : {0, 60, 100}) EXPECT_EQ(pixels[size_t(2 * 101 + x)], 0xFF3333u) << x;
    EXPECT_EQ(pixels[size_t(2 * 101 + 20)], 0u) << "the fourth beat is not shown";

    // Clear Beats resets the field and both counts, and with the field at 0 does nothing.
    press(controlClearBeats);
    EXPECT_EQ(control(controlBeatLevel)->value, 0.0f);
    EXPECT_EQ(s.shownBeats, 0);
    EXPECT_EQ(s.evenBeats, 0);
    // Set by hand to a nonzero value, so a second clear that did run would show up as 0.
    s.evenBeats = 3;
    press(controlClearBeats);
    EXPECT_EQ(s.evenBeats, 3);
}

TEST_F(BeatControls, OpeningSwitchesBothBeatSwitchesOff) {
    setField(8);
    // Switched on first, so the zeros below are the work of open.
    setSwitch(controlBeats, 1);
    record.open();
    EXPECT_EQ(control(controlBeats)->value, 0.0f);
    EXPECT_EQ(control(controlDetect)->value, 0.0f);
    EXPECT_EQ(state().beatMode, 0);
    EXPECT_EQ(control(controlBeatLevel)->value, 8.0f) << "the field keeps its value";
}

}  // namespace
