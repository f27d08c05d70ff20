// The single-line edit control of dialogs: typing, the caret, a selection
// (Shift with the arrows, Home and End, Ctrl+A, a mouse drag), Backspace and
// Delete, the clipboard keys (Ctrl+C, Ctrl+X, Ctrl+V; Ctrl+Insert,
// Shift+Delete, Shift+Insert); Enter, Esc and Tab go on to the dialog.
#include "platform/window/ControlColours.h"
#include "platform/window/LayerState.h"

#include <SDL.h>

#include <algorithm>

namespace ui::detail {

namespace {

using namespace controlColours;

// Runs a one-line text box whose text and state sit in the window record. The window procedure at
// the end turns messages into changes of the text and of two byte offsets, caret and anchor; the
// bytes between them are the selection, and equal offsets mean a plain caret. Typing, pasting and
// deleting all pass through eraseSelection, after which both offsets meet. Handlers do not draw:
// they mark the window for repaint, and paintEdit rebuilds the picture from the record and settles
// the horizontal scroll on the way.
constexpr std::int32_t INSET = 3;
// Counted in UTF-8 bytes, not characters. It bounds typing and pasting; text set from outside does
// not pass this check.
constexpr std::size_t MAX_TEXT_BYTES = 1024;

// UTF-8 bytes after the first of a character have the form 10xxxxxx. The cast keeps the mask
// independent of whether char is signed.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one byte, then on over continuation bytes to the first byte of the character. In the
// bytes 61 C3 A9, offset 3 goes to 1, so Backspace removes both bytes of the last character.
std::size_t previousChar(const std::string& t, std::size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && isContinuation(t[at])) --at;
    return at;
}

// The mirror of previousChar: in 61 C3 A9, offset 1 goes to 3. At the end it returns the size
// again, so loops over it need their own stop.
std::size_t nextChar(const std::string& t, std::size_t at) {
    if (at >= t.size()) return t.size();
    ++at;
    while (at < t.size() && isContinuation(t[at])) ++at;
    return at;
}

// Encodes one code point in one to four bytes, six bits in each byte after the first. U+20AC takes
// the third branch: E0|2, 80|02, 80|2C gives E2 82 AC. The caller keeps values above 0x10FFFF out.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Held as of the key being handled (the layer follows the key messages in order).
bool ctrlHeld() { return isKeyDown(VK_CONTROL); }
bool shiftHeld() { return isKeyDown(VK_SHIFT); }

// The anchor may lie on either side of the caret, as after a drag to the left, so ranges are taken
// through these two and not from the fields directly.
std::size_t selectionStart(const ControlState& c) { return std::min(c.caret, c.anchor); }
std::size_t selectionEnd(const ControlState& c) { return std::max(c.caret, c.anchor); }
bool hasSelection(const ControlState& c) { return c.caret != c.anchor; }

// Without a selection this removes zero bytes and changes nothing, so callers need not test first.
// Both offsets must lie within the text, as erase throws for a start past the end.
void eraseSelection(std::string& text, ControlState& c) {
    const std::size_t from = selectionStart(c);
    text.erase(from, selectionEnd(c) - from);
    c.caret = c.anchor = from;
}

// Inserts typed or pasted text in place of the selection; line breaks and
// other control characters are dropped (one line), the length is limited.
void insertText(std::string& text, ControlState& c, std::string_view add) {
    // The selection goes first so that its bytes count as free room below and the caret marks the
    // place to insert.
    eraseSelection(text, c);
    std::string clean;
    for (char ch : add)
        if (static_cast<unsigned char>(ch) >= 32 && ch != 127) clean += ch;
    // Text that does not fit is cut, not refused. The cut moves back to a character boundary: with
    // 1022 bytes present and a three-byte character to add, room starts at 2, falls to 0 over the
    // continuation bytes, and nothing is inserted.
    if (text.size() + clean.size() > MAX_TEXT_BYTES) {
        std::size_t room = MAX_TEXT_BYTES - std::min(MAX_TEXT_BYTES, text.size());
        while (room > 0 && room < clean.size() && isContinuation(clean[room])) --room;
        clean.resize(std::min(room, clean.size()));
    }
    // The caret ends behind the new text and the anchor joins it, so the next insertion follows on
    // instead of replacing this one.
    text.insert(c.caret, clean);
    c.caret += clean.size();
    c.anchor = c.caret;
}

// An empty selection leaves the clipboard as it was, so Ctrl+C with a plain caret does not wipe
// it.
void copySelection(const std::string& text, const ControlState& c) {
    if (!hasSelection(c)) return;
    const std::string part = text.substr(selectionStart(c), selectionEnd(c) - selectionStart(c));
    (void)SDL_SetClipboardText(part.c_str());
}

// When the clipboard has no text the selection survives, because insertText, which erases it, is
// not reached.
void paste(std::string& text, ControlState& c) {
    if (SDL_HasClipboardText() != SDL_TRUE) return;
    char* clip = SDL_GetClipboardText();
    if (clip == nullptr) return;
    insertText(text, c, clip);
    // SDL hands over an allocated copy that must be released with SDL_free; insertText reads from
    // it, so this comes last.
    SDL_free(clip);
}

void changed(WindowHandle window) { invalidateRect(window, nullptr, false); }

// The byte offset nearest to x (client pixels) in the shown text.
std::size_t offsetAt(const Font& font, const std::string& text, std::int32_t x, std::int32_t scroll) {
    // Turns the window coordinate into a distance from the start of the text, undoing the inset
    // and scroll that paintEdit applies. It can be negative for a point left of the text.
    const std::int32_t want = x - INSET + scroll;
    std::size_t best = 0;
    std::int32_t bestDistance = want < 0 ? -want : want;
    // Measures whole prefixes, so candidates fall on character boundaries. Offset 0 is the
    // starting candidate; on a tie the earlier offset stays, as the comparison is strict.
    for (std::size_t at = nextChar(text, 0); at <= text.size(); at = nextChar(text, at)) {
        const std::int32_t d = std::abs(font.measure(std::string_view(text).substr(0, at)) - want);
        if (d < bestDistance) {
            bestDistance = d;
            best = at;
        }
        // nextChar stays at the size once it is reached, so without this the loop would not end.
        if (at == text.size()) break;
    }
    return best;
}

void paintEdit(WindowHandle window) {
    PaintInfo paint;
    if (!beginPaint(window, &paint)) return;
    WindowRecord* w = find(window);
    Surface& s = *paint.surface;
    ControlState& c = *w->control;
    const Rect all = s.bounds();
    s.fillRect(all, BACKGROUND);
    s.fillRect({all.left, all.top, all.right, all.top + 1}, FRAME_DARK);
    s.fillRect({all.left, all.top, all.left + 1, all.bottom}, FRAME_DARK);
    s.fillRect({all.left, all.bottom - 1, all.right, all.bottom}, FRAME_LIGHT);
    s.fillRect({all.right - 1, all.top, all.right, all.bottom}, FRAME_LIGHT);
    if (const Font* font = dialogFont(window); font != nullptr) {
        // Keep the caret inside the box.
        const std::int32_t inner = std::max(1, all.width() - 2 * INSET);
        const std::string_view text(w->text);
        // Measured from the start of the text, without inset or scroll, so that it can be compared
        // with the scroll directly.
        const std::int32_t caretX = font->measure(text.substr(0, c.caret));
        if (caretX - c.scroll > inner) c.scroll = caretX - inner;
        // A caret left of the shown part pulls the scroll back: with caretX 40 and scroll 60 the
        // scroll becomes 40, and the caret is drawn at INSET.
        if (caretX < c.scroll) c.scroll = caretX;
        const Rect box{INSET, 1, all.right - INSET, all.bottom - 1};
        const std::int32_t textTop = (all.height() - font->lineHeight()) / 2;
        const bool focused = state().focus == window;
        // Drawing stays within both the area to be repainted and the box, so scrolled text cannot
        // run over the frame.
        Region textClip = paint.region;
        textClip.intersect(box);
        s.setClipRegion(textClip);
        font->drawAt(s, INSET - c.scroll, textTop, text, TEXT);
        // The selection shows while the edit has the focus; without it the offsets are kept but
        // not drawn.
        if (focused && hasSelection(c)) {
            // The selected part again, light on the selection colour.
            const std::size_t from = selectionStart(c);
            const std::size_t to = selectionEnd(c);
            const std::int32_t x0 = INSET - c.scroll + font->measure(text.substr(0, from));
            const std::int32_t x1 = INSET - c.scroll + font->measure(text.substr(0, to));
            const Rect band = intersectRect(box, {x0, textTop, x1, textTop + font->lineHeight()});
            s.fillRect(band, SELECTION);
            // The light text is clipped to the band, so it does not spill over the dark text on
            // either side.
            Region bandClip = textClip;
            bandClip.intersect(band);
            s.setClipRegion(bandClip);
            font->drawAt(s, x0, textTop, text.substr(from, to - from), SELECTED_TEXT);
        }
        // Widens the clip again after the narrower text and band clips.
        s.setClipRegion(paint.region);
        if (focused && !hasSelection(c)) {
            const std::int32_t x = INSET + caretX - c.scroll;
            s.fillRect(intersectRect(box, {x, textTop, x + 1, textTop + font->lineHeight()}), TEXT);
        }
    }
    endPaint(window, paint);
}

// Caret movement by a key; with Shift the anchor stays (the selection grows).
bool moveCaret(const std::string& text, ControlState& c, std::uint32_t vk, bool extend) {
    std::size_t to = c.caret;
    switch (vk) {
        // Without Shift, an arrow on a selection goes to its edge and not one character on: with
        // anchor 2 and caret 5, Left gives 2 and Right gives 5.
        case VK_LEFT: to = (!extend && hasSelection(c)) ? selectionStart(c) : previousChar(text, c.caret); break;
        case VK_RIGHT: to = (!extend && hasSelection(c)) ? selectionEnd(c) : nextChar(text, c.caret); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = text.size(); break;
        default: return false;
    }
    c.caret = to;
    if (!extend) c.anchor = to;
    return true;
}

}  // namespace

MessageResult editControlProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second) {
    WindowRecord* w = find(window);
    if (w == nullptr || !w->control) return defaultWindowProc(window, message, first, second);
    ControlState& c = *w->control;
    std::string& text = w->text;
    // The text may have become shorter since the last message. Both offsets are brought back into
    // it before any handler runs, as substr and erase throw for a start past the end.
    c.caret = std::min(c.caret, text.size());
    c.anchor = std::min(c.anchor, text.size());
    switch (message) {
        case WM_PAINT:
            paintEdit(window);
            return 0;
        // Reports the background as done, because paintEdit fills the whole box itself.
        case WM_ERASEBKGND:
            return 1;
        // Works on the record's text as it stands and stores none itself. The scroll restarts at 0
        // and the next paint adjusts it to the caret.
        case WM_SETTEXT:
            c.caret = c.anchor = text.size();
            c.scroll = 0;
            return 0;
        case EM_SETSEL:
            // (0, -1) all; (-1, any) none, caret kept; otherwise from first to second.
            if (first == MessageParam(-1)) {
                c.anchor = c.caret;
            } else {
                c.anchor = std::min<std::size_t>(text.size(), first);
                c.caret = std::min<std::size_t>(text.size(), second);
                while (c.anchor > 0 && c.anchor < text.size() && isContinuation(text[c.anchor])) --c.anchor;
                while (c.caret > 0 && c.caret < text.size() && isContinuation(text[c.caret])) --c.caret;
            }
            changed(window);
            return 0;
        case EM_GETSEL:
            // Start in the low 16 bits, end in the high 16 bits: a selection from 3 to 7 gives 7 *
            // 65536 + 3 = 458755. Which end holds the caret is not told.
            return MessageResult((selectionStart(c) & 0xFFFF) | ((selectionEnd(c) & 0xFFFF) << 16));
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            changed(window);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!w->enabled) return 0;
            setFocus(window);
            // Changing the focus sends messages that may destroy this window, so the record is
            // looked up again and c and text from above are not used after it.
            if ((w = find(window)) == nullptr) return 0;
            const Font* font = dialogFont(window);
            ControlState& cs = *w->control;
            cs.caret = font != nullptr ? offsetAt(*font, w->text, unpackPoint(second).x, cs.scroll) : w->text.size();
            // Shift keeps the old anchor, so the click extends the selection from there.
            if (!(first & MK_SHIFT)) cs.anchor = cs.caret;
            cs.selecting = true;
            setCapture(window);
            changed(window);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (c.selecting) {
                if (const Font* font = dialogFont(window); font != nullptr) {
                    // Moving during a drag changes the caret alone; the anchor stays where the
                    // press put it.
                    const std::size_t at = offsetAt(*font, text, unpackPoint(second).x, c.scroll);
                    if (at != c.caret) {
                        c.caret = at;
                        changed(window);
                    }
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (c.selecting) {
                // Cleared before the capture is released, so the drag is already over if
                // WM_CAPTURECHANGED arrives from that call.
                c.selecting = false;
                releaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            c.selecting = false;
            return 0;
        case WM_KEYDOWN: {
            const std::uint32_t vk = std::uint32_t(first);
            if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB) {
                (void)dialogKey(window, vk, true);
                return 0;
            }
            const bool ctrl = ctrlHeld();
            const bool shift = shiftHeld();
            // Tried before the editing keys. Ctrl is not passed on, so Ctrl+Left moves by one
            // character like Left.
            if (moveCaret(text, c, vk, shift)) {
                changed(window);
                return 0;
            }
            switch (vk) {
                case VK_BACK:
                    if (hasSelection(c)) eraseSelection(text, c);
                    else if (c.caret > 0) {
                        // Selects the character before the caret and erases it as a selection,
                        // which leaves both offsets at its start.
                        c.anchor = previousChar(text, c.caret);
                        eraseSelection(text, c);
                    }
                    break;
                case VK_DELETE:
                    // Shift+Delete is a cut: the copy must come before the erase below. With a
                    // plain caret it deletes forward like Delete alone.
                    if (shift && hasSelection(c)) copySelection(text, c);
                    if (hasSelection(c)) eraseSelection(text, c);
                    else {
                        // At the end of the text nextChar returns the caret itself, so nothing is
                        // erased.
                        c.anchor = nextChar(text, c.caret);
                        eraseSelection(text, c);
                    }
                    break;
                case VK_INSERT:
                    if (ctrl) copySelection(text, c);
                    else if (shift) paste(text, c);
                    else return 0;
                    break;
                case 'A':
                    if (!ctrl) return 0;
                    c.anchor = 0;
                    c.caret = text.size();
                    break;
                case 'C':
                    if (!ctrl) return 0;
                    copySelection(text, c);
                    return 0;
                case 'X':
                    if (!ctrl) return 0;
                    copySelection(text, c);
                    eraseSelection(text, c);
                    break;
                case 'V':
                    if (!ctrl) return 0;
                    paste(text, c);
                    break;
                default: return 0;
            }
            changed(window);
            return 0;
        }
        case WM_CHAR: {
            const auto cp = static_cast<char32_t>(first);
            if (cp < 32 || cp == 127 || cp > 0x10FFFF) return 0;
            std::string add;
            appendUtf8(add, cp);
            // Refused before insertText could erase the selection. With 1024 bytes and one
            // selected, a two-byte character would make 1025, so the text and the selection stay
            // as they are.
            if (text.size() - (selectionEnd(c) - selectionStart(c)) + add.size() > MAX_TEXT_BYTES) return 0;
            insertText(text, c, add);
            changed(window);
            return 0;
        }
        default:
            return defaultWindowProc(window, message, first, second);
    }
}

}  // namespace ui::detail
