/*
 * Writes a control's name directly into the caller's pixels, inside a rectangle built from the
 * control's edges, the tray row insets and the picture shown; without a visible name, a font,
 * pixels or room it draws nothing.
 */
#include "shell/tracks/ControlLabel.h"

#include "platform/window/Font.h"
#include "platform/window/Surface.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinControl.h"
#include "shell/tracks/Trays.h"

namespace {

// 0x00BBGGRR, as the window's text colour.
constexpr std::uint32_t LABEL_COLOUR = 0x1F1F1F;

}  // namespace

void drawControlLabel(PixelView& dest, const SkinControl& control, std::int32_t picture)
{
    std::int32_t insetLeft = 0;
    std::int32_t insetRight = 0;
    if (control.showLabel == 0 || control.name[0] == '\0' || !trayRowLabelInsets(control, insetLeft, insetRight))
        return;
    const ui::Font* font = interfaceFont().get();
    if (font == nullptr || dest.pixels == nullptr)
        return;
    // With no insets, a control spanning 100 to 200 leaves the text 103 to 196, or 104 to 197 once
    // shifted.
    ui::Rect rect{control.left + 3 + insetLeft, control.top, control.right - 4 - insetRight, control.bottom - 1};
    if (picture == 1 || picture == 4)
        rect = rect.offset(1, 1);
    // Insets wider than a narrow control would turn the rectangle inside out.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const bool centred = control.group == 0 || control.group == 3 || control.group == 6;
    std::uint32_t format = ui::TEXT_SINGLELINE;
    format |= control.labelAtBottom == 1 ? ui::TEXT_BOTTOM : ui::TEXT_VCENTRE;
    format |= centred ? ui::TEXT_CENTRE : ui::TEXT_LEFT;
    ui::Surface surface = ui::Surface::view(dest.pixels, dest.width, dest.height, dest.pitch);
    (void)font->draw(surface, control.name, rect, LABEL_COLOUR, format);
}
