// The horizontal trackbar of dialogs: a thumb on a channel between a low
// and a high position, moved by dragging, by clicks beside the thumb and by
// the keys; the dialog hears of every move through WM_HSCROLL. With
// CS_TICKS a tick above the channel marks each position; with CS_TOOLTIP a
// tip above the thumb shows the position while it is dragged, in words the
// dialog gives (WM_NOTIFY).
#include "platform/window/LayerState.h"

#include <algorithm>
#include <string>

namespace ui::detail {

namespace {

constexpr std::uint32_t FACE = rgb(225, 225, 225);
constexpr std::uint32_t LIGHT = rgb(255, 255, 255);
constexpr std::uint32_t SHADOW = rgb(128, 128, 128);
constexpr std::uint32_t DARK = rgb(64, 64, 64);
// Odd, so that the thumb has a middle pixel: THUMB_WIDTH / 2 is 5, with 5 pixels on either side.
constexpr std::int32_t THUMB_WIDTH = 11;
constexpr std::int32_t MARGIN = 2;  // between the control's edge and the thumb's furthest travel
constexpr std::uint32_t TIP_FACE = rgb(255, 255, 225);
constexpr std::uint32_t TIP_TEXT = rgb(0, 0, 0);
constexpr std::int32_t TIP_PADDING = 4;
constexpr std::int32_t TIP_GAP = 2;  // between the tip and the control's top
constexpr std::int32_t TICK_LENGTH = 4;
constexpr std::int32_t TICK_GAP = 11;  // from the channel's middle to a tick's lower end, above the thumb

// The thumb's left edge for a position.
std::int32_t thumbLeftAt(const WindowRecord& w, std::int32_t position) {
    // Scales the distance from low onto the pixels the thumb can travel. A control 200 wide leaves
    // 200 - 4 - 11 = 185; in a range of 0 to 10, position 5 gives 2 + 5 * 185 / 10 = 94, rounded
    // down.
    const ControlState& c = *w.control;
    const std::int32_t travel = std::max(0, w.rect.width() - 2 * MARGIN - THUMB_WIDTH);
    const std::int32_t span = c.high - c.low;
    // A range of one position keeps the thumb at the left end, and the division below never sees
    // zero.
    if (span <= 0) return MARGIN;
    return MARGIN + std::int32_t(std::int64_t(position - c.low) * travel / span);
}

std::int32_t thumbLeft(const WindowRecord& w) { return thumbLeftAt(w, w.control->position); }

// The position whose thumb centre lies nearest to x.
std::int32_t positionAt(const WindowRecord& w, std::int32_t x) {
    // The reverse of thumbLeftAt, but rounded to the nearest position: adding travel before
    // dividing by 2 * travel adds the half. With 185 pixels of travel and a range of 0 to 10, x
    // 100 gives along = 93 and (93 * 10 * 2 + 185) / 370 = 5.
    const ControlState& c = *w.control;
    const std::int32_t travel = std::max(1, w.rect.width() - 2 * MARGIN - THUMB_WIDTH);
    // A pointer dragged past either end stays at low or high.
    const std::int64_t along = std::clamp<std::int64_t>(x - MARGIN - THUMB_WIDTH / 2, 0, travel);
    return c.low + std::int32_t((along * (c.high - c.low) * 2 + travel) / (2 * travel));
}

// A fifth of the range, but at least 1, so that paging still moves in a short one: 0 to 100 gives
// 20, 0 to 3 gives 1.
std::int32_t pageSize(const ControlState& c) { return std::max(1, (c.high - c.low) / 5); }

// The parent gets the code in the low 16 bits and the position in the 16 above. Position -3
// travels as 0xFFFD, so a receiver has to read that half as signed.
void notify(WindowHandle window, std::uint32_t code) {
    const WindowRecord* w = find(window);
    if (w == nullptr) return;
    const MessageParam pos = static_cast<std::uint32_t>(w->control->position) & 0xFFFF;
    sendMessage(w->parent, WM_HSCROLL, code | (pos << 16), toParam(window));
}

// A move made by the user: redraws and notifies when the position changed (or always for the release).
void moveTo(WindowHandle window, std::int32_t position, std::uint32_t code) {
    WindowRecord* w = find(window);
    if (w == nullptr) return;
    ControlState& c = *w->control;
    // Callers may ask for a place beyond the ends, such as low - 1 from an arrow key. Clamped,
    // that is the present position, and the next line ends it quietly.
    position = std::clamp(position, c.low, c.high);
    if (position == c.position && code != TB_THUMBPOSITION) return;
    // Stored before the message goes out, because notify reads it from the record and the dialog
    // may ask for it with TBM_GETPOS.
    c.position = position;
    invalidateRect(window, nullptr, false);
    notify(window, code);
}

// The tip: a small popup above the thumb with the position; its data is the trackbar.
MessageResult tipProc(WindowHandle tip, std::uint32_t message, MessageParam first, MessageParam second) {
    // Answering 1 to the erase leaves all filling to the paint below, which covers the whole tip.
    if (message != WM_PAINT) return message == WM_ERASEBKGND ? 1 : defaultWindowProc(tip, message, first, second);
    PaintInfo paint;
    if (!beginPaint(tip, &paint)) return 0;
    Surface& s = *paint.surface;
    s.fillRect(s.bounds(), TIP_FACE);
    s.frameRect(s.bounds(), DARK);
    const auto bar = static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(windowData(tip)));
    if (const Font* font = dialogFont(bar); font != nullptr)
        (void)font->draw(s, windowText(tip), s.bounds(), TIP_TEXT, TEXT_CENTRE | TEXT_VCENTRE | TEXT_SINGLELINE);
    endPaint(tip, paint);
    return 0;
}

// Shows, moves and updates the tip for the current position.
void updateTip(WindowHandle window) {
    WindowRecord* w = find(window);
    if (w == nullptr || !(w->control->style & CS_TOOLTIP)) return;
    const Font* font = dialogFont(window);
    // The dialog may word the position otherwise.
    TooltipText request{w->control->id, std::to_string(w->control->position)};
    (void)sendMessage(w->parent, WM_NOTIFY, MessageParam(std::uint32_t(request.id)), reinterpret_cast<MessageParam>(&request));
    // The dialog's handler may have destroyed the trackbar, so the record is looked up again.
    if ((w = find(window)) == nullptr) return;
    const std::string text = request.text;
    // Without a font the size is estimated at 8 pixels a byte and 13 a line: "12" gives 16 + 8 =
    // 24 by 13 + 8 - 2 = 19.
    const std::int32_t width = (font != nullptr ? font->measure(text) : 8 * std::int32_t(text.size())) + 2 * TIP_PADDING;
    const std::int32_t height = (font != nullptr ? font->lineHeight() : 13) + 2 * TIP_PADDING - 2;
    const Point thumb = clientToScreen(window, {thumbLeft(*w) + THUMB_WIDTH / 2, 0});
    const std::int32_t x = thumb.x - width / 2;
    const std::int32_t y = thumb.y - height - TIP_GAP;
    // A lookup rather than a test for none, so that a tip destroyed by other means is made anew.
    if (find(w->control->tip) == nullptr) {
        WindowSpec spec;
        spec.title = text.c_str();
        spec.style = WS_POPUP | WS_TOPMOST | WS_VISIBLE;
        spec.rect = {x, y, x + width, y + height};
        // Owned by the top-level window, so that destroying that window takes the tip along.
        spec.parent = topLevelOf(window);
        spec.proc = &tipProc;
        const WindowHandle tip = createWindow(spec);
        (void)setWindowData(tip, reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)));
        // Creating the tip sends messages, so the trackbar is looked up once more before its
        // record is written.
        if ((w = find(window)) != nullptr) w->control->tip = tip;
        return;
    }
    const WindowHandle tip = w->control->tip;
    (void)setWindowText(tip, text.c_str());
    (void)moveWindow(tip, x, y, width, height);
    // Needed after the move: setWindowText invalidated the old size only, and moveWindow does not
    // invalidate what a wider tip gains.
    invalidateRect(tip, nullptr, false);
}

void hideTip(WindowHandle window) {
    WindowRecord* w = find(window);
    if (w == nullptr || w->control->tip == WindowHandle::none) return;
    const WindowHandle tip = w->control->tip;
    // Forgotten before it is destroyed, so that a handler that leads back here finds no tip to
    // destroy twice.
    w->control->tip = WindowHandle::none;
    destroyWindow(tip);
}

void paintTrackbar(WindowHandle window) {
    PaintInfo paint;
    if (!beginPaint(window, &paint)) return;
    const WindowRecord* w = find(window);
    Surface& s = *paint.surface;
    const Rect all = s.bounds();
    s.fillRect(all, FACE);
    const std::int32_t mid = all.height() / 2;
    // A sunken channel across, the raised thumb on it.
    const Rect channel{MARGIN, mid - 2, all.right - MARGIN, mid + 2};
    s.fillRect(channel, LIGHT);
    s.fillRect({channel.left, channel.top, channel.right, channel.top + 1}, SHADOW);
    s.fillRect({channel.left, channel.top, channel.left + 1, channel.bottom}, SHADOW);
    if (w->control->style & CS_TICKS)
        for (std::int32_t p = w->control->low; p <= w->control->high; ++p) {
            // The tick stands where the thumb's middle will be at p. It ends 11 above the
            // channel's middle, 2 clear of the thumb, which reaches 9 up.
            const std::int32_t tx = thumbLeftAt(*w, p) + THUMB_WIDTH / 2;
            s.fillRect({tx, std::max(0, mid - TICK_GAP - TICK_LENGTH), tx + 1, std::max(0, mid - TICK_GAP)}, DARK);
        }
    const std::int32_t x = thumbLeft(*w);
    const Rect thumb{x, std::max(0, mid - 9), x + THUMB_WIDTH, std::min(all.bottom, mid + 9)};
    s.fillRect(thumb, w->enabled ? FACE : SHADOW);
    // The light edges stop one pixel short, which leaves the shared corners to the dark ones.
    s.fillRect({thumb.left, thumb.top, thumb.right - 1, thumb.top + 1}, LIGHT);
    s.fillRect({thumb.left, thumb.top, thumb.left + 1, thumb.bottom - 1}, LIGHT);
    s.fillRect({thumb.left, thumb.bottom - 1, thumb.right, thumb.bottom}, DARK);
    s.fillRect({thumb.right - 1, thumb.top, thumb.right, thumb.bottom}, DARK);
    // The focus shows as dotted lines, every second pixel along the top and the bottom.
    if (state().focus == window)
        for (std::int32_t px = 0; px < all.right; px += 2) {
            s.setPixel(px, 0, DARK);
            s.setPixel(px, all.bottom - 1, DARK);
        }
    endPaint(window, paint);
}

}  // namespace

// Mouse and keys change the position through moveTo, which tells the parent. TBM_SETPOS and
// TBM_SETRANGE write it directly and send no WM_HSCROLL, so a dialog can set the control from its
// own scroll handler without a loop.
MessageResult trackbarProc(WindowHandle window, std::uint32_t message, MessageParam first, MessageParam second) {
    WindowRecord* w = find(window);
    if (w == nullptr || !w->control) return defaultWindowProc(window, message, first, second);
    ControlState& c = *w->control;
    switch (message) {
        case WM_PAINT:
            paintTrackbar(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case TBM_GETPOS:
            return c.position;
        case TBM_SETPOS:
            c.position = std::clamp(std::int32_t(static_cast<std::intptr_t>(second)), c.low, c.high);
            invalidateRect(window, nullptr, false);
            return 0;
        case TBM_SETRANGE: {
            // Both ends are signed 16-bit halves: 0xFFFB in the low half is -5. They are put in
            // order because std::clamp needs low <= high, and the position is then pulled into the
            // new range.
            const std::int32_t low = std::int16_t(second & 0xFFFF);
            const std::int32_t high = std::int16_t((second >> 16) & 0xFFFF);
            c.low = std::min(low, high);
            c.high = std::max(low, high);
            c.position = std::clamp(c.position, c.low, c.high);
            invalidateRect(window, nullptr, false);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            invalidateRect(window, nullptr, false);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!w->enabled) return 0;
            setFocus(window);
            // setFocus runs handlers of two windows, either of which may destroy this one.
            if ((w = find(window)) == nullptr) return 0;
            const std::int32_t x = unpackPoint(second).x;
            const std::int32_t left = thumbLeft(*w);
            if (x >= left && x < left + THUMB_WIDTH) {
                // The press itself moves nothing; from here until the release or the loss of
                // capture, WM_MOUSEMOVE drives the thumb.
                w->control->tracking = true;
                setCapture(window);
                updateTip(window);
            } else {
                // Beside the thumb: a page towards the press.
                const bool up = x < left;
                // In a range of 0 to 100 at 50, a press right of the thumb goes to 70, one left of
                // it to 30.
                moveTo(window, w->control->position + (up ? -1 : 1) * pageSize(*w->control), up ? TB_PAGEUP : TB_PAGEDOWN);
                notify(window, TB_ENDTRACK);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (c.tracking) {
                moveTo(window, positionAt(*w, unpackPoint(second).x), TB_THUMBTRACK);
                updateTip(window);
            }
            return 0;
        case WM_LBUTTONUP:
            if (!c.tracking) return 0;
            // Cleared before releaseCapture, which sends WM_CAPTURECHANGED back to this procedure;
            // that case then finds tracking off and the tip gone.
            c.tracking = false;
            hideTip(window);
            releaseCapture();
            // TB_THUMBPOSITION gets through moveTo even when the position is unchanged, so the
            // dialog hears the final place and then the end.
            moveTo(window, positionAt(*w, unpackPoint(second).x), TB_THUMBPOSITION);
            notify(window, TB_ENDTRACK);
            return 0;
        // When another window takes the capture, the drag stops where it is, with neither
        // TB_THUMBPOSITION nor TB_ENDTRACK.
        case WM_CAPTURECHANGED:
            c.tracking = false;
            hideTip(window);
            return 0;
        case WM_KEYDOWN: {
            std::int32_t to = c.position;
            std::uint32_t code = 0;
            // Targets may overshoot, since moveTo clamps them: VK_NEXT at 95 in a range of 0 to
            // 100 asks for 115 and gets 100.
            switch (std::uint32_t(first)) {
                case VK_LEFT: case VK_UP: to -= 1; code = TB_LINEUP; break;
                case VK_RIGHT: case VK_DOWN: to += 1; code = TB_LINEDOWN; break;
                case VK_PRIOR: to -= pageSize(c); code = TB_PAGEUP; break;
                case VK_NEXT: to += pageSize(c); code = TB_PAGEDOWN; break;
                case VK_HOME: to = c.low; code = TB_TOP; break;
                case VK_END: to = c.high; code = TB_BOTTOM; break;
                default: return 0;
            }
            moveTo(window, to, code);
            // Sent even when the key moved nothing, as VK_HOME does at the low end.
            notify(window, TB_ENDTRACK);
            return 0;
        }
        default:
            return defaultWindowProc(window, message, first, second);
    }
}

}  // namespace ui::detail
