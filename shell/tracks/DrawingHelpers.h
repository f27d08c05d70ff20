#pragma once
// The drawing primitives shared by the repaint, the effect panel and the
// plug-ins: solid lines, filled rectangles, the crawling dotted outline of a
// rubber band, the tempo grid of the current song, numbers in the skin's LED
// digits, plain copies of skin pictures, value boxes and area labels in the
// skin font, and the redraw of the three main views.
//
// A device context on this build is a ui::Surface (normally the back buffer,
// clipped to the update region during a repaint); every primitive honours
// its clip and its bounds, whatever the coordinates. Primitives that accept
// a null device context draw into the skin image itself, whose window part
// every repaint copies as the background, so what they draw there stays
// until it is drawn over or the skin is reloaded. Colours are values
// 0x00BBGGRR.
//
// Threads: the caller's; drawing on a surface touches only that surface.
// Drawing into the skin image and reading the skin or the current song
// belong under the UI lock (the repaint holds it); drawAreaLabel takes it
// itself, since song load threads call it.

#include "platform/window/Region.h"
#include "platform/window/Surface.h"

#include <algorithm>
#include <climits>
#include <cstdint>

class TimelineView;
struct SkinArea;

// Skin area that holds the eleven LED pictures (blank, then 0 to 9).
inline constexpr std::int32_t AREA_ID_LED_DIGITS = 4;
inline constexpr std::int32_t LED_PICTURE_COUNT = 11;
// The main views redrawMainViews marks.
inline constexpr std::int32_t AREA_ID_RULER = 3;
inline constexpr std::int32_t AREA_ID_OVERVIEW = 6;

// drawValueBox kinds: what the value pointer points at.
inline constexpr std::int32_t VALUE_BOX_INT32 = 1;   // "%d"
inline constexpr std::int32_t VALUE_BOX_FLOAT = 2;   // "%.2f"
inline constexpr std::int32_t VALUE_BOX_DOUBLE = 3;  // "%.2f"

// The colour of the dotted outline.
inline constexpr std::uint32_t DOTTED_RECT_COLOUR = 0xFFFFFF;
// Greys of the tempo grid: a beat, and the step added for each of 8, 64,
// 512 and 4096 beats that divides its number; never above 255.
inline constexpr std::int32_t TEMPO_GRID_BEAT_GREY = 105;
inline constexpr std::int32_t TEMPO_GRID_GREY_STEP = 50;

// A one-pixel line from (x1, y1) to (x2, y2): the start point is covered,
// the end point is not. Nothing for a null device context.
void drawLine(ui::Surface* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              std::uint32_t colour);

// Fills the rectangle on dc, or on the skin image when dc is null.
void fillRectColor(ui::Surface* dc, const ui::Rect& rect, std::uint32_t colour);

// The white dotted outline of the rectangle with corners (x1, y1) and
// (x2, y2), four pixels on and four off, the pattern starting at `phase`
// (taken modulo 8) and running on around the corners. The x1 corner is
// clipped into the columns [left, right); when that moved it, the x1 side is
// left out (the band reaches past the view there). Every pixel is clipped to
// those columns and to dc, and each side walks only towards its own end.
void drawDottedRect(ui::Surface* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::int32_t left, std::int32_t right, std::int8_t phase);

// The beat lines of the current song over the view, from top to bottom:
// every whole beat in grey 105, lighter by 50 for each of 8, 64, 512 and
// 4096 beats that divides it (255 at most). A grid of 0.0 takes the song's
// own. Nothing without a current song, view or dc.
void drawTempoGrid(ui::Surface* dc, const TimelineView* view, std::int32_t top, std::int32_t bottom, double grid);

// The value in the skin's LED digits, right-aligned in the target area;
// leading zeros are blank, digits beyond the target's width are not shown.
// On dc, or on the skin image when dc is null.
void drawLedNumber(ui::Surface* dc, const SkinArea* target, std::uint32_t value);

// Copies the width x height skin rectangle at (sourceX, sourceY) to (x, y)
// of dc, or of the skin image itself when dc is null.
void blitFromSkin(ui::Surface* dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                  std::int32_t sourceX, std::int32_t sourceY);

// Fills the rectangle black in the skin image and writes the text into it in
// the skin font from its top left; the caller marks it dirty. UI lock.
void drawTextOnBlack(const char* text, const ui::Rect& rect);

// Fills the area black in the skin image, writes the text into it in the
// skin font and marks the area dirty (so it shows until drawn over). Any
// thread: takes the UI lock.
void drawAreaLabel(const char* text, std::int32_t areaId);

// The value printed by kind ("%d" for an i32, "%.2f" for an f32 or an f64;
// no text for another kind or a null value) in the skin font on a black
// rectangle, on dc or on the skin image when dc is null.
void drawValueBox(ui::Surface* dc, const ui::Rect& rect, const void* value, std::int32_t kind);

// Marks the ruler, the track area and the overview dirty, in that order.
void redrawMainViews();

// Where the pictures of the LED number go, one call per place shown from the
// right: place(pictureX, pictureY, x, y, w, h) with w the width of one
// picture; nothing when the digit strip or the target cannot hold one.
// Only places that meet the columns [0, visibleWidth) are laid out, so a
// very wide target costs no more than the destination is wide.
template <typename Place>
void layoutLedNumber(const ui::Rect& digits, const ui::Rect& target, std::uint32_t value, std::int32_t visibleWidth,
                     Place&& place)
{
    const std::int64_t w = digits.width() / LED_PICTURE_COUNT;
    if (w < 1)
        return;
    const std::int64_t places = (std::int64_t(target.right) - target.left) / w;
    // Place p lies at right - w (p + 1): the first one left of visibleWidth.
    const std::int64_t beyond = std::int64_t(target.right) - visibleWidth;
    const std::int64_t first = beyond > 0 ? beyond / w : 0;
    for (std::int64_t p = 0; p < first && value != 0; ++p)
        value /= 10;
    for (std::int64_t p = first; p < places; ++p) {
        const std::int64_t x = std::int64_t(target.right) - w * (p + 1);
        if (x + w <= 0)
            break;
        const std::uint32_t d = value % 10;
        value /= 10;
        // Leading zeros are blank; a value of 0 keeps its rightmost zero.
        const std::int32_t picture = (p > 0 && d == 0 && value == 0) ? 0 : std::int32_t(d) + 1;
        const std::int64_t pictureX = std::int64_t(digits.left) + picture * w;
        place(std::int32_t(std::clamp<std::int64_t>(pictureX, INT32_MIN, INT32_MAX)), digits.top, std::int32_t(x),
              target.top, std::int32_t(w), digits.height());
    }
}
