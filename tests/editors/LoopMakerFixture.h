#pragma once
// LoopMaker in the running program: the application started in-process on
// SDL's dummy drivers with the built-in editors, switched to LoopMaker, with
// click samples made by sox opened into the pool and dropped on rows as the
// tray does it. Mouse input goes through the window layer's synthetic input.

#include "shell/ShellTestSupport.h"

#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "editors/LoopMaker.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/controls/SkinControl.h"
#include "shell/tracks/TrackInterface.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

class LoopMakerFixture : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        registerBuiltinEditors();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        serve(20);
        {
            CriticalSectionLock guard(skinUi()->lock);
            pluginSystem().cycleMajorPlugin();
        }
        serve(20);
        MajorPluginRecord* major = pluginSystem().currentMajor();
        ASSERT_NE(major, nullptr);
        ASSERT_STREQ(major->name, "LoopMaker");
        ASSERT_EQ(major, LoopMaker::record());
        ASSERT_EQ(trackInterface()->currentSong, LoopMaker::song());
    }
    void TearDown() override
    {
        if (app) {
            app->exit();
            app.reset();
        }
        ShellFixture::TearDown();
    }

    static void serve(int milliseconds, const std::function<bool()>& done = [] { return false; })
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            (void)pump();
            if (done())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // A click made by sox: a 5 ms burst, then silence to `seconds`.
    Sample* clickSample(const std::string& name, double seconds = 0.1)
    {
        const std::string path = (folder / name).string();
        const std::string command = "sox -n -r 44100 -b 16 -c 2 '" + path + "' synth 0.005 square 1000 vol 0.7 pad 0 " +
                                    std::to_string(seconds - 0.005) + " 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return nullptr;
        auto analysed = [this] {
            int n = 0;
            for (const TracedStep& step : trace.all())
                n += step.name == "sampleAnalysed" ? 1 : 0;
            return n;
        };
        const int before = analysed();
        Sample* sample = nullptr;
        {
            CriticalSectionLock guard(skinUi()->lock);
            std::int32_t error = 0;
            sample = SamplePool::instance()->openSample(path, true, &error, false);
        }
        // The analysis thread reports to the window: let it finish first, or
        // a shut-down that waits for it could wait on a report it sends.
        if (sample != nullptr)
            serve(5000, [&] { return analysed() > before; });
        serve(50);
        return sample;
    }

    // What the tray does when a row is released over a row tag.
    static void dropOnRow(Sample* sample, int row)
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* tag = skinUi()->findControl(LOOP_ROW_TAG_BASE + row);
        ASSERT_NE(tag, nullptr);
        LoopMaker::onDropSample(sample, tag->left + 1, tag->top + 1);
    }

    static LoopMakerState& state() { return *LoopMaker::state(); }
    static LoopCell& cell(int row, int column) { return state().cells[row][column]; }
    static int cellId(int row, int column) { return LOOP_CELL_BASE + row * LoopMaker::perRow() + column; }

    static ui::Point centreOf(int id)
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* c = skinUi()->findControl(id);
        EXPECT_NE(c, nullptr) << id;
        return c != nullptr ? ui::Point{(c->left + c->right) / 2, (c->top + c->bottom) / 2} : ui::Point{0, 0};
    }

    // Switches a cell on as a left click would.
    static void setOn(int row, int column)
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(LoopMaker::setCell(cellId(row, column), true), 1);
    }

    static int countNamed(EffectInstance* chain, const char* name)
    {
        int n = 0;
        for (EffectInstance* i = chain; i != nullptr; i = i->next)
            if (i->effect != nullptr && std::strcmp(i->effect->name, name) == 0)
                ++n;
        return n;
    }

    std::unique_ptr<Application> app;
};
