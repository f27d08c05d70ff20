// The list box of dialogs: rows of text with one selected row, chosen by
// click, double click, the arrow keys, a row's first letter typed and the
// wheel, and a scroll bar when
// the rows do not all fit (always with CS_SCROLLBAR); the dialog hears of
// the user's changes through WM_COMMAND notifications.
#include "platform/window/ControlColours.h"
#include "platform/window/ItemList.h"
#include "platform/window/LayerState.h"
#include "platform/window/ListScrollBar.h"

#include <algorithm>

namespace ui::detail {

namespace {

using namespace controlColours;

constexpr std::int32_t WHEEL_ROWS = 3;
constexpr std::int32_t WHEEL_NOTCH = 120;

// The numbers are matched to the fields of ItemMessages by position, so their order here must
// follow the struct's.
constexpr ItemMessages LIST_BOX_ITEMS{LB_ADDSTRING, LB_DELETESTRING, LB_SETCURSEL, LB_GETCURSEL, LB_GETCOUNT,
                                      LB_GETTEXT, LB_GETITEMDATA, LB_SETITEMDATA, LB_ERR};

// Without a font a line counts as 13 pixels, giving rows of 15. Painting, clicks and paging all
// take the height from here, so they agree on where a row lies.
std::int32_t rowHeight(WindowHandle window) {
    const Font* f = dialogFont(window);
    return (f != nullptr ? f->lineHeight() : 13) + 2;
}

// Counts whole rows between the top and bottom frame lines: a height of 100 with rows of 15 gives
// 98 / 15 = 6. It is at least 1, so that a page still moves in a very low list.
std::int32_t visibleRows(WindowHandle window, const WindowRecord& w) {
    return std::max(1, (w.rect.height() - 2) / rowHeight(window));
}

ListScroll scrollOf(WindowHandle window, const WindowRecord& w) {
    return {std::int32_t(w.control->items.size()), visibleRows(window, w), w.control->top};
}

bool hasBar(WindowHandle window, const WindowRecord& w) {
    return (w.control->style & CS_SCROLLBAR) != 0 || scrollOf(window, w).needed();
}

// The bar inside the frame along the right edge, in client coordinates.
ScrollBarParts barOf(WindowHandle window, const WindowRecord& w) {
    // One pixel is left for the frame on each side: in a list 200 wide the bar runs from x 184 to
    // 199.
    const Rect bar{w.rect.width() - 1 - SCROLL_BAR_WIDTH, 1, w.rect.width() - 1, w.rect.height() - 1};
    return scrollBarParts(bar, scrollOf(window, w));
}

// Keeps top within the rows and, when asked, the selection in view.
void fitTop(WindowHandle window, WindowRecord& w, bool showSelection) {
    ControlState& c = *w.control;
    const std::int32_t count = std::int32_t(c.items.size());
    const std::int32_t rows = visibleRows(window, w);
    // Scrolls no further than needed. With 6 rows in view from top 0, selecting row 8 sets top to
    // 3, which shows rows 3 to 8.
    if (showSelection && c.selected >= 0) {
        if (c.selected < c.top) c.top = c.selected;
        if (c.selected >= c.top + rows) c.top = c.selected - rows + 1;
    }
    // When the rows are fewer than fit, count - rows is negative; the inner max turns the upper
    // bound into 0, so the clamp keeps a valid range.
    c.top = std::clamp(c.top, 0, std::max(0, count - rows));
}

// Packs the message as WM_COMMAND expects it: the control's id in the low 16 bits, the
// notification code in the high 16, and the list's handle as the second parameter. It looks the
// window up itself, so a call for a list that has meanwhile gone does nothing.
void notify(WindowHandle window, std::uint32_t code) {
    const WindowRecord* w = find(window);
    if (w == nullptr) return;
    sendMessage(w->parent, WM_COMMAND, (std::uint32_t(w->control->id) & 0xFFFF) | (code << 16), toParam(window));
}

// A user's choice of row: redraws and tells the dialog when it changed.
void choose(WindowHandle window, std::int32_t row) {
    WindowRecord* w = find(window);
    if (w == nullptr) return;
    ControlState& c = *w->control;
    const std::int32_t count = std::int32_t(c.items.size());
    if (count == 0) return;
    // Callers may pass a row outside the list. Up on row 0 asks for -1, which becomes 0 again and
    // ends at the next test without a redraw or a notification.
    row = std::clamp(row, 0, count - 1);
    if (row == c.selected) return;
    c.selected = row;
    fitTop(window, *w, true);
    invalidateRect(window, nullptr, false);
    // Sent last, when the selection and top are already updated, so a dialog that asks for the
    // current selection in its handler gets the new row.
    notify(window, LBN_SELCHANGE);
}

void paintList(WindowHandle window) {
    PaintInfo paint;
    if (!beginPaint(window, &paint)) return;
    const WindowRecord* w = find(window);
    const ControlState& c = *w->control;
    Surface& s = *paint.surface;
    const Rect all = s.bounds();
    s.fillRect(all, BACKGROUND);
    const std::int32_t h = rowHeight(window);
    if (const Font* font = dialogFont(window); font != nullptr) {
        const Rect inner = all.inflate(-1, -1);
        // Rows are clipped to the inside of the frame, since the last one may be cut off by the
        // bottom edge. The paint region is put back before the frame lines are drawn.
        Region clip = paint.region;
        clip.intersect(inner);
        s.setClipRegion(clip);
        const bool bar = hasBar(window, *w);
        // The rows end where barOf starts the bar: 200 - 1 - 15 = 184 for a list 200 wide.
        const std::int32_t right = all.right - 1 - (bar ? SCROLL_BAR_WIDTH : 0);
        const bool focused = state().focus == window;
        for (std::int32_t i = c.top, y = 1; i < std::int32_t(c.items.size()) && y < all.bottom; ++i, y += h) {
            const Rect row{1, y, right, y + h};
            const bool selected = i == c.selected;
            if (selected) s.fillRect(row, SELECTION);
            (void)font->draw(s, c.items[std::size_t(i)].text, {row.left + 2, row.top + 1, row.right - 2, row.bottom},
                             selected ? SELECTED_TEXT : TEXT, TEXT_SINGLELINE);
            // The keyboard's row: a dotted frame while the list has the focus.
            if (focused && (i == c.selected || (c.selected < 0 && i == c.top)))
                for (std::int32_t x = row.left; x < row.right; ++x)
                    for (const std::int32_t at : {row.top, row.bottom - 1})
                        if ((x + at) % 2 == 0) s.setPixel(x, at, selected ? SELECTED_TEXT : TEXT);
        }
        // An empty list has no row to carry the dotted frame, so a dotted line at the top shows
        // the focus instead.
        if (focused && c.items.empty())
            for (std::int32_t x = 1; x < right; x += 2) s.setPixel(x, 1, TEXT);
        if (bar) paintScrollBar(s, barOf(window, *w), scrollOf(window, *w));
        s.setClipRegion(paint.region);
    }
    // Dark lines at the top and left and light ones at the bottom and right make the list look
    // sunken. The light lines are drawn later and so take the corners they share with the dark
    // ones.
    s.fillRect({all.left, all.top, all.right, all.top + 1}, FRAME_DARK);
    s.fillRect({all.left, all.top, all.left + 1, all.bottom}, FRAME_DARK);
    s.fillRect({all.left, all.bottom - 1, all.right, all.bottom}, FRAME_LIGHT);
    s.fillRect({all.right - 1, all.top, all.right, all.bottom}, FRAME_LIGHT);
    endPaint(window, paint);
}

}  // namespace

MessageResult listBoxProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second) {
    WindowRecord* w = find(window);
    if (w == nullptr || !w->control) return defaultWindowProc(window, message, first, second);
    ControlState& c = *w->control;
    const std::int32_t count = std::int32_t(c.items.size());
    ItemReply reply;
    // The shared item messages are tried first; what remains here is to fit top to the new rows
    // and redraw.
    if (answerItemMessage(c, LIST_BOX_ITEMS, message, first, second, &reply)) {
        switch (reply.change) {
            case ItemChange::none:
                return reply.result;
            case ItemChange::added:
                // A new row goes to the end, so top stays valid and only a redraw is needed.
                break;
            case ItemChange::removed:
                // With fewer rows, top may lie past the last full page. The view is not moved to
                // the selection, because the user did not ask for it.
                fitTop(window, *w, false);
                break;
            case ItemChange::selected:
                fitTop(window, *w, true);
                break;
        }
        invalidateRect(window, nullptr, false);
        return reply.result;
    }
    switch (message) {
        case WM_PAINT:
            paintList(window);
            return 0;
        case WM_ERASEBKGND:
            // Nonzero says that the background is dealt with: paintList fills it together with the
            // rows.
            return 1;
        case LB_RESETCONTENT:
            c.items.clear();
            // The selection and top are row numbers, so they are reset along with the rows.
            c.selected = -1;
            c.top = 0;
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!w->enabled) return 0;
            setFocus(window);
            // Changing the focus can run other window procedures, which may destroy this list. The
            // record is looked up again, and from here on this case uses `w` and not the older `c`
            // and `count`.
            if ((w = find(window)) == nullptr) return 0;
            if (hasBar(window, *w)) {
                const ScrollBarParts bar = barOf(window, *w);
                const Point at = unpackPoint(second);
                const ScrollHit hit = scrollBarHit(bar, at);
                if (hit == ScrollHit::thumb) {
                    // Remembers where on the thumb it was taken, so that it does not jump to the
                    // pointer: a press at y 40 on a thumb starting at 30 stores 10. The capture
                    // keeps the moves coming when the pointer leaves the list.
                    w->control->thumbGrab = at.y - bar.thumb.top;
                    setCapture(window);
                    return 0;
                }
                // A press anywhere on the bar ends here, even where nothing scrolls, so it does
                // not select the row at that height.
                if (bar.bar.contains(at)) {
                    w->control->top = topAfter(hit, scrollOf(window, *w));
                    invalidateRect(window, nullptr, false);
                    return 0;
                }
            }
            // Takes off the frame's pixel before dividing: with top 3 and rows of 15, y 32 gives
            // 31 / 15 = 2 and so row 5.
            const std::int32_t row = w->control->top + (unpackPoint(second).y - 1) / rowHeight(window);
            if (row < 0 || row >= std::int32_t(w->control->items.size())) return 0;
            // Double clicks are timed here: the window class gets no double-click messages.
            const std::uint32_t now = tickCount();
            // The unsigned difference stays right when the tick count wraps round to 0 between the
            // two clicks.
            const bool twice = row == w->control->lastClickRow && now - w->control->lastClickTick <= doubleClickTime();
            // After a double click the row is forgotten, so a third quick click starts a new pair
            // instead of counting as another double click.
            w->control->lastClickRow = twice ? -1 : row;
            w->control->lastClickTick = now;
            choose(window, row);
            // Follows the selection change, so the dialog already knows the row when the double
            // click arrives.
            if (twice) notify(window, LBN_DBLCLK);
            return 0;
        }
        case WM_MOUSEMOVE:
            // A grab of 0 or more means that a drag is under way. The pointer's y less the grab is
            // where the thumb's top edge should be.
            if (c.thumbGrab >= 0) {
                const std::int32_t top = topForThumb(barOf(window, *w), scrollOf(window, *w), unpackPoint(second).y - c.thumbGrab);
                if (top != c.top) {
                    c.top = top;
                    invalidateRect(window, nullptr, false);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (c.thumbGrab >= 0) {
                c.thumbGrab = -1;
                releaseCapture();
            }
            return 0;
        // If the capture is lost during a drag, the drag ends, and later moves no longer scroll
        // the list.
        case WM_CAPTURECHANGED:
            c.thumbGrab = -1;
            return 0;
        case WM_MOUSEWHEEL: {
            // The high word is signed: a delta of -240 is two notches towards the user and moves
            // top down by 6 rows. The selection stays where it is.
            const std::int32_t delta = std::int16_t((first >> 16) & 0xFFFF);
            c.top -= (delta / WHEEL_NOTCH) * WHEEL_ROWS;
            fitTop(window, *w, false);
            invalidateRect(window, nullptr, false);
            return 0;
        }
        case WM_CHAR: {
            // A letter or digit typed goes to the next row that begins with it.
            const auto typed = std::uint32_t(first);
            if (typed < 0x21 || typed > 0x7E || count == 0) return 0;
            const auto fold = [](std::uint32_t ch) { return ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch; };
            for (std::int32_t step = 1; step <= count; ++step) {
                // The search starts after the selected row and wraps round: with row 2 of 5
                // selected it tries 3, 4, 0, 1 and at last 2 itself. With no selection it starts
                // at row 0. Typing the same letter again thus steps through the rows that begin
                // with it.
                const std::int32_t row = (std::max(c.selected, -1) + step) % count;
                const std::string& text = c.items[std::size_t(row)].text;
                if (!text.empty() && fold(static_cast<unsigned char>(text[0])) == fold(typed)) {
                    choose(window, row);
                    break;
                }
            }
            return 0;
        }
        case WM_KEYDOWN: {
            // The keys need no bounds checks of their own, since choose clamps the row and ignores
            // an empty list, where End asks for row -1.
            const std::int32_t page = visibleRows(window, *w);
            switch (std::uint32_t(first)) {
                case VK_UP: choose(window, c.selected - 1); break;
                case VK_DOWN: choose(window, c.selected + 1); break;
                case VK_PRIOR: choose(window, c.selected - page); break;
                case VK_NEXT: choose(window, c.selected < 0 ? page - 1 : c.selected + page); break;
                case VK_HOME: choose(window, 0); break;
                case VK_END: choose(window, count - 1); break;
                default: break;
            }
            return 0;
        }
        default:
            return defaultWindowProc(window, message, first, second);
    }
}

}  // namespace ui::detail
