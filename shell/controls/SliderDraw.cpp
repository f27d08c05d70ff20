// Slider::draw: the part pictures copied from the skin, a stretched body
// keeping its first and last pixel line.
#include "shell/controls/Slider.h"

#include "shell/controls/SkinTables.h"

#include <algorithm>

namespace {

// A part's rectangle inside the skin picture, in pixels. The default, all zero, stands for a part
// that is absent: its loops copy nothing and it takes up no length along the track.
struct Picture {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// partIndex picks the skin area id from s.parts and pressedIndex the flag from s.pressed; the two
// number the parts differently, so pass them as matching pairs. An id of 0, an unknown area or an
// area without size gives the empty picture.
Picture partPicture(const Slider& s, std::int32_t partIndex, std::int32_t pressedIndex)
{
    const SkinAreaDesc* desc = s.parts[partIndex] != 0 ? findSkinAreaDesc(s.parts[partIndex]) : nullptr;
    if (desc == nullptr || desc->width <= 0 || desc->height <= 0)
        return {};
    Picture p{desc->x, desc->y, desc->width, desc->height};
    // The pressed picture lies one part width to the right.
    if (s.pressed[pressedIndex])
        p.x += p.width;
    return p;
}

// One pixel; both positions are checked against their pictures.
void copyPixel(PixelView dest, const SkinPicture& skin, std::int32_t sx, std::int32_t sy, std::int32_t dx,
               std::int32_t dy)
{
    if (sx < 0 || sy < 0 || sx >= skin.width || sy >= skin.height || skin.colour == nullptr)
        return;
    if (dx < 0 || dy < 0 || dx >= dest.width || dy >= dest.height || dest.pixels == nullptr)
        return;
    // The destination row step is pitch, counted in pixels and possibly larger than width; the
    // skin's rows are packed at its width.
    dest.pixels[std::size_t(dy) * std::size_t(dest.pitch) + std::size_t(dx)] =
        skin.colour[std::size_t(sy) * std::size_t(skin.width) + std::size_t(sx)];
}

void copyPicture(PixelView dest, const SkinPicture& skin, const Picture& p, std::int32_t dx, std::int32_t dy)
{
    for (std::int32_t row = 0; row < p.height; ++row)
        for (std::int32_t col = 0; col < p.width; ++col)
            copyPixel(dest, skin, p.x + col, p.y + row, dx + col, dy + row);
}

// The picture drawn `length` long along the track: the first and last line
// as they are, the lines between taken from the picture's inner lines.
void copyStretched(PixelView dest, const SkinPicture& skin, const Picture& p, bool vertical, std::int32_t dx,
                   std::int32_t dy, std::int32_t length)
{
    const std::int32_t source = vertical ? p.height : p.width;
    if (length <= 0 || source <= 0)
        return;
    for (std::int32_t i = 0; i < length; ++i) {
        std::int32_t from = 0;
        if (i == length - 1)
            from = source - 1;
        else if (i > 0 && source > 2)
            from = 1 + std::int32_t(std::int64_t(i - 1) * (source - 2) / std::max(1, length - 2));
        else if (i > 0)
            from = source - 1;
        if (vertical) {
            for (std::int32_t col = 0; col < p.width; ++col)
                copyPixel(dest, skin, p.x + col, p.y + from, dx + col, dy + i);
        } else {
            for (std::int32_t row = 0; row < p.height; ++row)
                copyPixel(dest, skin, p.x + from, p.y + row, dx + i, dy + row);
        }
    }
}

}  // namespace

void Slider::draw(PixelView dest, const SkinPicture& skin, const Slider& s)
{
    const bool vertical = s.orientation == SLIDER_VERTICAL;
    const std::int32_t length = s.trackLength[vertical ? 1 : 0];
    // Position along the track -> window position.
    auto at = [&](std::int32_t along, std::int32_t* x, std::int32_t* y) {
        *x = vertical ? s.trackX : along;
        *y = vertical ? along : s.trackY;
    };
    auto size = [&](const Picture& p) { return vertical ? p.height : p.width; };
    std::int32_t x = 0;
    std::int32_t y = 0;

    const Picture startArrow = partPicture(s, 0, SLIDER_PART_START_ARROW);
    copyPicture(dest, skin, startArrow, s.trackX, s.trackY);
    const Picture endArrow = partPicture(s, 4, SLIDER_PART_END_ARROW);
    // The end arrow is placed back from the track's end: start 100, length 200 and an arrow of 15
    // put it at 285.
    at((vertical ? s.trackY : s.trackX) + length - size(endArrow), &x, &y);
    copyPicture(dest, skin, endArrow, x, y);

    const Picture body = partPicture(s, 2, SLIDER_PART_BODY);
    if (s.kind == SLIDER_SINGLE) {
        at(s.pixel0, &x, &y);
        copyPicture(dest, skin, body, x, y);
    } else if (s.kind == SLIDER_RANGE) {
        const Picture startCap = partPicture(s, 1, SLIDER_PART_START_CAP);
        const Picture endCap = partPicture(s, 3, SLIDER_PART_END_CAP);
        at(s.pixel0, &x, &y);
        copyPicture(dest, skin, startCap, x, y);
        // pixel1 is the first position past the thumb. With pixel0 = 20, pixel1 = 100 and caps of
        // 5, the end cap starts at 95 and the body fills 70 pixels from 25. If the caps meet or
        // overlap, that length is zero or negative and copyStretched draws no body.
        const std::int32_t endCapAt = s.pixel1 - size(endCap);
        at(endCapAt, &x, &y);
        copyPicture(dest, skin, endCap, x, y);
        const std::int32_t bodyAt = s.pixel0 + size(startCap);
        at(bodyAt, &x, &y);
        copyStretched(dest, skin, body, vertical, x, y, endCapAt - bodyAt);
    } else if (s.kind == SLIDER_SCROLL_BAR) {
        at(s.pixel0, &x, &y);
        copyStretched(dest, skin, body, vertical, x, y, s.pixel1 - s.pixel0);
    }
}
