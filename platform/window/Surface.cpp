/*
 * Pixel storage and clipped drawing for the window layer. Filling and copying pass through
 * forEachClipped, which cuts a rectangle to the surface and then to the clip, so the row loops
 * work on coordinates known to be inside; lines go pixel by pixel through setPixel, which makes
 * the same tests itself. Owned and borrowed pixels are both reached through data, and only a move
 * has to tell them apart. An empty surface has no data and zero sizes, so its bounds are empty and
 * drawing on it does nothing.
 */
#include "platform/window/Surface.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

namespace ui {

Surface::Surface(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return;
    owned.assign(std::size_t(width) * std::size_t(height), 0);
    data = owned.data();
    w = width;
    h = height;
    rowPitch = width;
}

Surface Surface::view(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch) {
    Surface s;
    // A pitch below the width would make rows overlap, so it gives an empty surface, as null
    // pixels do. owned stays empty, which marks the memory as the caller's.
    if (pixels == nullptr || width <= 0 || height <= 0 || pitch < width) return s;
    s.data = pixels;
    s.w = width;
    s.h = height;
    s.rowPitch = pitch;
    return s;
}

Surface::Surface(Surface&& other) noexcept { *this = std::move(other); }

Surface& Surface::operator=(Surface&& other) noexcept {
    if (this == &other) return *this;
    // Must be found out before the vector is moved, since other.owned no longer holds the buffer
    // afterwards.
    const bool ownsOther = other.data != nullptr && other.data == other.owned.data();
    owned = std::move(other.owned);
    data = ownsOther ? owned.data() : other.data;
    w = other.w;
    h = other.h;
    rowPitch = other.rowPitch;
    clipRegion = std::move(other.clipRegion);
    // Leaves other as a plain empty surface; a data pointer left behind would reach pixels that
    // now belong here.
    other.owned.clear();
    other.data = nullptr;
    other.w = other.h = other.rowPitch = 0;
    other.clipRegion.reset();
    return *this;
}

// An empty rectangle still sets a clip, one that lets nothing through; clearClip is what lifts the
// limit.
void Surface::setClipRect(const Rect& rect) { clipRegion = Region(rect); }
void Surface::setClipRegion(const Region& region) { clipRegion = region; }
void Surface::clearClip() { clipRegion.reset(); }

Region Surface::drawableRegion() const {
    Region r(bounds());
    if (clipRegion) r.combine(r, *clipRegion, RegionOp::intersect);
    return r;
}

// Calls fn(part) for every part of rect that may be drawn.
template <typename Fn> void Surface::forEachClipped(const Rect& rect, Fn&& fn) const {
    const Rect inSurface = intersectRect(rect, bounds());
    if (inSurface.isEmpty()) return;
    if (!clipRegion) {
        fn(inSurface);
        return;
    }
    // The rectangles of a region do not overlap, so no pixel is handed to fn twice.
    for (const Rect& c : clipRegion->rects())
        if (Rect part = intersectRect(inSurface, c); !part.isEmpty()) fn(part);
}

std::uint32_t Surface::pixel(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return data[std::size_t(y) * rowPitch + x];
}

void Surface::setPixelValue(std::int32_t x, std::int32_t y, std::uint32_t value) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    data[std::size_t(y) * rowPitch + x] = value;
}

void Surface::setPixel(std::int32_t x, std::int32_t y, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    if (clipRegion && !clipRegion->contains({x, y})) return;
    data[std::size_t(y) * rowPitch + x] = pixelFromColour(colour);
}

void Surface::fillRect(const Rect& rect, std::uint32_t colour) { fillRectPixels(rect, pixelFromColour(colour)); }

void Surface::fillRectPixels(const Rect& rect, std::uint32_t value) {
    forEachClipped(rect, [&](const Rect& r) {
        for (std::int32_t y = r.top; y < r.bottom; ++y) {
            std::uint32_t* row = data + std::size_t(y) * rowPitch;
            std::fill(row + r.left, row + r.right, value);
        }
    });
}

void Surface::blit(std::int32_t x, std::int32_t y, const Surface& source, const Rect& sourceRect) {
    // The source part that exists, and where it lands.
    const Rect src = intersectRect(sourceRect, source.bounds());
    if (src.isEmpty() || isEmpty()) return;
    // Measured from sourceRect as given, not from the cropped src, so cropping does not shift the
    // picture: a sourceRect starting at -5 and drawn at x 20 gives dx 25, and source column 0
    // lands at 25.
    const std::int32_t dx = x - sourceRect.left;
    const std::int32_t dy = y - sourceRect.top;
    const Rect target = src.offset(dx, dy);
    const bool same = source.data == data;
    std::vector<Rect> parts;
    forEachClipped(target, [&](const Rect& r) { parts.push_back(r); });
    for (const Rect& r : parts) {
        const std::size_t count = std::size_t(r.width()) * sizeof(std::uint32_t);
        // Rows run bottom-up when copying downwards within one picture.
        const bool upward = same && dy > 0;
        for (std::int32_t i = 0; i < r.height(); ++i) {
            // With dy 2 in one picture, row 0 goes to row 2 and row 2 to row 4. From the top down,
            // row 2 would be overwritten before it was read.
            const std::int32_t row = upward ? r.bottom - 1 - i : r.top + i;
            std::uint32_t* to = data + std::size_t(row) * rowPitch + r.left;
            const std::uint32_t* from =
                source.data + std::size_t(row - dy) * source.rowPitch + (r.left - dx);
            // memmove, because with a sideways shift in one picture the two row ranges can
            // overlap.
            std::memmove(to, from, count);
        }
    }
}

void Surface::drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t colour) {
    // Bresenham from the start point, stopping before the end point.
    const std::int32_t ddx = std::abs(x2 - x1);
    const std::int32_t ddy = -std::abs(y2 - y1);
    const std::int32_t sx = x1 < x2 ? 1 : -1;
    const std::int32_t sy = y1 < y2 ? 1 : -1;
    // err weighs the steps in x and y against each other; one pass may take both, which gives a
    // diagonal step. From (0, 0) to (4, 2) it starts at 4 - 2 = 2 and draws (0, 0), (1, 1), (2, 1)
    // and (3, 2). Equal end points draw nothing.
    std::int32_t err = ddx + ddy;
    std::int32_t x = x1;
    std::int32_t y = y1;
    while (x != x2 || y != y2) {
        setPixel(x, y, colour);
        const std::int32_t e2 = 2 * err;
        if (e2 >= ddy) {
            err += ddy;
            x += sx;
        }
        if (e2 <= ddx) {
            err += ddx;
            y += sy;
        }
    }
}

void Surface::frameRect(const Rect& rect, std::uint32_t colour) {
    if (rect.isEmpty()) return;
    fillRect({rect.left, rect.top, rect.right, rect.top + 1}, colour);
    fillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    // The sides leave out the top and bottom rows, already drawn. For a rectangle one or two rows
    // high they are empty and are skipped by the clipping.
    fillRect({rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1}, colour);
    fillRect({rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}, colour);
}

}  // namespace ui
