// "TimeStretcher" on a box: its record and fields, the stretch from one
// tempo to another (length, pitch of a sox sine, the box), and the cases in
// which it leaves the box alone.
#include "editors/BuiltinEditors.h"
#include "editors/TimeStretcher.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/EffectHostFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using effecthosttest::EffectToolFixture;

// Drives the tool through its control records, with no window: a test puts a sine box in the song,
// opens the tool on it, writes tempos into the fields and calls the button's onChange. The outcome
// is read from the box, which then points to either a new sample or the one it had. The sample's
// tempo, the song's tempo and the binding must be in place before the tool opens, because opening
// fills the fields from them.
class TimeStretcherTest : public EffectToolFixture<&TimeStretcher::init> {
protected:
    // A box of a one-second sox sine at 120 BPM on track 0, the tool open on it.
    SampleBox* openOnSine(int channels = 1)
    {
        sample = open(sox("loop.wav", "1 sine 440 gain -6", channels));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper has to
        // return the box.
        EXPECT_NE(sample, nullptr);
        sample->functions.setBpm(sample, 120.0);
        SampleBox* box = put(song, 0, 0.0, 1.0, true, sample);
        bind(tool, box);
        tool.open();
        return box;
    }
    // Estimates pitch by counting steps from negative to non-negative, one per cycle of a sine.
    // Only the first channel of each interleaved frame is looked at. At least two frames are
    // needed, since n frames have n - 1 steps between them.
    static double crossingsPerSecond(const std::vector<std::int16_t>& s, int channels)
    {
        int crossings = 0;
        const std::size_t frames = s.size() / std::size_t(channels);
        for (std::size_t i = 1; i < frames; ++i)
            if (s[(i - 1) * std::size_t(channels)] < 0 && s[i * std::size_t(channels)] >= 0)
                ++crossings;
        return crossings * 44100.0 / double(frames - 1);
    }

};

TEST_F(TimeStretcherTest, TheRecordIsABoxToolWithFiveControls)
{
    EXPECT_STREQ(tool.name, "TimeStretcher");
    // No block processing is expected of this tool: all its work hangs on the button's onChange.
    EXPECT_EQ(tool.realTime, 0u);
    EXPECT_EQ(tool.process, nullptr);
    EXPECT_EQ(tool.boxesOnly, 1u);
    EXPECT_EQ(tool.notStored, 1u);
    EXPECT_EQ(tool.dropOnClose, 1u);
    struct Expected {
        const char* name;
        std::uint32_t type;
        std::int32_t x, y, width, height;
    } expected[] = {{"From BPM", CONTROL_FIELD, 9, 22, 0, 0},
                    {"", CONTROL_READOUT, 129, 22, 0, 0},
                    {"To BPM", CONTROL_FIELD, 9, 56, 0, 0},
                    {"", CONTROL_READOUT, 129, 56, 0, 0},
                    {"Stretch", CONTROL_PUSH_BUTTON, 168, 55, 70, 16}};
    int i = 0;
    for (const Expected& e : expected) {
        ControlRecord* c = control(i++);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->name, e.name);
        EXPECT_EQ(c->type, e.type) << e.name;
        EXPECT_EQ(c->x, e.x);
        EXPECT_EQ(c->y, e.y);
        EXPECT_EQ(c->width, e.width);
        EXPECT_EQ(c->height, e.height);
    }
    // A null after index 4 shows that the list ends at five controls.
    EXPECT_EQ(control(5), nullptr);
    EXPECT_NE(control(4)->onChange, nullptr);
}

TEST_F(TimeStretcherTest, OpeningSetsHalfToDoubleTheSampleAndSongTempo)
{
    // Set apart from the sample's 120, so a field filled from the wrong tempo would show.
    song.bpm = 100.0;
    openOnSine();
    EXPECT_FLOAT_EQ(control(0)->value, 120.0f);
    EXPECT_FLOAT_EQ(control(0)->minValue, 60.0f);
    EXPECT_FLOAT_EQ(control(0)->maxValue, 240.0f);
    EXPECT_FLOAT_EQ(control(2)->value, 100.0f);
    EXPECT_FLOAT_EQ(control(2)->minValue, 50.0f);
    EXPECT_FLOAT_EQ(control(2)->maxValue, 200.0f);
    EXPECT_EQ(control(1)->link, control(0));
    EXPECT_EQ(control(3)->link, control(2));
    EXPECT_EQ(control(1)->readoutMode, 2u);
    EXPECT_EQ(control(3)->readoutMode, 2u);
}

TEST_F(TimeStretcherTest, From120To100BpmMakesTheSample1Point2TimesAsLongAtThePitch)
{
    for (int channels : {1, 2}) {
        song.bpm = 100.0;
        SampleBox* box = openOnSine(channels);
        const std::int32_t frames = sample->functions.getFrameCount(sample);
        // The expected length below is worked out from exactly this count.
        ASSERT_EQ(frames, 44100);
        control(4)->onChange();
        Sample* made = box->sample;
        ASSERT_NE(made, sample) << channels;
        // 44100 * 120 / 100 = 52920 frames. The read below asks for that many, so a wrong length
        // ends the test here.
        ASSERT_EQ(made->functions.getFrameCount(made), std::int32_t(std::trunc(44100 * 1.2)));
        EXPECT_EQ(made->functions.getChannels(made), channels);
        EXPECT_EQ(made->functions.getSampleRate(made), 44100);
        EXPECT_NEAR(box->lengthSeconds(), 1.2, 1e-6);
        // Speed matches the new sample's own length in seconds, 52920 / 44100 = 1.2.
        EXPECT_NEAR(box->speed, 1.2, 1e-9);

        // Read back as the panel would: still 440 Hz.
        bind(probe, box);
        std::vector<std::int16_t> data(std::size_t(52920) * std::size_t(channels));
        ASSERT_EQ(probe.readBoxAudio(0, 52920, data.data(), 0), 1);
        // The tolerance is 8.8 Hz. Merely slowing the sine down would give 440 / 1.2, about 367
        // Hz, and fail.
        EXPECT_NEAR(crossingsPerSecond(data, channels), 440.0, 440.0 * 0.02) << channels;
        // The tool was opened again on the new sample.
        EXPECT_FLOAT_EQ(control(0)->value, float(made->functions.getBpm(made)));
        // Empties the song so that the stereo pass can put its box at the same place on track 0.
        song.clear();
    }
}

TEST_F(TimeStretcherTest, AZeroTempoATrackOrNoObjectLeaveEverythingAlone)
{
    SampleBox* box = openOnSine();
    // Written straight into the record, so the field's minimum of 60 does not keep the zero out.
    control(0)->value = 0.0f;
    control(4)->onChange();
    EXPECT_EQ(box->sample, sample);
    // Each tempo is made valid again before the next case, leaving one reason at a time for the
    // button to do nothing.
    control(0)->value = 120.0f;
    control(2)->value = 0.0f;
    control(4)->onChange();
    EXPECT_EQ(box->sample, sample);
    control(2)->value = 100.0f;
    bind(tool, &song.tracks[1]);
    control(4)->onChange();
    bind(tool, nullptr);
    control(4)->onChange();
    // One check covers both the track and the null binding, as neither press may reach the box
    // bound earlier.
    EXPECT_EQ(box->sample, sample);
    EXPECT_NEAR(box->lengthSeconds(), 1.0, 1e-9);
}

TEST(TimeStretcherRegistry, TheToolsTakeTheirSlots)
{
    registerBuiltinEditors();
    const BuiltinEffectList list = builtinEffectList();
    EXPECT_EQ(list[std::size_t(BuiltinEffectSlot::TimeStretcher)], &TimeStretcher::init);
    // The registrations outlive this test, so the slots and the progress callback are emptied for
    // whatever runs next in the process.
    setBuiltinEditorEffect(BuiltinEffectSlot::TimeStretcher, nullptr);
    setBuiltinEditorEffect(BuiltinEffectSlot::TimeControl, nullptr);
    setBuiltinMajorPlugins(nullptr, nullptr);
    TimeStretcher::setProgress({});
}

}  // namespace
