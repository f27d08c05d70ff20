// The single-line edit control of dialogs: typing, the caret, select-all,
// Backspace and Delete; Enter, Esc and Tab go on to the dialog.
#include "platform/ControlColours.h"
#include "platform/LayerState.h"

#include <algorithm>

namespace ui::detail {

namespace {

using namespace controlColours;

constexpr std::int32_t INSET = 3;
constexpr std::size_t MAX_TEXT_BYTES = 1024;

// UTF-8 bytes after the first of a character have the form 10xxxxxx: 0xA9 passes, while the lead
// byte 0xC3 masks to 0xC0 and does not.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one byte, then over continuation bytes to the lead byte. In 61 C3 A9, offset 3 goes
// to 2 and on to 1, so a two-byte character is crossed whole.
std::size_t previousChar(const std::string& t, std::size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && isContinuation(t[at])) --at;
    return at;
}

// In 61 C3 A9, offset 1 goes to 2, which is a continuation byte, and on to 3, the end.
std::size_t nextChar(const std::string& t, std::size_t at) {
    if (at >= t.size()) return t.size();
    ++at;
    while (at < t.size() && isContinuation(t[at])) ++at;
    return at;
}

// The ranges choose one to four bytes, the lead byte taking the top bits and each later byte six
// more: U+20AC becomes E2 82 AC. The caller has already refused values above 0x10FFFF.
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

void changed(WindowHandle window) { invalidateRect(window, nullptr, false); }

// Besides drawing, this settles the horizontal scroll, so the key and character handlers only move
// the caret and invalidate.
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
        // The caret is a byte offset, so its x is the width of the text before it.
        const std::int32_t caretX = font->measure(std::string_view(w->text).substr(0, c.caret));
        if (caretX - c.scroll > inner) c.scroll = caretX - inner;
        if (caretX < c.scroll) c.scroll = caretX;
        const Rect box{INSET, 1, all.right - INSET, all.bottom - 1};
        const std::int32_t textTop = (all.height() - font->lineHeight()) / 2;
        const bool focused = state().focus == window;
        std::uint32_t colour = TEXT;
        // Without focus the text is drawn plain, although selectAll stays set and shows again when
        // focus returns.
        if (c.selectAll && focused && !w->text.empty()) {
            const std::int32_t width = font->measure(w->text);
            s.fillRect(intersectRect(box, {INSET - c.scroll, textTop, INSET - c.scroll + width, textTop + font->lineHeight()}),
                       SELECTION);
            colour = SELECTED_TEXT;
        }
        // Scrolled text can start left of the box, so it is clipped to the box to leave the frame
        // intact, within the region being painted.
        Region textClip = paint.region;
        textClip.intersect(box);
        s.setClipRegion(textClip);
        font->drawAt(s, INSET - c.scroll, textTop, w->text, colour);
        s.setClipRegion(paint.region);
        if (focused && !c.selectAll) {
            const std::int32_t x = INSET + caretX - c.scroll;
            s.fillRect(intersectRect(box, {x, textTop, x + 1, textTop + font->lineHeight()}), TEXT);
        }
    }
    endPaint(window, paint);
}

}  // namespace

// Edits the text in the window record directly, with the caret as a byte offset into it, and asks
// for a repaint after a change. The selection is all or nothing: there is no partial range.
MessageResult editControlProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second) {
    WindowRecord* w = find(window);
    if (w == nullptr || !w->control) return defaultWindowProc(window, message, first, second);
    ControlState& c = *w->control;
    std::string& text = w->text;
    // substr, erase and insert throw when the position is past the end, so the caret is brought
    // back within the text before any message is handled.
    c.caret = std::min(c.caret, text.size());
    switch (message) {
        case WM_PAINT:
            paintEdit(window);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased, since paintEdit fills the whole surface itself.
            return 1;
        case WM_SETTEXT:
            // Only the caret, selection and scroll are reset here; the new text is not taken from
            // the message.
            c.caret = text.size();
            c.selectAll = false;
            c.scroll = 0;
            return 0;
        case EM_SETSEL:
            // Only the pair 0 and -1 selects everything. Any other pair just places the caret at
            // its first value: 2 and 5 give offset 2 with nothing selected, and a first value of
            // -1 gives the end.
            c.selectAll = first == 0 && second == MessageParam(-1);
            if (!c.selectAll) c.caret = std::min<std::size_t>(text.size(), first == MessageParam(-1) ? text.size() : first);
            changed(window);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            changed(window);
            return 0;
        case WM_LBUTTONDOWN:
            if (!w->enabled) return 0;
            setFocus(window);
            // Changing focus can run other handlers that remove this window, so the record is
            // looked up again and the older references c and text are not used after it.
            if ((w = find(window)) == nullptr) return 0;
            w->control->selectAll = false;
            w->control->caret = w->text.size();
            changed(window);
            return 0;
        case WM_KEYDOWN: {
            const std::uint32_t vk = std::uint32_t(first);
            if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB) {
                (void)dialogKey(window, vk, true);
                return 0;
            }
            switch (vk) {
                case VK_BACK:
                    if (c.selectAll) {
                        text.clear();
                        c.caret = 0;
                    } else if (c.caret > 0) {
                        // With the caret at 3 in 61 C3 A9, from is 1, so both bytes of the last
                        // character go and the caret lands at 1.
                        const std::size_t from = previousChar(text, c.caret);
                        text.erase(from, c.caret - from);
                        c.caret = from;
                    }
                    break;
                case VK_DELETE:
                    if (c.selectAll) {
                        text.clear();
                        c.caret = 0;
                    } else {
                        // At the end of the text nextChar returns the size, so zero bytes are
                        // erased.
                        text.erase(c.caret, nextChar(text, c.caret) - c.caret);
                    }
                    break;
                // With everything selected, Left goes to the start and Right to the end, wherever
                // the caret was.
                case VK_LEFT: c.caret = c.selectAll ? 0 : previousChar(text, c.caret); break;
                case VK_RIGHT: c.caret = c.selectAll ? text.size() : nextChar(text, c.caret); break;
                case VK_HOME: c.caret = 0; break;
                case VK_END: c.caret = text.size(); break;
                // Returns before selectAll is cleared, so a key not handled here leaves the
                // selection for the character that may follow to replace.
                default: return 0;
            }
            c.selectAll = false;
            changed(window);
            return 0;
        }
        case WM_CHAR: {
            const auto cp = static_cast<char32_t>(first);
            // Control codes are not text: Backspace (8), Tab (9), Enter (13) and Esc (27) act
            // through WM_KEYDOWN and must not be inserted as well.
            if (cp < 32 || cp == 127 || cp > 0x10FFFF) return 0;
            if (c.selectAll) {
                text.clear();
                c.caret = 0;
                c.selectAll = false;
            }
            std::string add;
            appendUtf8(add, cp);
            // The limit counts bytes, not characters: at 1023 bytes an ASCII letter still fits,
            // but a two-byte character is refused whole.
            if (text.size() + add.size() > MAX_TEXT_BYTES) return 0;
            text.insert(c.caret, add);
            c.caret += add.size();
            changed(window);
            return 0;
        }
        default:
            return defaultWindowProc(window, message, first, second);
    }
}

}  // namespace ui::detail
