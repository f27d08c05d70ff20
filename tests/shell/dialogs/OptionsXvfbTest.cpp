// The options dialog on an X display (run under xvfb-run, label "xvfb"):
// xdotool clicks Config, moves the mix-buffer trackbar to its end with the
// keyboard (nothing changes yet) and clicks Save; the program is ended and started again, and the
// new length is in force: in the settings, on the player and in the size of
// the chunks its output writes. And a skin chosen through the open dialog
// shows at once and goes again with Cancel.
#include "shell/XvfbFixture.h"

#include "platform/window/LayerState.h"

#include "engine/Players.h"
#include "engine/SongPlayer.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/OptionsDialog.h"
#include "shell/dialogs/SettingsFile.h"
#include "shell/controls/SkinTables.h"
#include "shell/controls/SkinUi.h"
#include "shell/commands/UserCommand.h"

#include <sstream>

namespace {

class OptionsXvfbTest : public XvfbFixture {
protected:
    // The centre of a window on the screen, as xdotool wants it.
    static std::string centreOf(ui::WindowHandle window)
    {
        ui::Rect r;
        EXPECT_TRUE(ui::windowRect(window, &r));
        return std::to_string(r.left + r.width() / 2) + " " + std::to_string(r.top + r.height() / 2);
    }
    static ui::WindowHandle dialog() { return ui::windowFromParam(Options::instance()->dialogWindow); }
    // Clicks the Config control on the screen.
    void clickConfig()
    {
        const SkinControlDesc* config = findSkinControlDesc(CONTROL_CONFIG);
        ASSERT_NE(config, nullptr);
        const ui::Rect outer = windowOnScreen();
        std::ostringstream open;
        open << "xdotool mousemove --sync " << outer.left + config->x + config->width / 2 << " "
             << outer.top + config->y + config->height / 2 << " sleep 0.2 click 1 sleep 0.3";
        ASSERT_EQ(runServing(open.str()), 0);
        ASSERT_TRUE(ui::isWindow(dialog())) << "Config opened the options dialog";
    }
    static std::string skinInUse()
    {
        char name[512]{};
        skinUi()->getSkinFileName(name, sizeof name);
        return name;
    }
};

TEST_F(OptionsXvfbTest, ABufferLengthSavedInTheDialogIsInForceAfterARestart)
{
    ASSERT_NE(playerBufferMs(), 300) << "the test needs a length other than the one it sets";
    clickConfig();

    // A click on the trackbar gives it the focus (and moves it a page); End takes it to 300 ms.
    const ui::WindowHandle trackbar = ui::dialogItem(dialog(), OPTION_MIX_BUFFER);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centreOf(trackbar) + " sleep 0.2 click 1 sleep 0.2 key End"),
              0);
    EXPECT_EQ(ui::sendMessage(trackbar, ui::TBM_GETPOS, 0, 0), 6);
    const std::int32_t before = playerBufferMs();
    (void)windowScreenshot("options-screen.png", "options-window.png");

    const ui::WindowHandle save = ui::dialogItem(dialog(), OPTION_SAVE);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centreOf(save) + " sleep 0.2 click 1 sleep 0.3"), 0);
    EXPECT_FALSE(ui::isWindow(dialog())) << "Save closes the dialog";
    EXPECT_NE(before, 300) << "the trackbar is read at Save";
    EXPECT_EQ(playerBufferMs(), 300) << "and applied then";
    Settings saved;
    ASSERT_EQ(readSettingsFile((folder / "System" / "Vesko.cfg").string(), saved, nullptr), SettingsFileResult::ok);
    EXPECT_EQ(saved.mixBufferMs, 300);

    app->exit();
    app.reset();
    app = std::make_unique<Application>();
    ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    settle(400);
    EXPECT_EQ(Options::instance()->current().mixBufferMs, 300);
    EXPECT_EQ(playerBufferMs(), 300);
    ASSERT_NE(songPlayer(), nullptr);
    EXPECT_EQ(songPlayer()->chunkFrames(), 300u * 44100u / 1000u) << "the output writes chunks of the new length";
}

TEST_F(OptionsXvfbTest, ASkinChosenInTheOpenDialogShowsAtOnceAndCancelTakesItBack)
{
    // The default skin with its hues turned: same size and mask, other colours.
    const std::string other = (folder / "Turned.png").string();
    ASSERT_EQ(std::system(("convert '" + (folder / "Kivo.png").string() + "' -modulate 100,100,40 '" + other + "'").c_str()),
              0);
    const std::string before = skinInUse();
    ASSERT_NE(before.find("Kivo.png"), std::string::npos) << before;
    const std::uint32_t pixelBefore = app->mainWindow.backBuffer()->pixel(400, 20);

    clickConfig();
    // The open dialog runs its own loop inside the click: the whole answer goes in one script.
    const ui::WindowHandle skinButton = ui::dialogItem(dialog(), OPTION_SKIN);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centreOf(skinButton) + " sleep 0.2 click 1 && sleep 0.8 && xdotool type --delay 20 '" +
                         other + "' && sleep 0.3 && xdotool key Return && sleep 0.5"),
              0);
    EXPECT_EQ(skinInUse(), other) << "the chosen skin is in use at once";
    settle(300);
    EXPECT_NE(app->mainWindow.backBuffer()->pixel(400, 20), pixelBefore) << "and it is what the window shows";

    const ui::WindowHandle cancel = ui::dialogItem(dialog(), OPTION_CANCEL);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centreOf(cancel) + " sleep 0.2 click 1 sleep 0.5"), 0);
    EXPECT_FALSE(ui::isWindow(dialog()));
    EXPECT_EQ(skinInUse(), before) << "Cancel brings the previous skin back";
}

// The thumb dragged with the button held: the tip above it names the
// length; the screenshot (options-tooltip-window.png) is taken meanwhile.
TEST_F(OptionsXvfbTest, DraggingTheTrackbarThumbShowsTheLengthInItsTip)
{
    clickConfig();
    const ui::WindowHandle trackbar = ui::dialogItem(dialog(), OPTION_MIX_BUFFER);
    ui::Rect r;
    ASSERT_TRUE(ui::windowRect(trackbar, &r));
    // Position 2 (100 ms) of 1 to 6: the thumb's centre on the channel.
    const std::int32_t position = std::int32_t(ui::sendMessage(trackbar, ui::TBM_GETPOS, 0, 0));
    const std::int32_t travel = r.width() - 4 - 11;
    const std::int32_t x = r.left + 2 + (position - 1) * travel / 5 + 5;
    const std::int32_t y = r.top + r.height() / 2;
    const std::int32_t to = r.left + 2 + 4 * travel / 5 + 5;  // position 5, 250 ms
    ASSERT_EQ(runServing("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                         " sleep 0.2 mousedown 1 sleep 0.2 mousemove --sync " + std::to_string(to) + " " +
                         std::to_string(y) + " sleep 0.3"),
              0);
    EXPECT_EQ(ui::sendMessage(trackbar, ui::TBM_GETPOS, 0, 0), 5);
    const ui::detail::WindowRecord* w = ui::detail::find(trackbar);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ui::isWindow(w->control->tip)) << "the tip shows while the thumb is held";
    EXPECT_EQ(ui::windowText(w->control->tip), "250 ms");
    const std::string rgb = windowScreenshot("options-tooltip-screen.png", "options-tooltip-window.png");
    ASSERT_EQ(runServing("xdotool mouseup 1 sleep 0.2"), 0);
    EXPECT_FALSE(ui::isWindow(w->control->tip)) << "and goes with the release";
    // The screenshot shows the tip's pale yellow above the trackbar.
    ui::Rect tip;
    ASSERT_FALSE(rgb.empty());
    ASSERT_TRUE(ui::windowRect(trackbar, &tip));
    const ui::Rect outer = windowOnScreen();
    std::int32_t yellow = 0;
    for (std::int32_t py = tip.top - 24; py < tip.top; ++py)
        for (std::int32_t px = to - 20; px < to + 20; ++px)
            yellow += rgbPixel(rgb, outer.width(), px - outer.left, py - outer.top) == 0xFFFFE1 ? 1 : 0;
    EXPECT_GT(yellow, 50);
    const ui::WindowHandle cancel = ui::dialogItem(dialog(), OPTION_CANCEL);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centreOf(cancel) + " sleep 0.2 click 1 sleep 0.3"), 0);
}

// The bitrate list dropped down: rows of 15 pixels and a scroll bar, as
// the screenshot options-bitrates-window.png shows; the last bitrate is
// chosen through the bar.
TEST_F(OptionsXvfbTest, TheBitrateListScrollsToItsLastRow)
{
    clickConfig();
    const ui::WindowHandle bitrates = ui::dialogItem(dialog(), OPTION_BITRATE_LIST);
    const auto rows = std::int32_t(ui::sendMessage(bitrates, ui::CB_GETCOUNT, 0, 0));
    if (rows <= 8)
        GTEST_SKIP() << "no encoder with more than eight bitrates";
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centreOf(bitrates) + " sleep 0.2 click 1 sleep 0.3"), 0);
    const ui::detail::WindowRecord* combo = ui::detail::find(bitrates);
    ASSERT_NE(combo, nullptr);
    const ui::WindowHandle list = combo->control->dropped;
    ASSERT_TRUE(ui::isWindow(list));
    ui::Rect r;
    ASSERT_TRUE(ui::windowRect(list, &r));
    EXPECT_EQ(r.height(), 8 * 15 + 2);
    (void)windowScreenshot("options-bitrates-screen.png", "options-bitrates-window.png");
    // The thumb (the face-grey part of the bar's track) dragged to the foot of the bar, then the last row clicked.
    (void)ui::updateWindow(list);
    const ui::Surface* picture = ui::windowSurface(list);
    ASSERT_NE(picture, nullptr);
    std::int32_t thumb = -1;
    for (std::int32_t y = 17; y < picture->height() - 17 && thumb < 0; ++y)
        if (picture->pixel(picture->width() - 9, y) == ui::rgb(225, 225, 225))
            thumb = y;
    ASSERT_GE(thumb, 0) << "the bar has a thumb";
    const std::string x = std::to_string(r.right - 9);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + x + " " + std::to_string(r.top + thumb + 3) +
                         " sleep 0.1 mousedown 1 sleep 0.1 mousemove --sync " + x + " " + std::to_string(r.bottom + 40) +
                         " sleep 0.1 mouseup 1 sleep 0.2 mousemove --sync " + std::to_string(r.left + 30) + " " +
                         std::to_string(r.bottom - 8) + " sleep 0.2 click 1 sleep 0.3"),
              0);
    EXPECT_FALSE(ui::isWindow(list)) << "a choice closes the list";
    EXPECT_EQ(ui::sendMessage(bitrates, ui::CB_GETCURSEL, 0, 0), rows - 1);
    const ui::WindowHandle cancel = ui::dialogItem(dialog(), OPTION_CANCEL);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centreOf(cancel) + " sleep 0.2 click 1 sleep 0.3"), 0);
}

}  // namespace
