/*
 * Turns text into rectangles copied from the skin picture. init maps characters to rows of the
 * glyph table and chooses how area rectangles are found; until then text measures 0 and nothing is
 * drawn. layout moves a pen along the text, clips each glyph and hands it to a sink, and drawText
 * is layout with a sink that copies pixels. textWidth uses the same widths and tab size as layout,
 * so changes to one belong in the other.
 */
#include "shell/controls/SkinFont.h"

#include <algorithm>

namespace {

constexpr std::int32_t TAB_SPACES = 4;
constexpr std::uint32_t UPPER_CASE_AREA = 17;

// The lookup used when init is given none; it reads the built-in area descriptions and needs no
// context.
bool staticAreaRect(std::int32_t id, SkinRect* rect, const void*) {
    const SkinAreaDesc* area = findSkinAreaDesc(id);
    if (area == nullptr) {
        return false;
    }
    *rect = {area->x, area->y, area->x + area->width, area->y + area->height};
    return true;
}

struct DrawJob {
    PixelView dest;
    const SkinPicture* skin;
};

// The sink behind drawText; context must point to a DrawJob. layout knows only the text's clip, so
// the limits of both pictures are applied here.
void copyGlyph(const GlyphPlacement& glyph, void* context) {
    const DrawJob& job = *static_cast<const DrawJob*>(context);
    const SkinPicture& skin = *job.skin;
    // Clip once more to the destination and to the skin picture.
    std::int64_t x0 = glyph.x;
    std::int64_t y0 = glyph.y;
    std::int64_t x1 = x0 + glyph.width;
    std::int64_t y1 = y0 + glyph.height;
    // Adding dx to a destination column gives its source column, so -dx is the first column with a
    // source and skin.width - dx the first past it. For x 10 and sourceX 300, dx is 290; a skin
    // 400 wide ends the copy at column 110.
    const std::int64_t dx = static_cast<std::int64_t>(glyph.sourceX) - glyph.x;
    const std::int64_t dy = static_cast<std::int64_t>(glyph.sourceY) - glyph.y;
    x0 = std::max({x0, std::int64_t{0}, -dx});
    y0 = std::max({y0, std::int64_t{0}, -dy});
    x1 = std::min({x1, std::int64_t{job.dest.width}, skin.width - dx});
    y1 = std::min({y1, std::int64_t{job.dest.height}, skin.height - dy});
    for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
            // The mask is not consulted: a glyph's background pixels overwrite the destination
            // too.
            job.dest.pixels[y * job.dest.pitch + x] = skin.colour[(y + dy) * skin.width + (x + dx)];
        }
    }
}

}  // namespace

bool SkinFont::init(AreaLookup areaLookup, const void* context) {
    map.fill(NO_GLYPH);
    for (std::size_t row = 0; row < SKIN_GLYPH_TABLE.size(); ++row) {
        // If a character appears in two rows, the later one wins.
        map[SKIN_GLYPH_TABLE[row].character] = static_cast<std::uint8_t>(row);
    }
    lookup = areaLookup != nullptr ? areaLookup : staticAreaRect;
    // The caller's context belongs to the caller's lookup and is dropped when the built-in one
    // steps in.
    lookupContext = areaLookup != nullptr ? context : nullptr;
    built = true;
    return true;
}

void SkinFont::release() {
    *this = SkinFont{};
}

std::uint8_t SkinFont::glyphRow(unsigned char character) const {
    return built ? map[character] : NO_GLYPH;
}

// Serves both as the line step and, four times over, as the tab width: a height of 6 makes a tab
// 24 pixels wide.
std::int32_t SkinFont::spaceHeight() const {
    const std::uint8_t row = glyphRow(' ');
    return row == NO_GLYPH ? 0 : SKIN_GLYPH_TABLE[row].height;
}

bool SkinFont::areaRect(std::int32_t id, SkinRect& rect) const {
    return lookup != nullptr && lookup(id, &rect, lookupContext);
}

std::int32_t SkinFont::textWidth(const char* text) const {
    if (!built || text == nullptr) {
        return 0;
    }
    std::int32_t width = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        const std::uint8_t row = glyphRow(static_cast<unsigned char>(*c));
        if (row != NO_GLYPH) {
            width += SKIN_GLYPH_TABLE[row].width;
        } else if (*c == '\t') {
            width += TAB_SPACES * spaceHeight();
        }
    }
    // Line breaks add nothing and do not restart the sum, so a text of several lines measures as
    // all of them end to end.
    return width;
}

void SkinFont::textRect(const char* text, SkinRect& rect) const {
    rect.right = rect.left + textWidth(text);
    std::int32_t height = 0;
    // The table height is the fallback; the area's own height replaces it when the lookup knows
    // the area. Either way the result is one line high.
    for (const SkinGlyph& glyph : SKIN_GLYPH_TABLE) {
        if (glyph.areaId == UPPER_CASE_AREA) {
            height = glyph.height;
            break;
        }
    }
    SkinRect area;
    if (areaRect(UPPER_CASE_AREA, area)) {
        height = area.bottom - area.top;
    }
    rect.bottom = rect.top + height;
}

void SkinFont::layout(const char* text, const SkinRect& clip, std::int32_t offset, GlyphSink sink,
                      void* context) const {
    if (!built || text == nullptr || *text == '\0' || sink == nullptr) {
        return;
    }
    // The offset shifts only the first line, since a line break puts the pen back at clip.left.
    std::int64_t penX = static_cast<std::int64_t>(clip.left) + offset;
    std::int64_t penY = clip.top;
    const std::int32_t lineStep = spaceHeight();
    for (const char* c = text; *c != '\0'; ++c) {
        const std::uint8_t row = glyphRow(static_cast<unsigned char>(*c));
        if (row == NO_GLYPH) {
            if (*c == '\t') {
                penX += TAB_SPACES * lineStep;
            } else if (*c == '\n' || *c == '\r') {
                // Both characters count as a break, so a "\r\n" pair moves down two lines.
                penY += lineStep;
                penX = clip.left;
            }
            continue;
        }
        const SkinGlyph& glyph = SKIN_GLYPH_TABLE[row];
        SkinRect area;
        if (!areaRect(static_cast<std::int32_t>(glyph.areaId), area)) {
            continue;
        }
        // Cut what lies outside the clip, moving the source by the same amounts.
        const std::int64_t left = std::max<std::int64_t>(penX, clip.left);
        const std::int64_t top = std::max<std::int64_t>(penY, clip.top);
        const std::int64_t right = std::min<std::int64_t>(penX + glyph.width, clip.right);
        const std::int64_t bottom = std::min<std::int64_t>(penY + glyph.height, clip.bottom);
        // A glyph 8 wide at pen -3 with clip.left 0 is placed at 0, 5 wide, and its source starts
        // 3 columns further right.
        if (left < right && top < bottom && left <= INT32_MAX && top <= INT32_MAX) {
            const GlyphPlacement placement{
                row,
                static_cast<std::int32_t>(left),
                static_cast<std::int32_t>(top),
                static_cast<std::int32_t>(area.left + glyph.offsetX + (left - penX)),
                static_cast<std::int32_t>(area.top + (top - penY)),
                static_cast<std::int32_t>(right - left),
                static_cast<std::int32_t>(bottom - top)};
            sink(placement, context);
        }
        // The pen moves on even when the glyph was clipped away; otherwise text scrolled off to
        // the left would hold back what follows.
        penX += glyph.width;
    }
}

void SkinFont::drawText(PixelView dest, const SkinPicture& skin, const char* text, const SkinRect& clip,
                        std::int32_t offset) const {
    if (dest.pixels == nullptr || dest.width <= 0 || dest.height <= 0 || skin.colour == nullptr ||
        skin.width <= 0 || skin.height <= 0) {
        return;
    }
    DrawJob job{dest, &skin};
    // The job lives on this stack frame, which is enough because layout calls the sink before it
    // returns.
    layout(text, clip, offset, copyGlyph, &job);
}
