// The envelope panel in the real window on an X display: Echo opened on a
// box of a sox tone shows the tone's overview and the knob envelopes with
// their points; a point dragged with the mouse (xdotool) moves in time.
#include "shell/XvfbFixture.h"

#include "core/CriticalSection.h"
#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/Thread.h"
#include "editors/BuiltinEditors.h"
#include "editors/SongEditor.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/Surface.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <cstdlib>
#include <string>

namespace {

// Generates a tone with sox, puts it in the song as a box, opens Echo on it and builds envelopes
// for two knobs. A screenshot is then checked pixel by pixel, and a real mouse drag is checked
// against the point's time. The instance, the panel rectangle, the press position and the old time
// carry over from one step to the next. The UI lock is held only in the blocks that touch the song
// or the envelopes, and is left while the window redraws or serves the mouse.
class EnvelopeXvfbTest : public XvfbEditorsFixture {
protected:
    void redrawWindow()
    {
        // Without dirty regions nothing is marked, but the wait below still runs.
        if (DirtyRegions* regions = dirtyRegions()) {
            regions->addRect(ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT});
            (void)regions->flushAndUpdate();
        }
        settle(300);
    }
};

TEST_F(EnvelopeXvfbTest, EchoOnABoxShowsItsEnvelopesAndAPointDragsInTime)
{
    const std::string tone = (folder / "swell.wav").string();
    // Tremolo and fades vary the level over the 4 seconds, so the overview has a changing outline.
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone +
                           "' synth 4 sine 220 tremolo 1.5 90 fade t 0.5 4 1 gain -3")
                              .c_str()),
              0);
    Sample* sample = openAnalysed(tone);
    ASSERT_NE(sample, nullptr);

    EffectRecord* echo = nullptr;
    EffectInstance* instance = nullptr;
    std::int32_t pressX = 0;
    std::int32_t pressY = 0;
    double timeBefore = 0.0;
    ui::Rect area;
    {
        // The guard ends with this block, also when an ASSERT returns early, so the redraw below
        // runs with the lock left.
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = trackInterface()->currentSong;
        ASSERT_NE(song, nullptr);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        at.setBeat(0, 0, 1);
        SampleBox* box = song->addBox(at, 0, sample);
        ASSERT_NE(box, nullptr);
        song->updateLength(SongEditor::record()->songLength);
        // Selected before openEffect, because Echo binds to the selected box; the check on
        // echo->object relies on it.
        box->selected = true;
        echo = findEffectByName("Echo");
        ASSERT_NE(echo, nullptr);
        openEffect(echo);
        ASSERT_EQ(echo->object, box) << "Echo is bound to the selected box";
        instance = box->currentInstance;
        ASSERT_NE(instance, nullptr);
        ASSERT_GE(instanceKnobCount(instance), 2);
        const double length = box->lengthSeconds();
        // A rising and falling first envelope and a step in the second.
        const KnobRange r0 = instance->knobRanges[0];
        const KnobRange r1 = instance->knobRanges[1];
        // Turns a fraction into a value in the knob's own range: with a range of 0 to 50, 0.2
        // gives 10. The test so needs no knowledge of Echo's limits.
        const auto at0 = [&](double f) { return float(r0.min + (r0.max - r0.min) * f); };
        const auto at1 = [&](double f) { return float(r1.min + (r1.max - r1.min) * f); };
        // The envelope's first element is part of the instance and gets its value directly;
        // inserted points are linked behind it.
        instance->envelopes[0].value = at0(0.2);
        ASSERT_NE(insertAutomationPoint(instance, 0, length * 0.25, at0(0.8)), nullptr);
        ASSERT_NE(insertAutomationPoint(instance, 0, length * 0.5, at0(0.5)), nullptr);
        ASSERT_NE(insertAutomationPoint(instance, 0, length * 0.8, at0(0.9)), nullptr);
        instance->envelopes[1].value = at1(0.4);
        ASSERT_NE(insertAutomationPoint(instance, 1, length * 0.6, at1(0.1)), nullptr);
        // Two links after the head is the point at half the length, between those at 0.25 and 0.8.
        AutomationPoint* second = instance->envelopes[0].next->next;
        second->selected = 1;
        markOverviewDirty();
        area = envelopePanelRect();
        const TimelineView& ruler = pluginSystem().ruler();
        // Window coordinates: the pixel checks use them as they are, and the mouse commands add
        // the window's place on the screen.
        pressX = ruler.timeToPixel(second->time);
        pressY = nodeHitY(area, r0, second->value);
        timeBefore = second->time;
    }
    redrawWindow();
    // Its width is also the row length rgbPixel needs to find a pixel in the screenshot.
    const ui::Rect outer = windowOnScreen();
    const std::string rgb = windowScreenshot("envelope-screen.png", "envelope-window.png");
    ASSERT_FALSE(rgb.empty());
    {
        CriticalSectionLock guard(skinUi()->lock);
        // The selected node is filled in light red, in the window as painted.
        const std::int32_t y = nodeDrawY(area, instance->knobRanges[0], instance->envelopes[0].next->next->value);
        EXPECT_EQ(rgbPixel(rgb, outer.width(), pressX + 1, y + 1), ui::pixelFromColour(0xC0C0FF));
        std::int32_t greens = 0;
        for (std::int32_t yy = area.top; yy < area.bottom; ++yy)
            for (std::int32_t xx = area.left; xx < area.right; ++xx) {
                const std::uint32_t p = rgbPixel(rgb, outer.width(), xx, yy);
                // Counts pure greens of any brightness: 0x008000 counts, while black and the grey
                // 0x696969 do not.
                greens += (p & 0xFF00FFu) == 0 && (p & 0xFF00u) != 0 ? 1 : 0;
            }
        // More than four green pixels for each column on average, so a few stray ones are not
        // enough.
        EXPECT_GT(greens, area.width() * 4) << "the tone's overview shows";
        // The song's second beat is a grey line across the panel (the Song
        // Editor asks for the beat lines there).
        const Song* song = trackInterface()->currentSong;
        // One beat lasts 60 / bpm seconds, so at 120 bpm the line stands at 0.5 s.
        const std::int32_t beatX = pluginSystem().ruler().timeToPixel(60.0 / song->bpm);
        EXPECT_EQ(rgbPixel(rgb, outer.width(), beatX, area.top + 1), 0x696969u);
    }

    const auto screen = [&](std::int32_t x, std::int32_t y) {
        return std::to_string(outer.left + x) + " " + std::to_string(outer.top + y);
    };
    // One xdotool run presses, moves twice by 20 pixels and releases, so the window gets motion
    // while the button is down. The height stays the same, as only the time is under test.
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(pressX, pressY) + " sleep 0.2 mousedown 1 sleep 0.2 " +
                         "mousemove --sync " + screen(pressX + 20, pressY) + " sleep 0.2 mousemove --sync " +
                         screen(pressX + 40, pressY) + " sleep 0.2 mouseup 1"),
              0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        const AutomationPoint* moved = instance->envelopes[0].next->next;
        const TimelineView& ruler = pluginSystem().ruler();
        // The expected shift is the difference of two pixel times, not the time at the end pixel.
        // The point's time need not fall exactly on pressX, and that rounding would otherwise show
        // up as an error above 1e-6.
        EXPECT_NEAR(moved->time - timeBefore, ruler.pixelToTime(pressX + 40) - ruler.pixelToTime(pressX), 1e-6)
            << "the point followed the pointer 40 pixels right";
        EXPECT_FALSE(pointDragActive());
    }
    redrawWindow();
    (void)windowScreenshot("envelope-dragged-screen.png", "envelope-dragged.png");
}

}  // namespace
