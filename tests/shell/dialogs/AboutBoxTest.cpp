// The About box on the dummy video driver: the "Vesko" button's action opens
// it over the main window, Close (Enter) ends it, and the web button asks the
// window layer to open string 546 and ends it. The pictures are our own.
#include "platform/window/WindowLayer.h"
#include "platform/window/SyntheticInput.h"
#include "resources/DialogTemplates.h"
#include "resources/StringTable.h"
#include "shell/dialogs/AboutBox.h"
#include "shell/commands/ControlActions.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Tests a modal dialog from inside its own message loop. The call that shows the box returns only
// when the box has ended, so whenOpen stores a job and posts MSG_JOB to the main window
// beforehand. The dialog's loop delivers that to mainProc, which posts it again until the job has
// found the dialog and acted on it. Addresses go to catchUrl, which collects them in opened
// instead of starting a browser. The picture test needs none of this.
constexpr std::uint32_t MSG_JOB = ui::MSG_APPLICATION + 22;

std::function<bool()> job;  // runs inside the dialog's loop; false: ask again
std::vector<std::string> opened;

bool catchUrl(const char* url) {
    opened.emplace_back(url);
    return true;
}

// A job that returns false is asked again through a newly posted message, which lets the loop
// handle other messages in between. Once it returns true it is cleared, and the first test takes
// the empty job as proof that it ran.
ui::MessageResult mainProc(ui::WindowHandle w, std::uint32_t code, ui::MessageParam a, ui::MessageParam b) {
    if (code == MSG_JOB) {
        if (job && !job()) (void)ui::postMessage(w, MSG_JOB, 0, 0);
        else job = nullptr;
        return 0;
    }
    return ui::defaultWindowProc(w, code, a, b);
}

class AboutBox : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::startWindowLayer());
        ui::WindowSpec spec;
        spec.title = "Marvane";
        spec.style = ui::WS_MAIN | ui::WS_VISIBLE;
        spec.rect = {0, 0, 800, 600};
        spec.proc = &mainProc;
        main = ui::createWindow(spec);
        ASSERT_NE(main, ui::WindowHandle::none);
        ui::setUrlOpener(&catchUrl);
        opened.clear();
    }
    void TearDown() override {
        // The job holds a pointer to this fixture and must not outlive it.
        job = nullptr;
        ui::setUrlOpener(nullptr);
        ui::stopWindowLayer();
    }
    // Once the dialog is up: `act` on it (its handle), then the loop goes on.
    void whenOpen(std::function<void(ui::WindowHandle)> act) {
        // The action is captured by copy, because whenOpen has returned long before the dialog's
        // loop runs the job.
        job = [this, act] {
            const ui::WindowHandle focus = ui::focusWindow();
            const ui::WindowHandle dialog = ui::windowParent(focus);
            // The dialog is found as the parent of the focused control. No parent, the main
            // window, or a window without the web button all mean that the box is not up yet.
            if (dialog == ui::WindowHandle::none || dialog == main ||
                ui::dialogItem(dialog, DIALOG_ID_ABOUT_WEB) == ui::WindowHandle::none)
                return false;
            // Handle and caption are noted before the action, which may end the dialog and with it
            // the text.
            seenDialog = dialog;
            seenCaption = ui::windowText(dialog);
            act(dialog);
            return true;
        };
        (void)ui::postMessage(main, MSG_JOB, 0, 0);
    }
    ui::WindowHandle main = ui::WindowHandle::none;
    ui::WindowHandle seenDialog = ui::WindowHandle::none;
    std::string seenCaption;
};

TEST_F(AboutBox, TheEngineButtonOpensItAndCloseEndsIt) {
    whenOpen([](ui::WindowHandle) {
        (void)ui::pushKey(ui::VK_RETURN, true, false);
        (void)ui::pushKey(ui::VK_RETURN, false, false);
    });
    // Returns only after the Return key, queued by the job, has closed the box.
    aboutActions().showAbout(ui::toParam(main));
    EXPECT_EQ(job, nullptr) << "the dialog was open";
    EXPECT_EQ(seenCaption, "About Marvane");
    EXPECT_FALSE(ui::isWindow(seenDialog)) << "closed";
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutBox, TheWebButtonOpensTheAddressAndEndsTheDialog) {
    // The command goes straight to the dialog with the button's id and handle, so no mouse
    // position is needed.
    whenOpen([](ui::WindowHandle dialog) {
        (void)ui::sendMessage(dialog, ui::WM_COMMAND, ui::MessageParam(DIALOG_ID_ABOUT_WEB),
                              ui::toParam(ui::dialogItem(dialog, DIALOG_ID_ABOUT_WEB)));
    });
    showAboutBox(main);
    EXPECT_FALSE(ui::isWindow(seenDialog));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::string(loadString(STR_WEB_ADDRESS)));
    // Comparing with the string table alone would also pass if both sides were empty; the prefix
    // rules that out.
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
}

TEST(AboutPictures, OurOwnPicturesFillTheirPlaces) {
    for (std::uint32_t id : {156u, 128u, 158u}) {
        const ui::Surface s = aboutPicture(id, 120, 90);
        ASSERT_FALSE(s.isEmpty()) << id;
        // Collects each different pixel value once; a plain fill would leave a single one.
        std::set<std::uint32_t> colours;
        for (std::int32_t y = 0; y < s.height(); ++y)
            for (std::int32_t x = 0; x < s.width(); ++x) colours.insert(s.pixel(x, y));
        EXPECT_GE(colours.size(), 3u) << id << " is a picture, not a plain fill";
    }
    // An unknown id and a width of zero both give an empty surface.
    EXPECT_TRUE(aboutPicture(999, 10, 10).isEmpty());
    EXPECT_TRUE(aboutPicture(156, 0, 10).isEmpty());
}

}  // namespace
