// The effect panel in the real window on an X display (run under xvfb-run,
// label "xvfb"; skips without a display): Echo is made current on a box of
// the Song Editor's song, a click on the box binds it, a drag on Echo's left
// delay knob with the real pointer turns it, and the window is kept as a
// screenshot (artifacts/effect-panel-echo.png) for a look.
#include "shell/XvfbFixture.h"

#include "core/CriticalSection.h"
#include "core/MusicalTime.h"
#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "editors/SongEditor.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr std::int32_t TRACK = 0;
constexpr std::int32_t LEFT_DELAY_KNOB = 1220;

class EffectPanelXvfbTest : public XvfbEditorsFixture {
protected:
    static Song* current() { return trackInterface() != nullptr ? trackInterface()->currentSong : nullptr; }
};

TEST_F(EffectPanelXvfbTest, EchoOnABoxShowsItsControlsAndTurnsWithThePointer)
{
    ASSERT_NE(SongEditor::record(), nullptr);
    const std::string tone = (folder / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 3 sine 330 gain -6").c_str()), 0);
    Sample* sample = openAnalysed(tone);
    ASSERT_NE(sample, nullptr);

    std::int32_t boxX = 0;
    std::int32_t boxY = 0;
    SampleBox* box = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = current();
        ASSERT_NE(song, nullptr);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        at.setBeat(1, 0, 1);
        box = song->addBox(at, TRACK, sample);
        ASSERT_NE(box, nullptr);
        song->updateLength(SongEditor::record()->songLength);
        SongEditor::layoutTrackRows();
        PluginRect r{};
        SongEditor::boxRect(box, TRACK, &r);
        boxX = r.left + (r.right - r.left) / 2;
        boxY = r.top + (r.bottom - r.top) / 2;
        ASSERT_TRUE(SongEditor::isInBoxBody(box, boxX, boxY));
        selectEffectByName("Echo");
        ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        skinUi()->invalidateRect(ui::Rect{0, 0, 800, 600});
    }
    settle(300);

    const ui::Rect outer = windowOnScreen();
    const auto screen = [&](std::int32_t x, std::int32_t y) {
        return std::to_string(outer.left + x) + " " + std::to_string(outer.top + y);
    };
    // A click on the box selects it and binds the panel to it.
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(boxX, boxY) + " sleep 0.2 click 1"), 0);
    settle(300);
    ui::Rect knob;
    float before = 0.0f;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(panelObject(), box);
        ASSERT_NE(panelInstance(), nullptr);
        const SkinControl* c = skinUi()->findControl(LEFT_DELAY_KNOB);
        ASSERT_NE(c, nullptr);
        knob = c->rect();
        before = panelKnobValue(0);
    }
    // A drag over the knob turns it (the pointer is held relative to the knob).
    const std::int32_t kx = knob.left + knob.width() / 2;
    const std::int32_t ky = knob.top + knob.height() / 2;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(kx, ky) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                         screen(kx, ky - 40) + " sleep 0.2 mousemove " + screen(kx, ky - 80) +
                         " sleep 0.2 mouseup 1"),
              0);
    settle(300);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_GT(std::fabs(panelKnobValue(0) - before), 1.0f) << "the knob turned";
        EXPECT_EQ(pluginSystem().currentEffect()->controls->next->value, panelKnobValue(0))
            << "the control holds what the knob shows";
        skinUi()->invalidateRect(ui::Rect{0, 0, 800, 600});
    }
    settle(300);
    const std::string rgb = windowScreenshot("effect-panel-screen.png", "effect-panel-echo.png");
    ASSERT_FALSE(rgb.empty());
    const std::int32_t width = outer.width();
    // The readout of the left delay (at 42,27 of the control area) is black with lit digits.
    ui::Rect panel;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(skinUi()->areaRect(8, panel));
    }
    const std::int32_t border = outer.width() - 800;
    const std::int32_t left = border / 2;
    const std::int32_t top = outer.height() - 600 - left;
    int lit = 0;
    for (int j = 3; j < 10; ++j)
        for (int i = 5; i < 25; ++i)
            lit += rgbPixel(rgb, width, left + panel.left + 42 + i, top + panel.top + 27 + j) != 0 ? 1 : 0;
    EXPECT_GT(lit, 8);
}

}  // namespace
