// Modal message boxes, drawn by the layer as dialogs, and the hidden window
// through which other threads ask for them (and for dialog boxes).
#include "platform/window/LayerState.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ui::detail {

namespace {

constexpr std::int32_t MARGIN = 16;
constexpr std::int32_t BUTTON_WIDTH = 75;
constexpr std::int32_t BUTTON_HEIGHT = 23;
constexpr std::int32_t BUTTON_GAP = 8;
constexpr std::int32_t MAX_TEXT_WIDTH = 380;
constexpr std::int32_t MIN_WIDTH = 200;
constexpr std::int32_t TEXT_ID = -1;
constexpr const char* BOX_FACE = "MS Sans Serif";
constexpr std::int32_t BOX_FONT_HEIGHT = -11;

struct Button {
    std::int32_t id;
    const char* text;
};

// The order is both the order on screen, left to right, and the one that the default button's
// index counts in.
std::vector<Button> buttonsOf(std::uint32_t style) {
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
        default: return {{IDOK, "OK"}};
    }
}

// What Esc (and closing the box) answers.
std::int32_t cancelAnswer(std::uint32_t style) {
    // A box without a Cancel button still needs an answer its caller expects: OK for a plain box,
    // No for Yes/No.
    switch (style & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_YESNO: return IDNO;
        default: return IDCANCEL;
    }
}

// The box's answer is kept in its dialog state; the style rides in the window data.
MessageResult boxProc(WindowHandle box, std::uint32_t message, MessageParam first, MessageParam) {
    if (message != WM_COMMAND) return 0;
    WindowRecord* w = find(box);
    if (w == nullptr || !w->dialog) return 0;
    // runMessageBox stores the style in the window data before the modal loop starts, so it is
    // there when a button is pressed.
    const std::uint32_t style = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(w->data));
    std::int32_t id = std::int32_t(first & 0xFFFF);
    const std::vector<Button> buttons = buttonsOf(style);
    const bool known = std::any_of(buttons.begin(), buttons.end(), [id](const Button& b) { return b.id == id; });
    // An id that is no button of this box is taken without closing it, except IDCANCEL, which is
    // turned into the box's own cancel answer: on a Yes/No box it becomes IDNO.
    if (!known) {
        if (id != IDCANCEL) return 1;
        id = cancelAnswer(style);
    }
    // The box is only marked as ended here. The modal loop notices the mark, destroys the window
    // and returns the result.
    w->dialog->result = id;
    w->dialog->ended = true;
    return 1;
}

}  // namespace

std::int32_t runMessageBox(const MessageBoxRequest& request) {
    LayerState& s = state();
    // While modal requests are being cancelled, the box is answered as if by Esc, before the
    // responder is asked or a window made.
    if (modalRequestsCancelled()) return cancelAnswer(request.style);
    // A nonzero answer from the responder replaces the box; 0 lets it be shown as usual.
    if (s.responder != nullptr)
        if (const std::int32_t answer = s.responder->answer(request); answer != 0) return answer;
    std::unique_ptr<Font> font = Font::create(BOX_FACE, BOX_FONT_HEIGHT);
    if (font == nullptr) return 0;
    const std::vector<Button> buttons = buttonsOf(request.style);
    // Bits 8 to 11 of the style hold the default button's index, so MB_DEFBUTTON2 (0x100) gives 1.
    // An index past the last button is brought back to the last one.
    const std::size_t defaultIndex = std::min<std::size_t>(buttons.size() - 1, (request.style >> 8) & 0xF);
    const Size text = font->measureBlock(request.text, MAX_TEXT_WIDTH, TEXT_WORDBREAK);
    // Three buttons take 3 * 75 + 2 * 8 = 241 pixels, with gaps only between them.
    const std::int32_t rowWidth = std::int32_t(buttons.size()) * BUTTON_WIDTH + std::int32_t(buttons.size() - 1) * BUTTON_GAP;
    // The box is as wide as its widest part needs: the text, the row of buttons or the caption,
    // each with its margins, but at least MIN_WIDTH.
    const std::int32_t width = std::max({MIN_WIDTH, text.width + 2 * MARGIN, rowWidth + 2 * MARGIN,
                                         font->measure(request.caption) + 2 * MARGIN + 16});
    const std::int32_t captionH = font->lineHeight() + 8;
    const std::int32_t textTop = MARGIN - 2;
    // Room for one line is kept even when the text is empty.
    const std::int32_t buttonTop = textTop + std::max(text.height, font->lineHeight()) + MARGIN;
    const std::int32_t height = captionH + buttonTop + BUTTON_HEIGHT + 12;

    std::vector<DialogControl> controls;
    controls.push_back({ControlKind::staticText, TEXT_ID, request.text.c_str(),
                        {MARGIN, textTop, width - MARGIN, textTop + text.height}, 0});
    std::int32_t x = (width - rowWidth) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        controls.push_back({ControlKind::pushButton, buttons[i].id, buttons[i].text,
                            {x, buttonTop, x + BUTTON_WIDTH, buttonTop + BUTTON_HEIGHT},
                            i == defaultIndex ? CS_DEFAULT_BUTTON : 0u});
        x += BUTTON_WIDTH + BUTTON_GAP;
    }
    DialogTemplate t;
    t.caption = request.caption.c_str();
    t.rect = {0, 0, width, height};
    t.style = DS_CAPTION | DS_BORDER | DS_CENTRE;
    t.controls = controls;
    t.fontFace = BOX_FACE;
    t.fontHeight = BOX_FONT_HEIGHT;
    // A missing or stale owner is replaced by the main window.
    const WindowHandle owner = isWindow(request.owner) ? request.owner : mainWindow();
    // Read before the box exists, because the focus moves to its default button below; the modal
    // loop gives it back at the end.
    const WindowHandle previousFocus = s.focus;
    const WindowHandle box = createDialog(t, owner, &boxProc, 0);
    WindowRecord* w = find(box);
    if (w == nullptr) return 0;
    w->data = reinterpret_cast<void*>(std::uintptr_t(request.style));
    (void)setFocus(dialogItem(box, buttons[defaultIndex].id));
    // The answer is 0 when a quit ends the loop, and the Esc answer when the box goes away without
    // a button pressed.
    return std::int32_t(runModalLoop(box, previousFocus, 0, cancelAnswer(request.style)));
}

MessageResult messageWindowProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second) {
    // The request lives on the stack of the asking thread, which waits in sendMessage for the
    // result, so the pointer stays valid while the box is open.
    if (message == LM_MESSAGE_BOX && first != 0) return runMessageBox(*reinterpret_cast<const MessageBoxRequest*>(first));
    if (message == LM_DIALOG_BOX && first != 0) return runDialogBox(*reinterpret_cast<const DialogBoxRequest*>(first));
    // A close is swallowed, so the hidden window stays to serve further requests.
    if (message == WM_CLOSE) return 0;
    return defaultWindowProc(window, message, first, second);
}

}  // namespace ui::detail

namespace ui {

using namespace detail;

// Only the pointer is kept, so the responder must live until another one, or null, is set in its
// place.
void setMessageBoxResponder(MessageBoxResponder* responder) {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    s.responder = responder;
}

MessageBoxResponder* messageBoxResponder() {
    LayerState& s = state();
    std::lock_guard lock(s.mutex);
    return s.responder;
}

std::int32_t messageBox(WindowHandle owner, const char* text, const char* caption, std::uint32_t style) {
    MessageBoxRequest request;
    request.owner = owner;
    // A std::string must not be made from a null pointer, so null becomes an empty text.
    request.text = text != nullptr ? text : "";
    request.caption = caption != nullptr ? caption : "";
    request.style = style;
    // Windows belong to the UI thread, which can run the box directly. Any other thread hands the
    // request to the hidden window and blocks until the box is answered.
    if (isUiThread()) return runMessageBox(request);
    if (modalRequestsCancelled()) return cancelAnswer(style);
    return std::int32_t(sendMessage(state().messageWindow, LM_MESSAGE_BOX, reinterpret_cast<MessageParam>(&request), 0));
}

}  // namespace ui
