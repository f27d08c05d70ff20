// Dialog controls driven by the keyboard as a person would: the focus order
// over every kind of tab stop, the default and cancel buttons, a list's
// selection by keys, the edit's selection and clipboard keys, and the
// position tip of a trackbar while its thumb is dragged.
#include "WindowTestSupport.h"

#include "platform/window/LayerState.h"
#include "platform/window/SyntheticInput.h"

using namespace ui;

namespace {

// Feeds synthetic keys and mouse events to one dialog and compares the focus, command ids,
// selections and texts that result. The fixture builds the dialog anew for a test, fills its list
// with three rows and pumps the queue; tap() then sends one key with its modifiers and pumps
// again, so a check after it sees the finished effect. Button presses reach dialogProc, which
// leaves their ids in a namespace-level vector that SetUp() empties. The other results are read
// back through window calls, messages or the layer's state.
constexpr std::int32_t ID_EDIT = 101;
constexpr std::int32_t ID_CHECK = 102;
constexpr std::int32_t ID_LIST = 103;
constexpr std::int32_t ID_COMBO = 104;
constexpr std::int32_t ID_BAR = 105;
constexpr std::int32_t ID_APPLY = 12;

// The order of this array is the Tab order the first test expects. The edit and the push buttons
// are stops without CS_TABSTOP, while the check box, list, combo box and trackbar carry it.
const DialogControl CONTROLS[] = {
    {ControlKind::staticText, 100, "Name", {10, 10, 60, 26}, 0},
    {ControlKind::edit, ID_EDIT, "Bassline", {70, 8, 250, 28}, 0},
    {ControlKind::checkBox, ID_CHECK, "Loop", {10, 36, 120, 52}, CS_TABSTOP},
    {ControlKind::listBox, ID_LIST, nullptr, {10, 60, 120, 140}, CS_TABSTOP},
    {ControlKind::comboBox, ID_COMBO, nullptr, {130, 60, 250, 80}, CS_TABSTOP},
    {ControlKind::trackbar, ID_BAR, nullptr, {130, 100, 250, 130}, CS_TABSTOP | CS_TOOLTIP},
    {ControlKind::groupBox, 106, "Not a stop", {5, 150, 255, 160}, 0},
    {ControlKind::pushButton, IDOK, "OK", {10, 170, 85, 193}, CS_DEFAULT_BUTTON},
    {ControlKind::pushButton, ID_APPLY, "Apply", {95, 170, 170, 193}, 0},
    {ControlKind::pushButton, IDCANCEL, "Cancel", {180, 170, 255, 193}, 0},
};
const DialogTemplate TEMPLATE{"Keys", {20, 30, 290, 260}, DS_CAPTION | DS_BORDER | DS_VISIBLE, CONTROLS};

std::vector<std::int32_t> commandIds;
// The high word of a command holds the notice and the low word the control id, so this filter
// keeps the selection notices of the list out of commandIds.
MessageResult dialogProc(WindowHandle, std::uint32_t code, MessageParam a, MessageParam) {
    if (code == WM_COMMAND && (a >> 16) == BN_CLICKED) commandIds.push_back(std::int32_t(a & 0xFFFF));
    return code == WM_INITDIALOG || code == WM_COMMAND ? 1 : 0;
}

}  // namespace

class DialogKeys : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        commandIds.clear();
        main = makeMain();
        dialog = createDialog(TEMPLATE, main, &dialogProc, 0);
        ASSERT_NE(dialog, WindowHandle::none);
        for (const char* row : {"Kick", "Snare", "Hat"})
            sendMessage(dialogItem(dialog, ID_LIST), LB_ADDSTRING, 0, reinterpret_cast<MessageParam>(row));
        pump();
    }
    // One key at a time: keys are routed to the focus they find when they arrive.
    static void tap(std::uint32_t vk, bool ctrl = false, bool shift = false) {
        // The modifiers go down before the key and come up after it in reverse order, and the
        // key's own events carry the same two flags.
        if (ctrl) (void)ui::pushKey(VK_CONTROL, true, false);
        if (shift) (void)ui::pushKey(VK_SHIFT, true, false);
        (void)ui::pushKey(vk, true, false, ctrl, shift);
        (void)ui::pushKey(vk, false, false, ctrl, shift);
        if (shift) (void)ui::pushKey(VK_SHIFT, false, false);
        if (ctrl) (void)ui::pushKey(VK_CONTROL, false, false);
        pump();
    }
    std::int32_t focusId() const { return dialogItemId(focusWindow()); }
    std::string editText() const { return windowText(dialogItem(dialog, ID_EDIT)); }
    std::pair<std::size_t, std::size_t> selection() const {
        // EM_GETSEL packs the start into the low 16 bits and the end into the high 16 bits:
        // 0x00080004 becomes {4, 8}.
        const auto r = std::uintptr_t(sendMessage(dialogItem(dialog, ID_EDIT), EM_GETSEL, 0, 0));
        return {r & 0xFFFF, (r >> 16) & 0xFFFF};
    }
    WindowHandle main = WindowHandle::none;
    WindowHandle dialog = WindowHandle::none;
};

TEST_F(DialogKeys, TabVisitsTheStopsInOrderAndShiftTabGoesBack) {
    EXPECT_EQ(focusId(), ID_EDIT) << "the first tab stop";
    // The edit already has the focus, so the list starts one stop later; eight Tabs pass over the
    // static text and the group box and wrap from Cancel to the edit.
    const std::vector<std::int32_t> forward{ID_CHECK, ID_LIST, ID_COMBO, ID_BAR, IDOK, ID_APPLY, IDCANCEL, ID_EDIT};
    for (std::int32_t want : forward) {
        tap(VK_TAB);
        EXPECT_EQ(focusId(), want);
    }
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{0, 8})) << "an edit reached by Tab is selected";
    for (std::int32_t want : {IDCANCEL, ID_APPLY}) {
        tap(VK_TAB, false, true);
        EXPECT_EQ(focusId(), want);
    }
    // Disabled and hidden controls are no stops.
    enableWindow(dialogItem(dialog, IDOK), false);
    // With the check box hidden, Tab from the edit must land on the list; with OK disabled, Tab
    // from the trackbar must land on Apply.
    showWindow(dialogItem(dialog, ID_CHECK), SW_HIDE);
    (void)setFocus(dialogItem(dialog, ID_EDIT));
    tap(VK_TAB);
    EXPECT_EQ(focusId(), ID_LIST);
    (void)setFocus(dialogItem(dialog, ID_BAR));
    tap(VK_TAB);
    EXPECT_EQ(focusId(), ID_APPLY);
}

TEST_F(DialogKeys, EnterPressesTheDefaultOrTheFocusedButtonEscCancels) {
    tap(VK_RETURN);  // from the edit
    (void)setFocus(dialogItem(dialog, ID_LIST));
    tap(VK_RETURN);  // from the list
    (void)setFocus(dialogItem(dialog, ID_APPLY));
    tap(VK_RETURN);  // a focused button is pressed itself
    tap(VK_ESCAPE);
    (void)setFocus(dialogItem(dialog, ID_EDIT));
    tap(VK_ESCAPE);
    // dialogProc just records the ids, so the dialog outlives OK and Cancel and one test can send
    // all five keys.
    EXPECT_EQ(commandIds, (std::vector<std::int32_t>{IDOK, IDOK, ID_APPLY, IDCANCEL, IDCANCEL}));
}

TEST_F(DialogKeys, AListIsChosenByKeys) {
    const WindowHandle list = dialogItem(dialog, ID_LIST);
    (void)setFocus(list);
    EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
    struct Step {
        std::uint32_t vk;
        std::intptr_t row;
    };
    // With no row chosen yet, Down picks row 0. At the ends the selection stays put: Down on row 2
    // gives 2 and Up on row 0 gives 0.
    for (const Step& s : {Step{VK_DOWN, 0}, Step{VK_DOWN, 1}, Step{VK_END, 2}, Step{VK_DOWN, 2}, Step{VK_UP, 1},
                          Step{VK_HOME, 0}, Step{VK_UP, 0}}) {
        tap(s.vk);
        EXPECT_EQ(sendMessage(list, LB_GETCURSEL, 0, 0), s.row) << "key " << s.vk;
    }
    // LB_GETTEXT is handed the address of a std::string here, not a character buffer.
    std::string text;
    (void)sendMessage(list, LB_GETTEXT, 0, reinterpret_cast<MessageParam>(&text));
    EXPECT_EQ(text, "Kick");
}

TEST_F(DialogKeys, TheEditSelectsCopiesCutsAndPastes) {
    // The caret starts at the end of "Bassline".
    tap(VK_LEFT, false, true);
    tap(VK_LEFT, false, true);
    tap(VK_LEFT, false, true);
    tap(VK_LEFT, false, true);
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{4, 8}));
    // Copies "line", bytes 4 to 8. Home then drops the selection and puts the caret at 0, so the
    // paste inserts and leaves the caret at 4; Shift+End from there selects "Bassline" for the
    // cut.
    tap('C', true);
    tap(VK_HOME);
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{0, 0}));
    tap('V', true);
    EXPECT_EQ(editText(), "lineBassline") << "pasted at the caret";
    tap(VK_END, false, true);
    tap('X', true);
    EXPECT_EQ(editText(), "line");
    tap('A', true);
    EXPECT_EQ(selection(), (std::pair<std::size_t, std::size_t>{0, 4}));
    ASSERT_TRUE(pushText("Kick "));
    pump();
    EXPECT_EQ(editText(), "Kick ") << "typing replaces the selection";
    tap('V', true);
    EXPECT_EQ(editText(), "Kick Bassline");
    tap(VK_LEFT, false, true);
    // The "e" is selected, so Backspace removes that selection and no further character.
    tap(VK_BACK);
    EXPECT_EQ(editText(), "Kick Basslin");
    tap(VK_HOME, false, true);
    tap(VK_DELETE);
    EXPECT_EQ(editText(), "");
    // Shift+Insert pastes too; a pasted line break is left out.
    SDL_SetClipboardText("12\n5");
    tap(VK_INSERT, false, true);
    EXPECT_EQ(editText(), "125");
}

TEST_F(DialogKeys, ATrackbarShowsItsPositionWhileDragged) {
    const WindowHandle bar = dialogItem(dialog, ID_BAR);
    sendMessage(bar, TBM_SETRANGE, 0, packPoint(10, 500));
    sendMessage(bar, TBM_SETPOS, 0, 10);
    pump();
    const auto framePoint = [&](Point client) {
        const Point s = clientToScreen(bar, client);
        return Point{s.x - detail::state().frameOrigin.x, s.y - detail::state().frameOrigin.y};
    };
    // At position 10, the low end of the range, the thumb lies at the left, so x 7 of the bar is
    // on it.
    const Point thumb = framePoint({2 + 5, 15});
    pushMouseButton(thumb.x, thumb.y, SDL_BUTTON_LEFT, true);
    pump();
    WindowHandle tip = detail::find(bar)->control->tip;
    ASSERT_TRUE(isWindow(tip)) << "the tip appears with the press on the thumb";
    EXPECT_EQ(windowText(tip), "10");
    // The bar is 120 wide, so x 200 is well past its right end and the position must stop at 500.
    const Point end = framePoint({200, 15});
    pushMouseMove(end.x, end.y);
    pump();
    EXPECT_EQ(windowText(tip), "500");
    Rect tipRect, barRect;
    ASSERT_TRUE(windowRect(tip, &tipRect));
    ASSERT_TRUE(windowRect(bar, &barRect));
    EXPECT_LE(tipRect.bottom, barRect.top) << "above the control";
    EXPECT_GT(tipRect.left, barRect.left + barRect.width() / 2) << "beside the thumb at the right";
    pushMouseButton(end.x, end.y, SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_FALSE(isWindow(tip)) << "gone with the release";
    EXPECT_EQ(sendMessage(bar, TBM_GETPOS, 0, 0), 500);
}
