// A box that opens during a press, on an X display driven by xdotool (run
// under xvfb-run, label "xvfb"): a press on a browser row whose file was
// removed shows "Error opening file"; a click on its OK closes it and the
// window goes on taking clicks. Started with no sound device, one Return
// ends the start-up alert.
#include "OpenBoxSupport.h"
#include "XvfbFixture.h"

#include "shell/commands/MouseTracker.h"
#include "shell/commands/UserCommand.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

class OpenBoxXvfbTest : public XvfbFixture {};

std::string at(std::int32_t x, std::int32_t y) { return std::to_string(x) + " " + std::to_string(y); }

TEST_F(OpenBoxXvfbTest, ABoxOpenedByARowPressClosesWithAClickOnOk)
{
    const ui::Rect row = removedBrowserRow(folder / "Sounds", "clap.wav");
    ASSERT_GT(row.height(), 0) << "the browser shows the file";
    settle(300);
    const ui::Rect outer = windowOnScreen();

    responder.push(0);  // the real box
    OpenBoxHand hand;
    std::thread clicker;
    trace.onStep = [&](const std::string& step) {
        if (step != "alert: Marvane Alert: Error opening file")
            return;
        hand.whenOpen([&](ui::WindowHandle box) {
            ui::Rect ok;
            ASSERT_TRUE(ui::windowRect(ui::dialogItem(box, ui::IDOK), &ok));
            const std::string command =
                "xdotool sleep 0.3 mousemove --sync " + at((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2) +
                " sleep 0.3 click 1";
            clicker = std::thread([command] { (void)std::system(command.c_str()); });
        });
    };
    // A click that never reaches the box would leave it open for good.
    ModalGuard guard(400);
    const std::int32_t x = outer.left + row.left + 40;
    const std::int32_t y = outer.top + row.top + 8;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at(x, y) + " sleep 0.2 mousedown 1 sleep 0.3 mouseup 1"), 0);
    const bool cancelled = guard.stop();
    if (clicker.joinable())
        clicker.join();
    trace.onStep = nullptr;
    ASSERT_TRUE(hand.ran()) << "the box opened";
    EXPECT_FALSE(cancelled) << "the click on OK closed the box";
    EXPECT_TRUE(ui::detail::state().modal.empty());
    EXPECT_EQ(trace.only({"mouse gesture cancelled"}).size(), 1u);

    // The window takes clicks again: a press and a release, not a drag.
    trace.clear();
    const std::int32_t cx = 620;
    const std::int32_t cy = 300;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at(outer.left + cx, outer.top + cy) + " sleep 0.2 click 1"), 0);
    const std::vector<std::string> mice = trace.startingWith("command " + std::to_string(CMD_MOUSE) + " ");
    const auto event = [&](std::uint32_t code) {
        return "command " + std::to_string(CMD_MOUSE) + " " + std::to_string(code) + " " +
               std::to_string(packPosition(cx, cy));
    };
    EXPECT_NE(std::find(mice.begin(), mice.end(), event(1)), mice.end()) << "a press";
    EXPECT_NE(std::find(mice.begin(), mice.end(), event(3)), mice.end()) << "a release";
    for (const std::string& m : mice)
        EXPECT_EQ(m.rfind("command " + std::to_string(CMD_MOUSE) + " 2 ", 0), std::string::npos) << m;
}

}  // namespace

namespace {

// Started with no sound device (an audio driver that does not exist) on a
// real display: the start-up alert is up over the splash, and one Return
// typed with xdotool ends it; the window then shows.
class NoSoundDeviceXvfbTest : public ShellFixture {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ShellFixture::SetUp();
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    }
    void TearDown() override
    {
        if (app) {
            app->exit();
            app.reset();
        }
        ShellFixture::TearDown();
    }
    std::unique_ptr<Application> app;
};

TEST_F(NoSoundDeviceXvfbTest, OneReturnEndsTheStartUpAlert)
{
    for (int i = 0; i < 8; ++i)
        responder.push(0);  // every box a real one
    ModalGuard typist(200, [] { (void)std::system("xdotool sleep 1.5 key Return"); });
    app = std::make_unique<Application>();
    const bool started = app->init(0, 0, "", ui::SW_SHOWDEFAULT);
    const bool cancelled = typist.stop();
    EXPECT_TRUE(started);
    EXPECT_FALSE(cancelled) << "the start-up went on after one Return";
    const std::vector<std::string> shown = responder.shown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Marvane Alert: Marvane failed to open your audio device driver"),
              1);
    EXPECT_TRUE(ui::isWindowVisible(app->mainWindow.handle));
}

}  // namespace
