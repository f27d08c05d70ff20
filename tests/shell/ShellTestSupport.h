#pragma once
// Shared by the shell's tests: the program started in-process on SDL's dummy
// video driver and its disk audio driver with a settings folder of its own,
// a recorder of the shell's steps (with the thread and the UI lock depth each
// ran at), and a responder that answers message boxes from a script.
#include "core/Thread.h"
#include "platform/ProgramFolder.h"
#include "platform/window/WindowLayer.h"
#include "shell/Application.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct TracedStep {
    std::string name;
    std::uint32_t thread = 0;
    std::uint32_t lockDepth = 0;
};

class TraceRecorder final : public ShellTraceSink {
public:
    void step(std::string_view name) override
    {
        const SkinUi* skin = skinUi();
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard guard(mutex);
            steps.push_back({std::string(name), currentThreadId(), skin != nullptr ? skin->lock.heldLevels() : 0});
            hook = onStep;
        }
        if (hook)
            hook(std::string(name));
    }
    // Called after each step is recorded, on the step's thread.
    std::function<void(const std::string&)> onStep;
    bool failStep(std::string_view name) override
    {
        std::lock_guard guard(mutex);
        return failing.count(std::string(name)) != 0;
    }
    void fail(const std::string& name)
    {
        std::lock_guard guard(mutex);
        failing.insert(name);
    }
    void clear()
    {
        std::lock_guard guard(mutex);
        steps.clear();
    }
    std::vector<TracedStep> all()
    {
        std::lock_guard guard(mutex);
        return steps;
    }
    // The names of the recorded steps that are in `wanted`, in order.
    std::vector<std::string> only(const std::vector<std::string>& wanted)
    {
        std::vector<std::string> out;
        for (const TracedStep& s : all())
            if (std::find(wanted.begin(), wanted.end(), s.name) != wanted.end())
                out.push_back(s.name);
        return out;
    }
    // The names that start with `prefix`.
    std::vector<std::string> startingWith(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const TracedStep& s : all())
            if (s.name.rfind(prefix, 0) == 0)
                out.push_back(s.name);
        return out;
    }
    [[nodiscard]] bool has(const std::string& name)
    {
        for (const TracedStep& s : all())
            if (s.name == name)
                return true;
        return false;
    }

private:
    std::mutex mutex;
    std::vector<TracedStep> steps;
    std::set<std::string> failing;
};

// Answers boxes in order (IDOK when the script is empty) and records them.
class ScriptedResponder final : public ui::MessageBoxResponder {
public:
    std::int32_t answer(const ui::MessageBoxRequest& request) override
    {
        std::lock_guard guard(mutex);
        boxes.push_back(request.caption + ": " + request.text);
        if (script.empty())
            return ui::IDOK;
        const std::int32_t next = script.front();
        script.pop_front();
        return next;
    }
    void push(std::int32_t answer)
    {
        std::lock_guard guard(mutex);
        script.push_back(answer);
    }
    std::vector<std::string> shown()
    {
        std::lock_guard guard(mutex);
        return boxes;
    }

private:
    std::mutex mutex;
    std::deque<std::int32_t> script;
    std::vector<std::string> boxes;
};

// A settings folder of the test's own as the program folder, the recorder and
// the responder installed; the application is the test's to make and run.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // SDL's disk driver plays at a device's pace into /dev/null, or into
        // a test's recording of what every output played.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 0);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("marvane-shell-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                  std::to_string(currentThreadId()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "System");
#ifdef MARVANE_DEFAULT_SKIN
        // The program finds its default skin next to itself.
        std::filesystem::copy_file(MARVANE_DEFAULT_SKIN, folder / "Kivo.png");
#endif
        setProgramFolder(folder.string());
        installShellTrace(&trace);
        ui::setMessageBoxResponder(&responder);
    }
    void TearDown() override
    {
        ui::setMessageBoxResponder(nullptr);
        installShellTrace(nullptr);
        setProgramFolder(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Handles everything queued now (not waiting); false when the quit message came.
    static bool pump()
    {
        ui::Message message;
        for (int guard = 0; guard < 100000 && ui::peekMessage(&message, true); ++guard) {
            if (message.code == ui::WM_QUIT)
                return false;
            ui::translateMessage(message);
            (void)ui::dispatchMessage(message);
        }
        return true;
    }

    std::filesystem::path folder;
    TraceRecorder trace;
    ScriptedResponder responder;
};
