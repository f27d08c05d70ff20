#pragma once
// A 32-bit picture: the back buffer, a window's own picture, a skin picture,
// a buffer lent to a plug-in. One pixel layout everywhere: blue in the low
// byte, then green, then red, top byte 0 (the word 0x00RRGGBB), rows top to
// bottom, `pitch` pixels from one row to the next.
//
// Drawing operations take colour values 0x00BBGGRR (red in the low byte, the
// program's colour convention) and convert them where they draw; a word
// written straight into pixels() is a pixel and is not converted.
//
// Every drawing operation is clipped to the surface and to its clip (a
// rectangle or a region, in surface coordinates), when one is set.
//
// Ownership: a surface made with a size owns its pixels; one made by view()
// draws into memory the caller owns and keeps alive. Move-only.
// Threads: one thread at a time.

#include "platform/window/Region.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace ui {

// 0x00BBGGRR colour value -> 0x00RRGGBB pixel, and back (the same swap).
[[nodiscard]] constexpr std::uint32_t pixelFromColour(std::uint32_t colour) {
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}
[[nodiscard]] constexpr std::uint32_t colourFromPixel(std::uint32_t pixel) { return pixelFromColour(pixel); }
// A colour value from its parts.
[[nodiscard]] constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}

class Surface {
public:
    Surface() = default;
    // An owning surface, all pixels 0 (black); a size of 0 or less makes an empty one.
    Surface(std::int32_t width, std::int32_t height);
    // Draws into the caller's memory: width x height pixels, pitch pixels per row.
    [[nodiscard]] static Surface view(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                      std::int32_t pitch);
    Surface(Surface&&) noexcept;
    Surface& operator=(Surface&&) noexcept;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    [[nodiscard]] std::int32_t width() const { return w; }
    [[nodiscard]] std::int32_t height() const { return h; }
    [[nodiscard]] std::int32_t pitch() const { return rowPitch; }  // in pixels
    [[nodiscard]] std::uint32_t* pixels() { return data; }
    [[nodiscard]] const std::uint32_t* pixels() const { return data; }
    [[nodiscard]] bool isEmpty() const { return data == nullptr; }
    [[nodiscard]] Rect bounds() const { return {0, 0, w, h}; }

    // The clip: drawing lands only inside it (and inside the surface).
    void setClipRect(const Rect& rect);
    void setClipRegion(const Region& region);
    void clearClip();
    [[nodiscard]] bool hasClip() const { return clipRegion.has_value(); }
    // The drawable part: the clip within the surface, or the whole surface.
    [[nodiscard]] Region drawableRegion() const;

    // A pixel (0x00RRGGBB) read or written without clip; 0 outside.
    [[nodiscard]] std::uint32_t pixel(std::int32_t x, std::int32_t y) const;
    void setPixelValue(std::int32_t x, std::int32_t y, std::uint32_t pixel);
    // One pixel in a colour value, clipped.
    void setPixel(std::int32_t x, std::int32_t y, std::uint32_t colour);

    // Fills with a colour value (0x00BBGGRR).
    void fillRect(const Rect& rect, std::uint32_t colour);
    // Fills with a pixel value (0x00RRGGBB).
    void fillRectPixels(const Rect& rect, std::uint32_t pixel);
    // Plain copy of source's rectangle to (x, y); the source's clip is ignored.
    // Source and destination may be the same surface (overlap is handled).
    void blit(std::int32_t x, std::int32_t y, const Surface& source, const Rect& sourceRect);
    // A one-pixel line that covers its start point and not its end point.
    void drawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::uint32_t colour);
    // The outline of rect (inside its edges), one pixel wide.
    void frameRect(const Rect& rect, std::uint32_t colour);

private:
    template <typename Fn> void forEachClipped(const Rect& rect, Fn&& fn) const;

    std::vector<std::uint32_t> owned;
    std::uint32_t* data = nullptr;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int32_t rowPitch = 0;
    std::optional<Region> clipRegion;
};

}  // namespace ui
