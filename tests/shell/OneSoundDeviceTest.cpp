// The whole program on a sound system that gives one stream: the song
// player, the box preview and the sample preview all play through the one
// device. On SDL's dummy driver nothing alerts at start-up or at an options
// Save and both players play; on its disk driver the one recording holds
// what each played, where it played it, mixed, at the knob's volume.
#include "shell/AppTestSupport.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/BoxPreview.h"
#include "engine/DirectSoundOutput.h"
#include "engine/FrameTime.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/sound/AudioDevice.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/OptionsDialog.h"
#include "shell/tracks/TrackInterface.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

constexpr std::int32_t PLAY = 1;
constexpr std::int32_t STOP = 2;
constexpr std::int32_t M_PLAY = 25;

ui::WindowHandle optionsDialog() { return ui::windowFromParam(Options::instance()->dialogWindow); }

void sendCommand(std::int32_t id, std::uint32_t code)
{
    ui::WindowHandle dialog = optionsDialog();
    (void)ui::sendMessage(dialog, ui::WM_COMMAND, std::uint32_t(id) | (code << 16),
                          ui::toParam(ui::dialogItem(dialog, id)));
}

class OneSoundDevice : public AppFixture {
protected:
    // Each test picks its driver first, then sets up the fixture.
    void SetUp() override {}
    void TearDown() override
    {
        stopApp(4000);
        if (!recording.empty())
            endDiskAudio(recording);
        ShellFixture::TearDown();
    }

    // A sound made by sox into the fixture's folder, opened into the pool.
    Sample* soxSample(const std::string& name, const std::string& effects)
    {
        const std::string wav = (folder / name).string();
        const std::string command = "sox -D -n -r 44100 -b 16 -c 2 '" + wav + "' " + effects + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::int32_t error = -1;
        Sample* sample = SamplePool::instance()->openSample(wav, true, &error, false);
        EXPECT_NE(sample, nullptr) << wav;
        EXPECT_TRUE(serve([] { return !analysing(); }, 4000));
        return sample;
    }
    // A box of sample on track 0 of the current song at `seconds`.
    static SampleBox* addBox(Sample* sample, double seconds)
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = trackInterface()->currentSong;
        MusicalTime at;
        if (song == nullptr || !at.setTempo(song->bpm, song->grid) || !at.setSeconds(seconds))
            return nullptr;
        std::scoped_lock render(RenderLock::instance());
        return song->addBox(at, 0, sample);
    }
    // Opens the effect panel's effect on box, as the panel does; the
    // instance joins the box's chain, switched on.
    static EffectInstance* openEffectOn(SampleBox* box, const char* name)
    {
        EffectRecord* effect = findEffectByName(name);
        if (effect == nullptr)
            return nullptr;
        CriticalSectionLock guard(skinUi()->lock);
        std::scoped_lock render(RenderLock::instance());
        EffectInstance* instance = createEffectInstance(effect, &box->effectChain);
        if (instance == nullptr || !setEffectInstanceActive(instance, true))
            return nullptr;
        pluginSystem().setCurrentEffect(effect);
        effect->object = box;
        return instance;
    }
    [[nodiscard]] std::uintmax_t recorded() const
    {
        std::error_code ec;
        const std::uintmax_t n = std::filesystem::file_size(recording, ec);
        return ec ? 0 : n - n % 4;
    }
    // The recording as stereo frames, once the program has ended.
    [[nodiscard]] std::vector<std::int16_t> readRecording() const
    {
        std::ifstream in(recording, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    std::string recording;
};

// Frames (from `from` to `to`) at which the left or right channel rises
// above the threshold after 2000 frames of near silence.
std::vector<std::size_t> onsets(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, int channel)
{
    std::vector<std::size_t> found;
    std::size_t quiet = 0;
    for (std::size_t f = from; f < to && 2 * f + 1 < s.size(); ++f) {
        const int v = std::abs(int(s[2 * f + std::size_t(channel)]));
        if (v > 1000 && quiet >= 2000)
            found.push_back(f);
        quiet = v < 100 ? quiet + 1 : 0;
    }
    return found;
}

TEST_F(OneSoundDevice, OnTheDummyDriverNothingAlertsAndTheSongAndTheBoxPreviewPlay)
{
    ShellFixture::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(startApp(50));
    EXPECT_EQ(responder.shown(), std::vector<std::string>{}) << "no alert at start-up";
    Sample* click = soxSample("click.wav", "synth 0.005 square 1000 vol 0.5 pad 0 0.495");
    ASSERT_NE(click, nullptr);
    SampleBox* box = addBox(click, 0.0);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(openEffectOn(box, "Echo"), nullptr);

    auto bothPlay = [&](const char* when) {
        dispatchCommand(CMD_CONTROL, 0, PLAY);
        ASSERT_TRUE(isPlaying()) << when;
        EXPECT_TRUE(serve([] { return playerPlayTime() > 0.3; }, 15000)) << "the song's clock runs " << when;
        dispatchCommand(CMD_CONTROL, 0, STOP);
        ASSERT_TRUE(serve([] { return !isPlaying(); }, 3000));
        // A real-time effect's preview starts a second before the box.
        dispatchCommand(CMD_CONTROL, 0, M_PLAY);
        ASSERT_TRUE(isBoxPreviewPlaying()) << when;
        EXPECT_TRUE(serve([] { return boxPreviewPosition() > -0.5; }, 15000)) << "the box preview plays " << when;
        EXPECT_TRUE(serve([] { return !isBoxPreviewPlaying(); }, 15000)) << "and ends at the box's end " << when;
    };
    bothPlay("after start-up");

    // An options Save with the dummy driver's one device chosen and another
    // mix-buffer length: every output opens again.
    dispatchCommand(CMD_CONTROL, 0, CONTROL_CONFIG);
    ASSERT_TRUE(ui::isWindow(optionsDialog()));
    ASSERT_EQ(ui::sendMessage(ui::dialogItem(optionsDialog(), OPTION_DEVICE_LIST), ui::CB_SETCURSEL, 0, 0), 0);
    sendCommand(OPTION_DEVICE_LIST, ui::CBN_SELCHANGE);
    ui::WindowHandle trackbar = ui::dialogItem(optionsDialog(), OPTION_MIX_BUFFER);
    (void)ui::sendMessage(trackbar, ui::TBM_SETPOS, 0, 6);
    (void)ui::sendMessage(optionsDialog(), ui::WM_HSCROLL, ui::TB_THUMBPOSITION | (6u << 16), ui::toParam(trackbar));
    sendCommand(OPTION_SAVE, ui::BN_CLICKED);
    (void)serve([] { return false; }, 100);
    ASSERT_FALSE(ui::isWindow(optionsDialog()));
    EXPECT_EQ(Options::instance()->current().deviceIndex, 0);
    EXPECT_EQ(playerBufferMs(), 300);
    EXPECT_EQ(responder.shown(), std::vector<std::string>{}) << "no alert at the options Save";
    bothPlay("after the options Save");
}

// The song plays clicks at box positions, stops; then an Echo box preview
// plays with the song stopped. The one recording holds the song's clicks
// as far apart as the boxes are, then the preview's click a second after
// mPlay and its echoes at the Echo's delays.
TEST_F(OneSoundDevice, OnTheDiskDriverTheSongAndThenTheBoxPreviewAreRecordedWhereTheyPlayed)
{
    recording = (std::filesystem::temp_directory_path() /
                 ("marvane-one-device-song-" + std::to_string(::getpid()) + ".raw")).string();
    useDiskAudio(recording);
    ShellFixture::SetUp();
    ASSERT_TRUE(startApp(50));
    EXPECT_EQ(responder.shown(), std::vector<std::string>{});
    Sample* click = soxSample("click.wav", "synth 0.005 square 1000 vol 0.5 pad 0 0.495");
    ASSERT_NE(click, nullptr);
    const double at[] = {0.5, 1.0, 1.5};
    SampleBox* boxes[3] = {};
    for (int i = 0; i < 3; ++i) {
        boxes[i] = addBox(click, at[i]);
        ASSERT_NE(boxes[i], nullptr);
    }
    ASSERT_NE(openEffectOn(boxes[2], "Echo"), nullptr);
    std::int64_t boxFrames[3] = {};
    for (int i = 0; i < 3; ++i) {
        double seconds = 0.0;
        ASSERT_TRUE(boxes[i]->start.seconds(seconds));
        boxFrames[i] = secondsToFrames(seconds);
    }

    dispatchCommand(CMD_CONTROL, 0, PLAY);
    ASSERT_TRUE(serve([] { return playerPlayTime() > 2.3; }, 20000));
    dispatchCommand(CMD_CONTROL, 0, STOP);
    ASSERT_TRUE(serve([] { return !isPlaying(); }, 3000));
    (void)serve([] { return false; }, 300);  // the song's last chunks are written
    const std::size_t previewFrom = recorded() / 4;
    dispatchCommand(CMD_CONTROL, 0, M_PLAY);
    ASSERT_TRUE(isBoxPreviewPlaying());
    ASSERT_TRUE(serve([] { return !isBoxPreviewPlaying(); }, 15000)) << "the range's end stops the preview";
    (void)serve([] { return false; }, 300);
    app->exit();  // the device closes the file
    app.reset();

    const std::vector<std::int16_t> s = readRecording();
    const std::size_t frames = s.size() / 2;
    ASSERT_GT(frames, previewFrom);
    const std::vector<std::size_t> song = onsets(s, 0, previewFrom, 0);
    ASSERT_GE(song.size(), 3u) << "the song's clicks are in the recording";
    for (int i = 1; i < 3; ++i) {
        const std::int64_t apart = std::int64_t(song[std::size_t(i)]) - std::int64_t(song[0]);
        EXPECT_NEAR(double(apart), double(boxFrames[i] - boxFrames[0]), 1.0) << "click " << i;
    }

    const std::vector<std::size_t> left = onsets(s, previewFrom, frames, 0);
    const std::vector<std::size_t> right = onsets(s, previewFrom, frames, 1);
    ASSERT_FALSE(left.empty()) << "the box preview is in the recording after the song";
    ASSERT_FALSE(right.empty());
    const std::size_t heard = left[0];
    EXPECT_EQ(right[0], heard);
    // A second of silence before the box, then the click.
    EXPECT_GE(heard, previewFrom + 44099);
    EXPECT_LT(heard, previewFrom + 44099 + 22050);
    // The Echo's default delays: 287 ms left, 168 ms right.
    ASSERT_GE(left.size(), 2u) << "the left echo";
    ASSERT_GE(right.size(), 2u) << "the right echo";
    EXPECT_NEAR(double(left[1] - heard), 0.287 * 44100, 0.01 * 44100);
    EXPECT_NEAR(double(right[1] - heard), 0.168 * 44100, 0.01 * 44100);
}

// Runs of equal stereo frames of at least 50 ms, as values in order (one
// entry per run; a run of silence is left out).
std::vector<std::int32_t> steadyValues(const std::vector<std::int16_t>& s)
{
    std::vector<std::int32_t> values;
    std::size_t f = 0;
    const std::size_t frames = s.size() / 2;
    while (f < frames) {
        std::size_t end = f;
        while (end < frames && s[2 * end] == s[2 * f] && s[2 * end + 1] == s[2 * end])
            ++end;
        if (end == f) {
            ++f;
            continue;
        }
        if (end - f >= 2205 && s[2 * f] != 0 && (values.empty() || values.back() != s[2 * f]))
            values.push_back(s[2 * f]);
        f = end;
    }
    return values;
}

// A tray sample previewed alone, then with the song, then the song alone,
// with the output volume knob at half its travel; the knob turned to full
// while the song plays. Both sounds are constant (sox square waves far
// below one cycle), so the recording is a row of steady values.
TEST_F(OneSoundDevice, TheSongAndATraySamplePreviewAreMixedAtTheKnobsVolume)
{
    recording = (std::filesystem::temp_directory_path() /
                 ("marvane-one-device-mix-" + std::to_string(::getpid()) + ".raw")).string();
    useDiskAudio(recording);
    ShellFixture::SetUp();
    ASSERT_TRUE(startApp(50));
    Sample* songSound = soxSample("song.wav", "synth 8 square 0.01 vol 0.5");
    Sample* traySound = soxSample("tray.wav", "synth 8 square 0.01 vol 0.125");
    ASSERT_NE(songSound, nullptr);
    ASSERT_NE(traySound, nullptr);
    ASSERT_NE(addBox(songSound, 0.0), nullptr);

    setMasterVolume(32768);  // what the knob gives at half its travel
    const std::int32_t attenuation = DirectSoundOutput::volumeCurve(outputVolume());
    ASSERT_LT(attenuation, 0);
    const std::int64_t gain = std::lround(audioVolumeGain(attenuation) * 65536.0);
    auto scaled = [&](std::int32_t v) { return std::int32_t((v * gain + 32768) >> 16); };

    auto played = [&](double seconds) { (void)serve([] { return false; }, int(seconds * 1000)); };
    startPreview(traySound, trackInterface()->currentSong);
    played(0.6);
    dispatchCommand(CMD_CONTROL, 0, PLAY);
    ASSERT_TRUE(isPlaying());
    played(0.6);
    stopPreview();
    played(0.6);
    setMasterVolume(65536);
    played(0.6);
    dispatchCommand(CMD_CONTROL, 0, STOP);
    played(0.3);
    app->exit();
    app.reset();

    const std::vector<std::int32_t> values = steadyValues(readRecording());
    ASSERT_EQ(values.size(), 4u) << "the preview, both, the song at the knob's volume, the song at full volume";
    const std::int32_t tray = 4096;  // sox's square at 0.125 of full scale
    const std::int32_t songFull = values[3];
    EXPECT_NEAR(values[0], scaled(tray), 1) << "the preview at the knob's volume";
    EXPECT_NEAR(values[2], scaled(songFull), 1) << "the song at the knob's volume";
    EXPECT_NEAR(values[1], values[0] + values[2], 1) << "both heard, summed";
}

}  // namespace
