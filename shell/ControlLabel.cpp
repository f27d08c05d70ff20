/*
 * Draws a control's name as one line of text straight into a pixel view, inside the control's
 * edges and the insets of its tray row.
 */
#include "shell/ControlLabel.h"

#include "platform/Font.h"
#include "platform/Surface.h"
#include "shell/SkinBlit.h"
#include "shell/SkinControl.h"
#include "shell/Trays.h"

#include <memory>

namespace {

// 0x00BBGGRR, as the window's text colour.
constexpr std::uint32_t LABEL_COLOUR = 0x1F1F1F;
// 9 points at the desktop's 96 pixels per inch.
constexpr std::int32_t LABEL_EM_PIXELS = -12;

const ui::Font* labelFont()
{
    // Made on the first call and kept: the first face that can be created wins. If none can, the
    // null is kept too and labels stay undrawn.
    static const std::unique_ptr<ui::Font> font = [] {
        for (const char* face : {"Microsoft Sans Serif", "Tahoma", "Arial"})
            if (std::unique_ptr<ui::Font> made = ui::Font::create(face, LABEL_EM_PIXELS))
                return made;
        return std::unique_ptr<ui::Font>();
    }();
    return font.get();
}

}  // namespace

void drawControlLabel(PixelView& dest, const SkinControl& control, std::int32_t picture)
{
    std::int32_t insetLeft = 0;
    std::int32_t insetRight = 0;
    if (control.showLabel == 0 || control.name[0] == '\0' || !trayRowLabelInsets(control, insetLeft, insetRight))
        return;
    const ui::Font* font = labelFont();
    if (font == nullptr || dest.pixels == nullptr)
        return;
    // With no insets, a control from 10, 20 to 90, 40 gets the text area 13, 20 to 86, 39.
    ui::Rect rect{control.left + 3 + insetLeft, control.top, control.right - 4 - insetRight, control.bottom - 1};
    if (picture == 1 || picture == 4)
        rect = rect.offset(1, 1);
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Groups 0, 3 and 6 are centred, the others start at the left.
    const bool centred = control.group == 0 || control.group == 3 || control.group == 6;
    std::uint32_t format = ui::TEXT_SINGLELINE;
    format |= control.labelAtBottom == 1 ? ui::TEXT_BOTTOM : ui::TEXT_VCENTRE;
    format |= centred ? ui::TEXT_CENTRE : ui::TEXT_LEFT;
    // A view over the caller's pixels, so the text needs no copying back.
    ui::Surface surface = ui::Surface::view(dest.pixels, dest.width, dest.height, dest.pitch);
    (void)font->draw(surface, control.name, rect, LABEL_COLOUR, format);
}
