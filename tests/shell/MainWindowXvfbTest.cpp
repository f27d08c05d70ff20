// The real window on an X display (run under xvfb-run, label "xvfb"; skips
// without a display): it appears, a screenshot of the screen equals the back
// buffer, a double click made by xdotool gives the two CMD_MOUSE commands,
// and files dropped through the layer's drop path reach CMD_DROP_FILES.
#include "ShellTestSupport.h"

#include "platform/SyntheticInput.h"
#include "shell/CommandDispatcher.h"
#include "shell/Trays.h"
#include "shell/UserCommand.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        (void)pclose(pipe);
    }
    return out;
}

std::string mouse(std::uint32_t event, std::int32_t x, std::int32_t y)
{
    return "command " + std::to_string(CMD_MOUSE) + " " + std::to_string(event) + " " +
           std::to_string(packPosition(x, y));
}

class MainWindowXvfbTest : public ShellFixture {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        // The real video driver: the dummy one the other tests use shows nothing.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        settle(400);
        trace.clear();
    }
    void TearDown() override
    {
        if (app) {
            app->exit();
            app.reset();
        }
        ShellFixture::TearDown();
    }
    // Serves the window for a while (X needs time to map and present).
    void settle(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Runs a command on its own thread while the window keeps being served.
    int runServing(const std::string& command)
    {
        std::atomic<bool> done{false};
        int result = -1;
        std::thread runner([&] {
            result = std::system(command.c_str());
            done = true;
        });
        while (!done.load())
            settle(10);
        runner.join();
        settle(300);
        return result;
    }
    [[nodiscard]] ui::Rect windowOnScreen() const
    {
        ui::Rect outer;
        EXPECT_TRUE(ui::windowRect(app->mainWindow.handle, &outer));
        return outer;
    }

    std::unique_ptr<Application> app;
};

TEST_F(MainWindowXvfbTest, TheWindowAppearsAndTheScreenShowsTheBackBuffer)
{
    const std::string found = commandOutput("xdotool search --name 'Grovana Marvane' 2>/dev/null");
    EXPECT_FALSE(found.empty()) << "the window is on the display under its title";

    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle(500);
    const ui::Rect outer = windowOnScreen();
    const std::string artifacts = std::string(MARVANE_TEST_BINARY_DIR) + "/artifacts";
    std::filesystem::create_directories(artifacts);
    const std::string shot = artifacts + "/main-window-screen.png";
    ASSERT_EQ(runServing("import -window root '" + shot + "'"), 0);
    const std::string crop = std::to_string(outer.width()) + "x" + std::to_string(outer.height()) + "+" +
                             std::to_string(outer.left) + "+" + std::to_string(outer.top);
    (void)std::system(("convert '" + shot + "' -crop " + crop + " +repage '" + artifacts + "/main-window.png'").c_str());
    const std::string rgb = commandOutput("convert '" + shot + "' -crop " + crop + " +repage -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), std::size_t(800 * 600 * 3));
    ui::Surface* buffer = app->mainWindow.backBuffer();
    ASSERT_NE(buffer, nullptr);
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < 600; ++y)
        for (std::int32_t x = 0; x < 800; ++x) {
            const std::size_t at = (std::size_t(y) * 800 + std::size_t(x)) * 3;
            const std::uint32_t screen = (std::uint32_t(std::uint8_t(rgb[at])) << 16) |
                                         (std::uint32_t(std::uint8_t(rgb[at + 1])) << 8) |
                                         std::uint32_t(std::uint8_t(rgb[at + 2]));
            differing += screen != (buffer->pixel(x, y) & 0x00FFFFFFu);
        }
    EXPECT_EQ(differing, 0) << "pixels of the screenshot that differ from the back buffer";
}

TEST_F(MainWindowXvfbTest, ADoubleClickByXdotoolGivesTheTwoMouseCommands)
{
    const ui::Rect outer = windowOnScreen();
    const std::int32_t x = 420;
    const std::int32_t y = 330;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + std::to_string(outer.left + x) + " " +
                         std::to_string(outer.top + y) + " sleep 0.2 click --repeat 2 --delay 60 1"),
              0);
    std::vector<std::string> clicks;
    for (const std::string& command : trace.startingWith("command " + std::to_string(CMD_MOUSE)))
        if (command.rfind(mouse(0, x, y), 0) != 0)  // moves aside
            clicks.push_back(command);
    EXPECT_EQ(clicks, (std::vector<std::string>{mouse(1, x, y), mouse(3, x, y), mouse(1, x, y), mouse(3, x, y),
                                                mouse(4, x, y)}));
}

TEST_F(MainWindowXvfbTest, CtrlQAsksTheCloseQuestionEscapeKeepsItRunningEnterEndsIt)
{
    // Real boxes this time, answered by keys a person would press.
    responder.push(0);
    responder.push(0);
    const std::string artifacts = std::string(MARVANE_TEST_BINARY_DIR) + "/artifacts";
    std::filesystem::create_directories(artifacts);
    const ui::Rect outer = windowOnScreen();
    const std::string crop = std::to_string(outer.width()) + "x" + std::to_string(outer.height()) + "+" +
                             std::to_string(outer.left) + "+" + std::to_string(outer.top);
    const std::string shot = artifacts + "/close-question.png";
    const std::string script = "xdotool mousemove --sync " + std::to_string(outer.left + 400) + " " +
                               std::to_string(outer.top + 300) + " sleep 0.3 key ctrl+q sleep 0.8 && import -window root png:- | convert - -crop " +
                               crop + " +repage '" + shot + "' && xdotool key Escape sleep 0.5 key ctrl+q sleep 0.8 key Return";
    std::atomic<int> scriptResult{-1};
    std::thread person([&] { scriptResult = std::system(script.c_str()); });
    const int result = app->run();
    person.join();
    EXPECT_EQ(scriptResult.load(), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(trace.only({"close answered Cancel", "close answered OK"}),
              (std::vector<std::string>{"close answered Cancel", "close answered OK"}));
    EXPECT_TRUE(std::filesystem::exists(shot));
}

TEST_F(MainWindowXvfbTest, AFileDroppedOnTheWindowReachesTheDropCommand)
{
    const std::filesystem::path songs = folder / "Dropped Songs";
    std::filesystem::create_directories(songs);
    const std::vector<std::string> paths = {songs.string()};
    ASSERT_TRUE(ui::pushMouseMove({400, 300}));
    ASSERT_TRUE(ui::pushDropFiles(paths));
    settle(200);
    EXPECT_EQ(trace.startingWith("command " + std::to_string(CMD_DROP_FILES)).size(), 1u);
    EXPECT_EQ(fileBrowserList()->folder, songs.string());
}

}  // namespace
