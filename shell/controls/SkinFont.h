#pragma once
// The skin font: small texts (song title, information line, plug-in labels)
// drawn with glyph pictures that lie in the skin image, so text matches the
// skin. Glyphs are copied as they are (they carry their own background) and
// clipped to a rectangle, to the destination and to the skin picture.
//
// Pen rules: a tab moves right by four times the space glyph's height; a line
// feed or carriage return moves down by that height and back to the clip's
// left edge (the x offset is not applied again); characters without a glyph
// take no room.
//
// Threads: init on one thread before use; afterwards the map is read-only and
// any thread may measure and lay out. Drawing writes only the caller's buffer.

#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinTables.h"

#include <array>
#include <cstdint>

// A rectangle, right and bottom exclusive.
struct SkinRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// One glyph copy after clipping: `width` x `height` pixels from the skin at
// (sourceX, sourceY) to the destination at (x, y).
struct GlyphPlacement {
    std::int32_t glyphRow;  // index into SKIN_GLYPH_TABLE
    std::int32_t x;
    std::int32_t y;
    std::int32_t sourceX;
    std::int32_t sourceY;
    std::int32_t width;
    std::int32_t height;
};

class SkinFont {
public:
    // Finds the rectangle of a skin area by id; false when there is none.
    using AreaLookup = bool (*)(std::int32_t id, SkinRect* rect, const void* context);
    using GlyphSink = void (*)(const GlyphPlacement& placement, void* context);

    inline static constexpr std::uint8_t NO_GLYPH = 255;

    // Builds the character map (a character listed twice takes the later row).
    // Glyph areas are found through lookup, or in the static area table when
    // lookup is null.
    [[nodiscard]] bool init(AreaLookup lookup = nullptr, const void* context = nullptr);
    void release();
    [[nodiscard]] bool ready() const { return built; }

    // The glyph row of a character, or NO_GLYPH.
    [[nodiscard]] std::uint8_t glyphRow(unsigned char character) const;
    // Sum of the glyph widths; a tab counts four space heights.
    [[nodiscard]] std::int32_t textWidth(const char* text) const;
    // right = left + textWidth, bottom = top + the upper-case glyphs' height.
    void textRect(const char* text, SkinRect& rect) const;

    // Every glyph copy drawText would make, in order, already clipped.
    void layout(const char* text, const SkinRect& clip, std::int32_t offset, GlyphSink sink, void* context) const;
    // Draws text into dest: the pen starts at (clip.left + offset, clip.top).
    void drawText(PixelView dest, const SkinPicture& skin, const char* text, const SkinRect& clip,
                  std::int32_t offset) const;

private:
    [[nodiscard]] std::int32_t spaceHeight() const;
    [[nodiscard]] bool areaRect(std::int32_t id, SkinRect& rect) const;

    std::array<std::uint8_t, 256> map{};
    AreaLookup lookup = nullptr;
    const void* lookupContext = nullptr;
    bool built = false;
};
