// The drop-down combo box of dialogs: a box showing the chosen row, and on
// a click a list of the rows in a popup below it (at most eight rows, with a
// scroll bar when there are more, always with CS_SCROLLBAR), closed by a
// choice, by a press elsewhere or by Esc. Up and Down choose without opening it.
#include "platform/window/ControlColours.h"
#include "platform/window/ItemList.h"
#include "platform/window/LayerState.h"
#include "platform/window/ListScrollBar.h"

#include <algorithm>

namespace ui::detail {

namespace {

using namespace controlColours;

constexpr std::uint32_t FACE = rgb(225, 225, 225);
constexpr std::uint32_t DARK = rgb(64, 64, 64);
constexpr std::int32_t ARROW_WIDTH = 15;
constexpr std::int32_t MAX_ROWS = 8;

constexpr ItemMessages COMBO_BOX_ITEMS{CB_ADDSTRING, CB_DELETESTRING, CB_SETCURSEL, CB_GETCURSEL, CB_GETCOUNT,
                                       CB_GETLBTEXT, CB_GETITEMDATA, CB_SETITEMDATA, CB_ERR};

// The closed box's text and the open list's rows.
std::int32_t fontRowHeight(WindowHandle combo) {
    // Without a font the line height is taken as 13, so a row still gets 15 pixels. dropListProc
    // divides by the row height, so it must not be zero.
    const Font* f = dialogFont(combo);
    return (f != nullptr ? f->lineHeight() : 13) + 2;
}

std::int32_t rowHeight(WindowHandle combo) {
    const WindowRecord* w = find(combo);
    return w != nullptr && w->control->itemHeight > 0 ? w->control->itemHeight : fontRowHeight(combo);
}

ListScroll listScroll(const ControlState& c) {
    return {std::int32_t(c.items.size()), std::min<std::int32_t>(MAX_ROWS, std::int32_t(c.items.size())), c.listTop};
}

bool listHasBar(const ControlState& c) { return (c.style & CS_SCROLLBAR) != 0 || listScroll(c).needed(); }

// Painting and hit testing both get the bar's place from here, so they agree. The bar is inset by
// one pixel at the top, right and bottom to leave the list's frame free.
ScrollBarParts listBar(WindowHandle list, const ControlState& c) {
    Rect client;
    (void)clientRect(list, &client);
    return scrollBarParts({client.right - 1 - SCROLL_BAR_WIDTH, 1, client.right - 1, client.bottom - 1}, listScroll(c));
}

// Keeps the open list's hover row in view.
void showHover(ControlState& c) {
    const ListScroll scroll = listScroll(c);
    if (c.top < c.listTop) c.listTop = c.top;
    // A hover row below the view becomes its last row: with 8 visible rows from row 0, hover row
    // 10 moves the first row to 3, and rows 3 to 10 show.
    if (c.top >= c.listTop + scroll.visible) c.listTop = c.top - scroll.visible + 1;
    c.listTop = std::clamp(c.listTop, 0, scroll.lastTop());
}

// Tells the parent by WM_COMMAND, with the control's id in the low 16 bits and CBN_SELCHANGE above
// them. The parent's handler may destroy the combo box, so callers must look records up again
// afterwards.
void notify(WindowHandle combo) {
    const WindowRecord* w = find(combo);
    if (w == nullptr) return;
    sendMessage(w->parent, WM_COMMAND, (std::uint32_t(w->control->id) & 0xFFFF) | (CBN_SELCHANGE << 16),
                toParam(combo));
}

// Keys and clicks in the list change the selection through here. Rows out of range are clamped, so
// Up on the first row stays put and, with nothing chosen (-1), Up asks for -2 and gets row 0. An
// unchanged row sends no message.
void choose(WindowHandle combo, std::int32_t row) {
    WindowRecord* w = find(combo);
    // An empty list must leave here, as the clamp below would have an upper bound of -1, under its
    // lower one.
    if (w == nullptr || w->control->items.empty()) return;
    row = std::clamp(row, 0, std::int32_t(w->control->items.size()) - 1);
    if (row == w->control->selected) return;
    w->control->selected = row;
    invalidateRect(combo, nullptr, false);
    notify(combo);
}

void closeList(WindowHandle combo) {
    WindowRecord* w = find(combo);
    if (w == nullptr || w->control->dropped == WindowHandle::none) return;
    const WindowHandle list = w->control->dropped;
    // Cleared before the window goes, so that a call coming back in through releaseCapture or
    // destroyWindow finds no open list and returns.
    w->control->dropped = WindowHandle::none;
    if (captureWindow() == list) releaseCapture();
    destroyWindow(list);
}

// The open list: its data is the combo box; its hover row is the combo's `top`
// (the closed box does not scroll, so the field is free while the list is open).
MessageResult dropListProc(WindowHandle list, std::uint32_t message, MessageParam first, MessageParam second) {
    const auto combo = static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(windowData(list)));
    WindowRecord* c = find(combo);
    if (c == nullptr) return defaultWindowProc(list, message, first, second);
    ControlState& cs = *c->control;
    const std::int32_t h = rowHeight(combo);
    switch (message) {
        case WM_PAINT: {
            PaintInfo paint;
            if (!beginPaint(list, &paint)) return 0;
            Surface& s = *paint.surface;
            s.fillRect(s.bounds(), BACKGROUND);
            const bool bar = listHasBar(cs);
            const std::int32_t right = s.width() - 1 - (bar ? SCROLL_BAR_WIDTH : 0);
            if (const Font* font = dialogFont(combo); font != nullptr)
                for (std::int32_t i = cs.listTop, y = 1; i < std::int32_t(cs.items.size()) && y < s.height(); ++i, y += h) {
                    const Rect row{1, y, right, y + h};
                    if (i == cs.top) s.fillRect(row, SELECTION);
                    (void)font->draw(s, cs.items[std::size_t(i)].text,
                                     {row.left + 2, row.top, row.right, row.bottom}, i == cs.top ? SELECTED_TEXT : TEXT,
                                     TEXT_SINGLELINE | TEXT_VCENTRE);
                }
            if (bar) paintScrollBar(s, listBar(list, cs), listScroll(cs));
            s.frameRect(s.bounds(), DARK);
            endPaint(list, paint);
            return 0;
        }
        case WM_MOUSEMOVE: {
            const Point p = unpackPoint(second);
            // Zero or more means the thumb is being dragged, and gives the distance from its top
            // to the point pressed: grabbed 6 pixels down, a move to y 50 puts the thumb's top at
            // 44.
            if (cs.thumbGrab >= 0) {
                const ScrollBarParts bar = listBar(list, cs);
                const std::int32_t top = topForThumb(bar, listScroll(cs), p.y - cs.thumbGrab);
                if (top != cs.listTop) {
                    cs.listTop = top;
                    invalidateRect(list, nullptr, false);
                }
                return 0;
            }
            if (listHasBar(cs) && listBar(list, cs).bar.contains(p)) return 0;
            // The first pixel line is the frame, hence the 1: with rows of 15 pixels and listTop
            // 3, y 31 gives 30 / 15 = 2 and so row 5. The test of p.y is needed because division
            // rounds towards zero, which would turn y 0 into the first row.
            const std::int32_t row = cs.listTop + (p.y - 1) / h;
            if (p.y >= 1 && row < std::int32_t(cs.items.size()) && row != cs.top) {
                cs.top = row;
                invalidateRect(list, nullptr, false);
            }
            return 0;
        }
        // The press that opened the list is released here too, because openList gave the list the
        // capture. It ends a drag and nothing more, so the list stays open for a second press to
        // choose.
        case WM_LBUTTONUP:
            cs.thumbGrab = -1;
            return 0;
        case WM_MOUSEWHEEL: {
            // The wheel's turn is the signed upper half of the parameter, 120 to a notch: -120
            // becomes -1 * 3 and moves the view three rows down. The hover row stays where it is.
            const std::int32_t delta = std::int16_t((first >> 16) & 0xFFFF);
            cs.listTop = std::clamp(cs.listTop - delta / 120 * 3, 0, listScroll(cs).lastTop());
            invalidateRect(list, nullptr, false);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            Rect client;
            (void)clientRect(list, &client);
            const Point p = unpackPoint(second);
            if (message == WM_LBUTTONDOWN && client.contains(p) && listHasBar(cs)) {
                const ScrollBarParts bar = listBar(list, cs);
                const ScrollHit hit = scrollBarHit(bar, p);
                if (hit == ScrollHit::thumb) {
                    cs.thumbGrab = p.y - bar.thumb.top;
                    return 0;
                }
                if (bar.bar.contains(p)) {
                    cs.listTop = topAfter(hit, listScroll(cs));
                    invalidateRect(list, nullptr, false);
                    return 0;
                }
            }
            // Worked out before the list closes; the choice comes after, so the parent's handler
            // runs with the list already gone. With the capture held, presses outside the list
            // arrive here as well and just close it, as does the right button.
            const std::int32_t row = cs.listTop + (p.y - 1) / h;
            const bool inside = client.contains(p) && p.y >= 1 && row < std::int32_t(cs.items.size());
            closeList(combo);
            if (inside && message == WM_LBUTTONDOWN) choose(combo, row);
            return 0;
        }
        default:
            return defaultWindowProc(list, message, first, second);
    }
}

void openList(WindowHandle combo) {
    WindowRecord* w = find(combo);
    if (w == nullptr || w->control->dropped != WindowHandle::none || w->control->items.empty()) return;
    const std::int32_t rows = std::min<std::int32_t>(MAX_ROWS, std::int32_t(w->control->items.size()));
    Rect at;
    (void)windowRect(combo, &at);
    WindowSpec spec;
    spec.style = WS_POPUP | WS_TOPMOST;
    // Directly below the box and as wide, two pixels taller than its rows for the frame: three
    // rows of 15 give 47.
    spec.rect = {at.left, at.bottom, at.right, at.bottom + rows * rowHeight(combo) + 2};
    spec.parent = topLevelOf(combo);
    spec.proc = &dropListProc;
    const WindowHandle list = createWindow(spec);
    if ((w = find(combo)) == nullptr || find(list) == nullptr) return;
    // Must be set before the list is shown, as dropListProc finds its rows through it.
    setWindowData(list, reinterpret_cast<void*>(static_cast<std::uintptr_t>(combo)));
    w->control->dropped = list;
    w->control->top = std::max(0, w->control->selected);
    w->control->listTop = 0;
    w->control->thumbGrab = -1;
    showHover(*w->control);
    showWindow(list, SW_SHOW);
    // The capture brings presses outside the list to dropListProc, which is what lets them close
    // it.
    setCapture(list);
}

void paintCombo(WindowHandle combo) {
    PaintInfo paint;
    if (!beginPaint(combo, &paint)) return;
    const WindowRecord* w = find(combo);
    Surface& s = *paint.surface;
    const Rect all = s.bounds();
    s.fillRect(all, BACKGROUND);
    const Rect arrow{all.right - ARROW_WIDTH, all.top + 1, all.right - 1, all.bottom - 1};
    s.fillRect(arrow, FACE);
    // A small triangle pointing down.
    const std::int32_t cx = (arrow.left + arrow.right) / 2;
    const std::int32_t cy = (arrow.top + arrow.bottom) / 2 - 1;
    // Lines of 7, 5, 3 and 1 pixels, each centred on cx.
    for (std::int32_t i = 0; i < 4; ++i) s.fillRect({cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1}, TEXT);
    s.frameRect(all, FRAME_DARK);
    const ControlState& c = *w->control;
    if (const Font* font = dialogFont(combo); font != nullptr && c.selected >= 0 &&
                                              c.selected < std::int32_t(c.items.size())) {
        const bool focused = state().focus == combo;
        const Rect text{2, 2, arrow.left - 1, all.bottom - 2};
        if (focused) s.fillRect(text, SELECTION);
        (void)font->draw(s, c.items[std::size_t(c.selected)].text, text.inflate(-2, 0), focused ? SELECTED_TEXT : TEXT,
                         TEXT_SINGLELINE | TEXT_VCENTRE);
    }
    endPaint(combo, paint);
}

}  // namespace

// Item messages go first to the code shared through ItemList.h; the switch takes what that leaves.
// Steps that may run other windows' handlers are given the handle and look the record up again.
MessageResult comboBoxProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second) {
    WindowRecord* w = find(window);
    if (w == nullptr || !w->control) return defaultWindowProc(window, message, first, second);
    ControlState& c = *w->control;
    const std::int32_t count = std::int32_t(c.items.size());
    ItemReply reply;
    if (answerItemMessage(c, COMBO_BOX_ITEMS, message, first, second, &reply)) {
        // A row added below does not change what the closed box shows.
        if (reply.change == ItemChange::removed || reply.change == ItemChange::selected)
            invalidateRect(window, nullptr, false);
        return reply.result;
    }
    switch (message) {
        case WM_PAINT:
            paintCombo(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case CB_SETITEMHEIGHT:
            // The height is limited to 1 to 255, so 0 becomes 1 and does not bring back the font's
            // height. A first parameter other than 0 is ignored.
            if (first == 0) c.itemHeight = std::clamp(std::int32_t(static_cast<std::intptr_t>(second)), 1, 255);
            return 0;
        case CB_RESETCONTENT:
            closeList(window);
            // Closing the list may run other handlers, so the combo box may be gone by now.
            if ((w = find(window)) == nullptr) return 0;
            w->control->items.clear();
            w->control->selected = -1;
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_SETFOCUS:
        case WM_ENABLE:
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_KILLFOCUS:
            closeList(window);
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_LBUTTONDOWN:
            if (!w->enabled) return 0;
            // Focus first: the change closes the list of another combo box that loses it, before
            // this one opens and takes the capture.
            setFocus(window);
            openList(window);
            return 0;
        case WM_KEYDOWN: {
            const WindowHandle list = c.dropped;
            switch (std::uint32_t(first)) {
                case VK_UP: choose(window, c.selected - 1); break;
                case VK_DOWN: choose(window, c.selected + 1); break;
                case VK_HOME: choose(window, 0); break;
                case VK_END: choose(window, count - 1); break;
                case VK_ESCAPE:
                    // Esc and Enter belong to the list while it is open; otherwise they go on to
                    // the dialog, with true to say that this control has already had its turn.
                    if (list != WindowHandle::none) {
                        closeList(window);
                        return 0;
                    }
                    (void)dialogKey(window, VK_ESCAPE, true);
                    return 0;
                case VK_RETURN:
                    if (list != WindowHandle::none) {
                        const std::int32_t hover = c.top;
                        closeList(window);
                        choose(window, hover);
                        return 0;
                    }
                    (void)dialogKey(window, VK_RETURN, true);
                    return 0;
                default: break;
            }
            if (find(list) != nullptr) {
                if (WindowRecord* again = find(window); again != nullptr) {
                    again->control->top = std::max(0, again->control->selected);
                    showHover(*again->control);
                }
                invalidateRect(list, nullptr, false);
            }
            return 0;
        }
        case WM_DESTROY:
            // The list is a popup under the top-level window, not a child of the combo box, so it
            // has to be closed here by hand.
            closeList(window);
            return 0;
        default:
            return defaultWindowProc(window, message, first, second);
    }
}

}  // namespace ui::detail
