// The road of an effect through the real program on an X display (label
// "xvfb"; skips without a display): a WAV dropped on the window joins the
// tray, xdotool drags its row onto the first track, clicks the box, opens
// the picker with PlugPick, scrolls it with the wheel and picks Echo,
// switches it on, turns the left delay knob, arms mAdd and clicks a point
// into the envelope panel, plays the box preview with mPlay and stops it
// with mStop. A screenshot of the window is kept for each step
// (artifacts/effects-road-*.png) for a look.
#include "shell/EffectsEndToEndSupport.h"
#include "shell/XvfbFixture.h"

#include "core/SampleBox.h"
#include "editors/BuiltinEditors.h"
#include "engine/BoxPreview.h"
#include "engine/plugins/EffectInstance.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"

#include <cmath>
#include <cstdlib>

namespace {

using namespace effects_e2e;

class EffectsEndToEndXvfbTest : public XvfbEditorsFixture {
protected:
    [[nodiscard]] std::string screen(ui::Point p) const
    {
        const ui::Rect outer = windowOnScreen();
        return std::to_string(outer.left + p.x) + " " + std::to_string(outer.top + p.y);
    }
    int clickAt(ui::Point p) { return runServing("xdotool mousemove --sync " + screen(p) + " sleep 0.2 click 1"); }
    void shot(const std::string& step)
    {
        {
            CriticalSectionLock guard(skinUi()->lock);
            skinUi()->invalidateRect(ui::Rect{0, 0, 800, 600});
        }
        settle(300);
        EXPECT_FALSE(windowScreenshot("effects-road-" + step + "-screen.png", "effects-road-" + step + ".png").empty());
    }
    static Song* current() { return trackInterface() != nullptr ? trackInterface()->currentSong : nullptr; }
    static std::int32_t points(const EffectInstance& instance, int knob)
    {
        std::int32_t n = 0;
        for (const AutomationPoint* p = instance.envelopes[knob].next; p != nullptr && n < 10000; p = p->next)
            ++n;
        return n;
    }
};

TEST_F(EffectsEndToEndXvfbTest, DropPlacePickTurnAddAndPreviewEcho)
{
    ASSERT_NE(SongEditor::record(), nullptr);
    const std::string tone = (folder / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + tone +
                           "' synth 2 sine 220-880 gain -6 2>/dev/null")
                              .c_str()),
              0);

    // The drop: the sound joins the pool and the tray.
    ui::Rect tracks;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(skinUi()->areaRect(AREA_ID_TRACKS, tracks));
    }
    ASSERT_TRUE(ui::pushMouseMove({tracks.left + 100, tracks.top + 40}));
    const std::vector<std::string> drop = {tone};
    ASSERT_TRUE(ui::pushDropFiles(drop));
    settle(500);
    Sample* sample = SamplePool::instance()->findByName("tone.wav");
    ASSERT_NE(sample, nullptr) << "the dropped WAV joined the pool";
    for (int i = 0; i < 400 && sample->analysisThread && sample->analysisThread->isRunning(); ++i)
        settle(50);
    ui::Rect row;
    {
        CriticalSectionLock guard(skinUi()->lock);
        relayoutTrays();
        for (const SkinControl* c = skinUi()->controls; c != nullptr; c = c->next)
            if (isSampleTrayRowId(c->id) && c->sample == sample)
                row = c->rect();
    }
    ASSERT_GT(row.height(), 0) << "the tray shows the sound";
    settle(300);

    // Its row dragged onto the first track.
    const ui::Point from{row.left + 40, row.top + row.height() / 2};
    const ui::Point to{tracks.left + 60, tracks.top + 25};
    std::string drag = "xdotool mousemove --sync " + screen(from) + " sleep 0.2 mousedown 1 sleep 0.2";
    for (int step = 1; step <= 12; ++step) {
        const ui::Point p{from.x + (to.x - from.x) * step / 12, from.y + (to.y - from.y) * step / 12};
        drag += " mousemove " + screen(p) + " sleep 0.04";
    }
    drag += " sleep 0.3 mouseup 1 sleep 0.3";
    ASSERT_EQ(runServing(drag), 0);
    settle(300);
    SampleBox* box = nullptr;
    ui::Point boxMiddle{-1, -1};
    std::int32_t boxTrack = -1;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = current();
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->boxCount(), 1) << "the dragged row made a box";
        for (std::int32_t t = 0; t < song->trackCount && box == nullptr; ++t)
            if (TimedItem* item = song->tracks[std::size_t(t)].first()) {
                box = static_cast<SampleBox*>(item);
                boxTrack = t;
            }
        ASSERT_NE(box, nullptr);
        PluginRect r{};
        SongEditor::boxRect(box, boxTrack, &r);
        boxMiddle = {r.left + std::min<std::int32_t>(30, (r.right - r.left) / 2), r.top + (r.bottom - r.top) / 2};
    }
    shot("1-box");

    // Select the box, open the picker.
    ASSERT_EQ(clickAt(boxMiddle), 0);
    ASSERT_EQ(clickAt(controlMiddle(E2E_PLUG_PICK)), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(box->selected) << "the click selected the box";
        ASSERT_EQ(skinUi()->pickerOpen, 1u) << "PlugPick opened the picker";
    }
    shot("2-picker");

    // The wheel over the list brings Echo into view; a click picks it.
    ui::Point echoRow{-1, -1};
    ui::Rect list;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(skinUi()->areaRect(AREA_ID_PICKER_LIST, list));
    }
    // (xdotool's --sync waits for a move, so the pointer goes there once.)
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen({list.left + 40, list.top + 20}) + " sleep 0.1"), 0);
    for (int notch = 0; notch <= 15; ++notch) {
        {
            CriticalSectionLock guard(skinUi()->lock);
            echoRow = pickerRowOf("Echo");
            if (echoRow.y >= 0)
                break;
        }
        ASSERT_EQ(runServing("xdotool click 4 sleep 0.1"), 0);
    }
    ASSERT_GE(echoRow.y, 0) << "Echo came into view";
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(echoRow) + " sleep 0.3"), 0);
    shot("3-picker-echo");
    ASSERT_EQ(runServing("xdotool click 1 sleep 0.2"), 0);
    EffectInstance* echo = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        ASSERT_STREQ(pluginSystem().currentEffect()->name, "Echo");
        ASSERT_EQ(panelObject(), box);
        echo = panelInstance();
        ASSERT_NE(echo, nullptr);
    }
    ASSERT_EQ(clickAt(controlMiddle(E2E_ONOFF)), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(echo->active, 1) << "onoff switched it on";
    }
    shot("4-echo");

    // The left delay knob turned with the pointer.
    ui::Point knob;
    float before = 0.0f;
    {
        CriticalSectionLock guard(skinUi()->lock);
        knob = controlMiddle(LEFT_DELAY_KNOB);
        before = panelKnobValue(0);
    }
    ASSERT_GE(knob.x, 0);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(knob) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                         screen({knob.x, knob.y - 40}) + " sleep 0.2 mousemove " + screen({knob.x, knob.y - 80}) +
                         " sleep 0.2 mouseup 1"),
              0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_GT(std::fabs(panelKnobValue(0) - before), 1.0f) << "the knob turned";
    }
    shot("5-knob");

    // mAdd arms the add; a click in the envelope panel puts the point.
    ui::Rect envelope;
    std::int32_t pointsBefore = 0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(skinUi()->areaRect(AREA_ID_ENVELOPE_PANEL, envelope));
        pointsBefore = points(*echo, 0);
    }
    ASSERT_EQ(clickAt(controlMiddle(E2E_M_ADD)), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_TRUE(pointAddArmed()) << "mAdd armed the add";
    }
    ASSERT_EQ(clickAt({envelope.left + envelope.width() / 2, envelope.top + envelope.height() / 3}), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(points(*echo, 0), pointsBefore + 1) << "the click added a point";
    }
    shot("6-point");

    // mPlay plays the box with Echo; mStop ends it.
    ASSERT_EQ(clickAt(controlMiddle(E2E_M_PLAY)), 0);
    settle(400);
    EXPECT_TRUE(isBoxPreviewPlaying()) << "mPlay plays the box";
    shot("7-preview");
    ASSERT_EQ(clickAt(controlMiddle(E2E_M_STOP)), 0);
    settle(300);
    EXPECT_FALSE(isBoxPreviewPlaying()) << "mStop stops it";
    shot("8-stopped");
}

}  // namespace
