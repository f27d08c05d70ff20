// Workers that need the UI thread while it waits: a send of MSG_SET_CURSOR
// (and the UI lock) while the UI thread shows a modal message box with the
// lock held twice, and while it joins a song thread at exit. Each returns.
#include "ShellTestSupport.h"

#include "core/Song.h"
#include "resources/StringTable.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/controls/Cursors.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/commands/UserCommand.h"

#include <atomic>
#include <thread>

namespace {

using CommandThreadTest = ShellFixture;

TEST_F(CommandThreadTest, AWorkerSendingWhileAModalBoxIsUpReturns)
{
    Application app;
    ASSERT_TRUE(app.init(0, 0, "", ui::SW_SHOWDEFAULT));
    (void)pump();
    const ui::WindowHandle main = app.mainWindow.handle;
    const auto cursor = static_cast<ui::MessageParam>(cursorForKind(2));

    // The box runs as usual (no scripted answer); when the send is served
    // inside its loop, Enter goes to the box's default button.
    responder.push(0);
    trace.onStep = [](const std::string& step) {
        if (step == "MSG_SET_CURSOR")
            (void)ui::postMessage(ui::focusWindow(), ui::WM_KEYDOWN, ui::VK_RETURN, 1);
    };

    std::atomic<bool> tookLock{false};
    std::atomic<bool> sendReturned{false};
    SkinUi& skin = *skinUi();
    skin.lock.lock();
    skin.lock.lock();  // as deep as the refresh timer's tick holds it
    std::thread worker([&] {
        {
            CriticalSectionLock guard(skin.lock);
            tookLock = true;
        }
        (void)ui::sendMessage(main, MSG_SET_CURSOR, 0, cursor);
        sendReturned = true;
    });
    const std::int32_t answer = showAlert(STR_ALERT_CAPTION, STR_ERROR_OPENING_FILE, ui::MB_OK);
    EXPECT_EQ(skin.lock.heldLevels(), 2u) << "both levels came back after the box";
    skin.lock.unlock();
    skin.lock.unlock();
    worker.join();
    trace.onStep = nullptr;
    EXPECT_EQ(answer, ui::IDOK);
    EXPECT_TRUE(tookLock.load()) << "the box left no level of the lock held";
    EXPECT_TRUE(sendReturned.load());
    EXPECT_TRUE(trace.has("MSG_SET_CURSOR"));
    app.exit();
}

class SendingSongThread final : public Thread {
public:
    SendingSongThread(std::atomic<bool>& exiting, ui::WindowHandle main) : exiting(exiting), main(main) {}
    ~SendingSongThread() override { (void)waitForEnd(WAIT_FOREVER); }

    std::atomic<bool> sent{false};

protected:
    std::uint32_t run(std::uintptr_t) override
    {
        while (!exiting.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The UI thread is now joining this thread.
        (void)ui::sendMessage(main, MSG_SET_CURSOR, 0, 0);
        dispatchCommand(CMD_SONG_SAVED, 0, 0);
        sent = true;
        return 0;
    }

private:
    std::atomic<bool>& exiting;
    ui::WindowHandle main;
};

TEST_F(CommandThreadTest, AWorkerSendingWhileTheUiThreadJoinsItAtExitReturns)
{
    std::atomic<bool> exiting{false};
    trace.onStep = [&exiting](const std::string& step) {
        if (step == "SongFileThreads::waitForEnd")
            exiting = true;
    };
    Application app;
    ASSERT_TRUE(app.init(0, 0, "", ui::SW_SHOWDEFAULT));
    auto thread = std::make_unique<SendingSongThread>(exiting, app.mainWindow.handle);
    SendingSongThread* song = thread.get();
    ASSERT_TRUE(songFileThreads().start(std::move(thread)));
    (void)ui::postMessage(app.mainWindow.handle, MSG_CLOSE_NOW, 0, 0);
    EXPECT_EQ(app.run(), 0);
    app.exit();
    trace.onStep = nullptr;
    EXPECT_TRUE(trace.has("SongFileThreads::waitForEnd"));
    EXPECT_FALSE(songFileThreads().holdsThread());
    (void)song;  // joined and freed by the exit
    const std::vector<std::string> order = trace.only({"SongFileThreads::waitForEnd", "Options::free"});
    EXPECT_EQ(order, (std::vector<std::string>{"SongFileThreads::waitForEnd", "Options::free"}))
        << "the exit waits for the song thread before it tears anything down";
}

}  // namespace
