// Modeless dialogs from templates: controls, the initial message, focus and
// Tab, Enter for the default button, Esc, clicks.
#include "WindowTestSupport.h"

#include "platform/window/LayerState.h"

#include <cstring>

using namespace ui;

namespace {

// Builds dialogs from templates, drives them with queued SDL events or direct window messages, and
// checks the commands, focus, control state and drawn pixels that follow. Received messages
// collect in one namespace-level vector, which commands() filters down to WM_COMMAND. The
// fixture's dialog and the extra dialogs that tests create share the same procedure and so the
// same vector, which is why tests clear it once their own dialog is set up. Pushed events take
// effect at the next pump(), whereas sendMessage() gives its answer at once.
std::vector<Received> dialogMessages;
bool destroyOnCommand = false;

// The message is recorded before destroyWindow() runs, because destroying the dialog sends further
// messages through this same procedure. The vector then holds the command first and WM_DESTROY
// after it.
MessageResult dialogProc(WindowHandle d, std::uint32_t code, MessageParam a, MessageParam b) {
    dialogMessages.push_back({d, code, a, b});
    if (code == WM_COMMAND && destroyOnCommand) destroyWindow(d);
    return code == WM_INITDIALOG || code == WM_COMMAND ? 1 : 0;
}

std::vector<Received> commands() {
    std::vector<Received> out;
    for (const Received& r : dialogMessages)
        if (r.code == WM_COMMAND) out.push_back(r);
    return out;
}

constexpr std::int32_t ID_APPLY = 12;
// OK comes first among the stops and therefore gets the initial focus; the edit comes last, after
// Cancel, though it has the lowest place in the dialog. The static text is passed over.
const DialogControl CONTROLS[] = {
    {ControlKind::staticText, 100, "Settings", {10, 10, 200, 30}, 0},
    {ControlKind::pushButton, IDOK, "OK", {10, 50, 85, 73}, CS_DEFAULT_BUTTON},
    {ControlKind::pushButton, ID_APPLY, "Apply", {95, 50, 170, 73}, 0},
    {ControlKind::pushButton, IDCANCEL, "Cancel", {180, 50, 255, 73}, 0},
    {ControlKind::edit, 101, "120", {10, 80, 100, 100}, CS_AUTOSCROLL},
};
// The rectangle gives left, top, right and bottom, so the dialog is 280 wide and 120 high. The
// tests of its position rely on these numbers.
const DialogTemplate TEMPLATE{"Options", {20, 30, 300, 150}, DS_CAPTION | DS_BORDER | DS_VISIBLE, CONTROLS};

// Converts a point inside a window to the coordinates that mouse events use: first to the screen,
// then relative to the frame's origin. The point may lie outside the window, which the tests use
// to release or drag beyond a control.
Point framePoint(WindowHandle w, Point client) {
    const Point s = clientToScreen(w, client);
    return {s.x - detail::state().frameOrigin.x, s.y - detail::state().frameOrigin.y};
}

}  // namespace

class Dialog : public LayerFixture {
protected:
    // The recorder and the destroy flag outlive a test, so both are reset before createDialog()
    // can call dialogProc. A flag left true by an earlier test would let the first command destroy
    // this dialog.
    void SetUp() override {
        LayerFixture::SetUp();
        dialogMessages.clear();
        destroyOnCommand = false;
        main = makeMain();
        dialog = createDialog(TEMPLATE, main, &dialogProc, 0x1234);
        ASSERT_NE(dialog, WindowHandle::none);
        pump();
        dialogMessages.erase(dialogMessages.begin() + 1, dialogMessages.end());  // keep WM_INITDIALOG
    }
    WindowHandle main = WindowHandle::none;
    WindowHandle dialog = WindowHandle::none;
};

TEST_F(Dialog, ControlsComeFromTheTemplate) {
    ASSERT_FALSE(dialogMessages.empty());
    EXPECT_EQ(dialogMessages[0].code, WM_INITDIALOG);
    // The last argument of createDialog() arrives as the second parameter of WM_INITDIALOG; the
    // first parameter is the handle of the control that is to get the focus.
    EXPECT_EQ(dialogMessages[0].second, 0x1234u);
    const WindowHandle ok = dialogItem(dialog, IDOK);
    EXPECT_EQ(dialogMessages[0].first, toParam(ok)) << "the first tab stop";
    EXPECT_EQ(focusWindow(), ok);
    EXPECT_EQ(windowText(dialogItem(dialog, 100)), "Settings");
    EXPECT_EQ(windowText(dialogItem(dialog, ID_APPLY)), "Apply");
    EXPECT_EQ(dialogItemId(dialogItem(dialog, IDCANCEL)), IDCANCEL);
    EXPECT_NE(dialogItem(dialog, 101), WindowHandle::none) << "kinds drawn later still exist";
    EXPECT_EQ(dialogItem(dialog, 999), WindowHandle::none);
    EXPECT_EQ(windowText(dialog), "Options");
    // The position is in the owner's client coordinates.
    Rect r;
    ASSERT_TRUE(windowRect(dialog, &r));
    // The owner's client area starts at (100, 50) on the screen, so left is 100 + 20 and top is 50
    // + 30. The size stays 280 by 120.
    EXPECT_EQ(r, (Rect{120, 80, 400, 200}));
    // Controls lie below the caption strip.
    Rect okRect;
    ASSERT_TRUE(windowRect(ok, &okRect));
    // OK has y 50 in the template. Were it counted from the dialog's outer top edge, it would sit
    // at exactly 80 + 50 = 130, so a greater value shows that the caption pushes the controls
    // down.
    EXPECT_GT(okRect.top, r.top + 50);
}

TEST_F(Dialog, TabMovesAmongButtonsEnterPressesEscCancels) {
    const WindowHandle ok = dialogItem(dialog, IDOK);
    const WindowHandle apply = dialogItem(dialog, ID_APPLY);
    const WindowHandle cancel = dialogItem(dialog, IDCANCEL);
    pressKey(SDLK_TAB, SDL_SCANCODE_TAB);
    pump();
    EXPECT_EQ(focusWindow(), apply);
    // From Apply, three Tabs visit Cancel, the edit and OK. They are queued together and handled
    // in one pump, so the focus must move between events of the same batch.
    pressKey(SDLK_TAB, SDL_SCANCODE_TAB);
    pressKey(SDLK_TAB, SDL_SCANCODE_TAB);  // the edit
    pressKey(SDLK_TAB, SDL_SCANCODE_TAB);
    pump();
    EXPECT_EQ(focusWindow(), ok) << "Tab wraps around";
    // The Shift key gets events of its own around the two Tabs, which also carry the modifier
    // flag. Going back from OK wraps to the edit, and the second Tab reaches Cancel.
    pushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT);
    pressKey(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT);
    pressKey(SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT);
    pushKey(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false, 0);
    pump();
    EXPECT_EQ(focusWindow(), cancel) << "Shift+Tab goes back";
    // With the dialog itself focused, no button claims Enter and it falls to the default button.
    // The pump before the focus moves to Apply matters: handled later, the same Enter would press
    // Apply instead.
    setFocus(dialog);
    pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    pump();
    setFocus(apply);
    pump();
    pressKey(SDLK_SPACE, SDL_SCANCODE_SPACE);
    pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    pump();
    const auto c = commands();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].first & 0xFFFF, MessageParam(IDOK)) << "Enter: the default button";
    EXPECT_EQ(c[0].second, toParam(ok));
    EXPECT_EQ(c[1].first & 0xFFFF, MessageParam(IDCANCEL));
    EXPECT_EQ(c[2].first & 0xFFFF, MessageParam(ID_APPLY)) << "Space: the focused button";
    EXPECT_EQ(c[2].first >> 16, BN_CLICKED);
    EXPECT_EQ(c[3].first & 0xFFFF, MessageParam(ID_APPLY)) << "Enter on a focused button presses it";
}

TEST_F(Dialog, AClickIsAPressAndAReleaseOnTheButton) {
    const WindowHandle apply = dialogItem(dialog, ID_APPLY);
    const Point in = framePoint(apply, {5, 5});
    // Apply starts at x 95, so 30 to the left of it is x 65 of the dialog, which is inside OK (10
    // to 85). The release must press neither the button under the pointer nor the one that was
    // pressed.
    const Point out = framePoint(apply, {-30, 5});
    pushMouseButton(in.x, in.y, SDL_BUTTON_LEFT, true);
    pushMouseMove(out.x, out.y);
    pushMouseButton(out.x, out.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_TRUE(commands().empty()) << "released elsewhere: no click";
    EXPECT_EQ(focusWindow(), apply);
    pushMouseButton(in.x, in.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(in.x, in.y, SDL_BUTTON_LEFT, false);
    pump();
    ASSERT_EQ(commands().size(), 1u);
    // The whole parameter equals the id because BN_CLICKED is zero and leaves the high word empty.
    EXPECT_EQ(commands()[0].first, MessageParam(ID_APPLY));
    EXPECT_EQ(commands()[0].second, toParam(apply));
    EXPECT_EQ(captureWindow(), WindowHandle::none);
}

TEST_F(Dialog, ADialogMayDestroyItselfOnACommand) {
    // The destruction happens inside the handler of the click, while the button's own release is
    // still being processed. Afterwards the dialog and its child must both be gone and the focus
    // must be back at the owner.
    destroyOnCommand = true;
    const WindowHandle ok = dialogItem(dialog, IDOK);
    const Point in = framePoint(ok, {5, 5});
    pushMouseButton(in.x, in.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(in.x, in.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_FALSE(isWindow(dialog));
    EXPECT_FALSE(isWindow(ok));
    EXPECT_EQ(focusWindow(), main);
    bool destroyed = false;
    for (const Received& r : dialogMessages) destroyed = destroyed || r.code == WM_DESTROY;
    EXPECT_TRUE(destroyed);
}

TEST_F(Dialog, CentredAndChildDialogs) {
    // Copies the template and changes the style alone, so the rectangle and the controls are those
    // of the fixture's dialog.
    DialogTemplate centred = TEMPLATE;
    centred.style = DS_CENTRE | DS_VISIBLE;
    const WindowHandle c = createDialog(centred, main, &dialogProc, 0);
    Rect r;
    ASSERT_TRUE(windowRect(c, &r));
    // Only the size of the template's rectangle counts here. In a client area of 800 by 600 the
    // margins are (800 - 280) / 2 = 260 and (600 - 120) / 2 = 240, added to the client origin
    // (100, 50).
    EXPECT_EQ(r, (Rect{100 + 260, 50 + 240, 100 + 540, 50 + 360}));
    DialogTemplate child = TEMPLATE;
    child.style = DS_CHILD | DS_VISIBLE;
    const WindowHandle inside = createDialog(child, main, &dialogProc, 0);
    EXPECT_EQ(windowParent(inside), main);
    ASSERT_TRUE(windowRect(inside, &r));
    EXPECT_EQ(r, (Rect{120, 80, 400, 200}));
    // A handle that names no window cannot be the parent of a child dialog, and creation answers
    // with none.
    EXPECT_EQ(createDialog(child, static_cast<WindowHandle>(424242), &dialogProc, 0), WindowHandle::none);
}

TEST_F(Dialog, APressOnTheMainWindowTakesTheKeyboardBack) {
    EXPECT_EQ(focusWindow(), dialogItem(dialog, IDOK));
    // The dialog covers x 20 to 300 and y 30 to 150 of the main window, so this point is clear of
    // it.
    const Point onMain = framePoint(main, {700, 500});
    pushMouseButton(onMain.x, onMain.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(onMain.x, onMain.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_EQ(focusWindow(), main);
    const Point onText = framePoint(dialogItem(dialog, 100), {2, 2});
    pushMouseButton(onText.x, onText.y, SDL_BUTTON_LEFT, true);
    pump();
    EXPECT_EQ(focusWindow(), dialog) << "a static text takes no focus: its dialog does";
}

TEST_F(Dialog, AGroupBoxIsAFrameWithItsLabel) {
    const DialogControl controls[] = {{ControlKind::groupBox, -1, "Notes", {10, 10, 200, 100}, 0}};
    const DialogTemplate t{"About", {0, 0, 240, 160}, DS_VISIBLE, controls};
    const WindowHandle d = createDialog(t, main, &dialogProc, 0);
    pump();
    // The box is found by a point inside it, since its id is -1. The point (100, 50) of the dialog
    // lies within its 10 to 200 by 10 to 100.
    const WindowHandle box = windowFromPoint(clientToScreen(d, {100, 50}));
    Surface* picture = windowSurface(box);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixel(0, 50), pixelFromColour(rgb(128, 128, 128))) << "the left edge";
    EXPECT_EQ(picture->pixel(100, 50), pixelFromColour(rgb(225, 225, 225))) << "the inside is plain";
    // Counts black pixels in the strip at the top left where the label is drawn. A bound instead
    // of an exact count keeps the check independent of the shapes of the letters.
    int ink = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 8; x < 40; ++x) ink += picture->pixel(x, y) == 0;
    EXPECT_GT(ink, 10) << "the label in black";
}

namespace {

// Holds the procedure that setWindowProc() returned when the subclass was installed. It must be
// set before editSubclass gets a message other than Enter, as those are passed on through it.
WindowProc editPrevious = nullptr;
int editEnters = 0;
// Swallows Enter both as a key press and as a character, but counts the key press alone, so one
// stroke adds one to editEnters even if both messages arrive.
MessageResult editSubclass(WindowHandle w, std::uint32_t code, MessageParam a, MessageParam b) {
    if ((code == WM_KEYDOWN || code == WM_CHAR) && a == VK_RETURN) {
        editEnters += code == WM_KEYDOWN;
        return 0;
    }
    return editPrevious(w, code, a, b);
}

}  // namespace

TEST_F(Dialog, AnEditTakesTypingAndHandsEnterToTheDialog) {
    const WindowHandle edit = dialogItem(dialog, 101);
    ASSERT_NE(edit, WindowHandle::none);
    EXPECT_EQ(windowText(edit), "120");
    // Tab order: OK, Apply, Cancel, the edit; reached by Tab its text is selected.
    for (int i = 0; i < 3; ++i) pressKey(SDLK_TAB, SDL_SCANCODE_TAB);
    pump();
    ASSERT_EQ(focusWindow(), edit);
    // SDL_PushEvent() copies the event into its queue, so this one variable can be refilled and
    // pushed again before the next pump.
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "12,5");
    SDL_PushEvent(&e);
    pump();
    EXPECT_EQ(windowText(edit), "12,5") << "typing replaced the selection";
    // The text goes from "12,5" to "12,", then Home and Delete leave "2,". The typed "-" makes
    // "-2,", and End puts the caret behind the comma for the next character.
    pressKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    pressKey(SDLK_HOME, SDL_SCANCODE_HOME);
    pressKey(SDLK_DELETE, SDL_SCANCODE_DELETE);
    std::strcpy(e.text.text, "-");
    SDL_PushEvent(&e);
    pressKey(SDLK_END, SDL_SCANCODE_END);
    // One character of two UTF-8 bytes. Left must step over both, so that the Backspace after it
    // removes the comma and not half of the character.
    std::strcpy(e.text.text, "\xC3\xA9");
    SDL_PushEvent(&e);
    pressKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
    pressKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    pump();
    EXPECT_EQ(windowText(edit), "-2\xC3\xA9") << "edited by whole characters";
    // The caret is drawn in the edit's picture while it has the focus.
    Surface* picture = windowSurface(edit);
    ASSERT_NE(picture, nullptr);
    int black = 0;
    for (int y = 0; y < picture->height(); ++y)
        for (int x = 0; x < picture->width(); ++x) black += picture->pixel(x, y) == 0;
    EXPECT_GT(black, 10);
    pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    pump();
    ASSERT_EQ(commands().size(), 1u);
    EXPECT_EQ(commands()[0].first & 0xFFFF, MessageParam(IDOK)) << "Enter in an edit presses the default button";
    // A subclass of the edit takes Enter before the dialog does.
    editPrevious = setWindowProc(edit, &editSubclass);
    pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    pump();
    // The swallowed Enter raises the counter but adds no command; the second command comes from
    // Esc, which the subclass passes on.
    EXPECT_EQ(editEnters, 1);
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[1].first & 0xFFFF, MessageParam(IDCANCEL));
    ASSERT_TRUE(setWindowText(edit, "7"));
    // The range 0 to -1 selects the whole text. Without it the typed "9" would be added to the "7"
    // instead of replacing it.
    sendMessage(edit, EM_SETSEL, 0, MessageParam(-1));
    std::strcpy(e.text.text, "9");
    SDL_PushEvent(&e);
    pump();
    EXPECT_EQ(windowText(edit), "9");
}

TEST_F(Dialog, APictureControlShowsItsPicture) {
    const DialogControl controls[] = {{ControlKind::picture, 156, nullptr, {4, 4, 24, 14}, 0}};
    const DialogTemplate t{nullptr, {0, 0, 60, 40}, DS_VISIBLE, controls};
    const WindowHandle d = createDialog(t, main, &dialogProc, 0);
    const WindowHandle picture = dialogItem(d, 156);
    // The picture is wider than the control's 20 by 10 and only half as high, so one test covers
    // both clipping at the right and the bare area underneath.
    Surface logo(30, 5);
    logo.fillRectPixels(logo.bounds(), 0x123456);
    EXPECT_TRUE(setControlPicture(picture, logo));
    EXPECT_FALSE(setControlPicture(dialogItem(dialog, IDOK), logo)) << "not a picture control";
    pump();
    Surface* shown = windowSurface(picture);
    ASSERT_NE(shown, nullptr);
    // Column 19 is the control's last and row 4 the picture's last. Finding the colour there shows
    // that the picture is drawn from the top left without being shrunk to fit.
    EXPECT_EQ(shown->pixel(19, 4), 0x123456u);
    EXPECT_NE(shown->pixel(0, 6), 0x123456u) << "below the picture: the dialog face";
}

TEST_F(Dialog, ACheckBoxTogglesByClickAndSpace) {
    const DialogControl controls[] = {
        {ControlKind::checkBox, 30, "Save smaller files", {10, 10, 200, 26}, CS_TABSTOP},
        {ControlKind::pushButton, IDOK, "OK", {10, 40, 85, 63}, CS_DEFAULT_BUTTON},
    };
    const DialogTemplate t{"Options", {0, 0, 240, 120}, DS_VISIBLE, controls};
    const WindowHandle d = createDialog(t, main, &dialogProc, 0);
    const WindowHandle box = dialogItem(d, 30);
    pump();
    // Drops what the creation of the second dialog and the first pump recorded, so the counts
    // below start from zero.
    dialogMessages.clear();
    EXPECT_EQ(sendMessage(box, BM_GETCHECK, 0, 0), 0);
    sendMessage(box, BM_SETCHECK, 1, 0);
    EXPECT_EQ(sendMessage(box, BM_GETCHECK, 0, 0), 1);
    EXPECT_TRUE(commands().empty()) << "set by the program: no notice";
    // The box was just set to 1, so the click must bring it to 0 and the Space after it back to 1.
    // The click also gives it the focus, without which Space would go elsewhere.
    const Point at = framePoint(box, {5, 8});
    pushMouseButton(at.x, at.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(at.x, at.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_EQ(sendMessage(box, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(focusWindow(), box);
    pressKey(SDLK_SPACE, SDL_SCANCODE_SPACE);
    pump();
    EXPECT_EQ(sendMessage(box, BM_GETCHECK, 0, 0), 1);
    // The tick is drawn.
    Surface* picture = windowSurface(box);
    ASSERT_NE(picture, nullptr);
    int ink = 0;
    // Looks at the columns 2 to 10, where the tick is drawn, and leaves out the label to the right
    // of them, which would add black pixels of its own.
    for (int y = 0; y < 16; ++y)
        for (int x = 2; x < 11; ++x) ink += picture->pixel(x, y) == 0;
    EXPECT_GT(ink, 6);
    // One notice from the click and one from Space; the program's own BM_SETCHECK added none.
    ASSERT_EQ(commands().size(), 2u);
    EXPECT_EQ(commands()[0].first, MessageParam(30) | (BN_CLICKED << 16));
    pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    pump();
    ASSERT_EQ(commands().size(), 3u);
    EXPECT_EQ(commands()[2].first & 0xFFFF, MessageParam(IDOK)) << "Enter on a check box: the default button";
}

TEST_F(Dialog, AListBoxHoldsRowsAndTellsOfTheUsersChoice) {
    const DialogControl controls[] = {{ControlKind::listBox, 40, nullptr, {10, 10, 150, 80}, CS_TABSTOP}};
    const DialogTemplate t{"Plugins", {0, 0, 200, 120}, DS_VISIBLE, controls};
    const WindowHandle d = createDialog(t, main, &dialogProc, 0);
    const WindowHandle list = dialogItem(d, 40);
    const char* names[] = {"Chorus", "Echo", "Reverb", "Phaser", "Vibrato", "Equalizer", "Distortion", "TimeStretcher"};
    // LB_ADDSTRING answers with the index of the new row, so the rows keep the order in which they
    // were added.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<MessageParam>(names[i])), i);
    EXPECT_EQ(sendMessage(list, LB_GETCOUNT, 0, 0), 8);
    std::string text;
    // The answer is the length of the text, 6 for "Reverb". With eight rows the last valid index
    // is 7, so 8 gives LB_ERR.
    EXPECT_EQ(sendMessage(list, LB_GETTEXT, 2, reinterpret_cast<MessageParam>(&text)), 6);
    EXPECT_EQ(text, "Reverb");
    EXPECT_EQ(sendMessage(list, LB_GETTEXT, 8, reinterpret_cast<MessageParam>(&text)), LB_ERR);
    EXPECT_EQ(sendMessage(list, LB_SETITEMDATA, 3, 0xABCD), 0);
    EXPECT_EQ(sendMessage(list, LB_GETITEMDATA, 3, 0), 0xABCD);
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(sendMessage(list, LB_SETCURSEL, 1, 0), 1);
    pump();
    dialogMessages.clear();
    // A click on the third row (rows are the font's line height + 2 high, from y 1).
    const std::int32_t rowH = detail::dialogFont(list)->lineHeight() + 2;
    const Point third = framePoint(list, {20, 1 + 2 * rowH + 3});
    pushMouseButton(third.x, third.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(third.x, third.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(focusWindow(), list);
    // The row is already chosen, so this press reports a double click and no second change of
    // selection. Down and End then move to rows 3 and 7 and report one change apiece, which makes
    // four commands.
    pushMouseButton(third.x, third.y, SDL_BUTTON_LEFT, true);  // the second click of a double click
    pushMouseButton(third.x, third.y, SDL_BUTTON_LEFT, false);
    pressKey(SDLK_DOWN, SDL_SCANCODE_DOWN);
    pressKey(SDLK_END, SDL_SCANCODE_END);
    pump();
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), 7);
    const auto c = commands();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].first, MessageParam(40) | (LBN_SELCHANGE << 16));
    EXPECT_EQ(c[1].first, MessageParam(40) | (LBN_DBLCLK << 16));
    EXPECT_EQ(c[2].first >> 16, LBN_SELCHANGE);
    EXPECT_EQ(c[3].first >> 16, LBN_SELCHANGE);
    // The selected row is drawn highlighted and scrolled into view: the last visible row.
    Surface* picture = windowSurface(list);
    ASSERT_NE(picture, nullptr);
    // The list is 70 high with a border of 1 at the top and bottom, and a partly visible row does
    // not count. With rows 16 high this would be 68 / 16 = 4, and the last one would start at y
    // 49.
    const int rows = (70 - 2) / rowH;
    EXPECT_EQ(picture->pixel(3, 1 + (rows - 1) * rowH + 1), pixelFromColour(rgb(51, 103, 214)));
    // Deleting rows keeps the selection on its row.
    EXPECT_EQ(sendMessage(list, LB_DELETESTRING, 0, 0), 7);
    // The chosen row was 7 and moves up to 6 when row 0 goes. Deleting row 6 then removes the
    // chosen row itself, which leaves no selection.
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), 6);
    EXPECT_EQ(sendMessage(list, LB_DELETESTRING, 6, 0), 6);
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(sendMessage(list, LB_DELETESTRING, 9, 0), LB_ERR);
    sendMessage(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(sendMessage(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Dialog, AListBoxScrollsWithItsBarWhenItsRowsDoNotFit) {
    // Three lists of 140 by 70: one with more rows than fit, one with a single row, and one with a
    // single row whose style demands the bar.
    const DialogControl controls[] = {{ControlKind::listBox, 40, nullptr, {10, 10, 150, 80}, CS_TABSTOP},
                                      {ControlKind::listBox, 41, nullptr, {160, 10, 300, 80}, CS_TABSTOP},
                                      {ControlKind::listBox, 42, nullptr, {310, 10, 450, 80}, CS_SCROLLBAR}};
    const DialogTemplate t{"Samples", {0, 0, 460, 120}, DS_VISIBLE, controls};
    const WindowHandle d = createDialog(t, main, &dialogProc, 0);
    const WindowHandle list = dialogItem(d, 40);
    for (int i = 0; i < 20; ++i) {
        const std::string name = "take " + std::to_string(i);
        sendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<MessageParam>(name.c_str()));
    }
    sendMessage(dialogItem(d, 41), LB_ADDSTRING, 0, reinterpret_cast<MessageParam>("one"));
    sendMessage(dialogItem(d, 42), LB_ADDSTRING, 0, reinterpret_cast<MessageParam>("one"));
    pump();
    // Reads the first visible row from the control's own state. It is a function so that the value
    // is fetched again after each scroll.
    const auto top = [&] { return detail::find(list)->control->top; };
    const std::uint32_t track = pixelFromColour(rgb(240, 240, 240));
    // The bar along the right edge: up arrow at the top, down arrow at the foot, the track between.
    EXPECT_EQ(windowSurface(list)->pixel(140 - 8, 40), track) << "a bar where the rows do not fit";
    EXPECT_NE(windowSurface(dialogItem(d, 41))->pixel(140 - 8, 40), track) << "none where they do";
    EXPECT_EQ(windowSurface(dialogItem(d, 42))->pixel(140 - 8, 40), track) << "always with CS_SCROLLBAR";
    const std::int32_t rows = (70 - 2) / (detail::dialogFont(list)->lineHeight() + 2);
    // The arrow takes the foot of the bar, 8 from the right edge and 5 above the bottom.
    const Point down = framePoint(list, {140 - 8, 70 - 5});
    pushMouseButton(down.x, down.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(down.x, down.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_EQ(top(), 1) << "the down arrow scrolls a row";
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR) << "and chooses nothing";
    // The thumb dragged to the foot shows the last rows.
    const Point grab = framePoint(list, {140 - 8, 1 + 15 + 2});
    pushMouseButton(grab.x, grab.y, SDL_BUTTON_LEFT, true);
    pump();
    pushMouseMove(grab.x, grab.y + 50);
    pump();
    pushMouseButton(grab.x, grab.y + 50, SDL_BUTTON_LEFT, false);
    pump();
    // Moving 50 down from y 18 ends at y 68, beyond the track, so the scroll stops at its limit.
    // With 4 visible rows the limit is 20 - 4 = 16.
    EXPECT_EQ(top(), 20 - rows);
    // A press on the track above the thumb pages back.
    const Point above = framePoint(list, {140 - 8, 1 + 15 + 1});
    pushMouseButton(above.x, above.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(above.x, above.y, SDL_BUTTON_LEFT, false);
    pump();
    // A page is one row less than the visible count, so one row stays in view as a link: with 4
    // visible rows, 16 becomes 13.
    EXPECT_EQ(top(), 20 - rows - (rows - 1));
    // The rows stop short of the bar: a click beside it still chooses a row.
    const Point row = framePoint(list, {140 - 8 - 15, 5});
    pushMouseButton(row.x, row.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(row.x, row.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), top());
}

TEST_F(Dialog, ATrackbarMovesByDragClicksAndKeys) {
    const DialogControl controls[] = {{ControlKind::trackbar, 50, nullptr, {10, 10, 125, 40}, CS_TABSTOP}};
    const DialogTemplate t{"Mix buffer", {0, 0, 200, 80}, DS_VISIBLE, controls};
    const WindowHandle d = createDialog(t, main, &dialogProc, 0);
    const WindowHandle bar = dialogItem(d, 50);
    // The low end goes into the first half of the packed value and the high end into the second.
    sendMessage(bar, TBM_SETRANGE, 0, packPoint(0, 100));
    sendMessage(bar, TBM_SETPOS, 0, 150);
    EXPECT_EQ(sendMessage(bar, TBM_GETPOS, 0, 0), 100) << "clamped to the range";
    sendMessage(bar, TBM_SETPOS, 0, 0);
    pump();
    dialogMessages.clear();
    auto scrolls = [] {
        std::vector<Received> out;
        for (const Received& r : dialogMessages)
            if (r.code == WM_HSCROLL) out.push_back(r);
        return out;
    };
    // The thumb starts at the left: drag it to the right end.
    const Point thumb = framePoint(bar, {2 + 5, 15});
    // The bar is 115 wide, so x 200 lies beyond its end; the drag must go on outside the control
    // and stop at 100.
    const Point far = framePoint(bar, {200, 15});
    pushMouseButton(thumb.x, thumb.y, SDL_BUTTON_LEFT, true);
    // Stops partway and pumps, so that a position strictly between 0 and 100 is reported before
    // the pointer reaches the end.
    pushMouseMove(framePoint(bar, {60, 15}).x, thumb.y);
    pump();
    pushMouseMove(far.x, far.y);
    pushMouseButton(far.x, far.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_EQ(sendMessage(bar, TBM_GETPOS, 0, 0), 100);
    auto s = scrolls();
    // At least one tracking message, then the final position and the end of the movement. Further
    // moves may add tracking messages, so the last two are counted from the back.
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[0].first & 0xFFFF, TB_THUMBTRACK);
    EXPECT_GT(s[0].first >> 16, 0u);
    EXPECT_LT(s[0].first >> 16, 100u);
    // The position travels in the high word, here 100, and the code in the low word.
    EXPECT_EQ(s[s.size() - 2].first, TB_THUMBPOSITION | (100u << 16));
    EXPECT_EQ(s.back().first & 0xFFFF, TB_ENDTRACK);
    EXPECT_EQ(s.back().second, toParam(bar));
    EXPECT_EQ(captureWindow(), WindowHandle::none);
    // A click left of the thumb pages towards it by a fifth of the range; keys step.
    dialogMessages.clear();
    const Point beside = framePoint(bar, {10, 15});
    pushMouseButton(beside.x, beside.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(beside.x, beside.y, SDL_BUTTON_LEFT, false);
    pump();
    // A fifth of the range of 100 is 20, so the bar goes from 100 to 80. The click also brings the
    // focus that the following keys need.
    EXPECT_EQ(sendMessage(bar, TBM_GETPOS, 0, 0), 80);
    pressKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
    pressKey(SDLK_HOME, SDL_SCANCODE_HOME);
    pressKey(SDLK_LEFT, SDL_SCANCODE_LEFT);  // already at the low end: no move
    pump();
    EXPECT_EQ(sendMessage(bar, TBM_GETPOS, 0, 0), 0);
    s = scrolls();
    std::vector<MessageParam> codes;
    for (const Received& r : s) codes.push_back(r.first & 0xFFFF);
    // The page, the step to 79 and the jump to 0 each send their own code and then TB_ENDTRACK.
    // The last Left cannot move the bar, yet its end is still reported.
    EXPECT_EQ(codes, (std::vector<MessageParam>{TB_PAGEUP, TB_ENDTRACK, TB_LINEUP, TB_ENDTRACK, TB_TOP, TB_ENDTRACK,
                                                 TB_ENDTRACK}));
    sendMessage(bar, TBM_SETRANGE, 0, packPoint(-10, -20));
    // The range becomes -20 to -10, and the old position 0 is clamped to its upper end.
    EXPECT_EQ(sendMessage(bar, TBM_GETPOS, 0, 0), -10) << "a reversed range is put in order";
}

TEST_F(Dialog, AComboBoxDropsDownItsRows) {
    const DialogControl controls[] = {
        {ControlKind::comboBox, 60, nullptr, {10, 10, 150, 31}, CS_TABSTOP},
        {ControlKind::pushButton, IDOK, "OK", {10, 100, 85, 123}, CS_DEFAULT_BUTTON},
    };
    const DialogTemplate t{"Sound device", {0, 0, 220, 140}, DS_VISIBLE, controls};
    const WindowHandle d = createDialog(t, main, &dialogProc, 0);
    const WindowHandle combo = dialogItem(d, 60);
    for (const char* name : {"Default device", "Speakers", "Headphones", "HDMI"})
        (void)sendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<MessageParam>(name));
    EXPECT_EQ(sendMessage(combo, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(sendMessage(combo, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(sendMessage(combo, CB_SETITEMDATA, 1, 77), 0);
    EXPECT_EQ(sendMessage(combo, CB_GETITEMDATA, 1, 0), 77);
    std::string text;
    // The answer is the length of the text, 4 for "HDMI", as with a list box.
    EXPECT_EQ(sendMessage(combo, CB_GETLBTEXT, 3, reinterpret_cast<MessageParam>(&text)), 4);
    EXPECT_EQ(text, "HDMI");
    pump();
    dialogMessages.clear();
    const std::int32_t rowH = detail::dialogFont(combo)->lineHeight() + 2;
    Rect box;
    ASSERT_TRUE(windowRect(combo, &box));
    const Point onCombo = framePoint(combo, {20, 10});
    pushMouseButton(onCombo.x, onCombo.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(onCombo.x, onCombo.y, SDL_BUTTON_LEFT, false);
    pump();
    // The open list is a window of its own with no id known here, so it is looked up by a screen
    // point just below the combo box.
    const WindowHandle list = windowFromPoint({box.left + 20, box.bottom + 5});
    ASSERT_NE(list, WindowHandle::none);
    EXPECT_NE(list, d) << "the list lies over the dialog";
    // The list holds the mouse while it is open, which lets it notice a press outside itself and
    // close.
    EXPECT_EQ(captureWindow(), list);
    // The third row of the list.
    const Point third{box.left + 20 - detail::state().frameOrigin.x, box.bottom + 1 + 2 * rowH + 3 - detail::state().frameOrigin.y};
    pushMouseMove(third.x, third.y);
    pushMouseButton(third.x, third.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(third.x, third.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_FALSE(isWindow(list));
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(focusWindow(), combo);
    // The list is closed now, yet Down still moves the choice, from row 2 to row 3, and sends a
    // notice as a click does.
    pressKey(SDLK_DOWN, SDL_SCANCODE_DOWN);
    pump();
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL, 0, 0), 3);
    // Opened again and closed by a press elsewhere, or by Esc: nothing chosen.
    pushMouseButton(onCombo.x, onCombo.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(onCombo.x, onCombo.y, SDL_BUTTON_LEFT, false);
    pump();
    const Point elsewhere = framePoint(main, {700, 550});
    pushMouseButton(elsewhere.x, elsewhere.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(elsewhere.x, elsewhere.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_EQ(windowFromPoint({box.left + 20, box.bottom + 5}), d);
    // The press elsewhere may have moved the focus, so it is put back before the list is opened
    // again and closed with Esc.
    setFocus(combo);
    pushMouseButton(onCombo.x, onCombo.y, SDL_BUTTON_LEFT, true);
    pushMouseButton(onCombo.x, onCombo.y, SDL_BUTTON_LEFT, false);
    pressKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    pump();
    // Seeing the dialog at this point again shows that the list is gone.
    EXPECT_EQ(windowFromPoint({box.left + 20, box.bottom + 5}), d);
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL, 0, 0), 3);
    pressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    pump();
    const auto c = commands();
    // The two changes of selection and the final Enter. The Esc that closed the list must not
    // reach the dialog as Cancel, and closing without a choice sends no notice; either would raise
    // this count.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].first, MessageParam(60) | (CBN_SELCHANGE << 16));
    EXPECT_EQ(c[1].first, MessageParam(60) | (CBN_SELCHANGE << 16));
    EXPECT_EQ(c[2].first & 0xFFFF, MessageParam(IDOK)) << "Enter on a closed combo box: the default button";
    sendMessage(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(sendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
}
