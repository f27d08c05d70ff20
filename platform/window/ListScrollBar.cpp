/*
 * Turns a list's row counts into the layout of a vertical scroll bar, and positions on the bar
 * back into a first row. Drawing and hit testing both work from the parts that scrollBarParts lays
 * out, so a press lands on what is seen. A press on an arrow or the track goes from scrollBarHit
 * to topAfter, while a thumb drag goes to topForThumb, which reverses the thumb's placement.
 * Nothing is kept between calls: the caller owns the first row and stores the new one.
 */
#include "platform/window/ListScrollBar.h"

#include "platform/window/Surface.h"

#include <algorithm>

namespace ui::detail {

namespace {

constexpr std::uint32_t FACE = rgb(225, 225, 225);
constexpr std::uint32_t TRACK = rgb(240, 240, 240);
constexpr std::uint32_t LIGHT = rgb(255, 255, 255);
constexpr std::uint32_t SHADOW = rgb(128, 128, 128);
constexpr std::uint32_t DARK = rgb(64, 64, 64);
constexpr std::uint32_t ARROW = rgb(0, 0, 0);
constexpr std::uint32_t ARROW_GREY = rgb(160, 160, 160);
constexpr std::int32_t MIN_THUMB = 8;

void raised(Surface& s, const Rect& r)
{
    s.fillRect(r, FACE);
    s.fillRect({r.left, r.top, r.right - 1, r.top + 1}, LIGHT);
    s.fillRect({r.left, r.top, r.left + 1, r.bottom - 1}, LIGHT);
    s.fillRect({r.left, r.bottom - 1, r.right, r.bottom}, DARK);
    s.fillRect({r.right - 1, r.top, r.right, r.bottom}, DARK);
}

// A small triangle in the middle of `r`, pointing up or down.
void arrow(Surface& s, const Rect& r, bool up, std::uint32_t colour)
{
    const std::int32_t cx = (r.left + r.right) / 2;
    const std::int32_t cy = (r.top + r.bottom) / 2 - 2;
    for (std::int32_t i = 0; i < 4; ++i) {
        // The four lines are 1, 3, 5 and 7 pixels wide for an up arrow and the reverse for a down
        // arrow.
        const std::int32_t half = up ? i : 3 - i;
        s.fillRect({cx - half, cy + i, cx + half + 1, cy + i + 1}, colour);
    }
}

}  // namespace

ScrollBarParts scrollBarParts(const Rect& bar, const ListScroll& scroll)
{
    ScrollBarParts p;
    p.bar = bar;
    // The arrows are square unless the bar is too short for two of them; then they share its
    // height. A bar 15 wide and 20 high gets two arrows of 10 and no track.
    const std::int32_t arrowHeight = std::min(bar.width(), bar.height() / 2);
    p.up = {bar.left, bar.top, bar.right, bar.top + arrowHeight};
    p.down = {bar.left, bar.bottom - arrowHeight, bar.right, bar.bottom};
    p.track = {bar.left, p.up.bottom, bar.right, p.down.top};
    // Besides leaving the thumb empty, this return ensures that lastTop() is above 0 for the
    // division below.
    if (!scroll.needed() || p.track.height() <= 0)
        return p;
    const std::int32_t length = p.track.height();
    // With 10 of 40 rows shown, a track of 100 gets a thumb of 25. With 5 of 1000 the share rounds
    // to 0 and is raised to MIN_THUMB, or to the whole track if that is shorter.
    const std::int32_t thumb =
        std::clamp(std::int32_t(std::int64_t(length) * scroll.visible / scroll.count), std::min(MIN_THUMB, length), length);
    const std::int32_t travel = length - thumb;
    const std::int32_t top = std::clamp(scroll.top, 0, scroll.lastTop());
    // Only the travel is shared out, so the last top puts the thumb exactly at the track's end: a
    // travel of 75 with top 10 of 30 gives an offset of 25.
    const std::int32_t offset = std::int32_t(std::int64_t(travel) * top / scroll.lastTop());
    p.thumb = {bar.left, p.track.top + offset, bar.right, p.track.top + offset + thumb};
    return p;
}

void paintScrollBar(Surface& s, const ScrollBarParts& p, const ListScroll& scroll)
{
    s.fillRect(p.track, TRACK);
    raised(s, p.up);
    raised(s, p.down);
    const bool live = scroll.needed();
    arrow(s, p.up, true, live && scroll.top > 0 ? ARROW : ARROW_GREY);
    arrow(s, p.down, false, live && scroll.top < scroll.lastTop() ? ARROW : ARROW_GREY);
    if (!p.thumb.isEmpty())
        raised(s, p.thumb);
    s.fillRect({p.bar.left, p.bar.top, p.bar.left + 1, p.bar.bottom}, SHADOW);
}

ScrollHit scrollBarHit(const ScrollBarParts& p, Point point)
{
    if (!p.bar.contains(point))
        return ScrollHit::none;
    if (p.up.contains(point))
        return ScrollHit::up;
    if (p.down.contains(point))
        return ScrollHit::down;
    if (p.thumb.isEmpty())
        return ScrollHit::none;
    if (p.thumb.contains(point))
        return ScrollHit::thumb;
    return point.y < p.thumb.top ? ScrollHit::pageUp : ScrollHit::pageDown;
}

std::int32_t topForThumb(const ScrollBarParts& p, const ListScroll& scroll, std::int32_t thumbTop)
{
    const std::int32_t travel = p.track.height() - p.thumb.height();
    if (travel <= 0 || !scroll.needed())
        return 0;
    // A pointer dragged past either end stays at the first or last top. For a travel of 75 and a
    // last top of 30, 26 pixels along gives (26 * 30 * 2 + 75) / 150 = 10, and 27 gives 11.
    const std::int32_t along = std::clamp(thumbTop - p.track.top, 0, travel);
    // The nearest row: half a step rounds up.
    return std::int32_t((std::int64_t(along) * scroll.lastTop() * 2 + travel) / (2 * travel));
}

std::int32_t topAfter(ScrollHit hit, const ListScroll& scroll)
{
    std::int32_t top = scroll.top;
    // A page keeps one row of the old view in sight: with 6 rows visible it moves 5.
    const std::int32_t page = std::max(1, scroll.visible - 1);
    switch (hit) {
    case ScrollHit::up: top -= 1; break;
    case ScrollHit::down: top += 1; break;
    case ScrollHit::pageUp: top -= page; break;
    case ScrollHit::pageDown: top += page; break;
    default: break;
    }
    return std::clamp(top, 0, scroll.lastTop());
}

}  // namespace ui::detail
