/*
 * Paints skin pictures pixel by pixel after cutting each rectangle to the buffers it touches.
 * blitMasked mixes picture and background into the work picture, then copies the result to the
 * destination; the level meter is a series of such blits. The disabled checker writes straight to
 * the destination, so it has to come after the blit of the same control. Positions are widened to
 * 64 bits before they are added, so extreme 32-bit coordinates cannot overflow.
 */
#include "shell/controls/SkinBlit.h"

#include <algorithm>

namespace {

// A half-open range of offsets [first, last) along one axis.
struct Span {
    std::int64_t first;
    std::int64_t last;
    [[nodiscard]] bool empty() const { return first >= last; }
};

// Offsets 0 .. length - 1 whose position origin + offset lies in [0, limit).
Span clipSpan(std::int64_t origin, std::int64_t length, std::int64_t limit) {
    // Origin -5, length 20 and limit 10 give offsets 5 to 14, which are positions 0 to 9. A
    // rectangle wholly outside gives first >= last, which empty() reports.
    return {std::max<std::int64_t>(0, -origin), std::min<std::int64_t>(length, limit - origin)};
}

std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

std::uint32_t composite(std::uint32_t source, std::uint32_t background, std::uint32_t alpha) {
    // The mixing formula divides by 256, so at alpha 255 white over black would come out as 254;
    // the shortcut returns the source exactly.
    if (alpha > 254) {
        return source & 0xFFFFFFu;
    }
    if (alpha == 0) {
        return background & 0xFFFFFFu;
    }
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Source 200 over background 100 at alpha 128 gives (25600 + 12800) / 256 = 150. The
        // weights add up to 256, so a channel cannot spill into its neighbour.
        const std::uint32_t mixed = (channel(source, shift) * alpha + channel(background, shift) * (256 - alpha)) / 256;
        result |= mixed << shift;
    }
    return result;
}

// A quarter of the way from what was shown towards the new picture.
std::uint32_t quarterStep(std::uint32_t previous, std::uint32_t target) {
    std::uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // The division rounds down, so a rising channel settles up to 3 below its target (100
        // towards 103 stays 100), while a falling one reaches it. A draw without blend stores the
        // exact value.
        result |= ((3 * channel(previous, shift) + channel(target, shift)) / 4) << shift;
    }
    return result;
}

// A pitch below the width would make rows overlap, so such a view is refused.
bool usable(const PixelView& view) {
    return view.pixels != nullptr && view.width > 0 && view.height > 0 && view.pitch >= view.width;
}

bool usable(const SkinPicture& skin) {
    return skin.colour != nullptr && skin.mask != nullptr && skin.width > 0 && skin.height > 0;
}

// Coordinates must already be clipped: a negative index would turn into a huge unsigned one.
std::size_t at(std::int64_t x, std::int64_t y, std::int64_t pitch) {
    return static_cast<std::size_t>(y * pitch + x);
}

}  // namespace

std::uint8_t skinMaskAt(const SkinPicture& skin, std::int32_t x, std::int32_t y) {
    if (!usable(skin) || x < 0 || y < 0 || x >= skin.width || y >= skin.height) {
        return 0;
    }
    return skin.mask[at(x, y, skin.width)];
}

void blitMasked(const SkinPicture& skin, PixelView work, PixelView dest, std::int32_t px, std::int32_t py,
                std::int32_t wx, std::int32_t wy, std::int32_t w, std::int32_t h, bool blend) {
    if (!usable(skin) || !usable(work) || w <= 0 || h <= 0) {
        return;
    }
    // The background and the work picture are both read at the window position.
    const Span cols = clipSpan(wx, w, std::min(skin.width, work.width));
    // The same offset indexes both pictures, so the smaller of the two sets the limit.
    const Span rows = clipSpan(wy, h, std::min(skin.height, work.height));
    if (cols.empty() || rows.empty()) {
        return;
    }
    for (std::int64_t j = rows.first; j < rows.last; ++j) {
        const std::int64_t wyj = wy + j;
        const std::int64_t pyj = py + j;
        for (std::int64_t i = cols.first; i < cols.last; ++i) {
            const std::int64_t wxi = wx + i;
            const std::int64_t pxi = px + i;
            const bool inside = pxi >= 0 && pyj >= 0 && pxi < skin.width && pyj < skin.height;
            const std::uint32_t alpha = inside ? skin.mask[at(pxi, pyj, skin.width)] : 0;
            const std::uint32_t source = inside ? skin.colour[at(pxi, pyj, skin.width)] : 0;
            // The background comes from the skin, not from the work picture, so repeated draws do
            // not pile up translucent pixels.
            const std::uint32_t result = composite(source, skin.colour[at(wxi, wyj, skin.width)], alpha);
            std::uint32_t& shown = work.pixels[at(wxi, wyj, work.pitch)];
            // The work picture keeps the last shown pixels between calls; that is what lets a fade
            // go on from draw to draw.
            shown = blend ? quarterStep(shown, result) : result;
        }
    }
    // The work picture is already up to date here, even when there is no destination to show it
    // on.
    if (!usable(dest)) {
        return;
    }
    // These offsets count from the first clipped pixel, not from wx. With wx 95, 15 columns left
    // and a destination 100 wide, 5 columns are copied.
    const Span copyCols = clipSpan(wx + cols.first, cols.last - cols.first, dest.width);
    const Span copyRows = clipSpan(wy + rows.first, rows.last - rows.first, dest.height);
    for (std::int64_t j = copyRows.first; j < copyRows.last; ++j) {
        const std::int64_t y = wy + rows.first + j;
        const std::int64_t x0 = wx + cols.first + copyCols.first;
        const std::int64_t count = copyCols.last - copyCols.first;
        if (count > 0) {
            std::copy_n(work.pixels + at(x0, y, work.pitch), count, dest.pixels + at(x0, y, dest.pitch));
        }
    }
}

void drawDisabledChecker(const SkinPicture& skin, PixelView dest, std::int32_t px, std::int32_t py,
                         std::int32_t wx, std::int32_t wy, std::int32_t w, std::int32_t h) {
    if (!usable(skin) || !usable(dest) || w <= 0 || h <= 0) {
        return;
    }
    const Span cols = clipSpan(wx, w, dest.width);
    const Span rows = clipSpan(wy, h, dest.height);
    for (std::int64_t j = rows.first; j < rows.last; ++j) {
        for (std::int64_t i = cols.first; i < cols.last; ++i) {
            const std::int64_t x = wx + i;
            const std::int64_t y = wy + j;
            // Using window coordinates keeps the pattern aligned between neighbouring controls and
            // partial redraws, whatever their own position.
            if ((x + y) % 2 != 0) {
                continue;
            }
            const std::int64_t sx = px + i;
            const std::int64_t sy = py + j;
            const bool inside = sx >= 0 && sy >= 0 && sx < skin.width && sy < skin.height;
            if (inside && skin.mask[at(sx, sy, skin.width)] > SKIN_HIT_ALPHA) {
                dest.pixels[at(x, y, dest.pitch)] = SKIN_DISABLED_GREY;
            }
        }
    }
}

std::int32_t meterSegmentsLit(std::uint8_t level) {
    // Levels 1 to 28 light one segment, 29 lights two (261 / 256 = 1) and 255 lights nine, so the
    // count never exceeds the strip's segments.
    return level == 0 ? 0 : 1 + level * SKIN_METER_SEGMENTS / 256;
}

void drawLevelMeter(const SkinPicture& skin, PixelView work, PixelView dest, const SkinAreaDesc& strip,
                    const SkinAreaDesc& target, std::uint8_t leftLevel, std::uint8_t rightLevel) {
    // Whole pixels only: a strip 95 wide gives segments of 10 and leaves its last 5 columns
    // unused.
    const std::int32_t segmentWidth = strip.width / SKIN_METER_SEGMENTS;
    const std::int32_t segmentHeight = strip.height;
    if (segmentWidth <= 0 || segmentHeight <= 0) {
        return;
    }
    const std::uint8_t levels[2] = {leftLevel, rightLevel};
    const std::int64_t bottom = static_cast<std::int64_t>(target.y) + target.height;
    for (int column = 0; column < 2; ++column) {
        const std::int32_t lit = meterSegmentsLit(levels[column]);
        const std::int64_t x = static_cast<std::int64_t>(target.x) + column * segmentWidth;
        // Unlit segments are not touched, so removing those of an earlier, higher level is up to
        // the caller.
        for (std::int32_t i = 0; i < lit; ++i) {
            // With segments 10 wide the bottom one (i = 0) is read at strip.x + 80 and the top one
            // (i = 8) at strip.x.
            const std::int64_t sourceX = static_cast<std::int64_t>(strip.x) + (SKIN_METER_SEGMENTS - 1 - i) * segmentWidth;
            const std::int64_t y = bottom - static_cast<std::int64_t>(segmentHeight) * (i + 1);
            // Positions beyond 32 bits lie outside every picture.
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX || sourceX > INT32_MAX) {
                continue;
            }
            blitMasked(skin, work, dest, static_cast<std::int32_t>(sourceX), strip.y, static_cast<std::int32_t>(x),
                       static_cast<std::int32_t>(y), segmentWidth, segmentHeight, false);
        }
    }
}
