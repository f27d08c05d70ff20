// The real window on an X display (run under xvfb-run, label "xvfb"; skips
// without a display): it appears, a screenshot of the screen equals the back
// buffer, a double click made by xdotool gives the two CMD_MOUSE commands,
// and files dropped through the layer's drop path reach CMD_DROP_FILES.
#include "XvfbFixture.h"

#include "platform/window/SyntheticInput.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/tracks/Trays.h"
#include "shell/commands/UserCommand.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

// Builds the exact text the trace records for a mouse command, so whole lines can be compared. In
// these tests event 0 is a move, 1 a left press, 3 its release and 4 the double click.
std::string mouse(std::uint32_t event, std::int32_t x, std::int32_t y)
{
    return "command " + std::to_string(CMD_MOUSE) + " " + std::to_string(event) + " " +
           std::to_string(packPosition(x, y));
}

class MainWindowXvfbTest : public XvfbFixture {
protected:
    void SetUp() override
    {
        XvfbFixture::SetUp();
        // The tests see only the steps they cause.
        trace.clear();
    }
};

TEST_F(MainWindowXvfbTest, TheWindowAppearsAndTheScreenShowsTheBackBuffer)
{
    const std::string found = commandOutput("xdotool search --name 'Grovana Marvane' 2>/dev/null");
    EXPECT_FALSE(found.empty()) << "the window is on the display under its title";

    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle(500);
    const std::string rgb = windowScreenshot("main-window-screen.png", "main-window.png");
    // Three bytes a pixel make 1,440,000 bytes. A shorter picture ends the test before the loop
    // below reads every pixel from it.
    ASSERT_EQ(rgb.size(), std::size_t(800 * 600 * 3));
    ui::Surface* buffer = app->mainWindow.backBuffer();
    ASSERT_NE(buffer, nullptr);
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < 600; ++y)
        for (std::int32_t x = 0; x < 800; ++x) {
            const std::uint32_t screen = rgbPixel(rgb, 800, x, y);
            // The screenshot has no fourth byte, so the buffer's top byte is masked off:
            // 0xFF102030 is compared as 0x102030.
            differing += screen != (buffer->pixel(x, y) & 0x00FFFFFFu);
        }
    EXPECT_EQ(differing, 0) << "pixels of the screenshot that differ from the back buffer";
}

TEST_F(MainWindowXvfbTest, ADoubleClickByXdotoolGivesTheTwoMouseCommands)
{
    const ui::Rect outer = windowOnScreen();
    // Window coordinates, as the trace reports them; xdotool needs screen coordinates, so the
    // window's corner is added below.
    const std::int32_t x = 420;
    const std::int32_t y = 330;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + std::to_string(outer.left + x) + " " +
                         std::to_string(outer.top + y) + " sleep 0.2 click --repeat 2 --delay 60 1"),
              0);
    std::vector<std::string> clicks;
    // Only moves at exactly (420, 330) are dropped. A move recorded anywhere else stays in the
    // list and fails the comparison.
    for (const std::string& command : trace.startingWith("command " + std::to_string(CMD_MOUSE)))
        if (command.rfind(mouse(0, x, y), 0) != 0)  // moves aside
            clicks.push_back(command);
    // The second click still gives its own press and release; the double click event follows them.
    EXPECT_EQ(clicks, (std::vector<std::string>{mouse(1, x, y), mouse(3, x, y), mouse(1, x, y), mouse(3, x, y),
                                                mouse(4, x, y)}));
}

TEST_F(MainWindowXvfbTest, CtrlQAsksTheCloseQuestionEscapeKeepsItRunningEnterEndsIt)
{
    // Real boxes this time, answered by keys a person would press.
    responder.push(0);
    // One entry for each of the two questions, the first answered by Escape and the second by
    // Return.
    responder.push(0);
    const ui::Rect outer = windowOnScreen();
    const std::string crop = windowCrop();
    const std::string shot = artifacts() + "/close-question.png";
    // The sleeps give each question time to open before the next key. The screenshot falls between
    // the first ctrl+q and Escape, so it shows the question. Its status is that of convert, the
    // last command of the pipe, and a failure there sends no more keys.
    const std::string script = "xdotool mousemove --sync " + std::to_string(outer.left + 400) + " " +
                               std::to_string(outer.top + 300) + " sleep 0.3 key ctrl+q sleep 0.8 && import -window root png:- | convert - -crop " +
                               crop + " +repage '" + shot + "' && xdotool key Escape sleep 0.5 key ctrl+q sleep 0.8 key Return";
    std::atomic<int> scriptResult{-1};
    std::thread person([&] { scriptResult = std::system(script.c_str()); });
    // Holds this thread until the program ends, so the keys have to come from the other one,
    // started just before.
    const int result = app->run();
    person.join();
    EXPECT_EQ(scriptResult.load(), 0);
    EXPECT_EQ(result, 0);
    // The order matters: the second question can only come up if Cancel left the program running.
    EXPECT_EQ(trace.only({"close answered Cancel", "close answered OK"}),
              (std::vector<std::string>{"close answered Cancel", "close answered OK"}));
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(MainWindowXvfbTest, AFileDroppedOnTheWindowReachesTheDropCommand)
{
    const std::filesystem::path songs = folder / "Dropped Songs";
    std::filesystem::create_directories(songs);
    const std::vector<std::string> paths = {songs.string()};
    // The pointer is put inside the window first, since the drop call takes paths and no position.
    ASSERT_TRUE(ui::pushMouseMove({400, 300}));
    ASSERT_TRUE(ui::pushDropFiles(paths));
    settle(200);
    EXPECT_EQ(trace.startingWith("command " + std::to_string(CMD_DROP_FILES)).size(), 1u);
    // A dropped folder is shown in the file browser, so its path proves that the command was
    // carried out and not just recorded.
    EXPECT_EQ(fileBrowserList()->folder, songs.string());
}

}  // namespace
