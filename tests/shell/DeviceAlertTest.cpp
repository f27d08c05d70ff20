// A sound device that cannot be opened (SDL asked for an audio driver that
// does not exist): the program starts with one "Marvane failed to open your
// audio device driver" box, not one per output and reopening, so that one
// Return or Escape (or one click) ends it; applying the settings again tells
// of it once more, once.
#include "OpenBoxSupport.h"
#include "ShellTestSupport.h"

#include "platform/window/SyntheticInput.h"
#include "resources/StringTable.h"
#include "shell/dialogs/Options.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

const std::string DEVICE_ALERT = "Marvane Alert: Marvane failed to open your audio device driver";

class DeviceAlertTest : public ShellFixture {
protected:
    void SetUp() override
    {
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
    std::size_t deviceAlerts()
    {
        const std::vector<std::string> shown = responder.shown();
        return std::size_t(std::count(shown.begin(), shown.end(), DEVICE_ALERT));
    }
    // Starts the program with real boxes; the first device alert gets the key.
    // False when the start-up did not end by itself (the boxes were cancelled).
    bool startAnsweringWith(std::uint32_t virtualKey)
    {
        for (int i = 0; i < 8; ++i)
            responder.push(0);  // every box a real one
        // Made once the window layer runs (the start-up starts it).
        std::optional<OpenBoxHand> hand;
        trace.onStep = [&](const std::string& step) {
            if (step != "alert: " + DEVICE_ALERT || hand)
                return;
            hand.emplace();
            hand->whenOpen([virtualKey](ui::WindowHandle box) {
                EXPECT_NE(box, ui::WindowHandle::none);
                EXPECT_TRUE(ui::pushKey(virtualKey, true, false));
                EXPECT_TRUE(ui::pushKey(virtualKey, false, false));
            });
        };
        std::atomic<bool> over{false};
        std::atomic<bool> cancelled{false};
        std::thread guard([&] {
            for (int i = 0; i < 200 && !over.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!over.load()) {
                cancelled = true;
                ui::cancelModalRequests();
            }
        });
        app = std::make_unique<Application>();
        const bool started = app->init(0, 0, "", ui::SW_SHOWDEFAULT);
        over = true;
        guard.join();
        trace.onStep = nullptr;
        EXPECT_TRUE(started);
        EXPECT_TRUE(hand && hand->ran()) << "the device alert was shown";
        return !cancelled.load();
    }

    std::unique_ptr<Application> app;
};

TEST_F(DeviceAlertTest, OneBoxAtStartUpAndOneAtEachApplyOfTheSettings)
{
    app = std::make_unique<Application>();
    ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    EXPECT_EQ(deviceAlerts(), 1u) << "the start-up tells of the device once";
    for (std::size_t apply = 1; apply <= 2; ++apply) {
        Options::broadcast();
        EXPECT_EQ(deviceAlerts(), 1u + apply) << "apply " << apply;
    }
}

TEST_F(DeviceAlertTest, ReturnEndsTheStartUpAlert)
{
    EXPECT_TRUE(startAnsweringWith(ui::VK_RETURN)) << "the program went on after one Return";
    EXPECT_EQ(deviceAlerts(), 1u);
    EXPECT_FALSE(trace.only({"init done"}).empty());
}

TEST_F(DeviceAlertTest, EscapeEndsTheStartUpAlert)
{
    EXPECT_TRUE(startAnsweringWith(ui::VK_ESCAPE)) << "the program went on after one Escape";
    EXPECT_EQ(deviceAlerts(), 1u);
    EXPECT_FALSE(trace.only({"init done"}).empty());
}

}  // namespace
