// The host services whose logic is the host's: pitch limits and re-timing,
// track rows, the Volume / Panning instance, deletions, the scroll range,
// options and the passing of events to the current editor.
#include "BusySongThread.h"
#include "shell/SongEditFixture.h"

#include "engine/RampSample.h"
#include "samples/Sample.h"
#include "samples/SampleFormatHeader.h"
#include "shell/hosts/MajorBoxServices.h"
#include "shell/hosts/MajorHostServices.h"
#include "shell/tracks/TrackScrollBars.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/Slider.h"
#include "shell/dialogs/SongFileThreads.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace hs = hostservices;

// Checks the rules the host applies to boxes, tracks, views and controls, partly by direct calls
// and partly through the function table an editor receives. The tests put ramp samples of one
// second on tracks, so speeds and lengths can be worked out by hand. A second fixture puts
// counting callbacks on the current editor and follows events from the shell to it. The counters
// are shared by all the tests here and are set back in SetUp.
constexpr std::int32_t RAMP_FRAMES = 44100;

struct Calls {
    int commands = 0;
    int lastCommand = 0;
    int controls = 0;
    int areas = 0;
    int options = 0;
};
// Global because the editor's callbacks are plain function pointers and their lambdas cannot
// capture a fixture.
Calls calls;

// The current editor's callbacks, as an editor sets them in its init.
void listen(MajorPluginRecord* r)
{
    r->onCommand = [](int32_t id) {
        ++calls.commands;
        calls.lastCommand = id;
    };
    r->onControl = [](void*, int32_t) { ++calls.controls; };
    r->onArea = [](void*, int32_t) { ++calls.areas; };
    r->optionsChanged = [] { ++calls.options; };
}

// Adds two samples that are equal except for where they claim to live, which is what the pitch
// limits depend on.
class MajorHostServices : public songedit::SongEditFixture {
protected:
    void SetUp() override
    {
        // The counters are cleared before the base fixture is set up, so nothing from an earlier
        // test is counted.
        calls = Calls{};
        SongEditFixture::SetUp();
        streamed.functions.isInMemory = [](void*) -> std::uint8_t { return 0; };
        inMemory.functions.isInMemory = [](void*) -> std::uint8_t { return 1; };
    }

    // A one-pass box of a ramp sample: one second at its own speed.
    SampleBox* boxOf(RampSample& sample, int track = 0, double start = 1.0)
    {
        // 44100 frames at 44100 Hz last one second, so a box one second long plays the sample
        // once.
        return put(song, track, start, start + 1.0, true, &sample);
    }

    RampSample streamed{RAMP_FRAMES, 44100, 1};
    RampSample inMemory{RAMP_FRAMES, 44100, 1};
};

TEST_F(MajorHostServices, PitchLimitsDependOnWhereTheSampleLives)
{
    SampleBox* onDisk = boxOf(streamed, 0);
    SampleBox* held = boxOf(inMemory, 1);
    // The limit is 12 semitones either way for a sample on disk and 36 for one in memory: asked
    // for 20, the first stores 12 and the second 20. Fractions inside the limits are kept, as with
    // 7.25.
    struct Case {
        SampleBox* box;
        float asked;
        float stored;
    } cases[] = {{onDisk, 20.0f, 12.0f}, {held, 20.0f, 20.0f}, {held, -40.0f, -36.0f},
                 {onDisk, -13.0f, -12.0f}, {held, 36.5f, 36.0f}, {onDisk, 7.25f, 7.25f}};
    for (const Case& c : cases) {
        hs::setBoxPitch(c.box, c.asked);
        EXPECT_FLOAT_EQ(hs::boxPitch(c.box), c.stored) << c.asked;
    }
    // NaN leaves the pitch alone.
    hs::setBoxPitch(onDisk, std::nanf(""));
    // 7.25 is what the last case of the table stored, so this check relies on the order of the
    // cases.
    EXPECT_FLOAT_EQ(onDisk->pitch, 7.25f);
}

TEST_F(MajorHostServices, PitchUpAndDownStartFromTheIntegerPart)
{
    SampleBox* up = boxOf(inMemory, 0);
    SampleBox* down = boxOf(inMemory, 1);
    SampleBox* untouched = boxOf(inMemory, 2);
    untouched->selected = false;
    hs::setBoxPitch(up, 2.5f);
    hs::setBoxPitch(down, -2.5f);
    // The fraction is dropped towards zero before the step: 2.5 becomes 2 and then 3, and -2.5
    // becomes -2 and then -1. Rounding down would give -2 for the second box.
    hs::pitchSelectedBoxesUp();
    EXPECT_FLOAT_EQ(up->pitch, 3.0f);
    EXPECT_FLOAT_EQ(down->pitch, -1.0f);
    EXPECT_FLOAT_EQ(untouched->pitch, 0.0f);
    // Both pitches are whole by now, so this is a plain step of one: 3 to 2 and -1 to -2.
    hs::pitchSelectedBoxesDown();
    EXPECT_FLOAT_EQ(up->pitch, 2.0f);
    EXPECT_FLOAT_EQ(down->pitch, -2.0f);
    hs::setSelectedBoxesPitch(-5.0f);
    EXPECT_FLOAT_EQ(up->pitch, -5.0f);
    EXPECT_FLOAT_EQ(untouched->pitch, 0.0f);
}

TEST_F(MajorHostServices, AnOctaveUpHalvesSpeedAndLengthUnlessLocked)
{
    SampleBox* box = boxOf(inMemory);
    // Two passes through the sample.
    ASSERT_TRUE(box->setLength(2.0));
    // Twelve semitones double the frequency, so one pass takes 1 / 2 = 0.5 seconds. The box
    // shrinks from 2 seconds to 1 and still holds two passes.
    hs::setBoxPitch(box, 12.0f);
    EXPECT_NEAR(box->speed, 0.5, 1e-12);
    EXPECT_NEAR(box->lengthSeconds(), 1.0, 1e-12);
    EXPECT_NEAR(hs::boxStretchSemitones(box), 12.0, 1e-9);
    EXPECT_NEAR(semitonesOfBox(box), 12.0, 1e-9);

    EXPECT_TRUE(togglePitchBoxLock());
    // With the lock on, the speed goes back to 1.0 but the length stays at 1 second, so the box
    // now holds one pass instead of two.
    hs::setBoxPitch(box, 0.0f);
    EXPECT_NEAR(box->speed, 1.0, 1e-12);
    EXPECT_NEAR(box->lengthSeconds(), 1.0, 1e-12);
    // The lock is switched off again, and the toggle returns the new state.
    EXPECT_FALSE(togglePitchBoxLock());
}

TEST_F(MajorHostServices, SettingASampleGivesOnePassAtThePitch)
{
    RampSample half(RAMP_FRAMES / 2, 44100, 1);
    SampleBox* box = boxOf(inMemory);
    ASSERT_TRUE(box->setLength(3.0));
    // The pitch is written directly, so the speed does not follow it until the sample is set.
    box->pitch = 12.0f;
    hs::setBoxSample(box, &half);
    EXPECT_EQ(box->sample, &half);
    // 22050 frames last 0.5 seconds, and an octave up halves that to 0.25. The three seconds set
    // before are given up for exactly one pass.
    EXPECT_NEAR(box->speed, 0.25, 1e-12);
    EXPECT_NEAR(box->lengthSeconds(), 0.25, 1e-12);
}

TEST_F(MajorHostServices, SemitonesOfUnplayableBoxesAreZero)
{
    RampSample empty(0, 44100, 1);
    SampleBox* box = boxOf(empty);
    // A sample of no length and a box of no speed have no ratio to take a logarithm of, so the
    // answer is 0 instead of an infinity or NaN.
    EXPECT_EQ(semitonesOfBox(box), 0.0);
    SampleBox* still = boxOf(inMemory, 1);
    still->speed = 0.0;
    EXPECT_EQ(semitonesOfBox(still), 0.0);
    EXPECT_EQ(semitonesOfBox(nullptr), 0.0);
    // Re-timing a box of an empty sample changes nothing and divides by nothing.
    hs::setBoxPitch(box, 3.0f);
    // The pitch is stored even though there is no duration to work out a new length from.
    EXPECT_FLOAT_EQ(box->pitch, 3.0f);
    EXPECT_NEAR(box->lengthSeconds(), 1.0, 1e-12);
}

TEST_F(MajorHostServices, TrackRowAtY)
{
    // The last visible track is exclusive: tracks 4 to 7 are shown.
    song.firstVisibleTrack = 4;
    song.lastVisibleTrack = 8;
    for (int t = 4; t < 8; ++t) {
        // The rows begin at 100, 130, 160 and 190 and are 25 high, which leaves a gap of 5 below
        // each.
        song.tracks[std::size_t(t)].rowTop = 100 + (t - 4) * 30;
        song.tracks[std::size_t(t)].rowHeight = 25;
    }
    // Row 4 covers 100 to 124, and 125 to 129 is a gap that belongs to no track. Above the first
    // row and below the last one the nearest track is taken, so 0 gives 4 and 900 gives 7.
    struct Case {
        int y;
        int track;
    } cases[] = {{0, 4}, {99, 4}, {100, 4}, {124, 4}, {125, -1}, {129, -1}, {130, 5}, {214, 7}, {215, 7}, {900, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(hs::trackRowAtY(c.y, &song), c.track) << c.y;
    EXPECT_EQ(hs::trackRowAtY(10, nullptr), -1);
}

TEST_F(MajorHostServices, VolumePanningIsMadeOnceAndSwitchedOn)
{
    SampleBox* box = boxOf(inMemory);
    EffectInstance* made = hs::volumePanningInstance(box);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->active, 1);
    // The second call finds the instance in the chain instead of adding another, which the null
    // next below confirms.
    EXPECT_EQ(hs::volumePanningInstance(box), made);
    EXPECT_EQ(box->effectChain, made);
    EXPECT_EQ(made->next, nullptr);
    EXPECT_EQ(hs::volumePanningInstance(nullptr), nullptr);

    // A track has one of its own; opening it clears the song's selection.
    auto* track = static_cast<TimedItem*>(hs::trackRecord(6));
    ASSERT_EQ(track, &song.tracks[6]);
    // Neither -1 is a default of the effect, so the values 100 and 0 below must have been written
    // by the call.
    float volume = -1.0f;
    float pan = -1.0f;
    EffectInstance* ofTrack = hs::openVolumePanningFor(track, &volume, &pan);
    ASSERT_NE(ofTrack, nullptr);
    EXPECT_NE(ofTrack, made);
    EXPECT_FLOAT_EQ(volume, 100.0f);
    EXPECT_FLOAT_EQ(pan, 0.0f);
    EXPECT_FALSE(box->selected);
    EXPECT_TRUE(track->selected);
    hs::setBoxVolumePan(track, 70.0f, 30.0f);
    EXPECT_FLOAT_EQ(ofTrack->envelopes[0].value, 70.0f);
    EXPECT_FLOAT_EQ(ofTrack->envelopes[1].value, 30.0f);
    hs::deselectObject(track);
    EXPECT_FALSE(track->selected);
    // There are 16 tracks, so 15 is the last valid index and 16 is the first one refused.
    EXPECT_EQ(hs::trackRecord(16), nullptr);
    EXPECT_EQ(hs::trackRecord(-1), nullptr);
}

TEST_F(MajorHostServices, DeletingATrackDoesNothing)
{
    boxOf(inMemory, 2);
    // The function takes an untyped object, so it has to tell a track from a box itself. The box
    // on the track must survive this call.
    hs::deleteBoxObject(hs::trackRecord(2));
    EXPECT_EQ(song.tracks[2].count(), 1);
    hs::deleteBoxObject(song.tracks[2].first());
    EXPECT_EQ(song.tracks[2].count(), 0);
    hs::deleteBoxObject(nullptr);
}

TEST_F(MajorHostServices, AddedBoxesTakeTheSongsTempo)
{
    ASSERT_DOUBLE_EQ(song.setBpm(150.0), 150.0);
    MusicalTime start;
    // Beat 6 and one half of a beat: at 150 beats a minute the box starts at 6.5 * 60 / 150 = 2.6
    // seconds.
    start.setBeat(6, 1, 2);
    auto* box = static_cast<SampleBox*>(hs::addBoxToCurrentSong(&start, &inMemory, 9));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(song.tracks[9].first(), box);
    EXPECT_DOUBLE_EQ(startOf(box), 6.5 * 60.0 / 150.0);
    // The tempo decides where the box starts, while its length stays that of the sample.
    EXPECT_NEAR(box->lengthSeconds(), 1.0, 1e-12);
    EXPECT_EQ(hs::addBoxToCurrentSong(&start, &inMemory, 16), nullptr);
    EXPECT_EQ(hs::addBoxToCurrentSong(nullptr, &inMemory, 1), nullptr);
    EXPECT_EQ(hs::trackIndexOfBox(box, &song), 9);
    EXPECT_EQ(hs::deselectAllInCurrentSong(), 0);
}

TEST_F(MajorHostServices, ScrollRangeShowsTheVisiblePart)
{
    // The fixed seed repeats the same views on each run, so the round number in a message is
    // enough to find a failing case again.
    std::mt19937 random(16);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 200; ++round) {
        Slider slider;
        slider.minimum = 0.0;
        slider.maximum = 100.0 + 900.0 * unit(random);
        slider.minimumGap = 5.0;
        TimelineView view;
        view.lowerLimit = 0.0;
        view.upperLimit = 10.0 + 500.0 * unit(random);
        view.minWidth = 0.2;
        const double width = view.minWidth + (view.upperLimit - view.minWidth) * unit(random);
        // The start is drawn from what the width leaves free, so the view does not reach past the
        // upper limit.
        view.viewStart = (view.upperLimit - width) * unit(random);
        view.viewEnd = view.viewStart + width;
        setScrollRange(&slider, &view);
        const double span = slider.maximum - slider.minimum;
        const double thumb = slider.value1 - slider.value0;
        const double full = view.upperLimit - view.lowerLimit;
        // The thumb grows from the minimum gap at the narrowest view to the whole span at the full
        // one. With a span of 105, a full range of 10.2 and a width of 5.2 it is 5 / 10 * 100 + 5
        // = 55.
        EXPECT_NEAR(thumb, (width - 0.2) / (full - 0.2) * (span - 5.0) + 5.0, 1e-6) << round;
        // The start of the thumb maps back to the view's start.
        if (full > width + 1e-9) {
            // The free way of the thumb stands for the free way of the view. With 50 left on the
            // slider and 5 seconds left in the view, a thumb at 20 means a start at 2. A view of
            // everything leaves no way and is skipped, since the division would be by zero.
            EXPECT_NEAR(slider.value0 / (span - thumb) * (full - width), view.viewStart, 1e-6) << round;
        }
    }
    // A view of zero range or no wider than its minimum divides by nothing.
    Slider slider;
    slider.maximum = 100.0;
    slider.minimumGap = 5.0;
    // Range, width and minimum width are all 0.2, so both sides of the thumb's ratio are zero. The
    // thumb then falls back to the minimum gap of 5.
    TimelineView flat;
    flat.lowerLimit = 0.0;
    flat.upperLimit = 0.2;
    flat.viewStart = 0.0;
    flat.viewEnd = 0.2;
    flat.minWidth = 0.2;
    setScrollRange(&slider, &flat);
    EXPECT_TRUE(std::isfinite(slider.value0));
    EXPECT_TRUE(std::isfinite(slider.value1));
    EXPECT_DOUBLE_EQ(slider.value1 - slider.value0, 5.0);
}

TEST_F(MajorHostServices, KnobValuesThroughTheTable)
{
    const HostServiceTable& table = pluginSystem().currentMajor()->host;
    // The table's entries have to be cast to the exact signature of the service behind them, since
    // the compiler cannot check the arguments of such a call.
    auto value = reinterpret_cast<double (*)(SkinControl*, double, double)>(table.knobValue);
    auto set = reinterpret_cast<std::int32_t (*)(SkinControl*, double, double, double)>(table.setKnobValue);
    SkinControl knob;
    knob.initialFrame = 2;
    knob.frames = 12;
    // The state counts eight steps to a picture, so pictures 2 to 12 span 16 to 96. A state of 56
    // is half of that, and half of 50 to 200 is 125.
    knob.state = 56;  // halfway between 16 and 96
    EXPECT_DOUBLE_EQ(value(&knob, 50.0, 200.0), 125.0);
    // 87.5 is a quarter of the way from 50 to 200, so the state is 16 + 80 / 4 = 36, which lies in
    // picture 36 / 8 = 4 after rounding down.
    EXPECT_EQ(set(&knob, 50.0, 200.0, 87.5), 4);
    EXPECT_EQ(knob.state, 36);
    EXPECT_EQ(knob.currentFrame, 4);
    // An empty range and a knob without pictures divide by nothing.
    EXPECT_EQ(set(&knob, 1.0, 1.0, 1.0), 2);
    // The last picture now equals the first, so the knob has no travel and the value is the lower
    // end of the range.
    knob.frames = 2;
    EXPECT_DOUBLE_EQ(value(&knob, 3.0, 4.0), 3.0);
}

TEST_F(MajorHostServices, SamplesFromAPluginsData)
{
    using Make = void* (*)(const char*, const SampleFormatHeader*, const void*, void*, std::uint32_t, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t);
    auto make = reinterpret_cast<Make>(pluginSystem().currentMajor()->host.createSampleFromData);
    std::vector<std::int16_t> values(2000, 300);
    SampleFormatHeader header;
    header.rate = 11025;
    header.bitsPerSample = 16;
    header.channels = 1;
    header.frames = 2000;
    // 4000 is the size in bytes: 2000 frames of one channel with two bytes each.
    auto* made = static_cast<Sample*>(make("made.wav", &header, values.data(), nullptr, 4000, 1, 0, 0, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(pool.contains(made));
    EXPECT_EQ(made->functions.getFrameCount(made), 2000);
    // A host stream is nothing a plug-in can hand over.
    int fake = 0;
    EXPECT_EQ(make("stream.wav", &header, values.data(), &fake, 4000, 1, 0, 0, 0), nullptr);
    EXPECT_EQ(make("none.wav", &header, nullptr, nullptr, 4000, 1, 0, 0, 0), nullptr);
}

// Frames a plug-in hands over are frames, whatever their first bytes: more
// than 4 MiB of a sox-made sound whose first stereo frame is (18770, 17990),
// the bytes "RIFF", make a sample read block by block with those frames.
TEST_F(MajorHostServices, LargeFramesThatBeginWithRiffMakeASample)
{
    using Make = void* (*)(const char*, const SampleFormatHeader*, const void*, void*, std::uint32_t, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t);
    auto make = reinterpret_cast<Make>(pluginSystem().currentMajor()->host.createSampleFromData);
    const std::string raw = (folder / "bounce.raw").string();
    // 25 seconds of 16-bit stereo at 44100 Hz are 25 * 44100 * 4 = 4410000 bytes, a little more
    // than 4 MiB.
    const std::string sox = "sox -D -r 44100 -n -b 16 -e signed -c 2 -t raw '" + raw +
                            "' synth 25 sine 300 sine 450 vol 0.6 2>/dev/null";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(raw, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), std::size_t(SAMPLE_MEMORY_LIMIT));
    std::copy_n("RIFF", 4, bytes.begin());
    std::vector<std::int16_t> values(bytes.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::int16_t(std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    ASSERT_EQ(values[0], 18770);
    ASSERT_EQ(values[1], 17990);
    const auto frames = std::int32_t(values.size() / 2);
    SampleFormatHeader header;
    header.rate = 44100;
    header.bitsPerSample = 16;
    header.channels = 2;
    header.frames = std::uint32_t(frames);
    auto* made = static_cast<Sample*>(
        make("riff.wav", &header, values.data(), nullptr, std::uint32_t(bytes.size()), 1, 0, 0, 0));
    ASSERT_NE(made, nullptr) << "the frames are not refused";
    EXPECT_TRUE(pool.contains(made));
    // Being over the limit has to lead to a sample that is not held in memory, or the reading
    // below would test the wrong path.
    EXPECT_FALSE(made->functions.isInMemory(made));
    ASSERT_EQ(made->functions.getFrameCount(made), frames);
    // The filler is 21845, while a sine at volume 0.6 peaks near 19660. A value that was not read
    // can therefore not pass for sound.
    std::vector<std::int16_t> read(values.size(), 0x5555);
    SampleReadRequest request;
    request.data = read.data();
    request.frames = frames;
    // Rate, channels and bits are those of the sample, so the read has nothing to convert and the
    // values can be compared exactly.
    request.rate = 44100;
    request.channels = 2;
    request.bits = 16;
    request.source = SAMPLE_READ_SECONDARY;
    ASSERT_EQ(made->functions.readFrames(made, 0, frames, &request), frames);
    EXPECT_TRUE(read == values) << "the frames as they were handed over";
}

// Passing events on: the editor with callbacks replaces the fixture's.
class PassingEvents : public MajorHostServices {
protected:
    void SetUp() override
    {
        // The base comes first, since it clears the counters and sets up the editor that the
        // callbacks are put on.
        MajorHostServices::SetUp();
        ASSERT_NE(pluginSystem().currentMajor(), nullptr);
        listen(pluginSystem().currentMajor());
    }
};

TEST_F(PassingEvents, ControlsAndAreasReachTheEditor)
{
    SkinControl mainControl;
    mainControl.id = 22;
    SkinControl own;
    own.id = 2001;
    own.group = 6;
    SkinArea area;
    area.id = 2;
    // The first control, whose group is left at its default, arrives as a command with its id. The
    // one with group 6 goes to onControl, and the area goes to onArea.
    notifyMajorPlugin(&mainControl, 0, nullptr, 0, 0, 3);
    notifyMajorPlugin(&own, 0, nullptr, 0, 0, 1);
    notifyMajorPlugin(nullptr, 0, &area, 0, 0, 2);
    EXPECT_EQ(calls.commands, 1);
    EXPECT_EQ(calls.lastCommand, 22);
    EXPECT_EQ(calls.controls, 1);
    EXPECT_EQ(calls.areas, 1);

    setFasterNavigation(0);
    setPlayFollow(1);
    // Each of the two setters tells the editor once, and both values can then be read from the
    // shell's state and through the host table.
    EXPECT_EQ(calls.options, 2);
    EXPECT_EQ(ti.fasterNavigation, 0);
    EXPECT_EQ(ti.playFollow, 1);
    MajorPluginRecord* current = pluginSystem().currentMajor();
    EXPECT_EQ(current->host.fasterNavigation(), 0);
    EXPECT_EQ(current->host.playFollow(), 1);
    // The fixture's song belongs to no editor. The editor's own song is a different object, and
    // that one leads back to it.
    EXPECT_EQ(majorPluginOfSong(&song), nullptr);
    ASSERT_NE(current->song, nullptr);
    EXPECT_EQ(majorPluginOfSong(static_cast<Song*>(current->song)), current);
    EXPECT_EQ(majorPluginOfSong(nullptr), nullptr);
}

TEST_F(PassingEvents, NothingReachesTheEditorWhileASongIsSaved)
{
    auto busy = std::make_unique<BusySongThread>();
    // The plain pointer is taken before the ownership moves into songFileThreads. It is needed to
    // release the thread and must not be used once the thread is joined.
    BusySongThread* thread = busy.get();
    ASSERT_TRUE(songFileThreads().start(std::move(busy)));
    ASSERT_FALSE(isSongFileThreadIdle());
    SkinControl control;
    control.id = 14;
    notifyMajorPlugin(&control, 0, nullptr, 0, 0, 3);
    // The event is dropped while the thread is busy.
    EXPECT_EQ(calls.commands, 0);

    thread->release.signal();
    // The wait is limited to 5000 rounds of at least a millisecond, so a thread that hangs fails
    // the check below instead of blocking the run.
    for (int i = 0; i < 5000 && !isSongFileThreadIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    songFileThreads().joinFinished();
    ASSERT_TRUE(isSongFileThreadIdle());
    notifyMajorPlugin(&control, 0, nullptr, 0, 0, 3);
    // The count is 1 and not 2: the event sent during the save was not kept for later delivery.
    EXPECT_EQ(calls.commands, 1);
}

}  // namespace
