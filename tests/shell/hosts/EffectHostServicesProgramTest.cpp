// The effect host services in the running program (dummy drivers): the
// built-in tools are registered with their services filled, a stretch from
// the panel's tool shows its progress and replaces the box's sample, a read
// of a track with effects shows "Fetching data", and a redrawn readout marks
// its place in the control area.
#include "shell/AppTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/tracks/TrackInterface.h"

#include <cmath>
#include <vector>

namespace {

// Starts the whole program with the built-in editors and calls the host services through the
// function pointers in the effect records, as a tool would. The helpers make a sample with sox,
// place it in a box and bind an effect to a box or a track. What a service did is then read from
// the trace, the progress box, the box's sample and the pending dirty regions. Tools run under the
// UI lock, and a test that binds an effect clears the current effect at its end.
class EffectHostProgram : public AppFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The editors are registered before the program starts, so they are there when it comes
        // up.
        registerBuiltinEditors();
        ASSERT_TRUE(startApp(20));
    }
    void TearDown() override
    {
        // The program stops before the slots and major plugins are cleared, so it does not run on
        // with them gone.
        stopApp(4000);
        setBuiltinEditorEffect(BuiltinEffectSlot::TimeControl, nullptr);
        setBuiltinEditorEffect(BuiltinEffectSlot::TimeStretcher, nullptr);
        setBuiltinMajorPlugins(nullptr, nullptr);
        ShellFixture::TearDown();
    }
    // Makes a mono 16-bit file at 44100 Hz and returns once its analysis has ended. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value; callers test the
    // result for null themselves.
    Sample* soxSample(const std::string& name, const std::string& synth)
    {
        const std::string path = (folder / name).string();
        const std::string command = "sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + synth + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::int32_t error = -1;
        Sample* sample = SamplePool::instance()->openSample(path, true, &error, false);
        EXPECT_TRUE(serve([] { return !analysing(); }, 4000));
        return sample;
    }
    SampleBox* addBox(Song& song, double seconds, int track, Sample* sample)
    {
        MusicalTime at;
        EXPECT_TRUE(at.setTempo(song.bpm, song.grid));
        EXPECT_TRUE(at.setSeconds(seconds));
        return song.addBox(at, track, sample);
    }
    // Follows the list i links from the first control, which is index 0; a list that is too short
    // gives null.
    static ControlRecord* control(EffectRecord* effect, int i)
    {
        ControlRecord* c = effect->controls;
        for (int k = 0; c != nullptr && k < i; ++k)
            c = c->next;
        return c;
    }
    // The current effect bound to an object, as the panel binds it.
    static void bind(EffectRecord* effect, TimedItem* object)
    {
        // Being current matters: redrawEffectControl marks nothing for the controls of another
        // effect.
        pluginSystem().setCurrentEffect(effect);
        effect->object = object;
        pluginSystem().fillEffectHostFields(*effect);
    }
};

TEST_F(EffectHostProgram, TheToolsAreRegisteredWithTheirServices)
{
    for (const char* name : {"TimeStretcher", "TimeControl", "Echo", "Volume / Panning"}) {
        EffectRecord* effect = findEffectByName(name);
        ASSERT_NE(effect, nullptr) << name;
        EXPECT_NE(effect->readBoxAudio, nullptr) << name;
        EXPECT_NE(effect->replaceBoxSample, nullptr) << name;
        EXPECT_NE(effect->lockUi, nullptr) << name;
        EXPECT_NE(effect->createMemorySample, nullptr) << name;
        // The service is called here, not just compared with null, and has to name the same major
        // plugin as the plugin system.
        EXPECT_EQ(effect->currentMajorPlugin(), pluginSystem().currentMajor()) << name;
    }
    EXPECT_EQ(findEffectByName("TimeStretcher")->realTime, 0u);
    EXPECT_EQ(findEffectByName("TimeControl")->realTime, 0u);
}

TEST_F(EffectHostProgram, AStretchFromThePanelShowsProgressAndReplacesTheSample)
{
    Song* song = trackInterface()->currentSong;
    ASSERT_NE(song, nullptr);
    Sample* sample = soxSample("beat.wav", "1 sine 440 gain -6");
    ASSERT_NE(sample, nullptr);
    SampleBox* box = addBox(*song, 0.0, 0, sample);
    ASSERT_NE(box, nullptr);
    EffectRecord* stretcher = findEffectByName("TimeStretcher");
    ASSERT_NE(stretcher, nullptr);
    // Drops what start-up and loading traced, so the progress calls counted below come from the
    // stretch.
    trace.clear();
    {
        CriticalSectionLock guard(skinUi()->lock);
        bind(stretcher, box);
        stretcher->open();
        control(stretcher, 0)->value = 120.0f;
        control(stretcher, 2)->value = 100.0f;
        // Calling the handler stands for using the control. The stretch is complete when it
        // returns, so the results are checked without serving the window in between.
        control(stretcher, 4)->onChange();
    }
    // The box points to a new sample; the old one is not stretched in place.
    ASSERT_NE(box->sample, sample);
    // The one-second tone has 44100 frames, and 1.2 times that is 52920, in line with the 120 set
    // above.
    EXPECT_EQ(box->sample->functions.getFrameCount(box->sample), 52920);
    EXPECT_GE(trace.only({"showProgress"}).size(), 2u) << "stretching, then creating the sample";
    EXPECT_FALSE(progressShown());

    // A readout of the current effect marks its place in the control area.
    ui::Rect area{0, 0, 0, 0};
    // The area's place is asked from the skin, so the offsets below are relative to it and not to
    // the window.
    ASSERT_TRUE(skinUi()->areaRect(8, area));
    (void)dirtyRegions()->flush();
    stretcher->redrawEffectControl(control(stretcher, 1));
    const ui::Rect marked = dirtyRegions()->pending().bounds();
    EXPECT_EQ(marked.left, area.left + 129);
    EXPECT_EQ(marked.top, area.top + 22);
    EXPECT_GT(marked.width(), 0);
    // A control of another effect marks nothing.
    (void)dirtyRegions()->flush();
    stretcher->redrawEffectControl(findEffectByName("Echo")->controls);
    EXPECT_FALSE(dirtyRegions()->hasPending());
    pluginSystem().setCurrentEffect(nullptr);
}

TEST_F(EffectHostProgram, AReadOfATrackWithEffectsShowsFetchingData)
{
    Song* song = trackInterface()->currentSong;
    ASSERT_NE(song, nullptr);
    Sample* sample = soxSample("tone.wav", "1 sine 330 gain -6");
    ASSERT_NE(sample, nullptr);
    ASSERT_NE(addBox(*song, 0.0, 2, sample), nullptr);
    song->updateLength(pluginSystem().currentMajor()->songLength);
    EffectRecord* control = findEffectByName("TimeControl");
    ASSERT_NE(control, nullptr);
    // Two 16-bit values for each of the 20000 frames read, although the tone itself is mono.
    std::vector<std::int16_t> buffer(2 * 20000, 1);
    trace.clear();
    {
        CriticalSectionLock guard(skinUi()->lock);
        // Bound to the track itself this time, not to a box, so the read goes through the track at
        // index 2, where the box was put.
        bind(control, &song->tracks[2]);
        // The 20000 frames lie within the tone's 44100, and a result of 1 means the read
        // succeeded.
        ASSERT_EQ(control->readBoxAudio(0, 20000, buffer.data(), 1), 1);
    }
    EXPECT_TRUE(trace.has("showProgress"));
    // The progress box was shown during the read and is gone again by the time the read has
    // returned.
    EXPECT_FALSE(progressShown());
    double energy = 0.0;
    for (std::int16_t v : buffer)
        energy += double(v) * v;
    EXPECT_GT(energy, 0.0);
    pluginSystem().setCurrentEffect(nullptr);
}

}  // namespace
