#pragma once
// Shared by the skinned interface's tests: a SkinUi with the generated
// default skin loaded, a mouse tracker, and no window (dirty rectangles and
// commands go nowhere; the shell's trace records the commands run).
#include "shell/commands/MouseTracker.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/UiRefreshTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class CommandRecorder final : public ShellTraceSink {
public:
    void step(std::string_view name) override
    {
        if (name == "SkinUi::onCommand")
            ++commands;
    }
    bool failStep(std::string_view) override { return false; }
    int commands = 0;
};

class SkinUiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setSkinUi(&ui);
        setMouseTracker(&tracker);
        tracker.reset();
        installShellTrace(&recorder);
        ASSERT_TRUE(ui.init());
        ASSERT_EQ(ui.loadSkin(0, MARVANE_DEFAULT_SKIN, false), 1);
        ASSERT_TRUE(ui.isReady());
    }
    void TearDown() override
    {
        ui.shutdown();
        installShellTrace(nullptr);
        setMouseTracker(nullptr);
        setSkinUi(nullptr);
    }
    // One mouse event as CMD_MOUSE runs it: onMouse, then the completed clicks.
    void mouse(std::int32_t event, std::int32_t x, std::int32_t y)
    {
        if (ui.onMouse(0, 0, x, y, event) != 0)
            ui.fireClickedControls();
    }
    // A point of the control whose mask in the picture shown is exactly as asked (-1: none).
    static bool findPixel(const SkinUi& ui, const SkinControl& c, bool opaque, std::int32_t& x, std::int32_t& y)
    {
        const SkinPoint source = c.frameSource(c.currentFrame + 1);
        for (std::int32_t j = 0; j < c.height; ++j)
            for (std::int32_t i = 0; i < c.width; ++i)
                if ((ui.skin.maskAt(source.x + i, source.y + j) > SKIN_HIT_ALPHA) == opaque) {
                    x = c.left + i;
                    y = c.top + j;
                    return true;
                }
        return false;
    }
    SkinUi ui;
    MouseTracker tracker;
    CommandRecorder recorder;
};
