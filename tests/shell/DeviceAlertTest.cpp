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
        ModalGuard guard;
        app = std::make_unique<Application>();
        const bool started = app->init(0, 0, "", ui::SW_SHOWDEFAULT);
        const bool cancelled = guard.stop();
        trace.onStep = nullptr;
        EXPECT_TRUE(started);
        EXPECT_TRUE(hand && hand->ran()) << "the device alert was shown";
        return !cancelled;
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

namespace {

// Every alert the program shows is a real box that Return answers with its
// default button and Escape with its cancel answer (OK for an OK box, No
// for a question), shown from the UI thread or from a worker (the song file
// threads ask the UI thread for it).
class AlertKeysTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
    }
    void TearDown() override
    {
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    std::unique_ptr<Application> app;
};

TEST_F(AlertKeysTest, ReturnAndEscapeAnswerEveryAlert)
{
    const struct {
        std::uint32_t caption;
        std::uint32_t text;
        std::uint32_t style;
        std::uint32_t key;
        std::int32_t answer;
    } cases[] = {
        {STR_ALERT_CAPTION, STR_ERROR_OPENING_FILE, ui::MB_OK, ui::VK_RETURN, ui::IDOK},
        {STR_ALERT_CAPTION, STR_ERROR_OPENING_FILE, ui::MB_OK, ui::VK_ESCAPE, ui::IDOK},
        {STR_MEMORY_ALERT_CAPTION, STR_OUT_OF_MEMORY_THREAD_PASS, ui::MB_OK, ui::VK_RETURN, ui::IDOK},
        {STR_MEMORY_ALERT_CAPTION, STR_OUT_OF_MEMORY_THREAD_PASS, ui::MB_OK, ui::VK_ESCAPE, ui::IDOK},
        {STR_REQUEST_CAPTION, STR_OVERWRITE_QUESTION, ui::MB_YESNO, ui::VK_RETURN, ui::IDYES},
        {STR_REQUEST_CAPTION, STR_OVERWRITE_QUESTION, ui::MB_YESNO, ui::VK_ESCAPE, ui::IDNO},
        {STR_NEW_SONG_CAPTION, STR_CLEAR_SONG_QUESTION, ui::MB_OKCANCEL, ui::VK_RETURN, ui::IDOK},
        {STR_NEW_SONG_CAPTION, STR_CLEAR_SONG_QUESTION, ui::MB_OKCANCEL, ui::VK_ESCAPE, ui::IDCANCEL},
    };
    OpenBoxHand hand;
    for (const bool worker : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(worker ? "worker " : "UI thread ") + std::string(loadString(c.text)) + " key " +
                         std::to_string(c.key));
            responder.push(0);  // the real box
            // The alert is traced just before its box opens (on the thread
            // that asks); the hand acts from inside the box's loop.
            trace.onStep = [&](const std::string& step) {
                if (step.rfind("alert: ", 0) != 0)
                    return;
                hand.whenOpen([&](ui::WindowHandle box) {
                    EXPECT_NE(box, ui::WindowHandle::none);
                    EXPECT_TRUE(ui::pushKey(c.key, true, false));
                    EXPECT_TRUE(ui::pushKey(c.key, false, false));
                });
            };
            ModalGuard guard;
            std::int32_t answer = 0;
            if (!worker) {
                answer = showAlert(c.caption, c.text, c.style);
            } else {
                std::atomic<bool> answered{false};
                std::thread asker([&] {
                    answer = showAlert(c.caption, c.text, c.style);
                    answered = true;
                });
                (void)ui::waitServingMessages([&] { return answered.load(); }, 15000);
                asker.join();
            }
            const bool cancelled = guard.stop();
            trace.onStep = nullptr;
            EXPECT_FALSE(cancelled) << "the key ended the box";
            EXPECT_EQ(answer, c.answer);
        }
}

}  // namespace
