/*
 * Lays out the program's fixed dialogs as constant data and hands them out by resource id. Control
 * positions are written in dialog units, turned into pixel rectangles by unitRect, gathered into
 * one array for each dialog and tied there to a size, style flags and font in a template.
 * dialogTemplateResource picks a template, while aboutTexts exposes the same lines that the About
 * controls point at. Callers receive pointers and views into static data and own none of it.
 */
#include "resources/DialogTemplates.h"

namespace {

using ui::ControlKind;
using ui::DialogControl;
using ui::Rect;

// Dialog units to pixels for the 8-point dialog font.
constexpr std::int32_t dx(std::int32_t units) { return units * 3 / 2; }
// The product is formed before the division, and the quotient is cut down rather than rounded: 19
// units give 247 / 8 = 30 pixels.
constexpr std::int32_t dy(std::int32_t units) { return units * 13 / 8; }
constexpr Rect unitRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    // The last two values are far edges, not a size: unitRect(7, 37, 50, 14) gives 10, 60, 85, 82.
    // Converting the sum keeps controls that share an edge in units on the same pixel; a width cut
    // down by itself could leave a gap.
    return Rect{dx(x), dy(y), dx(x + width), dy(y + height)};
}

// Already contains the tab stop, so a default button needs no TAB beside it.
constexpr std::uint32_t DEFAULT = ui::CS_DEFAULT_BUTTON | ui::CS_TABSTOP;
constexpr std::uint32_t TAB = ui::CS_TABSTOP;

constexpr DialogControl TRAY_NAME_CONTROLS[] = {
    {ControlKind::staticText, -1, "Enter tray name for sample", unitRect(7, 7, 110, 10), 0},
    {ControlKind::edit, DIALOG_ID_TRAY_NAME_EDIT, nullptr, unitRect(7, 19, 110, 12), TAB | ui::CS_AUTOSCROLL},
    {ControlKind::pushButton, ui::IDOK, "OK", unitRect(7, 37, 50, 14), DEFAULT},
    {ControlKind::pushButton, ui::IDCANCEL, "Cancel", unitRect(67, 37, 50, 14), TAB},
};

constexpr std::string_view ABOUT_TEXTS[] = {
    "Marvane, a sample-based music studio.",
    "Songs are built from WAV and MP3 samples on 16 tracks,",
    "with effect chains, automation and plug-ins.",
    "MP3 decoding by libmpg123, MP3 encoding by LAME,",
    "pictures by libpng, text by FreeType with Liberation Sans,",
    "window, sound and input by SDL2.",
};

// The text controls take only the data() pointer and lose the length, which works because each
// view covers a whole NUL-terminated literal. A line added to ABOUT_TEXTS is returned by
// aboutTexts() but appears in the box only once it has a control here.
constexpr DialogControl ABOUT_CONTROLS[] = {
    {ControlKind::picture, 156, nullptr, unitRect(0, 0, 337, 60), 0},
    {ControlKind::groupBox, -1, "Notes", unitRect(7, 66, 323, 138), 0},
    {ControlKind::staticText, -1, ABOUT_TEXTS[0].data(), unitRect(14, 78, 309, 9), 0},
    {ControlKind::staticText, -1, ABOUT_TEXTS[1].data(), unitRect(14, 90, 309, 9), 0},
    {ControlKind::staticText, -1, ABOUT_TEXTS[2].data(), unitRect(14, 102, 309, 9), 0},
    {ControlKind::staticText, -1, ABOUT_TEXTS[3].data(), unitRect(14, 120, 309, 9), 0},
    {ControlKind::staticText, -1, ABOUT_TEXTS[4].data(), unitRect(14, 132, 309, 9), 0},
    {ControlKind::staticText, -1, ABOUT_TEXTS[5].data(), unitRect(14, 144, 309, 9), 0},
    {ControlKind::picture, 128, nullptr, unitRect(14, 160, 40, 40), 0},
    {ControlKind::picture, 158, nullptr, unitRect(283, 160, 40, 40), 0},
    {ControlKind::pushButton, DIALOG_ID_ABOUT_WEB, "Web page", unitRect(7, 222, 60, 14), TAB},
    {ControlKind::pushButton, 1, "Close", unitRect(270, 222, 60, 14), DEFAULT},
};

constexpr DialogControl VISIBILITY_CONTROLS[] = {
    {ControlKind::staticText, 1004, "Hidden Plugins", unitRect(7, 7, 90, 8), 0},
    {ControlKind::staticText, 1005, "Visible Plugins", unitRect(150, 7, 90, 8), 0},
    {ControlKind::listBox, DIALOG_ID_HIDDEN_LIST, nullptr, unitRect(7, 18, 90, 120), TAB},
    {ControlKind::pushButton, DIALOG_ID_SHOW, "Show -->", unitRect(101, 50, 45, 14), TAB},
    {ControlKind::pushButton, DIALOG_ID_HIDE, "<-- Hide", unitRect(101, 70, 45, 14), TAB},
    {ControlKind::listBox, DIALOG_ID_VISIBLE_LIST, nullptr, unitRect(150, 18, 90, 120), TAB},
    {ControlKind::pushButton, DIALOG_ID_UP, "Up", unitRect(244, 50, 24, 14), TAB},
    {ControlKind::pushButton, DIALOG_ID_DOWN, "Dn", unitRect(244, 70, 24, 14), TAB},
    {ControlKind::pushButton, ui::IDOK, "OK", unitRect(140, 145, 50, 14), DEFAULT},
    {ControlKind::pushButton, ui::IDCANCEL, "Cancel", unitRect(194, 145, 50, 14), TAB},
};

// The name dialog is a bordered pop-up without a caption strip. In the
// others the strip lies inside the window, so each height holds it besides
// the controls.
const ui::DialogTemplate TRAY_NAME{"Marvane", unitRect(0, 0, 124, 58), ui::DS_BORDER | ui::DS_CENTRE | ui::DS_VISIBLE,
                                   TRAY_NAME_CONTROLS, "MS Sans Serif", -11};
// The options dialog's frame: its controls are made at run time from the options layout.
const ui::DialogTemplate OPTIONS{"Options", unitRect(0, 0, 227, 138),
                                 ui::DS_CAPTION | ui::DS_BORDER | ui::DS_CENTRE | ui::DS_VISIBLE,
                                 std::span<const DialogControl>{}, "MS Sans Serif", -11};
// The button ends at 222 + 14 = 236 units, pixel 383, and the window is 419 pixels high, which
// leaves 36 for the caption strip and margin.
const ui::DialogTemplate ABOUT{"About Marvane", unitRect(0, 0, 337, 258),
                               ui::DS_CAPTION | ui::DS_BORDER | ui::DS_CENTRE | ui::DS_VISIBLE, ABOUT_CONTROLS,
                               "MS Sans Serif", -11};
const ui::DialogTemplate VISIBILITY{"Plugins", unitRect(0, 0, 275, 180),
                                    ui::DS_CAPTION | ui::DS_BORDER | ui::DS_CENTRE | ui::DS_VISIBLE,
                                    VISIBILITY_CONTROLS, "MS Sans Serif", -11};

}  // namespace

// The pointer refers to a static template, so it stays valid and must not be freed; callers have
// to test for null before using it.
const ui::DialogTemplate* dialogTemplateResource(std::uint32_t id)
{
    switch (id) {
    case DIALOG_TRAY_NAME: return &TRAY_NAME;
    case DIALOG_OPTIONS: return &OPTIONS;
    case DIALOG_ABOUT: return &ABOUT;
    case DIALOG_PLUGIN_VISIBILITY: return &VISIBILITY;
    default: return nullptr;
    }
}

std::span<const std::string_view> aboutTexts() { return ABOUT_TEXTS; }
