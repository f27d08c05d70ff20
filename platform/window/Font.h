#pragma once
// Text through FreeType. The faces the program asks for by name ("Tahoma",
// "Microsoft Sans Serif", "MS Sans Serif", "Arial") are all Liberation Sans
// (fonts-liberation); other names are not installed. Glyphs are rendered
// without antialiasing (one bit per pixel), so the same text gives the same
// pixels on every machine with the same font file.
//
// Heights follow a font request of the desktop: a negative height asks for
// a character (em) height of -height pixels, a positive one for a cell
// (ascent + descent) of height pixels; 0 means 13 pixels of cell.
//
// Threads: a font is used by one thread at a time; fonts may be made on any
// thread. Ownership: the caller owns the font.

#include "platform/window/Region.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace ui {

class Surface;

// drawText formats; the values follow the desktop's text-drawing flags.
inline constexpr std::uint32_t TEXT_LEFT = 0x0000;
inline constexpr std::uint32_t TEXT_CENTRE = 0x0001;      // horizontally
inline constexpr std::uint32_t TEXT_RIGHT = 0x0002;
inline constexpr std::uint32_t TEXT_TOP = 0x0000;
inline constexpr std::uint32_t TEXT_VCENTRE = 0x0004;     // single line only
inline constexpr std::uint32_t TEXT_BOTTOM = 0x0008;      // single line only
inline constexpr std::uint32_t TEXT_WORDBREAK = 0x0010;   // wrap at blanks to the rectangle's width
inline constexpr std::uint32_t TEXT_SINGLELINE = 0x0020;  // line breaks do not break
inline constexpr std::uint32_t TEXT_NOCLIP = 0x0100;      // not clipped to the rectangle

class FontFace;

class Font {
public:
    ~Font();
    // The face by name (case-insensitive) at a height as above; null when
    // the face is not installed or its file cannot be read.
    [[nodiscard]] static std::unique_ptr<Font> create(std::string_view faceName, std::int32_t height);
    // The face is one of those create accepts.
    [[nodiscard]] static bool isInstalled(std::string_view faceName);

    [[nodiscard]] std::int32_t ascent() const { return ascender; }    // pixels above the baseline
    [[nodiscard]] std::int32_t descent() const { return descender; }  // pixels below it
    [[nodiscard]] std::int32_t lineHeight() const { return ascender + descender; }
    [[nodiscard]] std::int32_t pixelSize() const { return emPixels; }

    // Width of one line in pixels (the advance of its glyphs; UTF-8 text).
    [[nodiscard]] std::int32_t measure(std::string_view text) const;
    // The size the text takes laid out with the format in a box of the
    // given width (wrapping only with TEXT_WORDBREAK).
    [[nodiscard]] Size measureBlock(std::string_view text, std::int32_t width, std::uint32_t format) const;

    // Draws text into rect with the format, in a colour value (0x00BBGGRR),
    // transparent background; clipped to rect (unless TEXT_NOCLIP) and to
    // the surface's clip. Returns the height of the text drawn.
    std::int32_t draw(Surface& surface, std::string_view text, const Rect& rect, std::uint32_t colour,
                      std::uint32_t format) const;
    // One line with its top-left corner at (x, y); no clip but the surface's.
    void drawAt(Surface& surface, std::int32_t x, std::int32_t y, std::string_view text,
                std::uint32_t colour) const;

private:
    Font() = default;
    void drawLine(Surface& surface, std::int32_t x, std::int32_t baseline, std::string_view text,
                  std::uint32_t colour, const Rect* clip) const;

    std::shared_ptr<FontFace> face;
    std::int32_t emPixels = 0;
    std::int32_t ascender = 0;
    std::int32_t descender = 0;
};

}  // namespace ui
