#include "shell/tracks/ControlLabel.h"

#include "platform/window/Font.h"
#include "platform/window/Surface.h"
#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinControl.h"
#include "shell/tracks/Trays.h"

#include <memory>

namespace {

// 0x00BBGGRR, as the window's text colour.
constexpr std::uint32_t LABEL_COLOUR = 0x1F1F1F;
// 9 points at the desktop's 96 pixels per inch.
constexpr std::int32_t LABEL_EM_PIXELS = -12;

// A centred name wider than its button steps down to these sizes before it
// is cut: the Linux faces run wider than the ones the skins were drawn for.
constexpr std::int32_t LABEL_SMALLER_EM_PIXELS[] = {-11, -10, -9};

std::unique_ptr<ui::Font> makeLabelFont(std::int32_t emPixels)
{
    for (const char* face : {"Microsoft Sans Serif", "Tahoma", "Arial"})
        if (std::unique_ptr<ui::Font> made = ui::Font::create(face, emPixels))
            return made;
    return std::unique_ptr<ui::Font>();
}

const ui::Font* labelFont()
{
    static const std::unique_ptr<ui::Font> font = makeLabelFont(LABEL_EM_PIXELS);
    return font.get();
}

// The largest label face in which `text` fits `width` (the smallest when none does).
const ui::Font* fittingLabelFont(const ui::Font* font, const char* text, std::int32_t width)
{
    static const std::unique_ptr<ui::Font> smaller[] = {makeLabelFont(LABEL_SMALLER_EM_PIXELS[0]),
                                                        makeLabelFont(LABEL_SMALLER_EM_PIXELS[1]),
                                                        makeLabelFont(LABEL_SMALLER_EM_PIXELS[2])};
    if (font->measure(text) <= width)
        return font;
    for (const std::unique_ptr<ui::Font>& f : smaller)
        if (f) {
            font = f.get();
            if (font->measure(text) <= width)
                break;
        }
    return font;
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
    ui::Rect rect{control.left + 3 + insetLeft, control.top, control.right - 4 - insetRight, control.bottom - 1};
    if (picture == 1 || picture == 4)
        rect = rect.offset(1, 1);
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const bool centred = control.group == 0 || control.group == 3 || control.group == 6;
    std::uint32_t format = ui::TEXT_SINGLELINE;
    format |= control.labelAtBottom == 1 ? ui::TEXT_BOTTOM : ui::TEXT_VCENTRE;
    format |= centred ? ui::TEXT_CENTRE : ui::TEXT_LEFT;
    if (centred)
        font = fittingLabelFont(font, control.name, rect.width());
    ui::Surface surface = ui::Surface::view(dest.pixels, dest.width, dest.height, dest.pitch);
    (void)font->draw(surface, control.name, rect, LABEL_COLOUR, format);
}
