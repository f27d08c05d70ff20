// The window on an X desktop (run under xvfb-run, label "xvfb"; skips
// without a display), driven with xdotool:
// - a fast drag of the window by its background follows the pointer and
//   leaves the window where it was let go;
// - a knob turned while the window sticks out above the screen turns it and
//   the program lives on (the pointer is held on what lies on the screen);
// - a click on a knob without a move keeps its value, the window on the
//   screen or sticking out above it;
// - in fullscreen a knob turns over its whole range (the pointer is held on
//   the scaled window, not on its first 800 x 600 pixels);
// - the program itself (the built binary, its own process): SIGTERM ends it
//   at once without the quit question, and a display that goes away ends
//   it without a memory fault.
#include "XvfbFixture.h"

#include "core/CriticalSection.h"
#include "shell/controls/SkinControl.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

std::string textOf(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WindowOnTheDesktop : public XvfbFixture {
protected:
    // The window's X id, found by this process's id.
    std::string windowId()
    {
        std::istringstream ids(commandOutput("xdotool search --pid " + std::to_string(::getpid()) + " 2>/dev/null"));
        std::string id;
        ids >> id;
        return id;
    }
    // A point of the window's background (no control, only the window's own area).
    static std::optional<ui::Point> backgroundPoint()
    {
        CriticalSectionLock guard(skinUi()->lock);
        SkinUi& skin = *skinUi();
        for (std::int32_t y = 20; y < 580; y += 7)
            for (std::int32_t x = 20; x < 780; x += 7) {
                bool onControl = false;
                for (const SkinControl* c = skin.controls; c != nullptr && !onControl; c = c->next)
                    onControl = c->hitTest(skin.skin, x, y) || c->rect().contains({x, y});
                if (onControl)
                    continue;
                for (const SkinArea* a = skin.areas; a != nullptr; a = a->next)
                    if (a->contains(x, y)) {
                        if (a->id == AREA_ID_WINDOW)
                            return ui::Point{x, y};
                        break;
                    }
            }
        return std::nullopt;
    }
    std::string at(const ui::Rect& outer, std::int32_t x, std::int32_t y)
    {
        return std::to_string(outer.left + x) + " " + std::to_string(outer.top + y);
    }
    static ui::Rect tempoKnob()
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* tempo = skinUi()->findControl(CONTROL_ID_TEMPO);
        EXPECT_NE(tempo, nullptr);
        return tempo != nullptr ? tempo->rect() : ui::Rect{};
    }
    static void setTempo(double bpm)
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(setBpm(bpm), bpm);
    }
};

TEST_F(WindowOnTheDesktop, AFastBackgroundDragFollowsThePointerAndEndsWhereItWasLetGo)
{
    const std::optional<ui::Point> background = backgroundPoint();
    ASSERT_TRUE(background.has_value()) << "the skin shows some background";
    const ui::Rect start = windowOnScreen();
    constexpr std::int32_t dx = 240;
    constexpr std::int32_t dy = -90;
    // Ten quick steps with no waiting for the window between them.
    std::string script = "xdotool mousemove --sync " + at(start, background->x, background->y) +
                         " sleep 0.2 mousedown 1 sleep 0.1";
    for (int i = 1; i <= 10; ++i)
        script += " mousemove " + at(start, background->x + dx * i / 10, background->y + dy * i / 10);
    script += " mouseup 1";
    ASSERT_EQ(runServing(script), 0);
    settle(500);
    const ui::Rect end = windowOnScreen();
    EXPECT_EQ(end.left, start.left + dx) << "from " << start.left;
    EXPECT_EQ(end.top, start.top + dy) << "from " << start.top;
    // The display agrees.
    const std::string geometry = commandOutput("xdotool getwindowgeometry " + windowId());
    EXPECT_NE(geometry.find("Position: " + std::to_string(start.left + dx) + "," + std::to_string(start.top + dy)),
              std::string::npos)
        << geometry;
}

TEST_F(WindowOnTheDesktop, AKnobTurnsWhileTheWindowSticksOutAboveTheScreen)
{
    ui::Rect knob;
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* tempo = skinUi()->findControl(CONTROL_ID_TEMPO);
        ASSERT_NE(tempo, nullptr);
        knob = tempo->rect();
    }
    // The window's top above the screen, the knob still on it.
    const std::int32_t above = std::min(120, knob.top - 10);
    ASSERT_GT(above, 0);
    const std::string id = windowId();
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(runServing("xdotool windowmove " + id + " 150 " + std::to_string(-above)), 0);
    settle(400);
    const ui::Rect outer = windowOnScreen();
    ASSERT_LT(outer.top, 0) << "the window sticks out above the screen";
    const double before = currentBpm();
    const std::int32_t x = knob.left + knob.width() / 2;
    const std::int32_t y = knob.top + knob.height() / 2;
    std::string script = "xdotool mousemove --sync " + at(outer, x, y) + " sleep 0.2 mousedown 1 sleep 0.3";
    for (int i = 1; i <= 6; ++i)
        script += " mousemove_relative --sync 0 -15 sleep 0.1";
    script += " mouseup 1 sleep 0.3";
    ASSERT_EQ(runServing(script), 0);
    settle(300);
    EXPECT_NE(currentBpm(), before) << "the knob turned";
    // Still here, and the pointer is free again.
    ASSERT_EQ(runServing("xdotool mousemove --sync 5 900"), 0);
    EXPECT_NE(commandOutput("xdotool getmouselocation").find("x:5 y:900"), std::string::npos);
}

TEST_F(WindowOnTheDesktop, AClickOnAKnobWithoutAMoveKeepsItsValueWhereverTheWindowIs)
{
    const ui::Rect knob = tempoKnob();
    // At 190 bpm the knob's drag starts 40 pixels below the window's top.
    constexpr double bpm = 190.0;
    const std::int32_t above = std::min(120, knob.top - 10);
    ASSERT_GT(above, 600 - std::int32_t((bpm - 50.0) / 150.0 * 599.0 + 1.0)) << "the drag's start lies above the screen";
    const std::string id = windowId();
    ASSERT_FALSE(id.empty());
    const std::int32_t x = knob.left + knob.width() / 2;
    const std::int32_t y = knob.top + knob.height() / 2;
    for (const std::int32_t top : {200, -above}) {
        SCOPED_TRACE("window top " + std::to_string(top));
        ASSERT_EQ(runServing("xdotool windowmove " + id + " 150 " + std::to_string(top)), 0);
        settle(400);
        const ui::Rect outer = windowOnScreen();
        ASSERT_EQ(outer.top, top);
        setTempo(bpm);
        ASSERT_EQ(runServing("xdotool mousemove --sync " + at(outer, x, y) +
                             " sleep 0.2 mousedown 1 sleep 0.4 mouseup 1 sleep 0.3"),
                  0);
        settle(300);
        EXPECT_EQ(currentBpm(), bpm) << "a press and a release without a move";
    }
}

TEST_F(WindowOnTheDesktop, InFullscreenAKnobTurnsOverItsWholeRange)
{
    dispatchCommand(CMD_FULLSCREEN_ON, 0, 0);
    settle(800);
    ASSERT_TRUE(ui::isFullscreen());
    // The 800 x 600 picture scaled onto the display, centred.
    const ui::Size display = ui::desktopSize();
    std::int32_t shownWidth = display.width;
    std::int32_t shownHeight = display.width * 600 / 800;
    if (shownHeight > display.height) {
        shownHeight = display.height;
        shownWidth = display.height * 800 / 600;
    }
    ASSERT_GT(shownHeight, 600) << "the display is larger than the window";
    const std::int32_t left = (display.width - shownWidth) / 2;
    const std::int32_t top = (display.height - shownHeight) / 2;
    const ui::Rect knob = tempoKnob();
    const std::int32_t x = left + (knob.left + knob.width() / 2) * shownWidth / 800;
    const std::int32_t y = top + (knob.top + knob.height() / 2) * shownHeight / 600;
    // Far down, then far up: each end of the tempo's range.
    for (const auto& [step, bpm] : {std::pair{40, 50.0}, std::pair{-40, 200.0}}) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::string script = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                             " sleep 0.2 mousedown 1 sleep 0.3";
        for (int i = 0; i < 30; ++i)
            script += " mousemove_relative -- 0 " + std::to_string(step) + " sleep 0.03";
        script += " mouseup 1 sleep 0.3";
        ASSERT_EQ(runServing(script), 0);
        settle(300);
        EXPECT_EQ(currentBpm(), bpm);
    }
    dispatchCommand(CMD_FULLSCREEN_OFF, 0, 0);
    settle(400);
}

// The built program in a folder of its own, in its own process.
class TheProgram : public ShellFixture {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        ShellFixture::SetUp();
        const std::filesystem::path built = std::filesystem::path(MARVANE_TEST_BINARY_DIR).parent_path();
        ASSERT_TRUE(std::filesystem::exists(built / "marvane"));
        std::filesystem::copy_file(built / "marvane", folder / "marvane");
        if (std::filesystem::exists(built / "lame_enc.so"))
            std::filesystem::copy_file(built / "lame_enc.so", folder / "lame_enc.so");
        errors = (folder / "stderr.txt").string();
    }
    void TearDown() override
    {
        for (pid_t pid : {program, server})
            if (pid > 0) {
                (void)::kill(pid, SIGKILL);
                (void)::waitpid(pid, nullptr, 0);
            }
        ShellFixture::TearDown();
    }
    static pid_t spawn(const std::vector<std::string>& argv, const std::string& display, const std::string& errorFile)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            // Every output plays through the dummy driver's one stream.
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The X client libraries keep allocations past exit (as for every
            // window test); memory faults still end the run with a report.
            ::setenv("ASAN_OPTIONS", "halt_on_error=1:detect_leaks=0", 1);
            if (FILE* f = std::fopen(errorFile.c_str(), "w"))
                (void)::dup2(::fileno(f), 2);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        return pid;
    }
    // The exit status once the process ended within the time, else nothing.
    static std::optional<int> waitEnd(pid_t& pid, int seconds)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            ::usleep(50000);
        }
        return std::nullopt;
    }
    // The program's window shows on the display.
    static bool windowShows(pid_t pid, const std::string& display, int seconds)
    {
        for (int i = 0; i < seconds * 4; ++i) {
            if (!commandOutput("DISPLAY=" + display + " xdotool search --pid " + std::to_string(pid) + " 2>/dev/null")
                     .empty())
                return true;
            ::usleep(250000);
        }
        return false;
    }

    std::string errors;
    pid_t program = -1;
    pid_t server = -1;
};

TEST_F(TheProgram, SigtermEndsItWithoutTheQuitQuestion)
{
    const std::string display = std::getenv("DISPLAY");
    program = spawn({(folder / "marvane").string()}, display, errors);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(windowShows(program, display, 60)) << textOf(errors);
    ::sleep(1);
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    const std::optional<int> status = waitEnd(program, 20);
    ASSERT_TRUE(status.has_value()) << "SIGTERM ended the program (no question waits for an answer)";
    EXPECT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string text = textOf(errors);
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
}

TEST_F(TheProgram, ADisplayThatGoesAwayEndsItWithoutAMemoryFault)
{
    // A display of its own, to take away.
    const std::string display = ":" + std::to_string(70 + ::getpid() % 20);
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    server = ::fork();
    if (server == 0) {
        (void)::freopen("/dev/null", "w", stderr);
        ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(server, 0);
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        ::usleep(100000);
    ASSERT_TRUE(std::filesystem::exists(socket)) << "Xvfb " << display << " started";
    program = spawn({(folder / "marvane").string()}, display, errors);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(windowShows(program, display, 60)) << textOf(errors);
    ::sleep(1);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    (void)::waitpid(server, nullptr, 0);
    server = -1;
    const std::optional<int> status = waitEnd(program, 30);
    ASSERT_TRUE(status.has_value()) << "the program ended with its display";
    const std::string text = textOf(errors);
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
}

}  // namespace
