// The label's name dialog on the window layer (dummy video driver): the test
// answers it from inside its modal loop, as a person would type and press
// Enter or Esc; OK renames the sample and restarts the clip numbers.
#include "SampleEditorFixture.h"

#include "platform/window/SyntheticInput.h"
#include "platform/window/WindowLayer.h"
#include "resources/DialogTemplates.h"
#include "shell/commands/UserCommand.h"

#include <functional>

using namespace sampleeditortest;

namespace {

// A press on the label runs the dialog's own modal loop, so the test posts this code to the main
// window beforehand; that loop delivers it to mainProc, which runs the job while the dialog is
// open.
constexpr std::uint32_t MSG_JOB = ui::MSG_APPLICATION + 21;

std::function<bool()> job;  // runs inside the dialog's loop; false: ask again
std::vector<std::uint32_t> mainMessages;

ui::MessageResult mainProc(ui::WindowHandle w, std::uint32_t code, ui::MessageParam a, ui::MessageParam b) {
    if (code == MSG_JOB) {
        // A job that returns false did not find the focus in the dialog's field yet, so the
        // message is posted again and the loop gets another turn. A finished job is dropped, and
        // the tests read an empty job as proof that the dialog was answered.
        if (job && !job()) (void)ui::postMessage(w, MSG_JOB, 0, 0);
        else job = nullptr;
        return 0;
    }
    if (code == MSG_SET_FOCUS || code == MSG_SET_CURSOR) {
        mainMessages.push_back(code);
        if (code == MSG_SET_FOCUS) (void)ui::setFocus(ui::windowFromParam(a));
        return 0;
    }
    return ui::defaultWindowProc(w, code, a, b);
}

class SampleEditorRename : public SampleEditorFixture {
protected:
    void SetUp() override {
        SampleEditorFixture::SetUp();
        ASSERT_TRUE(ui::startWindowLayer());
        ui::WindowSpec spec;
        spec.title = "Marvane";
        spec.style = ui::WS_MAIN | ui::WS_VISIBLE;
        spec.rect = {0, 0, 800, 600};
        spec.proc = &mainProc;
        main = ui::createWindow(spec);
        ASSERT_NE(main, ui::WindowHandle::none);
        // Messages sent while the window was created are thrown away, so the list holds just what
        // a test causes.
        mainMessages.clear();
    }
    void TearDown() override {
        // A job may hold the fixture or a test's locals, so it is dropped before the window layer
        // is stopped.
        job = nullptr;
        ui::stopWindowLayer();
        SampleEditorFixture::TearDown();
    }
    // Types `name` into the dialog's field, then presses Enter (or Esc).
    void answer(const std::string& name, bool ok) {
        // The name and ok are captured by value because the job runs after answer has returned,
        // during the later press on the label.
        job = [this, name, ok] {
            const ui::WindowHandle edit = ui::focusWindow();
            if (ui::dialogItemId(edit) != DIALOG_ID_TRAY_NAME_EDIT) return false;
            (void)ui::setWindowText(edit, name.c_str());
            const std::uint32_t key = ok ? ui::VK_RETURN : ui::VK_ESCAPE;
            (void)ui::pushKey(key, true, false);
            (void)ui::pushKey(key, false, false);
            return true;
        };
        (void)ui::postMessage(main, MSG_JOB, 0, 0);
    }
    ui::WindowHandle main = ui::WindowHandle::none;
};

TEST_F(SampleEditorRename, OkRenamesTheSampleAndRestartsTheClipNumbers) {
    Sample* s = soxSample("kick.wav", "-r 44100 -c 1", "synth 0.2 sine 80");
    s->name = "Kick";
    openOn(s);
    markFrames(10, 500);
    press(controlMakeClip);
    EXPECT_EQ(state().clipCounter, 1);

    // The text has 32 characters. The cut after 25 falls just behind the space that follows
    // "longer", so the kept name ends in a space, which then also stands before the number in the
    // clip name.
    answer("Snare with a name longer than 25", true);
    press(controlLabel);
    EXPECT_EQ(job, nullptr) << "the dialog was answered";
    EXPECT_EQ(s->name, "Snare with a name longer ") << "at most 25 characters";
    EXPECT_STREQ(control(controlLabel)->name, "Snare with a name longer ");
    EXPECT_STREQ(state().trayName, "Snare with a name longer ");
    EXPECT_EQ(state().clipCounter, 0);
    EXPECT_EQ(mainMessages, (std::vector<std::uint32_t>{MSG_SET_FOCUS, MSG_SET_CURSOR}));

    // The rename put the counter back to 0, so this clip is numbered 000 and leaves the counter at
    // 1, the value the cancelled dialog below must not change.
    press(controlMakeClip);
    EXPECT_EQ(clipNames.back(), "Snare with a name longer 000");

    // Esc cancels: nothing changes, the cursor is set all the same.
    mainMessages.clear();
    answer("Hat", false);
    press(controlLabel);
    EXPECT_EQ(s->name, "Snare with a name longer ");
    EXPECT_EQ(state().clipCounter, 1);
    EXPECT_EQ(mainMessages.back(), MSG_SET_CURSOR);
}

// The dialog the label opens is the centred pop-up without a caption strip,
// 124 x 58 dialog units, its field where the template puts it.
TEST_F(SampleEditorRename, TheDialogIsACentredPopUpWithoutATitleBar) {
    Sample* s = soxSample("kick.wav", "-r 44100 -c 1", "synth 0.2 sine 80");
    openOn(s);
    ui::Rect outer;
    ui::Rect inner;
    ui::Rect field;
    ui::Point fieldAt;
    // Capturing the locals by reference works because the modal loop runs the job before press
    // returns.
    job = [&] {
        const ui::WindowHandle edit = ui::focusWindow();
        if (ui::dialogItemId(edit) != DIALOG_ID_TRAY_NAME_EDIT) return false;
        const ui::WindowHandle dialog = ui::windowParent(edit);
        EXPECT_TRUE(ui::windowRect(dialog, &outer));
        EXPECT_TRUE(ui::clientRect(dialog, &inner));
        EXPECT_TRUE(ui::windowRect(edit, &field));
        // The field's rectangle is in screen coordinates, while the template places it relative to
        // the dialog's client area.
        fieldAt = ui::screenToClient(dialog, ui::Point{field.left, field.top});
        (void)ui::pushKey(ui::VK_ESCAPE, true, false);
        (void)ui::pushKey(ui::VK_ESCAPE, false, false);
        return true;
    };
    (void)ui::postMessage(main, MSG_JOB, 0, 0);
    press(controlLabel);
    ASSERT_EQ(job, nullptr) << "the dialog was shown and answered";
    const ui::DialogTemplate* resource = dialogTemplateResource(DIALOG_TRAY_NAME);
    ASSERT_NE(resource, nullptr);
    // A dialog unit is 3/2 pixels across and 13/8 down, rounded down: 124 gives 186 and 58 gives
    // 94, so the centred dialog starts at (307, 253). The field at (7, 19) lands on (10, 30) and
    // is 165 pixels wide.
    EXPECT_EQ(outer.width(), 124 * 3 / 2);
    EXPECT_EQ(outer.height(), 58 * 13 / 8);
    EXPECT_EQ(outer.left, (800 - outer.width()) / 2) << "centred on the main window";
    EXPECT_EQ(outer.top, (600 - outer.height()) / 2);
    EXPECT_GE(inner.height(), outer.height() - 2) << "no caption strip above the controls";
    EXPECT_EQ(fieldAt, (ui::Point{7 * 3 / 2, 19 * 13 / 8}));
    EXPECT_EQ(field.width(), 110 * 3 / 2);
}

}  // namespace
