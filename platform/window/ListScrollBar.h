#pragma once
// Inside the window layer: the vertical scroll bar of a list of rows (the
// list box and a combo box's open list): an arrow at each end, the track
// between them and a thumb as long as the share of the rows shown. The
// list keeps its first row shown; this works out the bar's parts from it,
// draws them, says which part a point is on, and turns a thumb drag into a
// first row. UI thread only, like the window procedures that use it.
#include "platform/window/Region.h"

#include <cstdint>

namespace ui {
class Surface;
}

namespace ui::detail {

inline constexpr std::int32_t SCROLL_BAR_WIDTH = 15;

struct ListScroll {
    std::int32_t count = 0;    // rows in the list
    std::int32_t visible = 1;  // rows that fit
    std::int32_t top = 0;      // first row shown

    [[nodiscard]] bool needed() const { return count > visible; }
    [[nodiscard]] std::int32_t lastTop() const { return count > visible ? count - visible : 0; }
};

struct ScrollBarParts {
    Rect bar;
    Rect up;
    Rect down;
    Rect track;
    Rect thumb;  // empty when every row fits
};

enum class ScrollHit { none, up, down, pageUp, pageDown, thumb };

// The parts of a bar that fills `bar` for the list's rows.
[[nodiscard]] ScrollBarParts scrollBarParts(const Rect& bar, const ListScroll& scroll);
// Draws the bar (greyed arrows and no thumb when every row fits).
void paintScrollBar(Surface& surface, const ScrollBarParts& parts, const ListScroll& scroll);
[[nodiscard]] ScrollHit scrollBarHit(const ScrollBarParts& parts, Point point);
// The first row for the thumb's top edge at `thumbTop` (client y), clamped.
[[nodiscard]] std::int32_t topForThumb(const ScrollBarParts& parts, const ListScroll& scroll, std::int32_t thumbTop);
// The first row after a press on `hit` (arrows a row, the track a page).
[[nodiscard]] std::int32_t topAfter(ScrollHit hit, const ListScroll& scroll);

}  // namespace ui::detail
