// The Sample Editor's edits against sox's own splices, byte for byte; the
// channel conversion of a paste, Reverse twice, Normalize, the refusals and a
// failed read that aborts an edit; Efx On at 22050 Hz; a track only copies.
#include "SampleEditorFixture.h"

#include <cstdlib>

using namespace sampleeditortest;

namespace {

// Each test opens the editor on a pool sample, marks frames, presses controls and reads the result
// from box.sample. The order matters: markFrames takes its rate from the bound sample, so openOn
// comes first. An edit reaches the fixture's replaceBoxSample, which builds a new sample, releases
// the old one and reopens the editor. A Sample pointer taken before a successful edit is therefore
// stale, and later reads must go through box.sample.
class SampleEditorEdits : public SampleEditorFixture {
protected:
    // Values written by our own WAV writer, opened as a pool sample.
    Sample* valuesSample(const std::string& name, int rate, int channels, const std::vector<int16_t>& values) {
        // The values are interleaved, so a stereo list holds two per frame: 16 values make 8
        // frames.
        const std::string path = dir.file(name);
        sampletest::writeWav16(path, rate, channels, values);
        return openWav(path);
    }
    // Reads from frame 0 to the frame count; a stereo sample gives back twice as many values as
    // frames, left before right.
    static std::vector<int16_t> values(Sample* s) {
        return readRange(s, 0, s->functions.getFrameCount(s));
    }
};

// pasteAtPoint takes two presses: Copy on [lo, hi), then Paste on an empty mark at the point.
enum class Op { cut, erase, reverse, pasteAtPoint };

TEST_F(SampleEditorEdits, EditsEqualSoxSplices) {
    struct Case {
        const char* what;
        const char* format;
        const char* effects;
        Op op;
        int lo;
        int hi;
        int point;  // pasteAtPoint: where the copy of [lo, hi) goes
    };
    // Ranges are half open and count frames, not values. The stereo reverse has an odd length,
    // 4001 frames, so its middle frame stays in place. The two pastes put the point on either side
    // of the copied range: 8000 lies after 300-1300, and 10 lies before 2000-2500.
    const Case cases[] = {
        {"cut, mono", "-r 44100 -c 1", "synth 0.5 sine 300:2000 gain -3", Op::cut, 1000, 3500, 0},
        {"erase, stereo", "-r 44100 -c 2", "synth 0.5 sine 300:2000 sine 500 gain -3", Op::erase, 7, 20000, 0},
        {"reverse, mono 22050", "-r 22050 -c 1", "synth 0.5 whitenoise gain -6", Op::reverse, 100, 4100, 0},
        {"reverse, stereo", "-r 44100 -c 2", "synth 0.3 whitenoise gain -6", Op::reverse, 5000, 9001, 0},
        {"paste, stereo", "-r 44100 -c 2", "synth 0.3 sine 200:900 sine 700 gain -3", Op::pasteAtPoint, 300, 1300,
         8000},
        {"paste, mono 22050", "-r 22050 -c 1", "synth 0.4 sine 300 gain -3", Op::pasteAtPoint, 2000, 2500, 10},
    };
    // Numbers the inputs in0.wav, in1.wav and so on, while p1, p2, p3 and e.wav are overwritten by
    // each case.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = "in" + std::to_string(n) + ".wav";
        Sample* sample = soxSample(in, c.format, c.effects);
        ASSERT_NE(sample, nullptr);
        openOn(sample);
        const int len = c.hi - c.lo;
        const std::string src = file(in);
        const std::string p1 = file("p1.wav"), p2 = file("p2.wav"), p3 = file("p3.wav"), expected = file("e.wav");
        const int replacedBefore = replacements;
        switch (c.op) {
        case Op::cut:
        case Op::erase:
            markFrames(c.lo, c.hi);
            press(c.op == Op::cut ? controlCut : controlErase);
            // The "s" suffix makes sox count sample frames instead of seconds. For the cut case p1
            // holds frames 0-999 and p3 holds 3500 to the end, 18550 of the 22050, so the joined
            // file has 19550 frames.
            sox(src + " " + p1 + " trim 0s " + std::to_string(c.lo) + "s");
            sox(src + " " + p3 + " trim " + std::to_string(c.hi) + "s");
            sox(p1 + " " + p3 + " " + expected);
            break;
        case Op::reverse:
            markFrames(c.lo, c.hi);
            press(controlReverse);
            sox(src + " " + p1 + " trim 0s " + std::to_string(c.lo) + "s");
            sox(src + " " + p2 + " trim " + std::to_string(c.lo) + "s " + std::to_string(len) + "s reverse");
            sox(src + " " + p3 + " trim " + std::to_string(c.hi) + "s");
            sox(p1 + " " + p2 + " " + p3 + " " + expected);
            break;
        case Op::pasteAtPoint:
            markFrames(c.lo, c.hi);
            press(controlCopy);
            // Equal ends mark an empty range, which makes Paste insert without replacing anything.
            // The mono case grows from 8820 to 9320 frames.
            markFrames(c.point, c.point);
            press(controlPaste);
            sox(src + " " + p1 + " trim 0s " + std::to_string(c.point) + "s");
            sox(src + " " + p2 + " trim " + std::to_string(c.lo) + "s " + std::to_string(len) + "s");
            sox(src + " " + p3 + " trim " + std::to_string(c.point) + "s");
            sox(p1 + " " + p2 + " " + p3 + " " + expected);
            break;
        }
        // soxRaw quotes its argument itself, so it gets the plain path from dir.file, not the
        // already quoted one from file().
        EXPECT_EQ(sampleRaw(box.sample), soxRaw(dir.file("e.wav")));
        // The replaced sample is freed and its address may come back for the new
        // one: the replacements are counted rather than the pointers compared.
        EXPECT_GT(replacements, replacedBefore) << "the edit made a new sample";
        // Skips the three characters of "-r " and stops at the next space, so "-r 22050 -c 1"
        // gives 22050. A case's format must therefore begin with the rate.
        EXPECT_EQ(box.sample->functions.getSampleRate(box.sample), std::atoi(c.format + 3));
        if (c.op == Op::cut) {
            // The copy is sox's trim of the range.
            sox(src + " " + p2 + " trim " + std::to_string(c.lo) + "s " + std::to_string(len) + "s");
            const Bytes range = soxRaw(dir.file("p2.wav"));
            ASSERT_EQ(state().copyValid, 1);
            // The copy is a bare pointer without a byte length, so the length comes from sox's
            // range: 2500 mono frames are 5000 bytes. The check of copyValid has to come before
            // this read.
            EXPECT_EQ(Bytes(static_cast<uint8_t*>(state().copy.data),
                            static_cast<uint8_t*>(state().copy.data) + range.size()),
                      range);
            EXPECT_EQ(state().copy.frames, len);
        }
        EXPECT_EQ(state().marked.load(), 0u) << "an edit leaves no marked range";
        ++n;
    }
}

TEST_F(SampleEditorEdits, PasteOf500FramesOver1000FramesShortensBy500) {
    std::vector<int16_t> v(6000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(i);
    Sample* sample = valuesSample("ramp.wav", 44100, 1, v);
    openOn(sample);
    markFrames(0, 500);
    press(controlCopy);
    markFrames(2000, 3000);
    press(controlPaste);
    const std::vector<int16_t> out = values(box.sample);
    ASSERT_EQ(out.size(), 5500u);
    for (int i = 0; i < 5500; ++i) {
        // The ramp makes each value its own source frame: 0-1999 stay, 2000-2499 hold the copied
        // 0-499, and from 2500 on the old frames resume at 3000, hence i + 500. The length is 6000
        // - 1000 + 500.
        const int expected = i < 2000 ? i : i < 2500 ? i - 2000 : i + 500;
        ASSERT_EQ(out[size_t(i)], expected) << i;
    }
}

TEST_F(SampleEditorEdits, ChannelsConvertWhenTheCopyIsPastedAcross) {
    // Stereo into mono: (left + right) / 2 rounded toward minus infinity.
    const std::vector<int16_t> stereo = {3, -6, 1, 2, -1, -2, 32767, 32767, -32768, -32768, -3, 0, 100, -101, 0, 0};
    Sample* two = valuesSample("two.wav", 44100, 2, stereo);
    Sample* one = valuesSample("one.wav", 44100, 1, std::vector<int16_t>(8, 7));
    openOn(two);
    markFrames(0, 8);
    press(controlCopy);
    openOn(one);
    markFrames(0, 0);
    press(controlPaste);
    // The pair 3, -6 averages -1.5 and gives -2, where plain integer division would give -1. The
    // pair 32767, 32767 sums to 65534, beyond 16 bits, so the sum needs a wider type. The copy
    // outlives opening another sample, and the eight sevens follow it unchanged.
    const std::vector<int16_t> expected = {-2, 1, -2, 32767, -32768, -2, -1, 0, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(values(box.sample), expected);

    // Mono into stereo: each value into both channels.
    Sample* mono = valuesSample("mono.wav", 44100, 1, {5, -9, 300});
    Sample* wide = valuesSample("wide.wav", 44100, 2, {1, 2, 3, 4});
    openOn(mono);
    markFrames(0, 3);
    press(controlCopy);
    openOn(wide);
    markFrames(1, 1);
    press(controlPaste);
    // Frame 1 of a stereo sample starts at value 2, so the pasted frames go between 2 and 3.
    EXPECT_EQ(values(box.sample), (std::vector<int16_t>{1, 2, 5, 5, -9, -9, 300, 300, 3, 4}));
}

TEST_F(SampleEditorEdits, ReverseTwiceIsTheIdentity) {
    Sample* sample = soxSample("noise.wav", "-r 44100 -c 2", "synth 0.25 whitenoise gain -6");
    openOn(sample);
    // Taken before the first Reverse, because that edit releases this sample.
    const Bytes before = sampleRaw(sample);
    for (int pass = 0; pass < 2; ++pass) {
        const int replacedBefore = replacements;
        markFrames(1234, 7777);
        press(controlReverse);
        // Counted, not compared: a freed sample's address may come back.
        EXPECT_GT(replacements, replacedBefore) << "each edit made a new sample";
    }
    // Two reversals would also hide swapped channels; the single reversals compared with sox in
    // EditsEqualSoxSplices cover that.
    EXPECT_EQ(sampleRaw(box.sample), before);
}

TEST_F(SampleEditorEdits, NormalizeDoublesAHalfScaleRangeAndLeavesSilenceSilent) {
    std::vector<int16_t> v(400, 0);
    // Signs alternate, and the peak is -16380 at frame 150, since even frames are negative. The
    // other values reach at most 3960. Doubling brings the peak to -32760, still within 16 bits,
    // and a gain only slightly above 2 would already change some of the results.
    for (int i = 100; i < 200; ++i) v[size_t(i)] = int16_t((i % 2 ? 1 : -1) * (i == 150 ? 16380 : 40 * (i - 100)));
    // Nonzero values just past the range show whether the gain spills over its end.
    for (int i = 200; i < 300; ++i) v[size_t(i)] = int16_t(i);
    Sample* sample = valuesSample("half.wav", 44100, 1, v);
    openOn(sample);
    markFrames(100, 200);
    press(controlNormalize);
    const std::vector<int16_t> out = values(box.sample);
    ASSERT_EQ(out.size(), v.size());
    for (int i = 0; i < 400; ++i) {
        const int expected = i >= 100 && i < 200 ? 2 * v[size_t(i)] : v[size_t(i)];
        ASSERT_EQ(out[size_t(i)], expected) << i;
    }
    // A silent range stays silent.
    markFrames(0, 100);
    // A peak of zero has no finite gain. Comparing the whole sample with the earlier result also
    // shows that the range normalized before is untouched.
    press(controlNormalize);
    EXPECT_EQ(values(box.sample), out);
}

TEST_F(SampleEditorEdits, AFailedReadAbortsTheEdit) {
    Sample* sample = soxSample("tone.wav", "-r 44100 -c 1", "synth 0.2 sine 440");
    openOn(sample);
    // Set after openOn, so only reads made by the edits fail; readBoxAudio then returns 0 without
    // filling the buffer.
    failReads = true;
    markFrames(100, 900);
    press(controlMakeClip);
    EXPECT_EQ(state().copyValid, 0) << "no silent copy after a failed read";
    EXPECT_TRUE(clipNames.empty());
    press(controlCut);
    press(controlReverse);
    markFrames(100, 900);
    press(controlNormalize);
    markFrames(100, 900);
    press(controlErase);
    EXPECT_EQ(replacements, 0);
    // Comparing pointers is sound here, as no replacement has released the sample.
    EXPECT_EQ(box.sample, sample);
}

TEST_F(SampleEditorEdits, ACopyOfAnotherWidthIsRefused) {
    Sample* sample = soxSample("tone.wav", "-r 44100 -c 1", "synth 0.1 sine 440");
    openOn(sample);
    SampleEditorState& s = state();
    // Rate and channels match the open sample, leaving the 32-bit width as the one difference that
    // can cause the refusal. Ten mono frames of four bytes match the allocation.
    s.copy = {44100, 32, 1, 10, std::calloc(10, 4)};
    s.copyValid = 1;
    markFrames(5, 5);
    press(controlPaste);
    EXPECT_EQ(replacements, 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(box.sample->functions.getFrameCount(box.sample), 4410);
}

TEST_F(SampleEditorEdits, MarkersStayInsideTheSampleAfterAnEdit) {
    Sample* sample = soxSample("tone.wav", "-r 44100 -c 1", "synth 0.1 sine 440");
    openOn(sample);
    // A range reaching past the end (the view may show more than the sample).
    state().markTime[0] = 0.05;
    // The sample lasts 0.1 s, or 4410 frames, while this marker points to frame 22050. The erase
    // must stop at the end: it starts at 0.05 s, frame 2205, and leaves 2205 frames.
    state().markTime[1] = 0.5;
    state().marked = 1;
    press(controlErase);
    EXPECT_EQ(box.sample->functions.getFrameCount(box.sample), 2205);
    EXPECT_LE(state().markFrame[0], state().frames);
    EXPECT_LE(state().markFrame[1], state().frames);
}

TEST_F(SampleEditorEdits, EffectsOnAt22050HzKeepsTheDuration) {
    Sample* sample = soxSample("low.wav", "-r 22050 -c 1", "synth 0.5 sine 440 gain -3");
    openOn(sample);
    // With this control on, the editor reads through the effects, and the fixture's readBoxAudio
    // then delivers 44100 Hz stereo whatever the sample's own format.
    control(controlEffectsOn)->value = 1.0f;
    markFrames(1000, 3000);
    press(controlCopy);
    EXPECT_TRUE(lastReadWithEffects);
    ASSERT_EQ(state().copyValid, 1);
    EXPECT_EQ(state().copy.rate, 44100u);
    EXPECT_EQ(state().copy.channels, 2);
    EXPECT_EQ(state().copy.frames, 4000) << "2000 frames at 22050 Hz last 4000 at 44100 Hz";
    press(controlErase);
    Sample* made = box.sample;
    ASSERT_NE(made, sample);
    EXPECT_EQ(made->functions.getSampleRate(made), 44100);
    EXPECT_EQ(made->functions.getChannels(made), 2);
    // The whole 11025 frames become 22050 at the doubled rate, less the 4000 erased, so 18050
    // remain. At 44100 Hz they last as long as 9025 frames at 22050 Hz, the duration expected
    // below.
    EXPECT_EQ(made->functions.getFrameCount(made), 22050 - 4000);
    EXPECT_DOUBLE_EQ(state().duration, (11025.0 - 2000.0) / 22050.0);
}

TEST_F(SampleEditorEdits, OnATrackCutOnlyCopies) {
    Sample* sample = soxSample("mix.wav", "-r 44100 -c 2", "synth 0.2 sine 440 sine 660");
    openOn(sample, true);
    markFrames(100, 600);
    press(controlCut);
    EXPECT_EQ(state().copyValid, 1);
    EXPECT_EQ(state().copy.frames, 500);
    for (int op : {controlErase, controlPaste, controlReverse, controlNormalize}) {
        markFrames(100, 600);
        press(op);
    }
    // replaceBoxSample counts a call before it checks the object, so even a rejected attempt on
    // the track would show here.
    EXPECT_EQ(replacements, 0);
    EXPECT_EQ(track.sample, sample);
}

}  // namespace

namespace {

TEST_F(SampleEditorEdits, DeletingTheWholeSampleDoesNothingButCutStillCopies) {
    Sample* sample = soxSample("all.wav", "-r 44100 -c 1", "synth 0.1 sine 440");
    openOn(sample);
    // Covers all 4410 frames, so a deletion would leave an empty sample. Cut makes its copy but
    // skips the replacement, and the original pointer stays valid.
    markFrames(0, 4410);
    press(controlCut);
    EXPECT_EQ(replacements, 0);
    EXPECT_EQ(box.sample, sample);
    ASSERT_EQ(state().copyValid, 1);
    EXPECT_EQ(state().copy.frames, 4410);
}

}  // namespace
