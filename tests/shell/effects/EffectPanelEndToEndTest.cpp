// Echo through the window, on the dummy video driver and SDL's "disk" audio
// driver: a sox-made sweep is a box of the song, a click selects it, the
// PlugPick button and a click on Echo's row open Echo on it, onoff switches
// it on, Play plays the song, and the left delay knob is dragged with the
// mouse while it plays.
// The recorded stream holds the offline render of the song with the knob's
// automation as it stood before the turn up to one block, and as the turn
// left it from that block on; that block is where the turn was heard.
#include "shell/AppTestSupport.h"
#include "shell/EffectsEndToEndSupport.h"

#include "core/SampleBox.h"
#include "editors/BuiltinEditors.h"
#include "engine/PlayerMixer.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/effects/EffectPanel.h"
#include "shell/tracks/TrackInterface.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace effects_e2e;

// The song source renders blocks of this many frames.
constexpr std::uint32_t BLOCK = 8820;

class EffectPanelEndToEnd : public AppFixture {
protected:
    void SetUp() override
    {
        recording = (std::filesystem::temp_directory_path() /
                     ("marvane-echo-window-" + std::to_string(::getpid()) + ".raw"))
                        .string();
        ASSERT_TRUE(startStudio(recording));
    }
    void TearDown() override
    {
        stopStudio(recording);
    }

    std::string recording;
};

// The 16-bit stream of the song from frame 0, `switchBlock` blocks with the
// left delay's envelope at `before`, the rest at `after`, in one run.
std::vector<std::uint8_t> offline(Song& song, EffectInstance& echo, float before, float after,
                                  std::uint32_t switchBlock, std::uint32_t blocks)
{
    PlayerMixer mixer(BLOCK, &song);
    mixer.setPosition(0);
    std::vector<std::uint8_t> out;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        {
            std::scoped_lock render(RenderLock::instance());
            echo.envelopes[0].value = b < switchBlock ? before : after;
        }
        mixer.render(BLOCK);
        std::vector<std::uint8_t> block(std::size_t{BLOCK} * 4);
        EXPECT_TRUE(mixer.convertInto(block.data(), AudioSpan(2, 2, 44100, BLOCK)));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

TEST_F(EffectPanelEndToEnd, EchoDelayTurnedWhileTheSongPlaysIsHeardAtTheTurnAsTheOfflineRender)
{
    ASSERT_NE(SongEditor::record(), nullptr);
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    const std::string wav = (folder / "sweep.wav").string();
    const std::string command =
        "sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 6 sine 200-2000 gain -6 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::int32_t error = -1;
    Sample* sweep = pool->openSample(wav, true, &error, false);
    ASSERT_NE(sweep, nullptr);
    ASSERT_TRUE(serve([] { return !analysing(); }, 4000));

    SampleBox* box = nullptr;
    ui::Point boxMiddle;
    Song* song = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        song = trackInterface()->currentSong;
        ASSERT_NE(song, nullptr);
        box = placeBox(*song, 0, sweep, &boxMiddle);
        ASSERT_NE(box, nullptr);
        skinUi()->invalidateRect(ui::Rect{0, 0, 800, 600});
    }
    serve([] { return false; }, 100);

    // Select the box, then PlugPick and Echo's row.
    click(boxMiddle);
    ui::Point pick;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(box->selected) << "the click selected the box";
        pick = controlMiddle(E2E_PLUG_PICK);
    }
    click(pick);
    // The list opens on the current effect near its end; the wheel over it
    // scrolls Echo into view.
    ui::Point row;
    for (int notch = 0; notch <= 15; ++notch) {
        {
            CriticalSectionLock guard(skinUi()->lock);
            ASSERT_EQ(skinUi()->pickerOpen, 1u) << "PlugPick opened the picker";
            row = pickerRowOf("Echo");
            ui::Rect r;
            if (row.y >= 0 || !skinUi()->areaRect(AREA_ID_PICKER_LIST, r))
                break;
            ASSERT_TRUE(ui::pushMouseMove({r.left + 40, r.top + 20}));
        }
        serve([] { return false; }, 20);
        ASSERT_TRUE(ui::pushMouseWheel(1));
        serve([] { return false; }, 40);
    }
    ASSERT_GE(row.y, 0) << "Echo is in view, first row " << effectPickerFirstRow();
    ASSERT_TRUE(ui::pushMouseMove(row));
    serve([] { return false; }, 60);
    click(row);

    EffectInstance* echo = nullptr;
    ui::Point knob;
    float before = 0.0f;
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(skinUi()->pickerOpen, 0u);
        ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        ASSERT_STREQ(pluginSystem().currentEffect()->name, "Echo");
        ASSERT_EQ(panelObject(), box) << "Echo opened on the selected box";
        echo = panelInstance();
        ASSERT_NE(echo, nullptr);
        ASSERT_EQ(echo->envelopes[0].next, nullptr) << "no points yet";
        bool inChain = false;
        for (EffectInstance* i = box->effectChain; i != nullptr; i = i->next)
            inChain = inChain || i == echo;
        EXPECT_TRUE(inChain) << "the panel's instance is in the box's chain";
        EXPECT_EQ(echo->active, 0) << "a new instance starts off";
        before = echo->envelopes[0].value;
        knob = controlMiddle(LEFT_DELAY_KNOB);
        ASSERT_GE(knob.x, 0);
    }

    // onoff switches the new instance on.
    click(controlMiddle(E2E_ONOFF));
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(echo->active, 1) << "onoff switched Echo on";
        EXPECT_EQ(skinUi()->findControl(E2E_ONOFF)->state, 2);
    }
    click(controlMiddle(E2E_PLAY));
    ASSERT_TRUE(serve([] { return isPlaying(); }, 2000)) << "Play plays";
    ASSERT_TRUE(serve([] { return playerPlayTime() >= 1.5; }, 20000));

    // The drag: press on the knob, up by 80 pixels in steps, release.
    const double heardAtPress = playerPlayTime();
    ASSERT_TRUE(ui::pushMouseMove(knob));
    serve([] { return false; }, 20);
    ASSERT_TRUE(ui::pushMouseButton(knob, 1, true));
    serve([] { return false; }, 30);
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(ui::pushMouseMove({knob.x, knob.y - 20 * step}));
        serve([] { return false; }, 20);
    }
    ASSERT_TRUE(ui::pushMouseButton({knob.x, knob.y - 80}, 1, false));
    serve([] { return false; }, 30);
    const double heardAtRelease = playerPlayTime();
    float after = 0.0f;
    {
        CriticalSectionLock guard(skinUi()->lock);
        after = echo->envelopes[0].value;
        EXPECT_EQ(echo->envelopes[0].next, nullptr) << "a turn without a selection keeps the envelope flat";
        EXPECT_GT(std::fabs(after - before), 1.0f) << "the knob turned";
        // The knob shows its own position's value; the envelope moved by as
        // much as the knob did from its pressed position (a step apart).
        EXPECT_NEAR(panelKnobValue(0), after, 2.0f) << "the knob shows about the envelope's value";
    }
    ASSERT_TRUE(serve([] { return playerPlayTime() >= 4.6; }, 20000));
    click(controlMiddle(E2E_STOP));
    ASSERT_TRUE(serve([] { return !isPlaying(); }, 2000)) << "Stop stops";
    const std::uint32_t bufferFrames = playerBufferFrames();
    // The driver's file holds the heard seconds well before the device closes.
    serve([] { return false; }, 300);
    const std::vector<std::uint8_t> played = readWhole(recording);

    // Offline, the knob never turned: the stream differs from it first
    // inside the block after which the turn was heard.
    constexpr std::uint32_t blocks = 4 * 44100 / BLOCK;  // four seconds, all played
    std::vector<std::uint8_t> unturned;
    {
        CriticalSectionLock guard(skinUi()->lock);
        unturned = offline(*song, *echo, before, before, blocks, blocks);
    }
    const std::size_t songLead = leadingSilentFrames(unturned);
    ASSERT_LT(songLead, std::size_t{44100});
    const std::size_t deviceLead = leadingSilentFrames(played);
    ASSERT_GE(played.size(), deviceLead * 4 + unturned.size() - songLead * 4);
    // Frame f of the song is frame f - songLead + deviceLead of the recording.
    const auto songFrameAt = [&](std::size_t frame) { return played.data() + (frame - songLead + deviceLead) * 4; };
    std::size_t changed = unturned.size() / 4;
    for (std::size_t f = songLead; f < unturned.size() / 4; ++f)
        if (std::memcmp(songFrameAt(f), unturned.data() + f * 4, 4) != 0) {
            changed = f;
            break;
        }
    ASSERT_LT(changed, unturned.size() / 4) << "the turn changed what was heard";
    EXPECT_GE(double(changed), heardAtPress * 44100.0 - BLOCK) << "not before the press";
    EXPECT_LE(double(changed), heardAtRelease * 44100.0 + bufferFrames + 2.0 * BLOCK)
        << "within the player's buffer after the release";

    // The song with the automation switched at that block is the stream.
    const std::uint32_t switchBlock = std::uint32_t(changed / BLOCK);
    std::vector<std::uint8_t> turned;
    {
        CriticalSectionLock guard(skinUi()->lock);
        turned = offline(*song, *echo, before, after, switchBlock, blocks);
    }
    for (std::size_t f = songLead; f < turned.size() / 4; ++f)
        ASSERT_EQ(std::memcmp(songFrameAt(f), turned.data() + f * 4, 4), 0)
            << "first difference at song frame " << f << " (switched at block " << switchBlock << ")";
}

}  // namespace
