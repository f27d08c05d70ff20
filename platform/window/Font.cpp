/*
 * Turns UTF-8 text into one-bit glyphs and plots their set pixels on a Surface. A font starts in
 * create, which opens a face under a lock, fixes its pixel size and stores the ascender and
 * descender that line spacing and baselines are later built on. Measuring and drawing both walk
 * the text with nextChar and take advances from one glyph cache. Block measuring and draw share
 * layoutLines, so they break text at the same places. The cache also fills from const methods, so
 * even measuring changes shared state and one font must stay with one thread at a time.
 */
#include "platform/window/Font.h"

#include "platform/window/Surface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

// The faces the program names; all of them are drawn with Liberation Sans.
constexpr std::array<std::string_view, 4> FACE_NAMES = {"Tahoma", "Microsoft Sans Serif", "MS Sans Serif", "Arial"};
// Tried in this order; the first file that opens is used.
constexpr std::array<const char*, 2> FACE_FILES = {
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
};
constexpr std::int32_t DEFAULT_CELL_HEIGHT = 13;

// The casts to unsigned char matter: std::toupper is undefined for negative values, which a plain
// char above 0x7F can be.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// FreeType's library object is shared; FT_New_Face and FT_Done_Face use it
// and are serialised here (drawing with one face needs no lock).
std::mutex libraryMutex;
// Made by the first create that needs it, under libraryMutex. It stays null after a failed start,
// so the next create tries again.
FT_Library library = nullptr;

// Decodes the next UTF-8 character at text[i]; a broken sequence gives U+FFFD
// and moves one byte on.
char32_t nextChar(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
    // continuation byte (0x80 to 0xBF) matches no case and gives 0, which is treated as broken, as
    // is a sequence cut off by the end of the text.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask strips the length bits from the lead byte. For C3 A9: 0xC3 & 0x1F is 3, then (3 <<
    // 6) | 0x29 gives U+00E9.
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += len;
    return cp;
}

}  // namespace

// One FreeType face at one size, and the glyphs rendered so far.
class FontFace {
public:
    // left and top place the bitmap relative to the pen: left from the pen to the first column,
    // top from the baseline up to the first row. pitch is the bytes per row in bits.
    struct Glyph {
        std::int32_t left = 0, top = 0, width = 0, rows = 0, pitch = 0, advance = 0;
        std::vector<std::uint8_t> bits;  // one bit per pixel, high bit first
    };
    ~FontFace() {
        if (face != nullptr) {
            std::lock_guard lock(libraryMutex);
            FT_Done_Face(face);
        }
    }
    // Renders a character on first use and keeps it. A character that fails to load is cached too,
    // as an empty glyph with no advance, so it is not tried again. The reference stays valid as
    // the map grows, because unordered_map does not move its elements.
    const Glyph& glyph(char32_t c) {
        auto it = glyphs.find(c);
        if (it != glyphs.end()) return it->second;
        Glyph g;
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = static_cast<std::int32_t>(bm.width);
            g.rows = static_cast<std::int32_t>(bm.rows);
            // FreeType gives advances in 64ths of a pixel; adding 32 rounds to the nearest: 480
            // (7.5 pixels) becomes 8.
            g.advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.buffer != nullptr && g.rows > 0) {
                // A negative pitch means the rows are stored bottom first. The copy below turns
                // them round, so row 0 of bits is the top row either way.
                g.pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
                g.bits.resize(std::size_t(g.pitch) * g.rows);
                for (std::int32_t y = 0; y < g.rows; ++y) {
                    const unsigned char* src = bm.pitch < 0 ? bm.buffer + std::size_t(g.rows - 1 - y) * g.pitch
                                                            : bm.buffer + std::size_t(y) * g.pitch;
                    std::copy(src, src + g.pitch, g.bits.begin() + std::ptrdiff_t(y) * g.pitch);
                }
            } else {
                // Nothing to draw, as for a blank. The advance set above is kept, so the pen still
                // moves.
                g.width = g.rows = 0;
            }
        }
        return glyphs.emplace(c, std::move(g)).first->second;
    }

    FT_Face face = nullptr;
    std::unordered_map<char32_t, Glyph> glyphs;
};

Font::~Font() = default;

bool Font::isInstalled(std::string_view faceName) {
    return std::any_of(FACE_NAMES.begin(), FACE_NAMES.end(), [&](std::string_view n) { return sameName(n, faceName); });
}

std::unique_ptr<Font> Font::create(std::string_view faceName, std::int32_t height) {
    if (!isInstalled(faceName)) return nullptr;
    // Declared outside the locked block: its destructor takes libraryMutex itself, so a face
    // dropped on failure must go after the lock is released.
    auto face = std::make_shared<FontFace>();
    {
        std::lock_guard lock(libraryMutex);
        if (library == nullptr && FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return nullptr;
        }
        for (const char* file : FACE_FILES)
            if (FT_New_Face(library, file, 0, &face->face) == 0) break;
            else face->face = nullptr;
    }
    if (face->face == nullptr) return nullptr;
    FT_Face f = face->face;
    // A positive height is a cell height: scale the em so that the face's
    // ascender and descender together fill it.
    std::int32_t em = 0;
    if (height < 0) {
        em = -height;
    } else {
        const std::int32_t cell = height == 0 ? DEFAULT_CELL_HEIGHT : height;
        const std::int32_t units = f->ascender - f->descender;
        // Adding units / 2 rounds to the nearest. With 1000 units per em, ascender 900, descender
        // -300 and a cell of 12: (12000 + 600) / 1200 gives an em of 10. A face without a usable
        // extent takes the cell height as its em.
        em = units > 0 ? std::max<std::int32_t>(1, (cell * f->units_per_EM + units / 2) / units) : cell;
    }
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em)) != 0) return nullptr;
    std::unique_ptr<Font> font(new Font());
    font->face = std::move(face);
    font->emPixels = em;
    font->ascender = static_cast<std::int32_t>((f->size->metrics.ascender + 32) >> 6);
    // FreeType's descender is negative below the baseline; it is stored negated, so that
    // lineHeight can add the two.
    font->descender = static_cast<std::int32_t>((-f->size->metrics.descender + 32) >> 6);
    return font;
}

std::int32_t Font::measure(std::string_view text) const {
    std::int32_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextChar(text, i);
        if (c == '\n' || c == '\r') continue;
        width += face->glyph(c).advance;
    }
    return width;
}

namespace {

// Splits text into the lines drawText lays out: at line breaks unless
// single-line, and at blanks to fit the width with wordbreak.
std::vector<std::string_view> layoutLines(const Font& font, std::string_view text, std::int32_t width,
                                          std::uint32_t format) {
    // The lines are views into text, so they are valid only while the caller's text is.
    std::vector<std::string_view> lines;
    if (format & TEXT_SINGLELINE) {
        lines.push_back(text);
        return lines;
    }
    std::size_t start = 0;
    // The <= lets empty text give one empty line, and a closing line break give an empty last
    // line: "a\n" makes two lines.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!(format & TEXT_WORDBREAK) || font.measure(line) <= width) {
            lines.push_back(line);
        } else {
            // Greedy wrap: the longest run of words that fits; a word wider
            // than the box stands on its own line.
            while (!line.empty()) {
                // cut is the end of the longest run accepted so far. For "aa bb cc" in a width
                // that holds only "aa bb", it goes 2, then 5; the run to 8 is too wide, so the
                // line ends at 5 and "cc" is left.
                std::size_t cut = 0;
                std::size_t pos = 0;
                while (pos <= line.size()) {
                    std::size_t blank = line.find(' ', pos);
                    if (blank == std::string_view::npos) blank = line.size();
                    // Without cut > 0 a first word wider than the box would be refused, and the
                    // outer loop would get nowhere.
                    if (font.measure(line.substr(0, blank)) > width && cut > 0) break;
                    cut = blank;
                    if (blank == line.size()) break;
                    pos = blank + 1;
                }
                lines.push_back(line.substr(0, cut));
                line.remove_prefix(std::min(cut, line.size()));
                while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
            }
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

// The width is that of the widest line, which can exceed the given width when a single word does
// not fit.
Size Font::measureBlock(std::string_view text, std::int32_t width, std::uint32_t format) const {
    Size size;
    for (std::string_view line : layoutLines(*this, text, width, format)) {
        size.width = std::max(size.width, measure(line));
        size.height += lineHeight();
    }
    return size;
}

void Font::drawLine(Surface& surface, std::int32_t x, std::int32_t baseline, std::string_view text,
                    std::uint32_t colour, const Rect* clip) const {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextChar(text, i);
        const FontFace::Glyph& g = face->glyph(c);
        for (std::int32_t row = 0; row < g.rows; ++row) {
            const std::int32_t py = baseline - g.top + row;
            for (std::int32_t col = 0; col < g.width; ++col) {
                // The high bit is the leftmost pixel: column 10 is in byte 1 under mask 0x20.
                if (!(g.bits[std::size_t(row) * g.pitch + col / 8] & (0x80 >> (col % 8)))) continue;
                const std::int32_t px = x + g.left + col;
                if (clip != nullptr && !clip->contains({px, py})) continue;
                surface.setPixel(px, py, colour);
            }
        }
        x += g.advance;
    }
}

std::int32_t Font::draw(Surface& surface, std::string_view text, const Rect& rect, std::uint32_t colour,
                        std::uint32_t format) const {
    const std::vector<std::string_view> lines = layoutLines(*this, text, rect.width(), format);
    // Counted from all lines before clipping, so the returned height includes lines that fall
    // outside rect.
    const std::int32_t total = lineHeight() * std::int32_t(lines.size());
    std::int32_t y = rect.top;
    if (format & TEXT_SINGLELINE) {
        // In a rectangle 20 high with lines of 13, the text starts 3 pixels down. Vertical
        // centring wins when both flags are set.
        if (format & TEXT_VCENTRE) y = rect.top + (rect.height() - lineHeight()) / 2;
        else if (format & TEXT_BOTTOM) y = rect.bottom - lineHeight();
    }
    const Rect* clip = (format & TEXT_NOCLIP) ? nullptr : &rect;
    for (std::string_view line : lines) {
        std::int32_t x = rect.left;
        if (format & (TEXT_CENTRE | TEXT_RIGHT)) {
            const std::int32_t w = measure(line);
            x = (format & TEXT_RIGHT) ? rect.right - w : rect.left + (rect.width() - w) / 2;
        }
        // y is the top of the line, while drawLine wants the baseline.
        drawLine(surface, x, y + ascender, line, colour, clip);
        y += lineHeight();
    }
    return total;
}

void Font::drawAt(Surface& surface, std::int32_t x, std::int32_t y, std::string_view text,
                  std::uint32_t colour) const {
    drawLine(surface, x, y + ascender, text, colour, nullptr);
}

}  // namespace ui
