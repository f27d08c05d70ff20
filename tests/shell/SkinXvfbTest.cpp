// The skinned window on an X display (run under xvfb-run, label "xvfb";
// skips without a display): a screenshot of the started program equals the
// back buffer painted from the default skin, and a drag made by xdotool on
// the volume knob changes the volume the players use and leaves the cursor
// where the press was.
#include "ShellTestSupport.h"

#include "engine/DirectSoundOutput.h"
#include "shell/CommandDispatcher.h"
#include "shell/SkinTables.h"
#include "shell/UserCommand.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

namespace {

constexpr std::int32_t CONTROL_ID_VOLUME_KNOB = 7;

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

class SkinXvfbTest : public ShellFixture {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        settle(400);
    }
    void TearDown() override
    {
        if (app) {
            app->exit();
            app.reset();
        }
        ShellFixture::TearDown();
    }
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
    [[nodiscard]] static std::string artifacts()
    {
        const std::string folder = std::string(MARVANE_TEST_BINARY_DIR) + "/artifacts";
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::unique_ptr<Application> app;
};

TEST_F(SkinXvfbTest, AScreenshotOfTheStartedProgramEqualsTheBackBuffer)
{
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle(500);
    const ui::Rect outer = windowOnScreen();
    const std::string shot = artifacts() + "/skin-screen.png";
    ASSERT_EQ(runServing("import -window root '" + shot + "'"), 0);
    const std::string crop = std::to_string(outer.width()) + "x" + std::to_string(outer.height()) + "+" +
                             std::to_string(outer.left) + "+" + std::to_string(outer.top);
    (void)std::system(("convert '" + shot + "' -crop " + crop + " +repage '" + artifacts() + "/skin-window.png'").c_str());
    const std::string rgb = commandOutput("convert '" + shot + "' -crop " + crop + " +repage -depth 8 rgb:-");
    ASSERT_EQ(rgb.size(), std::size_t(800 * 600 * 3));
    ui::Surface* buffer = app->mainWindow.backBuffer();
    ASSERT_NE(buffer, nullptr);
    std::int64_t differing = 0;
    std::set<std::uint32_t> colours;
    for (std::int32_t y = 0; y < 600; ++y)
        for (std::int32_t x = 0; x < 800; ++x) {
            const std::size_t at = (std::size_t(y) * 800 + std::size_t(x)) * 3;
            const std::uint32_t screen = (std::uint32_t(std::uint8_t(rgb[at])) << 16) |
                                         (std::uint32_t(std::uint8_t(rgb[at + 1])) << 8) |
                                         std::uint32_t(std::uint8_t(rgb[at + 2]));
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
