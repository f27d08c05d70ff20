#pragma once
// Shared by the shell's tests on a real X display (label "xvfb", run under
// xvfb-run): the program started on SDL's x11 driver, served while outside
// tools (xdotool, ImageMagick) act on the screen, and a screenshot of the
// window read back as RGB bytes for comparing with the back buffer. A test
// skips when there is no display. UI thread only; the fixture owns the
// Application for the length of one test.
#include "ShellTestSupport.h"

#include "editors/BuiltinEditors.h"
#include "shell/hosts/BuiltinMajors.h"

#include "core/CriticalSection.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/Trays.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Runs a shell command and returns what it wrote on its standard output.
inline std::string commandOutput(const std::string& command)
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

class XvfbFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        // The real video driver: the dummy one the other tests use shows nothing.
        setenv("SDL_VIDEODRIVER", "x11", 1);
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
    // Opens a sound file into the pool as the window does, then serves the
    // window until its analysis has ended: the analysis may hand the sound's
    // tempo to the song, so boxes are placed after it. Null when the pool
    // does not hold the sound.
    Sample* openAnalysed(const std::string& path)
    {
        {
            CriticalSectionLock guard(skinUi()->lock);
            skinUi()->openPath(0, std::uintptr_t(ui::toParam(app->mainWindow.handle)), path);
        }
        Sample* sample = SamplePool::instance()->findByName(std::filesystem::path(path).filename().string());
        if (sample == nullptr)
            return nullptr;
        for (int i = 0; i < 400 && sample->analysisThread && sample->analysisThread->isRunning(); ++i)
            settle(50);
        settle(200);
        return sample;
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
    // ImageMagick's geometry of the window on the screen ("WxH+X+Y").
    [[nodiscard]] std::string windowCrop() const
    {
        const ui::Rect outer = windowOnScreen();
        return std::to_string(outer.width()) + "x" + std::to_string(outer.height()) + "+" +
               std::to_string(outer.left) + "+" + std::to_string(outer.top);
    }
    // The folder kept as build artifacts; made on first use.
    [[nodiscard]] static std::string artifacts()
    {
        const std::string folder = std::string(MARVANE_TEST_BINARY_DIR) + "/artifacts";
        std::filesystem::create_directories(folder);
        return folder;
    }
    // Takes a screenshot of the whole screen into artifacts()/screenName, keeps
    // the window's part as artifacts()/windowName, and returns that part as
    // 8-bit RGB bytes, row by row (empty when the screenshot failed).
    [[nodiscard]] std::string windowScreenshot(const std::string& screenName, const std::string& windowName)
    {
        const std::string crop = windowCrop();
        const std::string shot = artifacts() + "/" + screenName;
        // A busy X server can refuse one grab; a person would simply look again.
        int taken = -1;
        for (int attempt = 0; attempt < 3 && taken != 0; ++attempt) {
            if (attempt > 0)
                settle(500);
            taken = runServing("import -window root '" + shot + "'");
        }
        EXPECT_EQ(taken, 0) << "import -window root";
        if (taken != 0)
            return {};
        (void)std::system(
            ("convert '" + shot + "' -crop " + crop + " +repage '" + artifacts() + "/" + windowName + "'").c_str());
        return commandOutput("convert '" + shot + "' -crop " + crop + " +repage -depth 8 rgb:-");
    }
    // The tray row that shows the sound whose name begins so, null when
    // none (caller holds the UI lock).
    static const SkinControl* trayRowOf(const std::string& prefix)
    {
        for (std::int32_t id = TRAY_ROW_FIRST_ID; id <= TRAY_ROW_LAST_ID; ++id)
            if (const SkinControl* c = skinUi()->findControl(id);
                c != nullptr && c->sample != nullptr && c->sample->name.rfind(prefix, 0) == 0)
                return c;
        return nullptr;
    }
    // A sound's frames as 16-bit values, channels interleaved.
    static std::vector<std::int16_t> sampleValues(Sample* s)
    {
        const std::int32_t frames = s->functions.getFrameCount(s);
        const std::int32_t channels = s->functions.getChannels(s);
        std::vector<std::int16_t> values(std::size_t(frames) * std::size_t(channels));
        SampleReadRequest r;
        r.data = values.data();
        r.frames = frames;
        r.rate = s->functions.getSampleRate(s);
        r.channels = channels;
        r.bits = 16;
        EXPECT_EQ(s->functions.readFrames(s, 0, frames, &r), frames);
        return values;
    }
    // The pixel at (x, y) of RGB bytes width pixels wide, as 0x00RRGGBB.
    [[nodiscard]] static std::uint32_t rgbPixel(const std::string& rgb, std::int32_t width, std::int32_t x,
                                                std::int32_t y)
    {
        const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return (std::uint32_t(std::uint8_t(rgb[at])) << 16) | (std::uint32_t(std::uint8_t(rgb[at + 1])) << 8) |
               std::uint32_t(std::uint8_t(rgb[at + 2]));
    }

    std::unique_ptr<Application> app;
};

// The same with the built-in editors registered, as the program has them.
class XvfbEditorsFixture : public XvfbFixture {
protected:
    void SetUp() override
    {
        registerBuiltinEditors();
        XvfbFixture::SetUp();
    }
    void TearDown() override
    {
        XvfbFixture::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }
};
