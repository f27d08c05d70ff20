// The skinned window on an X display (run under xvfb-run, label "xvfb";
// skips without a display): a screenshot of the started program equals the
// back buffer painted from the default skin, and a drag made by xdotool on
// the volume knob changes the volume the players use and leaves the cursor
// where the press was.
#include "XvfbFixture.h"

#include "engine/DirectSoundOutput.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/controls/SkinTables.h"
#include "shell/commands/UserCommand.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

constexpr std::int32_t CONTROL_ID_VOLUME_KNOB = 7;

class SkinXvfbTest : public XvfbFixture {};

TEST_F(SkinXvfbTest, AScreenshotOfTheStartedProgramEqualsTheBackBuffer)
{
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle(500);
    const std::string rgb = windowScreenshot("skin-screen.png", "skin-window.png");
    ASSERT_EQ(rgb.size(), std::size_t(800 * 600 * 3));
    ui::Surface* buffer = app->mainWindow.backBuffer();
    ASSERT_NE(buffer, nullptr);
    std::int64_t differing = 0;
    std::set<std::uint32_t> colours;
    for (std::int32_t y = 0; y < 600; ++y)
        for (std::int32_t x = 0; x < 800; ++x) {
            const std::uint32_t screen = rgbPixel(rgb, 800, x, y);
            const std::uint32_t painted = buffer->pixel(x, y) & 0x00FFFFFFu;
            differing += screen != painted;
            colours.insert(painted);
        }
    EXPECT_EQ(differing, 0) << "pixels of the screenshot that differ from the back buffer";
    EXPECT_GT(colours.size(), 64u) << "the skin is painted, not a plain picture";
}

TEST_F(SkinXvfbTest, AnXdotoolDragOnTheVolumeKnobChangesThePlayersVolume)
{
    const SkinControlDesc* knob = findSkinControlDesc(CONTROL_ID_VOLUME_KNOB);
    ASSERT_NE(knob, nullptr);
    const ui::Rect outer = windowOnScreen();
    const std::int32_t pressX = outer.left + knob->x + knob->width / 2;
    const std::int32_t pressY = outer.top + knob->y + knob->height / 2;
    const std::int32_t before = outputVolume();

    // Down on the knob, up by small moves, release.
    std::ostringstream script;
    script << "xdotool mousemove --sync " << pressX << " " << pressY << " sleep 0.2 mousedown 1 sleep 0.2";
    for (int i = 0; i < 8; ++i)
        script << " mousemove_relative -- 0 -6 sleep 0.05";
    script << " sleep 0.2 mouseup 1 sleep 0.2";
    ASSERT_EQ(runServing(script.str()), 0);
    const std::int32_t afterUp = outputVolume();

    std::ostringstream down;
    down << "xdotool mousemove --sync " << pressX << " " << pressY << " sleep 0.2 mousedown 1 sleep 0.2";
    for (int i = 0; i < 8; ++i)
        down << " mousemove_relative -- 0 12 sleep 0.05";
    down << " sleep 0.2 mouseup 1 sleep 0.2";
    ASSERT_EQ(runServing(down.str()), 0);
    const std::int32_t afterDown = outputVolume();
    EXPECT_TRUE(afterUp != before || afterDown != before) << "the knob moved the output volume";
    EXPECT_LT(afterDown, afterUp) << "dragging down turns it down";

    // The relative drag put the cursor back where the press was.
    const std::string location = commandOutput("xdotool getmouselocation --shell");
    EXPECT_NE(location.find("X=" + std::to_string(pressX) + "\n"), std::string::npos) << location;
    EXPECT_NE(location.find("Y=" + std::to_string(pressY) + "\n"), std::string::npos) << location;
}

}  // namespace
