/*
 * Draws the program's icon, splash picture and own cursors in memory, without reading image files.
 * loadProgramPicture chooses the painter by resource id: the icon and splash are computed from
 * geometry and the shared barHeight curve, while cursors are translated from character drawings.
 * Each painter fills the caller's ProgramPicture with its size, hot spot and row-by-row pixels,
 * replacing earlier contents. No state is kept between calls, so the same id gives the same
 * picture.
 */
#include "resources/ProgramPictures.h"

#include <cmath>
#include <cstring>

namespace {

// The full alpha byte is what separates black from the transparent value 0.
constexpr std::uint32_t OPAQUE_BLACK = 0xFF000000u;
constexpr std::uint32_t OPAQUE_WHITE = 0xFFFFFFFFu;

// Cursor drawings, 16 x 16: 'X' black, '.' white, ' ' transparent.
struct CursorDrawing {
    std::uint32_t id;
    // Column and row counted from the top left; the pencil's 0, 15 is its tip in the bottom left
    // corner.
    std::int32_t hotX, hotY;
    // All sixteen rows must be given, since an omitted one would be a null pointer that
    // cursorPicture reads through.
    const char* rows[16];
};

constexpr CursorDrawing CURSORS[] = {
    {RES_CURSOR_LISTEN, 1, 7,
     {"                ", "      X         ", "     XX    X    ", "    X.X     X   ", "XXXX..X  X   X  ",
      "X.....X   X  X  ", "X.....X   X   X ", "X.....X   X   X ", "X.....X   X   X ", "X.....X   X  X  ",
      "XXXX..X  X   X  ", "    X.X     X   ", "     XX    X    ", "      X         ", "                ",
      "                "}},
    {RES_CURSOR_PENCIL, 0, 15,
     {"           XX   ", "          X..X  ", "         X....X ", "        X....X  ", "       X....X   ",
      "      X....X    ", "     X....X     ", "    X....X      ", "   X....X       ", "  X....X        ",
      " XX...X         ", " X.X.X          ", "X..XX           ", "X.XX            ", "XXX             ",
      "X               "}},
    {RES_CURSOR_ZOOM, 6, 6,
     {"    XXXX        ", "  XX....XX      ", " X........X     ", " X...XX...X     ", "X....XX....X    ",
      "X..XXXXXX..X    ", "X..XXXXXX..X    ", "X....XX....X    ", " X...XX...X     ", " X........X     ",
      "  XX....XXXX    ", "    XXXX X.XX   ", "          X..X  ", "           X..X ", "            X..X",
      "             XX "}},
    {RES_CURSOR_CROSS, 7, 7,
     {"      X.X       ", "      X.X       ", "      X.X       ", "      X.X       ", "      X.X       ",
      "      X.X       ", "XXXXXXX.XXXXXXX ", "............... ", "XXXXXXX.XXXXXXX ", "      X.X       ",
      "      X.X       ", "      X.X       ", "      X.X       ", "      X.X       ", "      X.X       ",
      "                "}},
};

// Searches the drawings in order, so the first match would win if an id were repeated. When
// nothing matches, picture is left as it was.
bool cursorPicture(std::uint32_t id, ProgramPicture& picture)
{
    for (const CursorDrawing& drawing : CURSORS) {
        if (drawing.id != id)
            continue;
        picture.width = 16;
        picture.height = 16;
        picture.hotX = drawing.hotX;
        picture.hotY = drawing.hotY;
        // Starts fully transparent, so a row that ends early simply leaves its remaining pixels
        // clear.
        picture.pixels.assign(16 * 16, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16 && drawing.rows[y][x] != '\0'; ++x) {
                const char c = drawing.rows[y][x];
                picture.pixels[std::size_t(y * 16 + x)] = c == 'X' ? OPAQUE_BLACK : c == '.' ? OPAQUE_WHITE : 0u;
            }
        return true;
    }
    return false;
}

// Each channel must lie in 0 to 255, because a larger value would spill into the channel above it.
std::uint32_t argb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Bars of a waveform, their heights from a fixed sum of sines (no randomness:
// the picture is the same on every run).
double barHeight(int i, int count)
{
    // Runs from 0 up to just below 1, so count must not be zero.
    const double t = double(i) / double(count);
    const double envelope = std::sin(t * 3.14159265358979);
    // The bracket stays between 0.1 and 1 and the envelope between 0 and 1, so the height does
    // too. The callers rely on this to keep their bars inside the picture.
    return envelope * (0.55 + 0.3 * std::sin(t * 23.0) + 0.15 * std::sin(t * 57.0 + 1.0));
}

void iconPicture(ProgramPicture& picture)
{
    constexpr int size = 32;
    picture = ProgramPicture{size, size, 0, 0, std::vector<std::uint32_t>(size * size, 0)};
    // A rounded amber square with dark waveform bars.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The distances outside the inner square 4 to 27 are both nonzero only in the corners,
            // which rounds them with radius 4. Pixel (1, 1) gives 9 + 9 = 18 and stays
            // transparent; (2, 1) gives 4 + 9 = 13 and is filled.
            const int dx = x < 4 ? 4 - x : x > 27 ? x - 27 : 0;
            const int dy = y < 4 ? 4 - y : y > 27 ? y - 27 : 0;
            if (dx * dx + dy * dy > 16)
                continue;
            picture.pixels[std::size_t(y * size + x)] = argb(0xE8, 0xB0, 0x4A);
        }
    for (int bar = 0; bar < 7; ++bar) {
        // Ranges from 2 to 12, which keeps the rows within 4 to 27. The first bar has height 0 and
        // still covers rows 14 to 17.
        const int half = 2 + int(std::lround(barHeight(bar, 7) * 10.0));
        const int x0 = 5 + bar * 3;
        for (int y = 16 - half; y < 16 + half; ++y)
            for (int x = x0; x < x0 + 2; ++x)
                picture.pixels[std::size_t(y * size + x)] = argb(0x1C, 0x1E, 0x24);
    }
}

void splashPicture(ProgramPicture& picture)
{
    constexpr int width = 360;
    constexpr int height = 160;
    picture = ProgramPicture{width, height, 0, 0, std::vector<std::uint32_t>(width * height, 0)};
    // The shade climbs from 0x1C to 0x2B over the rows, so adding 8 for blue cannot overflow a
    // channel.
    for (int y = 0; y < height; ++y) {
        // A dark vertical gradient with a one-pixel amber frame.
        const std::uint32_t shade = std::uint32_t(0x1C + (y * 0x10) / height);
        for (int x = 0; x < width; ++x) {
            const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            picture.pixels[std::size_t(y * width + x)] =
                frame ? argb(0xE8, 0xB0, 0x4A) : argb(shade, shade + 2, shade + 8);
        }
    }
    // The waveform across the lower part; the name is drawn above it by the window.
    constexpr int bars = 56;
    for (int bar = 0; bar < bars; ++bar) {
        // At most 23, so bars stay within rows 95 to 140. The last one starts at column 40 + 55 *
        // 5 = 315, well inside the width.
        const int half = 1 + int(std::lround(std::fabs(barHeight(bar, bars)) * 22.0));
        const int x0 = 40 + bar * 5;
        for (int y = 118 - half; y < 118 + half; ++y)
            for (int x = x0; x < x0 + 3; ++x)
                picture.pixels[std::size_t(y * width + x)] = argb(0xE8, 0xB0, 0x4A);
    }
}

}  // namespace

// Ids of the system's cursors, such as 138, reach the default branch and return false with picture
// unchanged, so the caller has to obtain those elsewhere.
bool loadProgramPicture(std::uint32_t id, ProgramPicture& picture)
{
    switch (id) {
    case RES_ICON: iconPicture(picture); return true;
    case RES_SPLASH: splashPicture(picture); return true;
    default: return cursorPicture(id, picture);
    }
}
