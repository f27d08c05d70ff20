// LoopMaker as a person uses it, on a real X display: Switch Plugin brings
// it up, a sox click is dragged from the sample tray onto a row's name, four
// cells are clicked with xdotool, Make Loop is pressed, and the new sample
// "looper00" shows in the tray. Screenshots are kept as build artifacts.
#include "shell/XvfbFixture.h"

#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "editors/LoopMaker.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/controls/SkinControl.h"

#include <cstring>

namespace {

class LoopMakerXvfbTest : public XvfbFixture {
protected:
    void SetUp() override
    {
        registerBuiltinEditors();
        XvfbFixture::SetUp();
    }
    // Screen coordinates of a client point, as xdotool takes them.
    std::string at(ui::Point p) const
    {
        const ui::Rect outer = windowOnScreen();
        return std::to_string(outer.left + p.x) + " " + std::to_string(outer.top + p.y);
    }
    static ui::Point centreOf(int id)
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* c = skinUi()->findControl(id);
        EXPECT_NE(c, nullptr) << id;
        return c != nullptr ? ui::Point{(c->left + c->right) / 2, (c->top + c->bottom) / 2} : ui::Point{0, 0};
    }
};

TEST_F(LoopMakerXvfbTest, PaintFourCellsAndMakeALoopIntoTheTray)
{
    const std::string click = (folder / "click.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + click +
                           "' synth 0.005 square 1000 vol 0.7 pad 0 0.095 2>/dev/null")
                              .c_str()),
              0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        skinUi()->openPath(0, 0, click);
    }
    settle(600);
    // Switch Plugin (the Song Editor is current at start).
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at({588, 37}) + " sleep 0.2 click 1"), 0);
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "LoopMaker");
    ui::Point row{0, 0};
    ui::Point tray{0, 0};
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* rowControl = trayRowOf("click");
        ASSERT_NE(rowControl, nullptr);
        tray = {(rowControl->left + rowControl->right) / 2, (rowControl->top + rowControl->bottom) / 2};
    }
    row = centreOf(LOOP_ROW_TAG_BASE + 1);
    // Drag the tray row onto row 1's name.
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at(tray) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove --sync " +
                         at({tray.x - 40, tray.y}) + " sleep 0.2 mousemove --sync " + at(row) +
                         " sleep 0.2 mousemove --sync " + at({row.x + 1, row.y}) + " sleep 0.2 mouseup 1"),
              0);
    ASSERT_NE(LoopMaker::state()->rows[1].sample, nullptr);
    // One cell on each beat of row 1.
    std::string clicks = "xdotool";
    for (int beat = 0; beat < 4; ++beat)
        clicks += " mousemove --sync " + at(centreOf(LOOP_CELL_BASE + 16 + 4 * beat)) + " sleep 0.2 click 1 sleep 0.2";
    ASSERT_EQ(runServing(clicks), 0);
    for (int beat = 0; beat < 4; ++beat)
        EXPECT_EQ(LoopMaker::state()->cells[1][4 * beat].on, 1) << beat;
    (void)windowScreenshot("loopmaker-grid-screen.png", "loopmaker-grid.png");
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at(centreOf(LOOP_CONTROL_MAKE_LOOP)) + " sleep 0.2 click 1"), 0);
    settle(500);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_STREQ(LoopMaker::state()->loopName, "looper00");
        const SkinControl* made = trayRowOf("looper00");
        ASSERT_NE(made, nullptr);
        EXPECT_NEAR(Sample::getFrameCount(made->sample), 4.0 * 60.0 / LoopMaker::song()->bpm * 44100.0, 1.0);
    }
    (void)windowScreenshot("loopmaker-made-screen.png", "loopmaker-made.png");
}

}  // namespace
