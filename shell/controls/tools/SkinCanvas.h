#pragma once
// Drawing surface of the default-skin generator: straight-alpha RGBA in
// floating point, antialiased shapes from signed distances, gradients, and
// our own pixel fonts (the skin font's glyph designs and a 3 x 5 font for the
// smallest labels). Host tool only; nothing here runs in the program.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace skingen {

struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
};

// 0xRRGGBB -> colour.
[[nodiscard]] Colour hex(std::uint32_t rgb);
[[nodiscard]] Colour mix(Colour a, Colour b, float t);
[[nodiscard]] Colour scale(Colour c, float factor);

// A shader gives the colour at a pixel centre.
using Shader = std::function<Colour(float x, float y)>;
[[nodiscard]] Shader solid(Colour c);
// Linear gradient from top (y0) to bottom (y1).
[[nodiscard]] Shader vertical(float y0, float y1, Colour top, Colour bottom);

struct Box {
    float x;
    float y;
    float w;
    float h;
};

class Canvas {
public:
    Canvas(std::int32_t width, std::int32_t height);
    [[nodiscard]] std::int32_t width() const { return w; }
    [[nodiscard]] std::int32_t height() const { return h; }

    // Source-over with the given opacity.
    void blend(std::int32_t x, std::int32_t y, Colour c, float alpha);
    // Replaces colour and alpha.
    void set(std::int32_t x, std::int32_t y, Colour c, float alpha);
    [[nodiscard]] float alphaAt(std::int32_t x, std::int32_t y) const;
    [[nodiscard]] Colour colourAt(std::int32_t x, std::int32_t y) const;

    // Fills an axis-aligned rectangle opaquely (replace) or blended.
    void fill(std::int32_t x, std::int32_t y, std::int32_t rw, std::int32_t rh, const Shader& shader);
    void fillBlend(std::int32_t x, std::int32_t y, std::int32_t rw, std::int32_t rh, const Shader& shader,
                   float alpha);
    // Clears to transparent.
    void clear(std::int32_t x, std::int32_t y, std::int32_t rw, std::int32_t rh);
    // Copies a rectangle (colour and alpha) within the canvas.
    void copy(std::int32_t sx, std::int32_t sy, std::int32_t rw, std::int32_t rh, std::int32_t dx, std::int32_t dy);

    // Antialiased shapes blended over what is there, clipped to `clip`.
    void roundRect(const Box& box, float radius, const Shader& shader, float alpha = 1.0f);
    void circle(float cx, float cy, float radius, const Shader& shader, float alpha = 1.0f);
    // A ring between two radii.
    void ring(float cx, float cy, float inner, float outer, const Shader& shader, float alpha = 1.0f);
    void line(float x0, float y0, float x1, float y1, float width, Colour c, float alpha = 1.0f);
    // Soft blur-like glow: opacity falls off linearly over `soft` pixels.
    void softCircle(float cx, float cy, float radius, float soft, Colour c, float alpha);
    void triangle(float x0, float y0, float x1, float y1, float x2, float y2, Colour c, float alpha = 1.0f);

    // Limits shape drawing (not fill/set) to a rectangle; reset with noClip.
    void clipTo(std::int32_t x, std::int32_t y, std::int32_t rw, std::int32_t rh);
    void noClip();

    // 8-bit output: colour words 0x00RRGGBB and alpha bytes.
    void exportPixels(std::vector<std::uint32_t>& pixels, std::vector<std::uint8_t>& alpha) const;

private:
    using Coverage = std::function<float(float x, float y)>;
    void shape(float x0, float y0, float x1, float y1, const Coverage& coverage, const Shader& shader, float alpha);
    [[nodiscard]] std::size_t index(std::int32_t x, std::int32_t y) const;

    std::int32_t w;
    std::int32_t h;
    std::vector<Colour> colour;
    std::vector<float> opacity;
    std::int32_t clipX0 = 0;
    std::int32_t clipY0 = 0;
    std::int32_t clipX1;
    std::int32_t clipY1;
};

// One glyph of a pixel font: rows of '#' (ink) and '.', all of one width.
struct PixelGlyph {
    std::int32_t width = 0;  // ink columns (the advance adds one column of space)
    std::vector<std::string> rows;
};

// The skin font's designs: 7 rows, capitals 6 high with descenders in the
// last row; characters in the Windows Latin-1 code page. Empty rows for
// characters without a design.
[[nodiscard]] const PixelGlyph& glyph5x7(unsigned char character);
// Capitals, digits and a few signs, 3 x 5.
[[nodiscard]] const PixelGlyph& glyph3x5(unsigned char character);

enum class Font { regular, mini };

// Width of a text in pixels: ink plus one column between characters, plus
// `spacing` extra columns between characters.
[[nodiscard]] std::int32_t textWidth(Font font, const std::string& text, std::int32_t spacing = 0);
// Draws text with its top-left at (x, y).
void drawText(Canvas& canvas, Font font, float x, float y, const std::string& text, Colour c, float alpha = 1.0f,
              std::int32_t spacing = 0);
// Draws text centred in a box (vertically on the capitals' height).
void drawTextCentred(Canvas& canvas, Font font, const Box& box, const std::string& text, Colour c,
                     float alpha = 1.0f, std::int32_t spacing = 0);

}  // namespace skingen
