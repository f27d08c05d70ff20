// The effect panel's transport and values in the program started on the
// dummy video driver and SDL's disk audio
// driver, with the real Song Editor, Sample Editor and Echo: a box of
// a sox-made tone is selected with the mouse and the panel opened on it.
// mLoop shows the box preview's loop for the Sample Editor, also after the
// panel opens again; the preview cursor leaves no trail in the envelope
// panel while mPlay plays; a value typed over Echo's readout selects the
// knob's whole envelope, makes it the selected knob and enables the point
// buttons.
#include "shell/AppTestSupport.h"
#include "shell/EffectsEndToEndSupport.h"

#include "editors/BuiltinEditors.h"
#include "engine/BoxPreview.h"
#include "engine/BoxPreviewPlayer.h"
#include "engine/BoxPreviewSource.h"
#include "engine/FrameTime.h"
#include "engine/Players.h"
#include "engine/plugins/EffectInstance.h"
#include "platform/PngImage.h"
#include "platform/window/Surface.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/controls/UiRefreshTimer.h"
#include "shell/commands/UserCommand.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace {

using namespace effects_e2e;

constexpr std::int32_t M_LOOP = 27;
constexpr std::int32_t M_DELETE = 29;
constexpr std::int32_t AREA_ENVELOPE = 7;
constexpr std::int32_t AREA_CONTROLS = 8;
// The envelope panel's preview cursor (0x808080 is its own mirror image).
constexpr std::uint32_t CURSOR_PIXEL = 0x808080;

class EffectPanelTransportTest : public AppFixture {
protected:
    void SetUp() override
    {
        // The disk driver plays in real time, so the preview's position runs.
        recording = (std::filesystem::temp_directory_path() /
                     ("marvane-panel-transport-" + std::to_string(::getpid()) + ".raw"))
                        .string();
        ASSERT_TRUE(startStudio(recording));
        const std::string wav = (folder / "tone.wav").string();
        const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 4 sine 440 gain -6 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::int32_t error = -1;
        Sample* tone = SamplePool::instance()->openSample(wav, true, &error, false);
        ASSERT_NE(tone, nullptr);
        ASSERT_TRUE(serve([] { return !analysing(); }, 8000));
        {
            CriticalSectionLock guard(skinUi()->lock);
            Song* song = trackInterface()->currentSong;
            ASSERT_NE(song, nullptr);
            box = placeBox(*song, 0, tone, &boxMiddle);
            ASSERT_NE(box, nullptr);
        }
        serve([] { return false; }, 50);
        click(boxMiddle);
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(box->selected);
    }
    void TearDown() override
    {
        // The preview stops before the program ends.
        if (app)
            stopBoxPreview();
        stopStudio(recording);
    }
    void open(const char* name)
    {
        CriticalSectionLock guard(skinUi()->lock);
        selectEffectByName(name);
        ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        ASSERT_STREQ(pluginSystem().currentEffect()->name, name);
        ASSERT_EQ(panelObject(), box);
    }
    static SkinControl* control(std::int32_t id) { return skinUi()->findControl(id); }
    static ui::Rect area(std::int32_t id)
    {
        ui::Rect r;
        EXPECT_TRUE(skinUi()->areaRect(id, r)) << id;
        return r;
    }

    std::string recording;
    SampleBox* box = nullptr;
    ui::Point boxMiddle;
};

TEST_F(EffectPanelTransportTest, MLoopShowsTheBoxPreviewsLoopForTheSampleEditor)
{
    open("Sample Editor");
    click(controlMiddle(M_LOOP));
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(boxPreviewLooping()) << "mLoop set the preview's loop";
        EXPECT_EQ(control(M_LOOP)->state, 2);
    }
    // Clicking the box again opens the panel on it anew: the button still
    // shows the loop the preview will play with.
    click(boxMiddle);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(panelObject(), box);
        EXPECT_TRUE(boxPreviewLooping());
        EXPECT_EQ(control(M_LOOP)->state, 2);
        EXPECT_EQ(control(M_LOOP)->currentFrame, 2);
    }
    click(controlMiddle(M_LOOP));
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_FALSE(boxPreviewLooping());
        EXPECT_EQ(control(M_LOOP)->state, 0);
    }
}

// The box preview's source and player are there from start-up, reopened
// with the settings' mix-buffer length; every preview plays through the same
// two, and the markers of one stay for the next.
TEST_F(EffectPanelTransportTest, TheBoxPreviewLivesFromStartUpAndKeepsItsMarkers)
{
    BoxPreviewPlayer* player = nullptr;
    BoxPreviewSource* source = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        player = boxPreviewPlayer();
        source = boxPreviewSource();
        ASSERT_NE(player, nullptr) << "made with the plug-in system, before any mPlay";
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(player->audioSource(), source);
        const auto frames = std::uint32_t(pluginSystem().mixBufferFrames());
        EXPECT_EQ(player->bufferFrames(), frames) << "reopened by the settings";
        EXPECT_GE(source->capacity(), frames);
    }
    open("Echo");
    click(controlMiddle(E2E_M_PLAY));
    ASSERT_TRUE(serve([] { return boxPreviewPlaying(); }, 2000)) << "mPlay plays";
    click(controlMiddle(E2E_M_STOP));
    ASSERT_TRUE(serve([] { return !boxPreviewPlaying(); }, 2000));
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(boxPreviewPlayer(), player);
    EXPECT_EQ(boxPreviewSource(), source);
    EXPECT_EQ(source->markerSamples(0), -44099) << "a second of lead-in";
    EXPECT_EQ(source->markerSamples(1), secondsToFrames(box->lengthSeconds()));
}

// The refresh timer's tick redraws the level meter while an mPlay preview
// plays (the song player stopped), and not once it has stopped.
TEST_F(EffectPanelTransportTest, TheLevelMeterIsRedrawnWhileThePreviewPlays)
{
    open("Echo");
    ui::Rect meter;
    {
        CriticalSectionLock guard(skinUi()->lock);
        meter = area(AREA_ID_LEVEL_METER);
    }
    click(controlMiddle(E2E_M_PLAY));
    ASSERT_TRUE(serve([] { return boxPreviewPlaying(); }, 2000)) << "mPlay plays";
    ASSERT_FALSE(isPlaying()) << "only the preview plays";
    // The timer held: this thread runs its tick, as the timer thread would.
    stopUiRefreshTimer();
    // What one tick leaves: the meter flag and the window's invalid region.
    const ui::WindowHandle window = app->mainWindow.handle;
    const auto tick = [window] {
        CriticalSectionLock guard(skinUi()->lock);
        skinUi()->meterUpdate = 0;
        (void)ui::validateRect(window, nullptr);
        uiRefreshTimer().tickNow();
        const bool update = skinUi()->meterUpdate != 0;
        ui::Region dirty;
        EXPECT_TRUE(ui::updateRegion(window, &dirty));
        return std::pair{update, dirty};
    };
    {
        const auto [update, dirty] = tick();
        EXPECT_TRUE(update) << "the next paint draws the levels";
        ui::Region missing(meter);
        missing.combine(dirty, ui::RegionOp::subtract);
        EXPECT_TRUE(!meter.isEmpty() && missing.isEmpty()) << "the meter's area is redrawn";
    }
    ASSERT_TRUE(startUiRefreshTimer());
    click(controlMiddle(E2E_M_STOP));
    ASSERT_TRUE(serve([] { return !boxPreviewPlaying(); }, 2000));
    stopUiRefreshTimer();
    {
        const auto [update, dirty] = tick();
        EXPECT_FALSE(update) << "nothing plays";
        EXPECT_FALSE(dirty.intersects(meter));
    }
    ASSERT_TRUE(startUiRefreshTimer());
}

// The Sample Editor's name field (a label 106 pixels wide at 152 on a plate
// of 257) ends with the plate: the window beside the plate shows the skin.
TEST_F(EffectPanelTransportTest, TheSampleEditorsNameFieldEndsAtThePlatesEdge)
{
    open("Sample Editor");
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    serve([] { return false; }, 60);
    ui::Rect plate;
    ui::Rect field;
    {
        CriticalSectionLock guard(skinUi()->lock);
        plate = area(AREA_CONTROLS);
        const SkinArea* label = skinUi()->findArea(150);
        ASSERT_NE(label, nullptr);
        field = label->rect;
    }
    ASSERT_GT(field.right, plate.right) << "the field's own rectangle reaches past the plate";
    const ui::Surface* buffer = app->mainWindow.backBuffer();
    ASSERT_NE(buffer, nullptr);
    const SkinImage& skin = skinUi()->skin;
    for (std::int32_t y = field.top; y < field.bottom; ++y)
        EXPECT_EQ(buffer->pixel(plate.right, y), skin.pixelAt(plate.right, y)) << "beside the plate, row " << y;
    EXPECT_EQ(buffer->pixel(plate.right - 3, (field.top + field.bottom) / 2), 0x00FFFFFFu) << "the field's face";
    const std::string dir = std::string(MARVANE_TEST_BINARY_DIR) + "/artifacts";
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> alpha(800 * 600, 255);
    EXPECT_EQ(writePngRgba(dir + "/sample-editor-name-field.png", 800, 600, buffer->pixels(), alpha.data()),
              PngResult::ok);
}

// While mPlay plays, one column of the envelope panel shows the cursor: for
// a tool (the Sample Editor on a marked range) and for a real-time effect
// (Echo). The refresh timer is held so that the test moves the cursor as its
// ticks do and repaints what each move left dirty, as the window does.
TEST_F(EffectPanelTransportTest, ThePreviewCursorLeavesNoTrailWhilePlaying)
{
    const ui::Rect panel = area(AREA_ENVELOPE);
    for (const char* effect : {"Sample Editor", "Echo"}) {
        SCOPED_TRACE(effect);
        open(effect);
        if (std::string(effect) == "Sample Editor") {
            // A range over most of the sample, marked with the mouse.
            const ui::Point from{panel.left + 20, panel.top + panel.height() / 2};
            const ui::Point to{panel.right - 20, from.y};
            ASSERT_TRUE(ui::pushMouseMove(from));
            serve([] { return false; }, 30);
            ASSERT_TRUE(ui::pushMouseButton(from, 1, true));
            serve([] { return false; }, 30);
            for (int step = 1; step <= 6; ++step) {
                ASSERT_TRUE(ui::pushMouseMove({from.x + (to.x - from.x) * step / 6, from.y}));
                serve([] { return false; }, 20);
            }
            ASSERT_TRUE(ui::pushMouseButton(to, 1, false));
            serve([] { return false; }, 60);
        }
        click(controlMiddle(E2E_M_PLAY));
        ASSERT_TRUE(serve([] { return boxPreviewPlaying(); }, 2000)) << "mPlay plays";
        stopUiRefreshTimer();
        serve([] { return false; }, 60);
        ui::Surface window(800, 600);
        {
            CriticalSectionLock guard(skinUi()->lock);
            const ui::Region all(ui::Rect{0, 0, 800, 600});
            skinUi()->paint(window, all, ui::Rect{0, 0, 800, 600});
            const TimelineView& ruler = pluginSystem().ruler();
            for (int step = 1; step <= 5; ++step) {
                dirtyRegions()->clearAll();
                boxPreviewPlayer()->moveCursor(ruler.viewStart + (ruler.viewEnd - ruler.viewStart) * step / 7.0);
                const ui::Region dirty = dirtyRegions()->pending();
                ASSERT_FALSE(dirty.isEmpty());
                window.setClipRegion(dirty);
                skinUi()->paint(window, dirty, dirty.bounds());
                window.clearClip();
            }
            dirtyRegions()->clearAll();
        }
        ASSERT_TRUE(startUiRefreshTimer());
        ASSERT_TRUE(boxPreviewPlaying());
        int cursorColumns = 0;
        for (std::int32_t x = panel.left; x < panel.right; ++x) {
            bool line = true;
            for (std::int32_t y = panel.top; y < panel.bottom && line; ++y)
                line = window.pixel(x, y) == CURSOR_PIXEL;
            cursorColumns += line ? 1 : 0;
        }
        const std::string dir = std::string(MARVANE_TEST_BINARY_DIR) + "/artifacts";
        std::filesystem::create_directories(dir);
        std::vector<std::uint8_t> alpha(800 * 600, 255);
        const std::string name = std::string("effect-panel-cursor-") + (effect[0] == 'E' ? "echo" : "sample-editor");
        EXPECT_EQ(writePngRgba(dir + "/" + name + ".png", 800, 600, window.pixels(), alpha.data()), PngResult::ok);
        EXPECT_EQ(cursorColumns, 1) << "one cursor line, no trail";
        click(controlMiddle(E2E_M_STOP));
        ASSERT_TRUE(serve([] { return !boxPreviewPlaying(); }, 2000));
    }
}

// A value typed over Echo's left feedback readout: no point of that knob is
// selected, so its whole envelope takes the value and the knob becomes the
// panel's selected knob with the point buttons enabled.
TEST_F(EffectPanelTransportTest, ATypedValueSelectsTheKnobsWholeEnvelopeAndItsButtons)
{
    open("Echo");
    constexpr int FEEDBACK_KNOB = 1;
    {
        CriticalSectionLock guard(skinUi()->lock);
        EffectInstance* echo = panelInstance();
        ASSERT_NE(echo, nullptr);
        ASSERT_EQ(countSelectedAutomationPoints(echo), 0);
        ASSERT_NE(selectedKnob(), FEEDBACK_KNOB);
        EXPECT_EQ(control(M_DELETE)->enabled, 0) << "nothing selected yet";
        const ui::Rect controls = area(AREA_CONTROLS);
        onEffectValueDoubleClick(controls.left + 44, controls.top + 61, 4);
        ASSERT_NE(editedEffectControl(), nullptr) << "the readout is being edited";
    }
    serve([] { return false; }, 60);
    {
        CriticalSectionLock guard(skinUi()->lock);
        commitEffectValueEdit(55.0);
        EffectInstance* echo = panelInstance();
        ASSERT_NE(echo, nullptr);
        for (const AutomationPoint* p = &echo->envelopes[FEEDBACK_KNOB]; p != nullptr; p = p->next) {
            EXPECT_EQ(p->selected, 1);
            EXPECT_FLOAT_EQ(p->value, 55.0f);
        }
        EXPECT_EQ(selectedKnob(), FEEDBACK_KNOB);
        EXPECT_EQ(control(E2E_M_ADD)->enabled, 1);
        EXPECT_EQ(control(M_DELETE)->enabled, 1);
        EXPECT_NEAR(panelKnobValue(FEEDBACK_KNOB), 55.0f, 1.0f) << "the knob shows the value";
    }
}

}  // namespace
