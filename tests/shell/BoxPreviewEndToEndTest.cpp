// The box preview from the window, on the dummy video driver and SDL's
// "disk" audio driver: a sox-made box with "Volume / Panning" open on it,
// mPlay starts the preview on its own output, the range's end posts mStop,
// which the window runs (both buttons released); the file the preview's
// device wrote holds an offline render of the same source, byte for byte.
#include "ShellTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/BoxPreview.h"
#include "engine/BoxPreviewSource.h"
#include "engine/BoxPreviewState.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/CommandDispatcher.h"
#include "shell/SkinControl.h"
#include "shell/TrackInterface.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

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

class BoxPreviewEndToEnd : public ShellFixture {
protected:
    void SetUp() override
    {
        songRecording = tempFile("song");
        previewRecording = tempFile("preview");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // The song player's device opens with the window and keeps its own file.
        setenv("SDL_DISKAUDIOFILE", songRecording.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        serve([] { return false; }, 20);
    }
    void TearDown() override
    {
        if (app) {
            serve([] { return !analysing(); }, 4000);
            app->exit();
            app.reset();
        }
        std::error_code ignored;
        std::filesystem::remove(songRecording, ignored);
        std::filesystem::remove(previewRecording, ignored);
        unsetenv("SDL_DISKAUDIOFILE");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ShellFixture::TearDown();
    }
    static bool serve(const std::function<bool()>& done, int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            (void)pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    static bool analysing()
    {
        const SamplePool* pool = SamplePool::instance();
        for (Sample* s = pool != nullptr ? pool->firstSample() : nullptr; s != nullptr; s = s->next)
            if (s->analysisThread && s->analysisThread->isRunning())
                return true;
        return false;
    }

    std::string songRecording;
    std::string previewRecording;
    std::unique_ptr<Application> app;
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

    // The preview's device is opened by the first mPlay: it writes its own file.
    setenv("SDL_DISKAUDIOFILE", previewRecording.c_str(), 1);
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
    app->exit();  // the devices close their files
    app.reset();

    std::ifstream in(previewRecording, std::ios::binary);
    std::vector<std::uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

}  // namespace
