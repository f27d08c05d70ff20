#pragma once
// The whole program started in-process on SDL's dummy video driver, for the
// shell's end-to-end tests: serving the window while waiting, whether any
// sample is still being analysed, a click through the window's own mouse
// path, and SDL's "disk" audio driver for tests that listen to the output.
// All of it runs on the test's (the UI) thread.
#include "ShellTestSupport.h"

#include "editors/BuiltinEditors.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/Application.h"
#include "shell/hosts/BuiltinMajors.h"
#include "PoolAnalysis.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

class AppFixture : public ShellFixture {
protected:
    // Serves the window every `stepMs` until `done` holds or `milliseconds`
    // are up; whether `done` held at the end.
    static bool serve(const std::function<bool()>& done, int milliseconds, int stepMs = 5)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            (void)pump();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        }
        return done();
    }
    // Whether any sample of the pool is still being analysed.
    static bool analysing() { return poolAnalysing(); }
    // Moves to `at`, presses and releases the left button, serving the
    // window 30, 30 and 60 ms after each.
    static void click(ui::Point at)
    {
        ASSERT_TRUE(ui::pushMouseMove(at));
        serve([] { return false; }, 30);
        ASSERT_TRUE(ui::pushMouseButton(at, 1, true));
        serve([] { return false; }, 30);
        ASSERT_TRUE(ui::pushMouseButton(at, 1, false));
        serve([] { return false; }, 60);
    }

    // Makes and starts the program, then serves it `settleMs` (every
    // `stepMs`); false when it did not start.
    [[nodiscard]] bool startApp(int settleMs, int stepMs = 5)
    {
        app = std::make_unique<Application>();
        if (!app->init(0, 0, "", ui::SW_SHOWDEFAULT))
            return false;
        (void)serve([] { return false; }, settleMs, stepMs);
        return true;
    }
    // Lets analysis end (up to `analysisMs`, serving every `stepMs`), then
    // ends the program, if any.
    void stopApp(int analysisMs, int stepMs = 5)
    {
        if (!app)
            return;
        (void)serve([] { return !analysing(); }, analysisMs, stepMs);
        app->exit();
        app.reset();
    }

    // A stereo 44100 Hz sound made by sox in the fixture's folder (encoded
    // by lame when `mp3`), opened into the pool once its analysis ended.
    Sample* soxPoolSample(const std::string& name, const std::string& effects, bool mp3 = false)
    {
        const std::string wav = (folder / (name + ".wav")).string();
        std::string command = "sox -D -n -r 44100 -b 16 -c 2 '" + wav + "' " + effects + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string path = wav;
        if (mp3) {
            path = (folder / (name + ".mp3")).string();
            command = "lame --quiet -b 128 '" + wav + "' '" + path + "'";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
        }
        std::int32_t error = -1;
        Sample* sample = SamplePool::instance()->openSample(path, true, &error, false);
        EXPECT_NE(sample, nullptr) << path;
        EXPECT_TRUE(serve([] { return !analysing(); }, 30000));
        return sample;
    }

    // SDL's disk driver plays in real time into `recording` (set before the
    // program opens its device).
    static void useDiskAudio(const std::string& recording)
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");
    }
    // Removes `recording`; the disk driver writes to /dev/null again.
    static void endDiskAudio(const std::string& recording)
    {
        std::error_code ignored;
        std::filesystem::remove(recording, ignored);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }

    // A SetUp: the built-in editors registered, SDL's disk driver writing
    // `recording`, the fixture's folder, and the program started and served
    // 50 ms; false when it did not start.
    [[nodiscard]] bool startStudio(const std::string& recording)
    {
        useDiskAudio(recording);
        registerBuiltinEditors();
        ShellFixture::SetUp();
        return startApp(50);
    }
    // The TearDown that undoes startStudio.
    void stopStudio(const std::string& recording)
    {
        stopApp(4000);
        endDiskAudio(recording);
        ShellFixture::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
    }

    std::unique_ptr<Application> app;
};
