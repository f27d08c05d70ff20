// The main window's input: SDL mouse, wheel, key and drop events pushed
// through the window layer's own path become the commands of the table
// (double clicks with their extra CMD_MOUSE, wheel delta 0 nothing, the
// auto-repeat bit), and the window paints the skin through its back buffer.
#include "OpenBoxSupport.h"
#include "ShellTestSupport.h"

#include "platform/window/SyntheticInput.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TransportDisplay.h"
#include "shell/tracks/Trays.h"
#include "shell/commands/MouseTracker.h"
#include "shell/commands/UserCommand.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::string mouse(std::uint32_t event, std::int32_t x, std::int32_t y)
{
    return "command " + std::to_string(CMD_MOUSE) + " " + std::to_string(event) + " " +
           std::to_string(packPosition(x, y));
}

std::string key(std::uint32_t virtualKey, std::uintptr_t keyData)
{
    return "command " + std::to_string(CMD_KEY) + " " + std::to_string(virtualKey) + " " + std::to_string(keyData);
}

class MainWindowTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        settle();
        trace.clear();
    }
    void TearDown() override
    {
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    // Lets the layer read what was pushed.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::vector<std::string> commands() { return trace.startingWith("command "); }

    std::unique_ptr<Application> app;
};

TEST_F(MainWindowTest, ButtonsBecomeTheEventCodesOfTheTracker)
{
    const struct {
        const char* label;
        std::int32_t button;
        std::uint32_t press;
        std::uint32_t release;
    } cases[] = {{"left", 1, 1, 3}, {"middle", 2, 9, 11}, {"right", 3, 5, 7}};
    std::int32_t x = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        trace.clear();
        x += 50;  // away from the last release: no double click
        ASSERT_TRUE(ui::pushMouseButton({x, 100}, c.button, true));
        ASSERT_TRUE(ui::pushMouseMove({x + 1, 101}));
        ASSERT_TRUE(ui::pushMouseButton({x + 1, 101}, c.button, false));
        settle();
        EXPECT_EQ(commands(), (std::vector<std::string>{mouse(c.press, x, 100), mouse(c.press + 1, x + 1, 101),
                                                        mouse(c.release, x + 1, 101)}));
    }
    trace.clear();
    ASSERT_TRUE(ui::pushMouseMove({600, 500}));
    settle();
    EXPECT_EQ(commands(), (std::vector<std::string>{mouse(0, 600, 500)})) << "a move with no button held";
}

TEST_F(MainWindowTest, ADoubleClickGivesTheReleaseThenTheDoubleClickEvent)
{
    for (int click = 1; click <= 2; ++click) {
        ASSERT_TRUE(ui::pushMouseButton({300, 200}, 1, true, click));
        ASSERT_TRUE(ui::pushMouseButton({300, 200}, 1, false, click));
    }
    settle();
    EXPECT_EQ(commands(), (std::vector<std::string>{mouse(1, 300, 200), mouse(3, 300, 200), mouse(1, 300, 200),
                                                    mouse(3, 300, 200), mouse(4, 300, 200)}));
    trace.clear();
    // Three pixels away is no double click.
    for (std::int32_t x : {400, 403}) {
        ASSERT_TRUE(ui::pushMouseButton({x, 200}, 1, true));
        ASSERT_TRUE(ui::pushMouseButton({x, 200}, 1, false));
    }
    settle();
    EXPECT_EQ(commands(), (std::vector<std::string>{mouse(1, 400, 200), mouse(3, 400, 200), mouse(1, 403, 200),
                                                    mouse(3, 403, 200)}));
}

TEST_F(MainWindowTest, TheWheelGivesItsEventsAndNothingForADeltaOfZero)
{
    ASSERT_TRUE(ui::pushMouseMove({500, 300}));
    settle();
    trace.clear();
    ASSERT_TRUE(ui::pushMouseWheel(1));
    ASSERT_TRUE(ui::pushMouseWheel(0));
    ASSERT_TRUE(ui::pushMouseWheel(-1));
    settle();
    const std::vector<std::string> got = commands();
    ASSERT_EQ(got.size(), 2u) << "delta 0 gives nothing";
    EXPECT_EQ(got[0].rfind("command " + std::to_string(CMD_MOUSE) + " 13 ", 0), 0u) << got[0];
    EXPECT_EQ(got[1].rfind("command " + std::to_string(CMD_MOUSE) + " 14 ", 0), 0u) << got[1];
}

TEST_F(MainWindowTest, KeysCarryTheAutoRepeatBitAndARepeatedEnterDoesNotPlay)
{
    ASSERT_TRUE(ui::pushKey(ui::VK_RETURN, true, false));
    ASSERT_TRUE(ui::pushKey(ui::VK_RETURN, true, true));
    ASSERT_TRUE(ui::pushKey(ui::VK_RETURN, false, false));
    ASSERT_TRUE(ui::pushKey(ui::VK_LEFT, true, true));
    settle();
    const std::vector<std::string> got = commands();
    ASSERT_EQ(got.size(), 3u) << "key-downs only";
    auto keyData = [](const std::string& command) {
        return std::stoull(command.substr(command.rfind(' ') + 1));
    };
    EXPECT_EQ(got[0].rfind(key(13, 0).substr(0, key(13, 0).rfind(' ')), 0), 0u);
    EXPECT_EQ(keyData(got[0]) & ui::KEY_DATA_REPEAT, 0u);
    EXPECT_NE(keyData(got[1]) & ui::KEY_DATA_REPEAT, 0u);
    EXPECT_EQ(got[2].rfind("command " + std::to_string(CMD_KEY) + " 37 ", 0), 0u);
    EXPECT_NE(keyData(got[2]) & ui::KEY_DATA_REPEAT, 0u);
    EXPECT_EQ(trace.only({"SkinUi::onKey", "SkinUi::onCommand"}),
              (std::vector<std::string>{"SkinUi::onKey", "SkinUi::onCommand", "SkinUi::onKey", "SkinUi::onKey"}))
        << "Enter plays once; its repeat is ignored";
}

TEST_F(MainWindowTest, DroppedFilesAreOpenedInTheirOrder)
{
    const std::string wav = (folder / "drop tone.wav").string();
    const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 0.5 sine 440 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sox makes the sound";
    const std::filesystem::path songs = folder / "Dropped Folder";
    std::filesystem::create_directories(songs);
    ASSERT_TRUE(ui::pushMouseMove({400, 300}));
    const std::vector<std::string> paths = {wav, songs.string()};
    ASSERT_TRUE(ui::pushDropFiles(paths));
    settle();
    EXPECT_EQ(trace.startingWith("command " + std::to_string(CMD_DROP_FILES)).size(), 1u);
    EXPECT_EQ(trace.only({"SkinUi::openPath"}).size(), 2u);
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    EXPECT_NE(pool->findByName("drop tone.wav"), nullptr) << "the sound joined the pool";
    EXPECT_EQ(fileBrowserList()->folder, songs.string()) << "the folder went to the browser";
}

TEST_F(MainWindowTest, ThePaintCopiesTheSkinThroughTheBackBuffer)
{
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle();
    ui::Surface* buffer = app->mainWindow.backBuffer();
    ASSERT_NE(buffer, nullptr);
    ui::Surface* screen = ui::windowSurface(app->mainWindow.handle);
    ASSERT_NE(screen, nullptr);
    const SkinImage& skin = skinUi()->skin;
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < 600; ++y)
        for (std::int32_t x = 0; x < 800; ++x)
            differing += screen->pixel(x, y) != buffer->pixel(x, y);
    EXPECT_EQ(differing, 0) << "the screen shows the back buffer";
    // Where no control lies the window shows the skin's own picture (left of
    // the track area above the first row's buttons).
    for (const auto& [x, y] : {std::pair{400, 300}, std::pair{790, 590}, std::pair{140, 78}})
        EXPECT_EQ(buffer->pixel(x, y), skin.pixelAt(x, y)) << x << "," << y;
    EXPECT_FALSE(app->mainWindow.splash.isShown()) << "the first real paint took the splash away";
}

// A splash already on screen is kept as it is: asking again answers at once,
// with the same window, and the next real paint still removes it.
TEST_F(MainWindowTest, ShowingTheSplashAgainKeepsTheOneOnScreen)
{
    const ui::WindowHandle main = app->mainWindow.handle;
    (void)ui::sendMessage(main, MSG_SHOW_SPLASH, 0, 0);
    ASSERT_TRUE(app->mainWindow.splash.isShown());
    const ui::WindowHandle first = app->mainWindow.splash.splashWindow;
    trace.clear();
    EXPECT_TRUE(app->mainWindow.splash.show(main));
    (void)ui::sendMessage(main, MSG_SHOW_SPLASH, 0, 0);
    EXPECT_EQ(app->mainWindow.splash.splashWindow, first);
    EXPECT_TRUE(ui::isWindow(first));
    EXPECT_FALSE(trace.has("SplashScreen::hide")) << "the splash was not made again";
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle();
    EXPECT_FALSE(app->mainWindow.splash.isShown());
    EXPECT_FALSE(ui::isWindow(first));
}

// The knobs show what is in force, so a drag starts from there: the Volume
// knob at full, the tempo and Gain knobs at the current song's values; the
// play-time display shows the position 0.
TEST_F(MainWindowTest, KnobsStartAtTheVolumeTempoAndGainInForce)
{
    ASSERT_NE(skinUi(), nullptr);
    const auto fraction = [](std::int32_t id) {
        const SkinControl* knob = skinUi()->findControl(id);
        return knob != nullptr ? knob->knobFraction() : -1.0;
    };
    EXPECT_DOUBLE_EQ(fraction(CONTROL_ID_VOLUME), 1.0);
    EXPECT_NEAR(fraction(CONTROL_ID_TEMPO), (125.0 - 50.0) / 150.0, 1.0 / 480);
    EXPECT_NEAR(fraction(CONTROL_ID_GAIN), 16384.0 / 32768.0, 1.0 / 480);
    EXPECT_EQ(transportDisplay().playTime(), "00:00:00:00") << "the play position starts at 0";
    EXPECT_EQ(setBpm(170.0), 170.0);
    EXPECT_NEAR(fraction(CONTROL_ID_TEMPO), (170.0 - 50.0) / 150.0, 1.0 / 480);
}

}  // namespace

// A box opened by a press (a browser row whose file was removed since the
// folder was read) takes the mouse: a click on its OK closes it, and the
// press's gesture is over (the next move is no drag, the next press a press).
TEST_F(MainWindowTest, ABoxOpenedByAPressClosesWithAClickOnOk)
{
    const ui::Rect row = removedBrowserRow(folder / "Sounds", "clap.wav");
    ASSERT_GT(row.height(), 0) << "the browser shows the file";
    settle();
    responder.push(0);  // the real box
    OpenBoxHand hand;
    bool clicked = false;
    trace.onStep = [&](const std::string& step) {
        if (step != "alert: Marvane Alert: Error opening file")
            return;
        hand.whenOpen([&](ui::WindowHandle box) {
            const ui::WindowHandle ok = ui::dialogItem(box, ui::IDOK);
            ASSERT_NE(ok, ui::WindowHandle::none);
            ui::Rect r;
            ASSERT_TRUE(ui::windowRect(ok, &r));
            ui::Rect main;
            ASSERT_TRUE(ui::windowRect(app->mainWindow.handle, &main));
            const ui::Point at{(r.left + r.right) / 2 - main.left, (r.top + r.bottom) / 2 - main.top};
            // The press's own release (over the window), then the click.
            ASSERT_TRUE(ui::pushMouseButton({row.left + 40, row.top + 8}, 1, false));
            ASSERT_TRUE(ui::pushMouseMove(at));
            ASSERT_TRUE(ui::pushMouseButton(at, 1, true));
            ASSERT_TRUE(ui::pushMouseButton(at, 1, false));
            clicked = true;
        });
    };
    // Should the click not reach the box, its loop would never end: end it
    // after a generous while, which fails the test instead.
    ModalGuard guard;
    ASSERT_TRUE(ui::pushMouseMove({row.left + 40, row.top + 8}));
    ASSERT_TRUE(ui::pushMouseButton({row.left + 40, row.top + 8}, 1, true));
    settle();
    const bool cancelled = guard.stop();
    trace.onStep = nullptr;
    EXPECT_TRUE(hand.ran() && clicked) << "the box opened";
    EXPECT_FALSE(cancelled) << "the click on OK closed the box";
    EXPECT_EQ(trace.only({"mouse gesture cancelled"}).size(), 1u);
    EXPECT_TRUE(ui::detail::state().modal.empty());
    EXPECT_EQ(ui::captureWindow(), ui::WindowHandle::none);
    MouseTracker* tracker = mouseTracker();
    ASSERT_NE(tracker, nullptr);
    EXPECT_FALSE(tracker->leftDown());
    EXPECT_EQ(tracker->hotControl(), 0);

    // The program goes on: a move is a move, a click a press and a release.
    trace.clear();
    ASSERT_TRUE(ui::pushMouseMove({600, 500}));
    settle();
    ASSERT_TRUE(ui::pushMouseButton({620, 500}, 1, true));
    ASSERT_TRUE(ui::pushMouseButton({620, 500}, 1, false));
    settle();
    EXPECT_EQ(commands(),
              (std::vector<std::string>{mouse(0, 600, 500), mouse(1, 620, 500), mouse(3, 620, 500)}));
}
