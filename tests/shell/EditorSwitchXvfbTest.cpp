// On a real X display: the Song Editor's loop-start marker dragged along the
// ruler with xdotool shows its caption "Adjust loop start" and the time under
// the mouse; Switch Plugin then brings up LoopMaker with the Loop control lit
// for its looping song. Screenshots of both are kept as build artifacts.
#include "shell/XvfbFixture.h"

#include "EffectsEndToEndSupport.h"
#include "editors/BuiltinEditors.h"
#include "editors/LoopMaker.h"
#include "editors/SongEditor.h"
#include "samples/SamplePool.h"
#include "shell/tracks/TrackInterface.h"

namespace {

constexpr std::int32_t LOOP_CONTROL = 4;
constexpr std::int32_t LOOP_LABEL_AREA = 16;

class EditorSwitchXvfbTest : public XvfbFixture {
protected:
    void SetUp() override
    {
        registerBuiltinEditors();
        XvfbFixture::SetUp();
    }
    std::string at(ui::Point p) const
    {
        const ui::Rect outer = windowOnScreen();
        return std::to_string(outer.left + p.x) + " " + std::to_string(outer.top + p.y);
    }
    // Pixels of the window screenshot (RGB bytes) inside a client rectangle that are not black.
    static int litPixels(const std::string& rgb, std::int32_t width, const ui::Rect& r)
    {
        int lit = 0;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x)
                lit += rgbPixel(rgb, width, x, y) != 0 ? 1 : 0;
        return lit;
    }
};

TEST_F(EditorSwitchXvfbTest, ALoopMarkerDragShowsItsCaptionAndLoopMakerComesUpLooping)
{
    const std::string beat = (folder / "beat.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + beat +
                           "' synth 2 pluck 110 pluck 220 remix 1 2 gain -6 2>/dev/null")
                              .c_str()),
              0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        std::int32_t error = 0;
        Sample* sample = SamplePool::instance()->openSample(beat, true, &error, false);
        ASSERT_NE(sample, nullptr);
        ui::Point middle;
        ASSERT_NE(effects_e2e::placeBox(*trackInterface()->currentSong, 1, sample, &middle), nullptr);
        skinUi()->invalidateRect(ui::Rect{0, 0, 800, 600});
    }
    settle(800);
    PluginRect ruler = SongEditor::record()->rulerRect;
    ui::Rect label;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(skinUi()->areaRect(LOOP_LABEL_AREA, label));
    }
    const ui::Point from{ruler.left + 40, (ruler.top + ruler.bottom) / 2};
    const ui::Point to{ruler.left + 160, from.y};
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at(from) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove --sync " +
                         at({from.x + 60, from.y}) + " sleep 0.2 mousemove --sync " + at(to) + " sleep 0.3"),
              0);
    const std::string dragged = windowScreenshot("song-editor-loop-drag-screen.png", "song-editor-loop-drag.png");
    ASSERT_EQ(runServing("xdotool mouseup 1"), 0);
    ASSERT_FALSE(dragged.empty());
    const std::int32_t width = windowOnScreen().width();
    const std::int32_t captionWidth = skinUi()->font.textWidth("Adjust loop start");
    EXPECT_GT(litPixels(dragged, width, ui::Rect{label.left, label.top, label.left + captionWidth, label.bottom}), 20)
        << "the caption shows";
    EXPECT_EQ(litPixels(dragged, width, ui::Rect{label.left + captionWidth + 1, label.top, label.right, label.bottom}),
              0)
        << "on black";

    // Switch Plugin.
    ui::Point switchPlugin;
    {
        CriticalSectionLock guard(skinUi()->lock);
        switchPlugin = effects_e2e::controlMiddle(48);
    }
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at(switchPlugin) + " sleep 0.2 click 1 sleep 0.2 mousemove " +
                         at({400, 590}) + " sleep 0.3"),
              0);
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "LoopMaker");
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(LoopMaker::song()->loopOn);
        EXPECT_EQ(skinUi()->findControl(LOOP_CONTROL)->currentFrame, 2) << "Loop lit";
    }
    const std::string switched = windowScreenshot("loopmaker-switch-screen.png", "loopmaker-switch.png");
    ASSERT_FALSE(switched.empty());
    // On screen the Loop control changed from its unlit picture (the Song Editor's song does not loop).
    const SkinControl* loop = skinUi()->findControl(LOOP_CONTROL);
    int changed = 0;
    for (std::int32_t y = loop->top; y < loop->bottom; ++y)
        for (std::int32_t x = loop->left; x < loop->right; ++x)
            changed += rgbPixel(switched, width, x, y) != rgbPixel(dragged, width, x, y) ? 1 : 0;
    EXPECT_GT(changed, 10) << "the Loop control is lit on screen";
}

}  // namespace
