// "TimeControl" on a box: beats and tempo of the sample kept consistent
// through its duration, the beat range from 50 to 200 BPM, the tempo handed
// to the song, and a sample without a duration.
#include "editors/BuiltinEditors.h"
#include "editors/TimeControl.h"
#include "engine/RampSample.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/EffectHostFixture.h"

#include <gtest/gtest.h>

namespace {

using effecthosttest::EffectToolFixture;

// Drives a tool that keeps a sample's beats and tempo in step through beats = BPM * duration / 60.
// openOn gives the sample known beats and a known tempo, puts a box of it into the song, binds the
// tool to that box and then opens it, in this order because open() takes the sample's values into
// the controls. The tests then write a control's value and call an onChange by hand, since the
// callbacks read their input from the controls. Control 0 holds the beats, control 2 the tempo,
// and control 4 hands the tempo to the song.
class TimeControlTest : public EffectToolFixture<&TimeControl::init> {
protected:
    // A box of a sox sine of `seconds`, its sample at 3 beats and 90 BPM.
    SampleBox* openOn(double seconds)
    {
        // g++ 12 at -O3 reports an overlapping copy inside "s" + std::string&& that
        // cannot happen: a false positive of that compiler's -Wrestrict.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        // The length in hundredths of a second goes into the file name, so 2.0 gives s200.wav and
        // samples of different lengths in one test do not share a file.
        sample = open(sox("s" + std::to_string(int(seconds * 100)) + ".wav", std::to_string(seconds) + " sine 440"));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        // ASSERT_NE cannot be used here: it returns without a value, and this function returns a
        // box.
        EXPECT_NE(sample, nullptr);
        sample->functions.setBeats(sample, 3);
        sample->functions.setBpm(sample, 90.0);
        SampleBox* box = put(song, 0, 0.0, seconds, true, sample);
        bind(tool, box);
        tool.open();
        return box;
    }
};

TEST_F(TimeControlTest, TheRecordIsABoxToolWithFiveControls)
{
    EXPECT_STREQ(tool.name, "TimeControl");
    EXPECT_EQ(tool.realTime, 0u);
    EXPECT_EQ(tool.process, nullptr);
    EXPECT_EQ(tool.boxesOnly, 1u);
    EXPECT_EQ(tool.notStored, 1u);
    EXPECT_EQ(tool.dropOnClose, 0u);
    EXPECT_STREQ(control(0)->name, "Beats in sample");
    EXPECT_STREQ(control(2)->name, "BPM in sample");
    EXPECT_STREQ(control(4)->name, "Transfer BPM");
    EXPECT_EQ(control(4)->type, std::uint32_t(CONTROL_PUSH_BUTTON));
    EXPECT_EQ(control(4)->x, 168);
    EXPECT_EQ(control(4)->width, 70);
    // Controls 1 and 3 are readouts linked to the beats and the tempo; their modes differ because
    // one shows beats and the other BPM.
    EXPECT_EQ(control(1)->link, control(0));
    EXPECT_EQ(control(3)->link, control(2));
    EXPECT_EQ(control(1)->readoutMode, 1u);
    EXPECT_EQ(control(3)->readoutMode, 3u);
    // The null after index 4 is what limits the tool to five controls.
    EXPECT_EQ(control(5), nullptr);
}

TEST_F(TimeControlTest, OpeningTakesTheSampleAndTheBeatRangeOf50To200Bpm)
{
    struct Case {
        double seconds;
        float low;
        float high;
    } cases[] = {{2.0, 1.0f, 6.0f}, {10.0, 8.0f, 33.0f}, {0.5, 1.0f, 2.0f}, {0.2, 1.0f, 2.0f}, {4.8, 4.0f, 16.0f}};
    for (const Case& c : cases) {
        openOn(c.seconds);
        EXPECT_FLOAT_EQ(control(0)->minValue, c.low) << c.seconds;
        EXPECT_FLOAT_EQ(control(0)->maxValue, c.high) << c.seconds;
        // The sample's own 3 beats are shown even where the range ends at 2, as for 0.5 seconds:
        // opening does not clamp the value.
        EXPECT_FLOAT_EQ(control(0)->value, 3.0f);
        EXPECT_FLOAT_EQ(control(2)->value, 90.0f);
        EXPECT_FLOAT_EQ(control(2)->minValue, 50.0f);
        EXPECT_FLOAT_EQ(control(2)->maxValue, 200.0f);
        EXPECT_EQ(control(1)->readoutMode, 1u);
        EXPECT_EQ(control(3)->readoutMode, 3u);
        song.clear();
    }
}

TEST_F(TimeControlTest, FourBeatsInATwoSecondSampleAre120Bpm)
{
    openOn(2.0);
    control(0)->value = 4.0f;
    control(0)->onChange();
    EXPECT_FLOAT_EQ(control(2)->value, 120.0f);
    EXPECT_EQ(sample->functions.getBeats(sample), 4);
    EXPECT_DOUBLE_EQ(sample->functions.getBpm(sample), 120.0);
    // A fraction of a beat counts as none.
    control(0)->value = 5.9f;
    control(0)->onChange();
    // 5.9 is cut to 5 beats before the tempo is worked out: 5 * 60 / 2 = 150, where the fraction
    // would have given 177.
    EXPECT_FLOAT_EQ(control(2)->value, 150.0f);
    EXPECT_EQ(sample->functions.getBeats(sample), 5);
}

TEST_F(TimeControlTest, ATempoGivesTheBeatsItMeans)
{
    openOn(2.0);
    control(2)->value = 90.0f;
    control(2)->onChange();
    EXPECT_FLOAT_EQ(control(0)->value, 3.0f);
    EXPECT_EQ(sample->functions.getBeats(sample), 3);
    EXPECT_DOUBLE_EQ(sample->functions.getBpm(sample), 90.0);
    control(2)->value = 100.0f;
    control(2)->onChange();
    // 100 BPM over 2 seconds is 3.33 beats. The control keeps the fraction, but the sample stores
    // whole beats, so it gets 3. Its tempo stays at 100 and is not worked out again from those 3
    // beats, which would give 90.
    EXPECT_NEAR(control(0)->value, 10.0f / 3.0f, 1e-5);
    EXPECT_EQ(sample->functions.getBeats(sample), 3);
    EXPECT_DOUBLE_EQ(sample->functions.getBpm(sample), 100.0);
}

TEST_F(TimeControlTest, TransferBpmSetsTheSong)
{
    openOn(2.0);
    // The tempo control's own onChange is not called, so the button must read the control and not
    // the sample, which still holds 90.
    control(2)->value = 87.5f;
    control(4)->onChange();
    EXPECT_DOUBLE_EQ(song.bpm, 87.5);
    EXPECT_DOUBLE_EQ(currentBpm(), 87.5);
}

TEST_F(TimeControlTest, NoDurationOrNoObjectChangesNothing)
{
    // Zero frames make a duration of 0, although the box itself is 1 second long. Neither
    // direction of the conversion may then touch the other control.
    RampSample empty(0, 44100, 1);
    SampleBox* box = put(song, 0, 0.0, 1.0, true, &empty);
    bind(tool, box);
    tool.open();
    control(0)->value = 4.0f;
    control(2)->value = 77.0f;
    control(0)->onChange();
    EXPECT_FLOAT_EQ(control(2)->value, 77.0f) << "60 / 0 is no tempo";
    control(2)->onChange();
    EXPECT_FLOAT_EQ(control(0)->value, 4.0f);

    bind(tool, nullptr);
    // With a box, opening sets this minimum to 1 or more, so -1 survives only if open() leaves the
    // controls alone.
    control(0)->minValue = -1.0f;
    tool.open();
    EXPECT_FLOAT_EQ(control(0)->minValue, -1.0f) << "open without an object changes nothing";
    const double before = song.bpm;
    control(4)->onChange();
    control(0)->onChange();
    EXPECT_DOUBLE_EQ(song.bpm, before);
}

TEST(TimeControlRegistry, TheToolTakesItsSlot)
{
    registerBuiltinEditors();
    EXPECT_EQ(builtinEffectList()[std::size_t(BuiltinEffectSlot::TimeControl)], &TimeControl::init);
    // The slots are shared beyond this test and no fixture resets them, so they are emptied here
    // to keep later tests independent of this registration.
    setBuiltinEditorEffect(BuiltinEffectSlot::TimeStretcher, nullptr);
    setBuiltinEditorEffect(BuiltinEffectSlot::TimeControl, nullptr);
    setBuiltinMajorPlugins(nullptr, nullptr);
}

}  // namespace
