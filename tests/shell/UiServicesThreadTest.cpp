// The window services other threads ask of the UI thread (0x8002 to 0x8008):
// each, sent from a worker, is carried out on the UI thread.
#include "ShellTestSupport.h"

#include "engine/plugins/PluginInterface.h"
#include "resources/DialogTemplates.h"
#include "shell/controls/Cursors.h"
#include "shell/commands/UserCommand.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Sends the main window's service messages from a worker thread and checks their effects from the
// UI thread. The test bodies run on the thread that initialised the application, so that thread
// has to keep serving messages while the worker's synchronous sends wait for their answers;
// onWorker arranges this. Handles and answers come back through locals captured by reference,
// which the tests read only after the worker has been joined. The dialog procedure leaves its
// thread id in this atomic for comparison with the test's own.
std::atomic<std::uint32_t> dialogThread{0};

// Both dialogs share this procedure, so dialogThread ends up with the thread that initialised the
// later of the two.
ui::MessageResult dialogProc(ui::WindowHandle, std::uint32_t message, ui::MessageParam, ui::MessageParam)
{
    if (message == ui::WM_INITDIALOG)
        dialogThread = currentThreadId();
    return message == ui::WM_INITDIALOG ? 1 : 0;
}

class UiServicesThreadTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        (void)pump();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, with the base fixture last. After the close-now test this runs
        // with the main window already destroyed.
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    // Runs `work` on a worker while the UI thread serves the window.
    template <typename Work> void onWorker(Work work)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            work();
            done = true;
        });
        // Joining straight away would deadlock: the worker would wait in sendMessage for this
        // thread, and this thread for the worker. The loop therefore serves messages until done is
        // set, which happens only after work has returned.
        while (!done.load()) {
            (void)ui::waitServingMessages([&] { return done.load(); }, 20);
            (void)pump();
        }
        worker.join();
        (void)pump();
    }

    std::unique_ptr<Application> app;
};

TEST_F(UiServicesThreadTest, DialogsFocusCursorAndSplashHappenOnTheUiThread)
{
    const ui::WindowHandle main = app->mainWindow.handle;
    const std::uint32_t uiThread = currentThreadId();
    ui::WindowHandle fromResource = ui::WindowHandle::none;
    ui::WindowHandle fromTemplate = ui::WindowHandle::none;
    ui::MessageResult previousCursor = -1;
    ui::MessageResult secondCursor = -1;
    const auto hand = static_cast<ui::MessageParam>(cursorForKind(7));
    const auto arrow = static_cast<ui::MessageParam>(cursorForKind(0));
    // The record a plug-in would send: the tray-name dialog's controls.
    const ui::DialogTemplate resource = *dialogTemplateResource(DIALOG_TRAY_NAME);
    std::vector<PluginDialogItem> items;
    for (const ui::DialogControl& c : resource.controls)
        items.push_back({std::int32_t(c.kind), c.id, c.text, {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}, c.style});
    PluginDialogTemplate inMemory{};
    inMemory.magic = PLUGIN_DIALOG_MAGIC;
    inMemory.style = resource.style;
    inMemory.rect = {resource.rect.left, resource.rect.top, resource.rect.right, resource.rect.bottom};
    inMemory.caption = resource.caption;
    inMemory.itemCount = std::int32_t(items.size());
    // Taken after the last push_back, since growth of the vector would move the elements. The
    // message carries only the address of inMemory, so both locals must outlive the send; they do,
    // because onWorker joins before it returns.
    inMemory.items = items.data();
    onWorker([&] {
        fromResource = ui::windowFromParam(ui::MessageParam(ui::sendMessage(
            main, MSG_CREATE_DIALOG, DIALOG_TRAY_NAME, reinterpret_cast<ui::MessageParam>(&dialogProc))));
        fromTemplate = ui::windowFromParam(ui::MessageParam(
            ui::sendMessage(main, MSG_CREATE_DIALOG_INDIRECT, reinterpret_cast<ui::MessageParam>(&inMemory),
                            reinterpret_cast<ui::MessageParam>(&dialogProc))));
        (void)ui::sendMessage(main, MSG_SET_FOCUS, ui::toParam(fromResource), 0);
        previousCursor = ui::sendMessage(main, MSG_SET_CURSOR, 0, hand);
        // The first answer depends on whichever cursor was set before the test, so only this
        // second one is predictable: it must be the hand set just above.
        secondCursor = ui::sendMessage(main, MSG_SET_CURSOR, 0, arrow);
        (void)ui::sendMessage(main, MSG_SHOW_SPLASH, 0, 0);
    });
    ASSERT_NE(fromResource, ui::WindowHandle::none);
    ASSERT_NE(fromTemplate, ui::WindowHandle::none);
    EXPECT_EQ(dialogThread.load(), uiThread);
    EXPECT_EQ(ui::windowText(fromResource), "Marvane");
    EXPECT_NE(ui::dialogItem(fromResource, DIALOG_ID_TRAY_NAME_EDIT), ui::WindowHandle::none);
    // The OK button reached this dialog through the copied items, so finding it shows that the
    // in-memory controls were created.
    EXPECT_NE(ui::dialogItem(fromTemplate, ui::IDOK), ui::WindowHandle::none);
    EXPECT_EQ(ui::focusWindow(), fromResource);
    EXPECT_EQ(secondCursor, ui::MessageResult(hand)) << "MSG_SET_CURSOR answers the previous cursor";
    (void)previousCursor;
    EXPECT_TRUE(app->mainWindow.splash.isShown());
    EXPECT_EQ(ui::windowParent(app->mainWindow.splash.splashWindow), main) << "now a child of the main window";

    onWorker([&] {
        (void)ui::sendMessage(main, MSG_DESTROY_WINDOW, ui::toParam(fromResource), 0);
        (void)ui::sendMessage(main, MSG_DESTROY_WINDOW, ui::toParam(fromTemplate), 0);
    });
    EXPECT_FALSE(ui::isWindow(fromResource));
    EXPECT_FALSE(ui::isWindow(fromTemplate));
}

TEST_F(UiServicesThreadTest, CloseNowEndsTheProgramWithoutTheQuestion)
{
    const ui::WindowHandle main = app->mainWindow.handle;
    // The handle was copied beforehand, so the check below can still ask about the window after it
    // is destroyed.
    onWorker([&] { (void)ui::sendMessage(main, MSG_CLOSE_NOW, 0, 0); });
    EXPECT_FALSE(ui::isWindow(main));
    EXPECT_TRUE(responder.shown().empty());
    EXPECT_FALSE(trace.has("close question"));
}

}  // namespace
