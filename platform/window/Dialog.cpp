// Modeless dialogs from templates, their static texts and push buttons, and
// the dialog keys (Tab, Enter, Esc, Space).
#include "platform/window/LayerState.h"

#include <algorithm>

namespace ui::detail {

namespace {

// Colour values (0x00BBGGRR).
constexpr std::uint32_t FACE = rgb(225, 225, 225);
constexpr std::uint32_t CAPTION = rgb(44, 72, 120);
constexpr std::uint32_t CAPTION_TEXT = rgb(255, 255, 255);
constexpr std::uint32_t TEXT = rgb(0, 0, 0);
constexpr std::uint32_t DISABLED_TEXT = rgb(140, 140, 140);
constexpr std::uint32_t LIGHT = rgb(255, 255, 255);
constexpr std::uint32_t SHADOW = rgb(128, 128, 128);
constexpr std::uint32_t DARK = rgb(64, 64, 64);
constexpr std::uint32_t RING = rgb(0, 0, 0);
// Used when a template names no face, and again when the named one cannot be made.
constexpr const char* DEFAULT_FACE = "MS Sans Serif";

// Accepts the dialog itself or one of its direct controls and gives the dialog's record; null for
// any other window. The search goes up one level, so a control's parent has to be the dialog.
WindowRecord* dialogOf(WindowHandle window) {
    WindowRecord* w = find(window);
    if (w == nullptr) return nullptr;
    if (w->dialog) return w;
    if (w->control) {
        WindowRecord* p = find(w->parent);
        if (p != nullptr && p->dialog) return p;
    }
    return nullptr;
}

// A borrowed pointer into the dialog's state: setDialogFont or the end of the dialog may free the
// font, so fetch it for each use and do not keep it.
const Font* fontOf(WindowHandle window) {
    const WindowRecord* d = dialogOf(window);
    return d != nullptr ? d->dialog->font.get() : nullptr;
}

bool isPushButton(const WindowRecord* w) { return w != nullptr && w->control && w->control->kind == ControlKind::pushButton; }
// Pressed and released by the mouse or Space: push buttons and check boxes.
bool isClickable(const WindowRecord* w) {
    return w != nullptr && w->control &&
           (w->control->kind == ControlKind::pushButton || w->control->kind == ControlKind::checkBox);
}

// Push buttons and edits are stops without asking; other kinds need CS_TABSTOP. Hidden and
// disabled controls are passed over.
bool isTabStop(const WindowRecord* w) {
    return w != nullptr && w->control && w->visible && w->enabled &&
           (w->control->kind == ControlKind::pushButton || w->control->kind == ControlKind::edit ||
            (w->control->style & CS_TABSTOP));
}

// With a line height of 13 the caption is 21 pixels high. Painting uses this height and control
// creation moves controls down by it, so the two have to agree.
std::int32_t captionHeight(const WindowRecord& dialog) {
    if (!dialog.dialog->hasCaption) return 0;
    const Font* f = dialog.dialog->font.get();
    return (f != nullptr ? f->lineHeight() : 13) + 8;
}

void paintDialog(WindowHandle window) {
    PaintInfo paint;
    if (!beginPaint(window, &paint)) return;
    const WindowRecord* w = find(window);
    Surface& s = *paint.surface;
    s.fillRect(s.bounds(), FACE);
    if (w != nullptr && w->dialog->hasCaption) {
        const std::int32_t h = captionHeight(*w);
        s.fillRect({0, 0, s.width(), h}, CAPTION);
        if (const Font* f = w->dialog->font.get(); f != nullptr)
            (void)f->draw(s, w->text, {8, 0, s.width() - 8, h}, CAPTION_TEXT, TEXT_SINGLELINE | TEXT_VCENTRE);
    }
    s.frameRect(s.bounds(), DARK);
    endPaint(window, paint);
}

// Branches on the control's kind; a kind with no branch of its own is painted as word-wrapped
// text. Just the kinds that makeControl gives to controlWindowProc come here.
void paintControl(WindowHandle window) {
    PaintInfo paint;
    if (!beginPaint(window, &paint)) return;
    const WindowRecord* w = find(window);
    Surface& s = *paint.surface;
    const Rect all = s.bounds();
    const Font* font = fontOf(window);
    s.fillRect(all, FACE);
    const std::uint32_t textColour = w->enabled ? TEXT : DISABLED_TEXT;
    if (w->control->kind == ControlKind::pushButton) {
        const bool focused = state().focus == window;
        const bool isDefault = (w->control->style & CS_DEFAULT_BUTTON) != 0;
        Rect face = all;
        // The ring takes the outer pixel, so the bevel moves in by one for the default button and
        // for a focused one.
        if (isDefault || focused) {
            s.frameRect(face, RING);
            face = face.inflate(-1, -1);
        }
        if (w->control->pressed) {
            s.frameRect(face, SHADOW);
        } else {
            // Raised bevel: light top and left, dark bottom and right.
            s.fillRect({face.left, face.top, face.right - 1, face.top + 1}, LIGHT);
            s.fillRect({face.left, face.top, face.left + 1, face.bottom - 1}, LIGHT);
            s.fillRect({face.left, face.bottom - 1, face.right, face.bottom}, DARK);
            s.fillRect({face.right - 1, face.top, face.right, face.bottom}, DARK);
            s.fillRect({face.left + 1, face.bottom - 2, face.right - 1, face.bottom - 1}, SHADOW);
            s.fillRect({face.right - 2, face.top + 1, face.right - 1, face.bottom - 1}, SHADOW);
        }
        const std::int32_t shift = w->control->pressed ? 1 : 0;
        if (font != nullptr)
            (void)font->draw(s, w->text, all.offset(shift, shift), textColour,
                             TEXT_CENTRE | TEXT_VCENTRE | TEXT_SINGLELINE);
        if (focused) {
            // A dotted focus mark inside the bevel.
            const Rect mark = face.inflate(-3, -3);
            for (std::int32_t x = mark.left; x < mark.right; x += 2) {
                s.setPixel(x, mark.top, DARK);
                s.setPixel(x, mark.bottom - 1, DARK);
            }
            for (std::int32_t y = mark.top; y < mark.bottom; y += 2) {
                s.setPixel(mark.left, y, DARK);
                s.setPixel(mark.right - 1, y, DARK);
            }
        }
    } else if (w->control->kind == ControlKind::checkBox) {
        constexpr std::int32_t BOX = 13;
        // Centres the box in the control's height: 20 pixels leave 7, and 7 / 2 puts its top at 3.
        const std::int32_t top = (all.height() - BOX) / 2;
        const Rect box{0, top, BOX, top + BOX};
        s.fillRect(box, w->enabled ? LIGHT : FACE);
        s.frameRect(box, SHADOW);
        if (w->control->checked) {
            // A tick of two strokes, two pixels thick.
            for (std::int32_t d = 0; d < 2; ++d) {
                s.drawLine(3, top + 6 + d, 5, top + 8 + d, TEXT);
                s.drawLine(5, top + 8 + d, 10, top + 3 + d, TEXT);
            }
        }
        if (font != nullptr) {
            const Rect label{BOX + 5, all.top, all.right, all.bottom};
            (void)font->draw(s, w->text, label, textColour, TEXT_SINGLELINE | TEXT_VCENTRE);
            if (state().focus == window) {
                const std::int32_t right = std::min(all.right - 1, label.left + font->measure(w->text) + 1);
                for (std::int32_t x = label.left - 1; x <= right; x += 2) s.setPixel(x, all.bottom - 1, DARK);
            }
        }
    } else if (w->control->kind == ControlKind::picture) {
        s.blit(0, 0, w->control->picture, w->control->picture.bounds());
    } else if (w->control->kind == ControlKind::groupBox) {
        // A frame whose top edge runs through the middle of the label.
        const std::int32_t mid = font != nullptr ? font->lineHeight() / 2 : 6;
        s.frameRect({all.left, all.top + mid, all.right, all.bottom}, SHADOW);
        // The light frame, set one pixel in from the top and left, covers the right and bottom
        // lines of the first. The last frame then draws those lines again one pixel further in,
        // which leaves a groove of a dark and a light line.
        s.frameRect({all.left + 1, all.top + mid + 1, all.right, all.bottom}, LIGHT);
        s.frameRect({all.left, all.top + mid, all.right - 1, all.bottom - 1}, SHADOW);
        if (font != nullptr && !w->text.empty()) {
            const std::int32_t width = font->measure(w->text);
            // Clears the top line behind the label, with two pixels to spare on each side: the
            // text starts at 8, and the cleared strip runs from 6 to width + 10.
            s.fillRect({all.left + 6, all.top, all.left + 10 + width, all.top + font->lineHeight()}, FACE);
            (void)font->draw(s, w->text, {all.left + 8, all.top, all.right, all.top + font->lineHeight()}, textColour,
                             TEXT_SINGLELINE);
        }
    } else if (font != nullptr) {
        std::uint32_t format = TEXT_WORDBREAK;
        if (w->control->style & CS_TEXT_CENTRE) format |= TEXT_CENTRE;
        if (w->control->style & CS_TEXT_RIGHT) format |= TEXT_RIGHT;
        (void)font->draw(s, w->text, all, textColour, format);
    }
    endPaint(window, paint);
}

// Sends the button's click to its dialog. The dialog may destroy both.
void click(WindowHandle button) {
    WindowRecord* w = find(button);
    if (!isClickable(w) || !w->enabled) return;
    if (w->control->kind == ControlKind::checkBox) {
        // The box changes before the dialog hears of it, so a BM_GETCHECK in its handler gives the
        // new state.
        w->control->checked = !w->control->checked;
        invalidateRect(button, nullptr, false);
    }
    const WindowHandle dialog = w->parent;
    const std::int32_t id = w->control->id;
    sendMessage(dialog, WM_COMMAND, (std::uint32_t(id) & 0xFFFF) | (BN_CLICKED << 16), toParam(button));
}

void sendCommand(WindowHandle dialog, std::int32_t id, WindowHandle control) {
    sendMessage(dialog, WM_COMMAND, (std::uint32_t(id) & 0xFFFF) | (BN_CLICKED << 16), toParam(control));
}

}  // namespace

MessageResult dialogWindowProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second) {
    if (message == WM_PAINT) {
        paintDialog(window);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    WindowRecord* w = find(window);
    // The dialog state is attached after createWindow returns, so messages sent during creation
    // find no procedure and take the default path.
    DialogProc proc = (w != nullptr && w->dialog) ? w->dialog->proc : nullptr;
    if (proc != nullptr) {
        const MessageResult r = proc(window, message, first, second);
        // A non-zero answer means the dialog's procedure has dealt with the message; for
        // WM_DESTROY the answer does not count. The procedure may have destroyed the window, so
        // from here on the handle is used and not `w`.
        if (r != 0 && message != WM_DESTROY) return r;
    }
    switch (message) {
        case WM_CLOSE:
            // Closing is turned into the Cancel command, as with Esc, so the dialog's procedure
            // decides what happens; nothing is destroyed here.
            sendCommand(window, IDCANCEL, WindowHandle::none);
            return 0;
        case WM_SYSCOMMAND:
        case WM_DESTROY:
        case WM_CREATE:
            return message == WM_SYSCOMMAND ? defaultWindowProc(window, message, first, second) : 0;
        default:
            return defaultWindowProc(window, message, first, second);
    }
}

// Serves the kinds without a procedure of their own. For push buttons and check boxes, `tracking`
// lasts from the press to the release and `pressed` says whether the pointer is on the button
// meanwhile, so sliding off and letting go makes no click.
MessageResult controlWindowProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second) {
    WindowRecord* w = find(window);
    if (w == nullptr || !w->control) return defaultWindowProc(window, message, first, second);
    ControlState& c = *w->control;
    const bool button = isClickable(w);
    switch (message) {
        case BM_GETCHECK:
            return c.checked ? 1 : 0;
        case BM_SETCHECK:
            c.checked = first != 0;
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_PAINT:
            paintControl(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_LBUTTONDOWN:
            if (!button || !w->enabled) return 0;
            c.pressed = c.tracking = true;
            setFocus(window);
            // The capture keeps the moves and the release coming when the pointer leaves the
            // button.
            setCapture(window);
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_MOUSEMOVE:
            if (button && c.tracking) {
                Rect client;
                (void)clientRect(window, &client);
                const bool inside = client.contains(unpackPoint(second));
                if (inside != c.pressed) {
                    c.pressed = inside;
                    invalidateRect(window, nullptr, false);
                }
            }
            return 0;
        case WM_LBUTTONUP: {
            if (!button || !c.tracking) return 0;
            const bool clicked = c.pressed;
            // Cleared before releaseCapture, so a WM_CAPTURECHANGED sent by it finds nothing to
            // cancel. The click comes last, since the dialog's handler may destroy the button.
            c.pressed = c.tracking = false;
            releaseCapture();
            invalidateRect(window, nullptr, false);
            if (clicked) click(window);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (c.tracking) {
                c.pressed = c.tracking = false;
                invalidateRect(window, nullptr, false);
            }
            return 0;
        case LM_PRESSED:
            click(window);
            return 0;
        default:
            return defaultWindowProc(window, message, first, second);
    }
}

const Font* dialogFont(WindowHandle control) { return fontOf(control); }

// True means the key was used. With fromControl false, an edit or combo box keeps its keys other
// than Tab for itself; comboBoxProc hands Enter and Esc back with it set, once no list is open to
// take them.
bool dialogKey(WindowHandle target, std::uint32_t virtualKey, bool fromControl) {
    WindowRecord* d = dialogOf(target);
    if (d == nullptr) return false;
    if (const WindowRecord* t = find(target); !fromControl && t != nullptr && t->control &&
                                               (t->control->kind == ControlKind::edit || t->control->kind == ControlKind::comboBox) &&
                                               virtualKey != VK_TAB)
        return false;
    const WindowHandle dialog = d->handle;
    const WindowHandle focus = state().focus;
    switch (virtualKey) {
        case VK_TAB: {
            // Gathered afresh at each press, as controls may have been hidden or disabled since.
            // The order is that of d->children.
            std::vector<WindowHandle> stops;
            for (WindowHandle h : d->children)
                if (isTabStop(find(h))) stops.push_back(h);
            if (stops.empty()) return true;
            auto it = std::find(stops.begin(), stops.end(), focus);
            const bool back = isKeyDown(VK_SHIFT);
            std::size_t i = 0;
            if (it == stops.end()) i = back ? stops.size() - 1 : 0;
            else {
                const std::size_t at = std::size_t(it - stops.begin());
                // Adding the size before taking one off keeps the unsigned index from wrapping
                // below zero: of 4 stops, going back from 0 gives (0 + 4 - 1) % 4 = 3.
                i = back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
            }
            setFocus(stops[i]);
            // An edit reached by Tab has its text selected, ready to be typed over.
            if (const WindowRecord* e = find(stops[i]); e != nullptr && e->control->kind == ControlKind::edit)
                sendMessage(stops[i], EM_SETSEL, 0, MessageParam(-1));
            return true;
        }
        case VK_RETURN: {
            // Enter tries the focused push button, then the first enabled default button, and last
            // a plain IDOK command. A focused check box is not a push button, so Enter leaves it
            // unchanged and goes on to the default.
            const WindowRecord* f = find(focus);
            if (isPushButton(f) && f->parent == dialog) {
                click(focus);
                return true;
            }
            for (WindowHandle h : d->children) {
                const WindowRecord* c = find(h);
                if (isPushButton(c) && (c->control->style & CS_DEFAULT_BUTTON) && c->enabled) {
                    click(h);
                    return true;
                }
            }
            sendCommand(dialog, IDOK, WindowHandle::none);
            return true;
        }
        case VK_ESCAPE:
            sendCommand(dialog, IDCANCEL, WindowHandle::none);
            return true;
        case VK_SPACE: {
            const WindowRecord* f = find(focus);
            // False lets the caller use Space in another way when no button or check box of this
            // dialog has the focus.
            if (!isClickable(f) || f->parent != dialog) return false;
            click(focus);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace ui::detail

namespace ui {

using namespace detail;

namespace {

WindowHandle makeControl(WindowHandle dialog, const DialogControl& c, std::int32_t top) {
    WindowSpec cs;
    cs.title = c.text;
    cs.style = WS_CHILD | ((c.style & CS_HIDDEN) ? 0 : WS_VISIBLE) | ((c.style & CS_DISABLED) ? WS_DISABLED : 0);
    cs.rect = c.rect.offset(0, top);
    cs.parent = dialog;
    cs.proc = c.kind == ControlKind::edit      ? &editControlProc
              : c.kind == ControlKind::listBox ? &listBoxProc
              : c.kind == ControlKind::trackbar ? &trackbarProc
              : c.kind == ControlKind::comboBox ? &comboBoxProc
                                                : &controlWindowProc;
    const WindowHandle h = createWindow(cs);
    WindowRecord* r = find(h);
    if (r == nullptr) return WindowHandle::none;
    // The state can be attached only once the record exists; until then controlWindowProc and
    // comboBoxProc see no `control` and use the default handling.
    r->control = std::make_unique<ControlState>();
    r->control->kind = c.kind;
    r->control->id = c.id;
    r->control->style = c.style;
    // An edit starts with the caret after its text and nothing selected, as caret and anchor are
    // equal.
    if (c.kind == ControlKind::edit) r->control->caret = r->control->anchor = r->text.size();
    return h;
}

}  // namespace

WindowHandle createDialogControl(WindowHandle dialog, const DialogControl& control) {
    WindowRecord* d = isUiThread() ? find(dialog) : nullptr;
    if (d == nullptr || !d->dialog) return WindowHandle::none;
    return makeControl(dialog, control, captionHeight(*d));
}

// Builds the window, its state and its controls in that order, then lets the procedure set things
// up before the dialog is shown. Gives none when called off the UI thread, when a child has no
// living owner, when the window cannot be made, or when the dialog was destroyed on the way.
WindowHandle createDialog(const DialogTemplate& t, WindowHandle owner, DialogProc proc, MessageParam initParam) {
    if (!isUiThread()) return WindowHandle::none;
    const bool child = (t.style & DS_CHILD) != 0;
    if (child && find(owner) == nullptr) return WindowHandle::none;
    std::unique_ptr<Font> font = Font::create(t.fontFace != nullptr ? t.fontFace : DEFAULT_FACE, t.fontHeight);
    if (font == nullptr) font = Font::create(DEFAULT_FACE, t.fontHeight);
    // Where it goes: the owner's client coordinates (screen ones for a popup).
    Rect rect = t.rect;
    const WindowHandle base = find(owner) != nullptr ? owner : mainWindow();
    // A child is centred in the owner's client area, a popup on the base window, or on the desktop
    // if that has no rectangle. An area 800 wide and a dialog 300 wide give an x 250 from the
    // area's left.
    if (t.style & DS_CENTRE) {
        Rect area;
        if (child) (void)clientRect(owner, &area);
        else if (!windowRect(base, &area)) {
            const Size desk = desktopSize();
            area = {0, 0, desk.width, desk.height};
        }
        const std::int32_t x = area.left + (area.width() - t.rect.width()) / 2;
        const std::int32_t y = area.top + (area.height() - t.rect.height()) / 2;
        rect = {x, y, x + t.rect.width(), y + t.rect.height()};
    } else if (!child && find(base) != nullptr) {
        // Maps the top left corner to the screen and moves the rectangle by the difference, which
        // keeps its size.
        const Point at = clientToScreen(base, {rect.left, rect.top});
        rect = rect.offset(at.x - rect.left, at.y - rect.top);
    }
    WindowSpec spec;
    spec.title = t.caption;
    spec.style = child ? WS_CHILD : (WS_POPUP | WS_TOPMOST);
    spec.rect = rect;
    spec.parent = owner;
    spec.proc = &dialogWindowProc;
    const WindowHandle dialog = createWindow(spec);
    WindowRecord* d = find(dialog);
    if (d == nullptr) return WindowHandle::none;
    d->dialog = std::make_unique<DialogState>();
    d->dialog->proc = proc;
    d->dialog->font = std::move(font);
    d->dialog->hasCaption = (t.style & DS_CAPTION) != 0;
    // Needs the font and hasCaption, so it comes after both are set.
    const std::int32_t top = captionHeight(*d);
    WindowHandle firstStop = WindowHandle::none;
    for (const DialogControl& c : t.controls) {
        const WindowHandle h = makeControl(dialog, c, top);
        if (firstStop == WindowHandle::none && isTabStop(find(h))) firstStop = h;
    }
    // The procedure is called directly, with the controls in place. A non-zero answer, or having
    // no procedure, asks for the focus on the first stop; zero leaves the focus as the procedure
    // set it.
    const MessageResult focusDefault =
        proc != nullptr ? proc(dialog, WM_INITDIALOG, toParam(firstStop), initParam) : 1;
    if (find(dialog) == nullptr) return WindowHandle::none;
    if (t.style & DS_VISIBLE) showWindow(dialog, SW_SHOW);
    if (focusDefault != 0) setFocus(firstStop != WindowHandle::none ? firstStop : dialog);
    // Showing and focusing run handlers too, so the dialog is checked once more.
    return find(dialog) != nullptr ? dialog : WindowHandle::none;
}

WindowHandle dialogItem(WindowHandle dialog, std::int32_t id) {
    const WindowRecord* d = isUiThread() ? find(dialog) : nullptr;
    if (d == nullptr) return WindowHandle::none;
    for (WindowHandle h : d->children)
        if (const WindowRecord* c = find(h); c != nullptr && c->control && c->control->id == id) return h;
    return WindowHandle::none;
}

bool setControlPicture(WindowHandle control, const Surface& picture) {
    WindowRecord* c = isUiThread() ? find(control) : nullptr;
    if (c == nullptr || !c->control || c->control->kind != ControlKind::picture) return false;
    // The control keeps a copy of its own, so the caller's surface may change or go afterwards.
    Surface copy(picture.width(), picture.height());
    copy.blit(0, 0, picture, picture.bounds());
    c->control->picture = std::move(copy);
    invalidateRect(control, nullptr, false);
    return true;
}

bool setDialogFont(WindowHandle dialog, std::shared_ptr<const Font> font) {
    WindowRecord* d = isUiThread() ? find(dialog) : nullptr;
    if (d == nullptr || !d->dialog || font == nullptr) return false;
    // The controls painted here hold no font of their own and ask for the dialog's when painting,
    // hence repainting the children as well.
    d->dialog->font = std::move(font);
    invalidateRect(dialog, nullptr, false);
    for (WindowHandle child : d->children) invalidateRect(child, nullptr, false);
    return true;
}

// Zero also stands for a window that is no control, so it cannot be told from a control whose id
// is 0.
std::int32_t dialogItemId(WindowHandle control) {
    const WindowRecord* c = isUiThread() ? find(control) : nullptr;
    return c != nullptr && c->control ? c->control->id : 0;
}

}  // namespace ui
