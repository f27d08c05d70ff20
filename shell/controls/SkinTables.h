#pragma once
// The skin's static tables: the 38 controls and 55 areas of the main window,
// the glyph rows of the skin font and the part sets of the sliders. The rows
// are fixed by the skin format: every skin file, the default one included,
// draws its pictures where these rows and skinFramePosition put them.
//
// The two description records are part of the binary interface lent to
// plug-ins (32-bit little-endian words, natural alignment): their layout is
// fixed and checked below.
//
// Threads: constant data and pure functions; any thread.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::int32_t SKIN_IMAGE_WIDTH = 800;
inline constexpr std::int32_t SKIN_IMAGE_HEIGHT = 1600;
// The top of the image is the window as it looks with nothing pressed.
inline constexpr std::int32_t SKIN_WINDOW_WIDTH = 800;
inline constexpr std::int32_t SKIN_WINDOW_HEIGHT = 600;

// Control kinds (SkinControlDesc::type).
inline constexpr std::int32_t SKIN_CONTROL_BUTTON = 1;
inline constexpr std::int32_t SKIN_CONTROL_KNOB = 2;
inline constexpr std::int32_t SKIN_CONTROL_DIVIDER = 3;
inline constexpr std::int32_t SKIN_CONTROL_SMALL = 4;
// Picture layouts (SkinControlDesc::layout).
inline constexpr std::int32_t SKIN_LAYOUT_ROWS = 1;      // rows wrapping at the image width
inline constexpr std::int32_t SKIN_LAYOUT_VERTICAL = 2;  // one vertical strip

// The static description of one control.
struct SkinControlDesc {
    std::int32_t type;          // SKIN_CONTROL_*
    std::int32_t id;            // control id, the command code it runs
    std::int32_t x;             // rectangle in the window
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t initialFrame;  // picture shown at rest
    std::int32_t frames;        // state pictures; picture `frames` is the hover picture
    std::int32_t sourceX;       // picture 0 in the skin image
    std::int32_t sourceY;
    std::int32_t frameWidth;    // size of one picture
    std::int32_t frameHeight;
    std::int32_t states;        // pictures in the strip, hover included
    std::int32_t layout;        // SKIN_LAYOUT_*
    std::int32_t group;         // 0 main, 1 tray divider, 3 effect panel, 5 panel bar, 6 major plug-in
    char name[128];
};
static_assert(sizeof(SkinControlDesc) == 188);
static_assert(offsetof(SkinControlDesc, group) == 56);
static_assert(offsetof(SkinControlDesc, name) == 60);

// One row of the area table: a rectangle of the window, or (y 600 or more) of
// the skin image where it only names a source picture.
struct SkinAreaDesc {
    std::int32_t id;
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t state;
    std::int32_t kind;
    std::int32_t flag;
};
static_assert(sizeof(SkinAreaDesc) == 32);

// One glyph of the skin font: a picture in the glyph row of area `areaId`,
// at `offsetX` from the area's left edge; `character` in the Windows Latin-1
// code page.
struct SkinGlyph {
    std::uint16_t offsetX;
    std::uint16_t width;
    std::uint16_t height;
    std::uint32_t areaId;
    std::uint8_t character;
};

inline constexpr std::size_t SKIN_CONTROL_COUNT = 38;
inline constexpr std::size_t SKIN_AREA_COUNT = 55;
inline constexpr std::size_t SKIN_GLYPH_COUNT = 85;
inline constexpr std::int32_t SKIN_GLYPH_HEIGHT = 7;

// The controls in list order: type, id, x, y, width, height, initialFrame,
// frames, sourceX, sourceY, frameWidth, frameHeight, states, layout, group, name.
inline constexpr std::array<SkinControlDesc, SKIN_CONTROL_COUNT> SKIN_CONTROL_TABLE{{
    {   1,    1,  324,   31,   53,   13,    0,    4,  265, 1308,   53,   13,    5,    1,    0, "Play"},
    {   1,    2,  379,   31,   53,   13,    0,    2,  530, 1308,   53,   13,    3,    1,    0, "Stop"},
    {   1,    4,  269,   31,   53,   13,    0,    4,    0, 1308,   53,   13,    5,    1,    0, "Loop"},
    {   1,   51,  443,    9,  108,   13,    0,    2,  150, 1295,  108,   13,    3,    1,    0, "Vesko"},
    {   1,   48,  562,   31,   53,   13,    0,    2,    0, 1282,   53,   13,    3,    1,    0, "Switch Plugin"},
    {   1,    5,  562,   46,   53,   13,    0,    4,  159, 1282,   53,   13,    5,    1,    0, "Move/Zoom"},
    {   2,    7,    6,  506,   66,   66,    0,   60,    0,  600,   66,   66,   61,    1,    0, "Volume"},
    {   2,    8,   79,  533,   41,   41,    0,   60,    0,  996,   41,   41,   61,    1,    0, "Pan"},
    {   2,   47,  768,  552,   32,   32,    0,   60,    0, 1160,   32,   32,   61,    1,    0, "Gain"},
    {   1,    9,  150,    9,   53,   13,    0,    2,  477, 1256,   53,   13,    3,    1,    0, "New"},
    {   1,   10,  205,    9,   53,   13,    0,    2,  636, 1256,   53,   13,    3,    1,    0, "Open"},
    {   1,   11,  150,   31,   53,   13,    0,    2,  159, 1269,   53,   13,    3,    1,    0, "Save"},
    {   1,   12,  205,   31,   53,   13,    0,    2,  318, 1269,   53,   13,    3,    1,    0, "SaveAs"},
    {   1,   22,  269,    9,   53,   13,    0,    2,  159, 1256,   53,   13,    3,    1,    0, "Copy"},
    {   1,   23,  324,    9,   53,   13,    0,    2,  318, 1256,   53,   13,    3,    1,    0, "Paste"},
    {   1,   24,  562,    9,   53,   13,    0,    2,    0, 1269,   53,   13,    3,    1,    0, "Config"},
    {   1,   14,  379,    9,   53,   13,    0,    2,    0, 1256,   53,   13,    3,    1,    0, "Erase"},
    {   1,   16,  443,   46,   39,   13,    0,    2,  424, 1282,   39,   13,    3,    1,    0, "Pitch Up"},
    {   1,   50,  482,   46,   30,   13,    0,    4,    0, 1295,   30,   13,    5,    1,    0, "Pitch Box Lock"},
    {   1,   15,  512,   46,   39,   13,    0,    2,  541, 1282,   39,   13,    3,    1,    0, "Pitch Down"},
    {   1,   49,  154,  503,   66,    9,    0,    2,    0, 1330,   66,    9,    3,    1,    5, "Effect chain"},
    {   1,   30,  371,  503,   31,    9,    0,    4,  498, 1321,   31,    9,    5,    1,    5, "onoff"},
    {   1,   25,  414,  503,   24,    9,    0,    4,    0, 1321,   24,    9,    5,    1,    5, "mPlay"},
    {   1,   26,  439,  503,   24,    9,    0,    2,  120, 1321,   24,    9,    3,    1,    5, "mStop"},
    {   1,   27,  464,  503,   24,    9,    0,    4,  192, 1321,   24,    9,    5,    1,    5, "mLoop"},
    {   1,   28,  698,  503,   31,    9,    0,    2,  312, 1321,   31,    9,    3,    1,    5, "mAdd"},
    {   1,   29,  730,  503,   31,    9,    0,    2,  405, 1321,   31,    9,    3,    1,    5, "mDel"},
    {   1,   52,  443,   31,   53,   13,    0,    2,  477, 1269,   53,   13,    3,    1,    0, "Undo"},
    {   1,   53,  498,   31,   53,   13,    0,    2,  636, 1269,   53,   13,    3,    1,    0, "Redo"},
    {   1,   42,  357,  503,    9,    9,    0,    2,   90, 1380,    9,    9,    3,    1,    0, "PlugPick"},
    {   1,   20,  785,    7,    9,    9,    0,    2,  126, 1371,    9,    9,    3,    1,    0, "Quit"},
    {   1,   17,  785,   17,    9,    9,    0,    2,  153, 1371,    9,    9,    3,    1,    0, "Minimize"},
    {   1,   21,  785,   27,    9,    9,    0,    2,  180, 1371,    9,    9,    3,    1,    0, "Fullscreen"},
    {   4,   43,  148,  484,    9,    9,    0,    1,   90, 1371,    9,    9,    2,    1,    0, "Plus1"},
    {   4,   44,  162,  484,    9,    9,    0,    1,  108, 1371,    9,    9,    2,    1,    0, "Minus1"},
    {   4,   45,  758,  484,    9,    9,    0,    1,   90, 1371,    9,    9,    2,    1,    0, "Plus2"},
    {   4,   46,  772,  484,    9,    9,    0,    1,  108, 1371,    9,    9,    2,    1,    0, "Minus2"},
    {   3,  100,    6,  201,  111,   14,    0,    1,  400, 1339,  111,   14,    2,    1,    1, "Div"},
}};

// The areas in table order (the registry pushes each at the head of its
// list): id, x, y, width, height, state, kind, flag.
inline constexpr std::array<SkinAreaDesc, SKIN_AREA_COUNT> SKIN_AREA_TABLE{{
    {   1,    0,    0,  800,  600,    0,    1,    0},
    {   2,  148,   80,  633,  400,    0,    1,    0},
    {   3,  148,   67,  633,    9,    0,    1,    0},
    {  32,    6,   20,  102,  180,    0,    1,    0},
    {  33,  108,   20,    9,  180,    0,    1,    0},
    {  34,    6,  215,  102,  278,    0,    1,    0},
    {  35,  108,  215,    9,  278,    0,    1,    0},
    {   4,  197, 1389,   99,   16,    0,    1,    0},
    {   5,   86,  510,   27,   16,    0,    1,    0},
    {   6,  631,   10,  147,   48,    0,    1,    0},
    {   7,  414,  519,  347,   73,    0,    1,    0},
    {   8,  149,  513,  257,   81,    0,    1,    0},
    {   9,  415, 1353,  119,   13,    0,    1,    0},
    {  10,  400, 1353,   15,   11,    0,    1,    0},
    {  11,    0, 1160,   32,   32,    0,    1,    0},
    {  12,  534, 1353,   28,   13,    0,    1,    0},
    {  13,   18, 1389,   13,   13,    0,    1,    0},
    {  19,  562, 1353,    3,    9,    0,    1,    0},
    {  14,    0, 1405,  257,   81,    0,    1,    0},
    {  36,  152,   49,  104,    8,    0,    1,    0},
    {  16,  271,   49,  110,    8,    0,    1,    0},
    {  85,  381,   49,   48,    8,    0,    1,    0},
    {  86,    6,    7,  111,    9,    0,    1,    0},
    {  37,  200, 1339,  100,   16,    0,    1,    0},
    {  38,    0, 1339,  100,   16,    0,    1,    0},
    {  39,  200, 1355,  100,   16,    0,    1,    0},
    {  40,    0, 1355,  100,   16,    0,    1,    0},
    {  17,  296, 1389,  148,    7,    0,    1,    0},
    {  18,  444, 1389,  142,    7,    0,    1,    0},
    {  15,  638, 1389,   55,    7,    0,    1,    0},
    {  41,  586, 1389,   52,    7,    0,    1,    0},
    {  28,  207, 1371,   25,   10,    0,    5,    1},
    {  29,  332, 1371,   25,   10,    0,    5,    1},
    {  30,   57, 1389,   28,   13,    0,    5,    1},
    {  20,  224,  513,  132,    0,    0,    1,    0},
    {  22,  257, 1405,  132,   80,    0,    1,    0},
    {  26,  389, 1405,   11,   80,    0,    1,    0},
    {  50,   18, 1380,    9,    9,    0,    2,    1},
    {  51,   36, 1380,    9,    9,    0,    2,    1},
    {  52,   54, 1380,    9,    9,    0,    2,    1},
    {  53,   72, 1380,    9,    9,    0,    2,    1},
    {  54,   18, 1371,    9,    9,    0,    2,    1},
    {  55,   36, 1371,    9,    9,    0,    2,    1},
    {  56,   54, 1371,    9,    9,    0,    2,    1},
    {  57,   72, 1371,    9,    9,    0,    2,    1},
    {  58,  117, 1380,   30,    9,    0,    2,    1},
    {  59,    0, 1371,    9,   30,    0,    2,    1},
    {  63,  177, 1380,    9,    9,    0,    2,    1},
    {  70,  176,  484,  577,    9,    0,    1,    0},
    {  71,  785,   80,    9,  400,    0,    1,    0},
    {  72,  495,  503,  196,    9,    0,    1,    0},
    {  82,  770,  500,   26,   45,    0,    1,    0},
    {  83,  204, 1381,  117,    5,    0,    1,    0},
    {  31,  622, 1340,   83,   22,    0,    1,    0},
    {  84,  225,  503,  130,    9,    0,    1,    0},
}};

// Glyph rows: upper case (area 17), lower case (18), digits and space (15),
// punctuation (41): offsetX, width, height, areaId, character. The brackets
// share the parentheses' pictures.
inline constexpr std::array<SkinGlyph, SKIN_GLYPH_COUNT> SKIN_GLYPH_TABLE{{
    {  0, 5, 7, 17, 'A'},
    {  5, 5, 7, 17, 'B'},
    { 10, 5, 7, 17, 'C'},
    { 15, 5, 7, 17, 'D'},
    { 20, 5, 7, 17, 'E'},
    { 25, 5, 7, 17, 'F'},
    { 30, 5, 7, 17, 'G'},
    { 35, 5, 7, 17, 'H'},
    { 40, 2, 7, 17, 'I'},
    { 42, 5, 7, 17, 'J'},
    { 47, 5, 7, 17, 'K'},
    { 52, 5, 7, 17, 'L'},
    { 57, 6, 7, 17, 'M'},
    { 63, 5, 7, 17, 'N'},
    { 68, 5, 7, 17, 'O'},
    { 73, 5, 7, 17, 'P'},
    { 78, 5, 7, 17, 'Q'},
    { 83, 5, 7, 17, 'R'},
    { 88, 5, 7, 17, 'S'},
    { 93, 6, 7, 17, 'T'},
    { 99, 5, 7, 17, 'U'},
    {104, 5, 7, 17, 'V'},
    {109, 8, 7, 17, 'W'},
    {117, 5, 7, 17, 'X'},
    {122, 6, 7, 17, 'Y'},
    {128, 5, 7, 17, 'Z'},
    {133, 5, 7, 17, 0xC5},  // A ring
    {138, 5, 7, 17, 0xC4},  // A diaeresis
    {143, 5, 7, 17, 0xD6},  // O diaeresis
    {  0, 5, 7, 18, 'a'},
    {  5, 5, 7, 18, 'b'},
    { 10, 5, 7, 18, 'c'},
    { 15, 5, 7, 18, 'd'},
    { 20, 5, 7, 18, 'e'},
    { 25, 4, 7, 18, 'f'},
    { 29, 5, 7, 18, 'g'},
    { 34, 5, 7, 18, 'h'},
    { 39, 2, 7, 18, 'i'},
    { 41, 4, 7, 18, 'j'},
    { 45, 5, 7, 18, 'k'},
    { 50, 2, 7, 18, 'l'},
    { 52, 8, 7, 18, 'm'},
    { 60, 5, 7, 18, 'n'},
    { 65, 5, 7, 18, 'o'},
    { 70, 5, 7, 18, 'p'},
    { 75, 5, 7, 18, 'q'},
    { 80, 5, 7, 18, 'r'},
    { 85, 5, 7, 18, 's'},
    { 90, 4, 7, 18, 't'},
    { 94, 5, 7, 18, 'u'},
    { 99, 5, 7, 18, 'v'},
    {104, 8, 7, 18, 'w'},
    {112, 5, 7, 18, 'x'},
    {117, 5, 7, 18, 'y'},
    {122, 5, 7, 18, 'z'},
    {127, 5, 7, 18, 0xE5},  // a ring
    {132, 5, 7, 18, 0xE4},  // a diaeresis
    {137, 5, 7, 18, 0xF6},  // o diaeresis
    {  0, 5, 7, 15, '0'},
    {  5, 5, 7, 15, '1'},
    { 10, 5, 7, 15, '2'},
    { 15, 5, 7, 15, '3'},
    { 20, 5, 7, 15, '4'},
    { 25, 5, 7, 15, '5'},
    { 30, 5, 7, 15, '6'},
    { 35, 5, 7, 15, '7'},
    { 40, 5, 7, 15, '8'},
    { 45, 5, 7, 15, '9'},
    { 50, 5, 7, 15, ' '},
    {  0, 2, 7, 41, '.'},
    {  2, 3, 7, 41, ','},
    {  5, 2, 7, 41, ':'},
    {  7, 4, 7, 41, '"'},
    { 11, 3, 7, 41, '='},
    { 14, 4, 7, 41, '+'},
    { 18, 4, 7, 41, '-'},
    { 22, 4, 7, 41, '*'},
    { 26, 5, 7, 41, '/'},
    { 31, 8, 7, 41, '%'},
    { 39, 5, 7, 41, '?'},
    { 44, 2, 7, 41, '!'},
    { 46, 3, 7, 41, '('},
    { 49, 3, 7, 41, ')'},
    { 46, 3, 7, 41, '['},
    { 49, 3, 7, 41, ']'},
}};

// The five part areas a slider is drawn from, in the order start arrow,
// start cap, body, end cap, end arrow; 0 where a kind has no such part.
// Each part area holds the normal picture and, one part width to its right,
// the pressed picture.
struct SkinSliderParts {
    std::int32_t parts[5];
};
// Horizontal range sliders: the song's time bar and the effect panel's ruler.
inline constexpr SkinSliderParts SKIN_SLIDER_HORIZONTAL_RANGE{{50, 54, 58, 55, 51}};
// The song's vertical track bar.
inline constexpr SkinSliderParts SKIN_SLIDER_VERTICAL_RANGE{{52, 56, 59, 57, 53}};
// Scroll bars of the tray, the browser and the effect picker.
inline constexpr SkinSliderParts SKIN_SLIDER_SCROLL_BAR{{52, 0, 59, 0, 53}};
// The single-thumb scroll bar of an effect panel control.
inline constexpr SkinSliderParts SKIN_SLIDER_VERTICAL_THUMB{{52, 56, 63, 57, 53}};

struct SkinPoint {
    std::int32_t x;
    std::int32_t y;
};

// Where picture `picture` (from 1) of a strip lies in an image `imageWidth`
// wide. Rows wrap the way the skin format fixes, including its quirks at the
// row ends (two pictures may share a place). A frame width or image width of
// 0 or less, which plug-in records may carry, gives picture 0's place.
[[nodiscard]] SkinPoint skinFramePosition(std::int32_t layout, std::int32_t sourceX, std::int32_t sourceY,
                                          std::int32_t frameWidth, std::int32_t frameHeight,
                                          std::int32_t imageWidth, std::int32_t picture);
// The same for a table control.
[[nodiscard]] SkinPoint skinFramePosition(const SkinControlDesc& control, std::int32_t picture);

// The row of a table area or control by id, or null.
[[nodiscard]] const SkinAreaDesc* findSkinAreaDesc(std::int32_t id);
[[nodiscard]] const SkinControlDesc* findSkinControlDesc(std::int32_t id);
