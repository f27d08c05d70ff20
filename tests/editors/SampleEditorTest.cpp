// The Sample Editor's record and controls, opening, marking with the mouse,
// the tooltips, the drawing of the range, the preview range and the clip names.
#include "SampleEditorFixture.h"

#include "editors/BuiltinEditors.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/hosts/BuiltinMajors.h"

#include <algorithm>
#include <cstring>

using namespace sampleeditortest;

namespace {

// The tests drive the editor through the function pointers of its record and read the outcome back
// from the preview range, the state, the controls or the drawn pixels.
class SampleEditorRecord : public SampleEditorFixture {
protected:
    // A 1-second sample shown on a panel 101 pixels wide: x is 10 ms.
    void openSecond() {
        sample = soxSample("kick.wav", "-r 44100 -c 1", "synth 1 sine 80");
        // Columns 0 to 100 span the second, so column x stands for x / 100 s: 20 is 0.2 and 35 is
        // 0.35.
        openOn(sample, false, 101);
    }
    // Event 1 is the press, 2 a move with the button held and 3 the release.
    void mouse(int32_t x, int32_t event, int32_t y = 3) { record.leftMouse(x, y, event); }
    std::pair<double, double> range() {
        // These start values must be overwritten by previewRange: with nothing marked the tests
        // expect 0 and 0, which -1 would not match.
        double a = -1, b = -1;
        uint32_t fx = 9;
        record.previewRange(&a, &b, &fx);
        return {a, b};
    }
    Sample* sample = nullptr;
};

TEST_F(SampleEditorRecord, InitFillsTheRecordAndTheControls) {
    EXPECT_STREQ(record.name, "Sample Editor");
    EXPECT_EQ(record.realTime, 0u);
    EXPECT_EQ(record.process, nullptr);
    EXPECT_EQ(record.noOverviewPreview + record.rulerOnSample + record.notStored + record.transportAlways +
                  record.noTempoGrid,
              5u);
    EXPECT_EQ(record.loopPreview, 0u);
    EXPECT_EQ(record.rightMouse, nullptr);
    EXPECT_EQ(record.stateBytes, 0u);
    EXPECT_NE(record.previewRange, nullptr);
    struct Row {
        const char* name;
        uint32_t type;
        int32_t x, y, w, h;
    };
    // The rows follow the order of the record's linked list. The loop steps through both together,
    // so a swapped or missing control fails, and the null check after the loop catches an extra
    // one.
    const Row rows[] = {
        {"Reverse", 9, 207, 5, 50, 15},   {"Cut", 9, 164, 5, 38, 15},      {"Erase", 9, 121, 5, 38, 15},
        {"Normalize", 9, 207, 25, 50, 15}, {"Copy", 9, 164, 25, 38, 15},    {"Paste", 9, 121, 25, 38, 15},
        {"Make Clip", 9, 207, 45, 50, 15}, {"<none marked>", 8, 152, 65, 106, 12},
        {"Beats/Level", 1, 5, 65, 0, 0},   {"", 3, 124, 65, 0, 0},          {"Clear Beats", 9, 5, 35, 61, 15},
        {"Beats", 6, 5, 17, 0, 0},         {"Detect", 6, 38, 17, 0, 0},     {"Efx On", 6, 79, 17, 0, 0},
    };
    ControlRecord* c = record.controls;
    for (const Row& row : rows) {
        ASSERT_NE(c, nullptr) << row.name;
        EXPECT_STREQ(c->name, row.name);
        EXPECT_EQ(c->type, row.type) << row.name;
        EXPECT_EQ(c->x, row.x) << row.name;
        EXPECT_EQ(c->y, row.y) << row.name;
        EXPECT_EQ(c->width, row.w) << row.name;
        EXPECT_EQ(c->height, row.h) << row.name;
        c = c->next;
    }
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(control(controlBeatLevel)->maxValue, 64.0f);
    EXPECT_EQ(control(controlBeatReadout)->link, control(controlBeatLevel));
    EXPECT_EQ(control(controlBeatReadout)->readoutMode, 1u);
}

TEST_F(SampleEditorRecord, OpenShowsTheSampleNameOrNoneMarked) {
    Sample* s = soxSample("a-sample-with-a-rather-long-name.wav", "-r 44100 -c 1", "synth 0.1 sine 80");
    openOn(s);
    // Opening cuts the name to 26 characters, one more than the name dialog lets through.
    EXPECT_STREQ(control(controlLabel)->name, "a-sample-with-a-rather-lon");
    EXPECT_STREQ(state().trayName, "a-sample-with-a-rather-lon");
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(state().frames, 4410);
    EXPECT_DOUBLE_EQ(state().duration, 0.1);
    // The counter is set by hand so that a reset would show. Opening the same name again keeps it
    // and asks for no redraw; opening without an object sets it to 0 and redraws.
    state().clipCounter = 3;
    record.open();
    EXPECT_EQ(state().clipCounter, 3) << "the same name keeps the counter";
    EXPECT_EQ(redraws, 1);
    record.object = nullptr;
    record.open();
    EXPECT_STREQ(control(controlLabel)->name, "<none marked>");
    EXPECT_EQ(state().clipCounter, 0);
    EXPECT_EQ(redraws, 2);
}

TEST_F(SampleEditorRecord, StrokesMarkRangesAndMarkersAreDragged) {
    openSecond();
    EXPECT_EQ(range(), std::make_pair(0.0, 0.0)) << "nothing marked";
    mouse(20, 1);
    mouse(35, 2);
    EXPECT_EQ(range(), std::make_pair(0.2, 0.35)) << "the range follows while held";
    mouse(50, 3);
    EXPECT_EQ(range(), std::make_pair(0.2, 0.5));
    EXPECT_EQ(state().marked.load(), 1u);

    struct Case {
        const char* what;
        int32_t press, move, release;
        double lo, hi;
    };
    // The cases build on each other, starting from markers at 20 and 50, so their order matters.
    // 52 is 2 pixels from 50 and takes the right marker to 70; 18 is 2 from 20 and takes the left
    // one to 10; 40 is near neither; 73 is 3 from 70, so a new range runs from 73 to 90.
    const Case cases[] = {
        {"within 2 pixels the right marker is dragged", 52, 60, 70, 0.2, 0.7},
        {"within 2 pixels the left marker is dragged", 18, 10, 10, 0.1, 0.7},
        {"a press inside that moves changes nothing", 40, 45, 45, 0.1, 0.7},
        {"3 pixels away a new range starts", 73, 80, 90, 0.73, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mouse(c.press, 1);
        mouse(c.move, 2);
        mouse(c.release, 3);
        const auto [lo, hi] = range();
        EXPECT_NEAR(lo, c.lo, 1e-12);
        EXPECT_NEAR(hi, c.hi, 1e-12);
    }
    // A click inside the range without moving collapses it to a point.
    mouse(85, 1, 4);
    // The release comes at the pressed column with no move between, which tells this click from
    // the drag inside the range in the cases above.
    mouse(85, 3, 4);
    EXPECT_EQ(range(), std::make_pair(0.85, 0.85));
}

TEST_F(SampleEditorRecord, TooltipsNameTheMarkerSide) {
    openSecond();
    EXPECT_EQ(record.tooltip(7, 10, 0), nullptr);
    mouse(20, 1);
    mouse(60, 3);
    struct Case {
        int32_t x;
        const char* text;
    };
    // The markers stand at 20 and 60 and are named up to 2 pixels away: 21 and 58 hit, 40 is far
    // from both and 17 is 3 pixels off.
    for (const Case& c : {Case{21, "Move left side sample marker"}, Case{58, "Move right side sample marker"},
                          Case{40, nullptr}, Case{17, nullptr}}) {
        TooltipRecord* t = record.tooltip(7, c.x, 0);
        if (c.text == nullptr) {
            EXPECT_EQ(t, nullptr) << c.x;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.x;
        EXPECT_STREQ(t->text, c.text);
        EXPECT_EQ(t->kind, 1);
    }
    mouse(60, 1);  // drag the right marker: the nearer side is named
    // No release follows, so the drag is still on and the range is 20 to 30. The 2-pixel limit
    // does not hold now: 24 is 4 from the left marker and 6 from the right, and 25 is 5 from both,
    // where the right one wins.
    mouse(30, 2);
    EXPECT_STREQ(record.tooltip(7, 24, 0)->text, "Move left side sample marker");
    EXPECT_STREQ(record.tooltip(7, 25, 0)->text, "Move right side sample marker") << "equal distances";
}

TEST_F(SampleEditorRecord, DrawInvertsTheRangeOrDrawsThePoint) {
    openSecond();
    std::vector<uint32_t> pixels(101 * 4, 0x102030);
    record.draw(pixels.data());
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0x102030; }));
    mouse(30, 1);
    // The stroke runs from right to left and still gives 10 to 30, with column 30 itself left
    // unchanged. Inverting 0x102030 gives 0xEFDFCF; the top byte stays zero.
    mouse(10, 3);
    record.draw(pixels.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 101; ++x)
            ASSERT_EQ(pixels[size_t(y * 101 + x)], x >= 10 && x < 30 ? 0xEFDFCFu : 0x102030u) << x << "," << y;
    mouse(50, 1);
    // Column 50 is far from both markers and outside the range, so a press and release there mark
    // a point, seen as one white column over the four rows.
    mouse(50, 3);
    std::fill(pixels.begin(), pixels.end(), 0);
    record.draw(pixels.data());
    for (int y = 0; y < 4; ++y) EXPECT_EQ(pixels[size_t(y * 101 + 50)], 0xFFFFFFu);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFFFFFFu), 4);
}

TEST_F(SampleEditorRecord, ThePreviewRangeCarriesEfxOn) {
    openSecond();
    mouse(60, 1);
    mouse(20, 3);
    control(controlEffectsOn)->value = 1.0f;
    press(controlEffectsOn);
    double a = 0, b = 0;
    uint32_t fx = 0;
    record.previewRange(&a, &b, &fx);
    EXPECT_EQ(fx, 1u);
    EXPECT_DOUBLE_EQ(a, 0.2);
    EXPECT_DOUBLE_EQ(b, 0.6);
}

TEST_F(SampleEditorRecord, ClipsAreNumberedAfterTheTrayName) {
    Sample* s = soxSample("kick.wav", "-r 44100 -c 1", "synth 0.2 sine 80");
    s->name = "Kick";
    openOn(s);
    // The end frame is not part of the clip: 100 to 1100 gives 1000 frames, and 2000 to 2100 below
    // gives 100.
    markFrames(100, 1100);
    press(controlMakeClip);
    markFrames(2000, 2100);
    press(controlMakeClip);
    EXPECT_EQ(clipNames, (std::vector<std::string>{"Kick000", "Kick001"}));
    ASSERT_EQ(clips.size(), 2u);
    ASSERT_NE(clips[0], nullptr);
    EXPECT_EQ(clips[0]->functions.getFrameCount(clips[0]), 1000);
    EXPECT_EQ(clips[1]->functions.getFrameCount(clips[1]), 100);
    EXPECT_EQ(state().marked.load(), 1u) << "Make Clip keeps the marks";
    EXPECT_EQ(replacements, 0);
}

TEST(SampleEditorSlot, RegisteredInItsEffectSlot) {
    registerBuiltinEditors();
    const BuiltinEffectList list = builtinEffectList();
    EXPECT_EQ(list[std::size_t(BuiltinEffectSlot::SampleEditor)], &SampleEditor::init);
    // Registration is global, so the effect slot and the major plug-ins are cleared again for the
    // tests that run after this one.
    setBuiltinEditorEffect(BuiltinEffectSlot::SampleEditor, nullptr);
    setBuiltinMajorPlugins(nullptr, nullptr);
}

}  // namespace
