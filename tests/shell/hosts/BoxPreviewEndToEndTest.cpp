// The box preview from the window, on the dummy video driver and SDL's
// "disk" audio driver: a sox-made box with "Volume / Panning" open on it,
// mPlay starts the preview on its own output (opened at start-up), the range's end posts mStop,
// which the window runs (both buttons released); what the one device wrote
// from then on holds an offline render of the same source, byte for byte.
#include "shell/AppTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "shell/hosts/BuiltinMajors.h"
#include "engine/BoxPreview.h"
#include "engine/BoxPreviewSource.h"
#include "engine/BoxPreviewState.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/controls/SkinControl.h"
#include "shell/tracks/TrackInterface.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

constexpr std::int32_t M_PLAY = 25;
constexpr std::int32_t M_STOP = 26;

void dropLeadingSilence(std::vector<std::uint8_t>& stream)
{
    std::size_t lead = 0;
    while (lead + 4 <= stream.size() && stream[lead] == 0 && stream[lead + 1] == 0 && stream[lead + 2] == 0 &&
           stream[lead + 3] == 0)
        lead += 4;
    stream.erase(stream.begin(), stream.begin() + std::ptrdiff_t(lead));
}

std::string tempFile(const char* what)
{
    return (std::filesystem::temp_directory_path() /
            ("marvane-box-preview-" + std::string(what) + "-" + std::to_string(::getpid()) + ".raw"))
        .string();
}

class BoxPreviewEndToEnd : public AppFixture {
protected:
    void SetUp() override
    {
        songRecording = tempFile("song");
        // The song player and the box preview play through the one device,
        // which writes this file from start-up.
        useDiskAudio(songRecording);
        ShellFixture::SetUp();
        ASSERT_TRUE(startApp(20));
    }
    void TearDown() override
    {
        stopApp(4000);
        endDiskAudio(songRecording);
        ShellFixture::TearDown();
    }
    // How much the device has written so far; with nothing playing, what
    // follows is silence until something plays.
    [[nodiscard]] std::uintmax_t recorded() const
    {
        std::error_code ec;
        const std::uintmax_t n = std::filesystem::file_size(songRecording, ec);
        return ec ? 0 : n - n % 4;
    }
    // What the device wrote from byte `from` on, once the program has ended.
    [[nodiscard]] std::vector<std::uint8_t> playedFrom(std::uintmax_t from) const
    {
        std::ifstream in(songRecording, std::ios::binary);
        std::vector<std::uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        played.erase(played.begin(), played.begin() + std::ptrdiff_t(std::min<std::uintmax_t>(from, played.size())));
        return played;
    }

    std::string songRecording;
};

TEST_F(BoxPreviewEndToEnd, MPlayPlaysTheBoxThroughItsEffectAndTheRangeEndStopsIt)
{
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    const std::string wav = (folder / "tone.wav").string();
    const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 1 sine 440 gain -6 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::int32_t error = -1;
    Sample* tone = pool->openSample(wav, true, &error, false);
    ASSERT_NE(tone, nullptr);
    ASSERT_TRUE(serve([] { return !analysing(); }, 4000));

    EffectRecord* effect = findEffectByName("Volume / Panning");
    ASSERT_NE(effect, nullptr);
    SampleBox* box = nullptr;
    EffectInstance* instance = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = trackInterface()->currentSong;
        ASSERT_NE(song, nullptr);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        ASSERT_TRUE(at.setSeconds(0.0));
        box = song->addBox(at, 0, tone);
        ASSERT_NE(box, nullptr);
        instance = createEffectInstance(effect, &box->effectChain);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setEffectInstanceActive(instance, true));
        // What the panel does when it opens the effect on the selected box.
        pluginSystem().setCurrentEffect(effect);
        effect->object = box;
    }

    const std::uintmax_t before = recorded();
    dispatchCommand(CMD_CONTROL, 0, M_PLAY);
    ASSERT_TRUE(isBoxPreviewPlaying());
    EXPECT_EQ(skinUi()->findControl(M_PLAY)->state, 2) << "mPlay shows it plays";
    // A second of silence, the second of the box, then the posted mStop.
    ASSERT_TRUE(serve([] { return !isBoxPreviewPlaying(); }, 15000)) << "the range's end stops the preview";
    EXPECT_EQ(skinUi()->findControl(M_PLAY)->state, 0);
    EXPECT_EQ(skinUi()->findControl(M_STOP)->state, 0);
    EXPECT_GE(boxPreviewPosition(), box->lengthSeconds() - 0.001);

    // The same source rendered offline from the range start.
    std::vector<std::uint8_t> expected;
    {
        CriticalSectionLock guard(skinUi()->lock);
        std::scoped_lock render(RenderLock::instance());
        resetEffectInstance(instance);
        BoxPreviewSource source(4410);
        boxPreviewState().previewRangeFn.store(realTimePreviewRange);
        source.readRange();
        source.seek(source.markerSamples(0));
        for (int block = 0; block < 30; ++block) {
            source.render(4410);
            std::vector<std::uint8_t> part(std::size_t{source.frames} * 4);
            ASSERT_TRUE(source.convertInto(part.data(), AudioSpan(2, 2, 44100, source.frames)));
            expected.insert(expected.end(), part.begin(), part.end());
        }
    }
    app->exit();  // the device closes its file
    app.reset();

    std::vector<std::uint8_t> played = playedFrom(before);
    // The lead-in cannot be told from the silence the driver writes before
    // the first play; the box's second can.
    dropLeadingSilence(played);
    dropLeadingSilence(expected);
    constexpr std::size_t compared = 44100 * 4 - 4096;
    ASSERT_GE(expected.size(), compared);
    ASSERT_GE(played.size(), compared);
    for (std::size_t i = 0; i < compared; ++i)
        ASSERT_EQ(played[i], expected[i]) << "first difference at frame " << i / 4;
    // After the box only silence was written.
    for (std::size_t i = 44100 * 4; i < std::min(played.size(), std::size_t{60000} * 4); ++i)
        ASSERT_EQ(played[i], 0) << "frame " << i / 4 << " after the box";
}

// With the built-in editors: the Sample Editor is a tool that previews its
// box through the box's chain.
class BoxPreviewAfterTheSong : public BoxPreviewEndToEnd {
protected:
    void SetUp() override
    {
        registerBuiltinEditors();
        BoxPreviewEndToEnd::SetUp();
    }
    void TearDown() override
    {
        BoxPreviewEndToEnd::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }
};

// The song player's chain runs know the flat volume as constant; a volume
// ramp previewed afterwards through the Sample Editor with Efx On is heard
// as the ramp, not as its first value held.
TEST_F(BoxPreviewAfterTheSong, AVolumeRampPreviewedAfterTheSongPlaysAsARamp)
{
    SamplePool* pool = SamplePool::instance();
    const std::string wav = (folder / "tone.wav").string();
    const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 2 sine 440 gain -6 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::int32_t error = -1;
    Sample* tone = pool->openSample(wav, true, &error, false);
    ASSERT_NE(tone, nullptr);
    ASSERT_TRUE(serve([] { return !analysing(); }, 4000));

    SampleBox* box = nullptr;
    EffectInstance* volume = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = trackInterface()->currentSong;
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        ASSERT_TRUE(at.setSeconds(0.0));
        box = song->addBox(at, 0, tone);
        ASSERT_NE(box, nullptr);
        std::scoped_lock render(RenderLock::instance());
        volume = createEffectInstance(findEffectByName("Volume / Panning"), &box->effectChain);
        ASSERT_NE(volume, nullptr);
        ASSERT_TRUE(setEffectInstanceActive(volume, true));
    }
    // The song plays a while with the volume flat, then stops.
    dispatchCommand(CMD_CONTROL, 0, 1);
    ASSERT_TRUE(serve([] { return isPlaying(); }, 3000)) << "Play plays";
    ASSERT_TRUE(serve([] { return playerPlayTime() > 0.5; }, 10000));
    dispatchCommand(CMD_CONTROL, 0, 2);
    ASSERT_TRUE(serve([] { return !isPlaying(); }, 3000));
    // What the song left in the driver's buffers is written by then.
    serve([] { return false; }, 300);
    const std::uintmax_t before = recorded();

    EffectRecord* editor = findEffectByName("Sample Editor");
    ASSERT_NE(editor, nullptr);
    {
        CriticalSectionLock guard(skinUi()->lock);
        std::scoped_lock render(RenderLock::instance());
        // Full, down to nothing at 0.05 s and up again by 0.1 s: the first
        // preview block (0.1 s) holds the whole dip.
        for (auto [t, v] : {std::pair{0.0, 100.0f}, {0.05, 0.0f}, {0.1, 100.0f}, {2.0, 100.0f}})
            ASSERT_NE(insertAutomationPoint(volume, 0, t, v), nullptr);
        pluginSystem().setCurrentEffect(editor);
        editor->object = box;
        editor->viewStart = 0.0;
        editor->viewEnd = 2.0;
        editor->panelWidth = 200;
        editor->panelHeight = 10;
        if (editor->open != nullptr)
            editor->open();
        for (ControlRecord* c = editor->controls; c != nullptr; c = c->next)
            if (std::strcmp(c->name, "Efx On") == 0) {
                c->value = 1.0f;
                if (c->onChange != nullptr)
                    c->onChange();
            }
    }
    {
        // The whole sound marked, as a drag across the panel marks it.
        CriticalSectionLock guard(skinUi()->lock);
        editor->leftMouse(0, 1, 1);
        editor->leftMouse(199, 1, 2);
        editor->leftMouse(199, 1, 3);
    }
    dispatchCommand(CMD_CONTROL, 0, M_PLAY);
    ASSERT_TRUE(isBoxPreviewPlaying()) << "mPlay plays the marked range";
    ASSERT_TRUE(serve([] { return !isBoxPreviewPlaying(); }, 15000)) << "the range's end stops the preview";
    app->exit();
    app.reset();

    std::vector<std::uint8_t> played = playedFrom(before);
    dropLeadingSilence(played);
    ASSERT_GE(played.size(), std::size_t{44100} * 4) << "the preview was heard";
    // The loudest left sample of each 10 ms: the dip is heard in the first
    // block (held at its first value it would stay full).
    const auto peak = [&](std::size_t window) {
        std::int32_t most = 0;
        for (std::size_t f = window * 441; f < (window + 1) * 441 && f * 4 + 1 < played.size(); ++f)
            most = std::max<std::int32_t>(most, std::abs(std::int16_t(played[f * 4] | (played[f * 4 + 1] << 8))));
        return most;
    };
    const std::int32_t full = peak(50);
    ASSERT_GT(full, 4000) << "the volume is full after the dip";
    std::int32_t quietest = full;
    for (std::size_t window = 0; window < 10; ++window)
        quietest = std::min(quietest, peak(window));
    EXPECT_LT(quietest, full / 3) << "the dip at 0.05 s";
    EXPECT_GT(peak(0), full / 2) << "the first 10 ms are full";
}

}  // namespace
