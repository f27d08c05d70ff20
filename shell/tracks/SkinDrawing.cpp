// The primitives that copy pictures out of the skin image: LED numbers,
// plain skin copies, value boxes and area labels in the skin font. With a
// null device context they draw into the skin image itself.
#include "shell/tracks/DrawingHelpers.h"

#include "core/CriticalSection.h"
#include "shell/controls/SkinUi.h"

#include <algorithm>
#include <cstdio>

namespace {

// Rectangle edges from a position and a size that may come from a plug-in.
ui::Rect sizedRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return {};
    const auto edge = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return {x, y, edge(std::int64_t(x) + width), edge(std::int64_t(y) + height)};
}

// What a skin primitive draws with: the skin image as a surface, and the
// target (dc, or that same skin image).
struct SkinTarget {
    SkinUi* ui = nullptr;
    ui::Surface picture;
    ui::Surface* out = nullptr;
};

bool openTarget(ui::Surface* dc, SkinTarget& target)
{
    target.ui = skinUi();
    if (target.ui == nullptr)
        return false;
    target.picture = target.ui->skin.canvas();
    if (target.picture.isEmpty())
        return false;
    target.out = dc != nullptr ? dc : &target.picture;
    return !target.out->isEmpty();
}

struct GlyphCopy {
    ui::Surface* out;
    const ui::Surface* picture;
};

void copyGlyph(const GlyphPlacement& glyph, void* context)
{
    const auto* copy = static_cast<const GlyphCopy*>(context);
    copy->out->blit(glyph.x, glyph.y, *copy->picture,
                    sizedRect(glyph.sourceX, glyph.sourceY, glyph.width, glyph.height));
}

// Text in the skin font with the pen at the rectangle's top left, clipped to
// it and to the target's clip.
void drawSkinText(SkinTarget& target, const char* text, const ui::Rect& rect)
{
    if (text == nullptr || text[0] == '\0' || !target.ui->font.ready())
        return;
    GlyphCopy copy{target.out, &target.picture};
    target.ui->font.layout(text, SkinRect{rect.left, rect.top, rect.right, rect.bottom}, 0, copyGlyph, &copy);
}

// The text of a value box; empty for an unknown kind or a null value.
void formatValue(char* text, std::size_t size, const void* value, std::int32_t kind)
{
    text[0] = '\0';
    if (value == nullptr)
        return;
    switch (kind) {
    case VALUE_BOX_INT32:
        std::snprintf(text, size, "%d", int(*static_cast<const std::int32_t*>(value)));
        break;
    case VALUE_BOX_FLOAT:
        std::snprintf(text, size, "%.2f", double(*static_cast<const float*>(value)));
        break;
    case VALUE_BOX_DOUBLE:
        std::snprintf(text, size, "%.2f", *static_cast<const double*>(value));
        break;
    default:
        break;
    }
}

}  // namespace

void drawLedNumber(ui::Surface* dc, const SkinArea* target, std::uint32_t value)
{
    SkinTarget skin;
    if (target == nullptr || !openTarget(dc, skin))
        return;
    const SkinArea* digits = skin.ui->findArea(AREA_ID_LED_DIGITS);
    if (digits == nullptr)
        return;
    layoutLedNumber(digits->rect, target->rect, value, skin.out->width(),
                    [&](std::int32_t sx, std::int32_t sy, std::int32_t x, std::int32_t y, std::int32_t w,
                        std::int32_t h) { skin.out->blit(x, y, skin.picture, sizedRect(sx, sy, w, h)); });
}

void blitFromSkin(ui::Surface* dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                  std::int32_t sourceX, std::int32_t sourceY)
{
    SkinTarget skin;
    if (!openTarget(dc, skin))
        return;
    skin.out->blit(x, y, skin.picture, sizedRect(sourceX, sourceY, width, height));
}

void drawValueBox(ui::Surface* dc, const ui::Rect& rect, const void* value, std::int32_t kind)
{
    SkinTarget skin;
    if (!openTarget(dc, skin))
        return;
    // "%.2f" of the largest double takes over 300 characters; the box shows far fewer.
    char text[64];
    formatValue(text, sizeof text, value, kind);
    skin.out->fillRect(rect, 0);
    drawSkinText(skin, text, rect);
}

void drawTextOnBlack(const char* text, const ui::Rect& rect)
{
    SkinTarget skin;
    if (!openTarget(nullptr, skin))
        return;
    skin.out->fillRect(rect, 0);
    drawSkinText(skin, text, rect);
}

void drawAreaLabel(const char* text, std::int32_t areaId)
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return;
    // The skin image is the repaint's background: written under the lock the repaint holds.
    CriticalSectionLock guard(ui->lock);
    ui::Rect rect;
    SkinTarget skin;
    if (!ui->areaRect(areaId, rect) || !openTarget(nullptr, skin))
        return;
    skin.out->fillRect(rect, 0);
    drawSkinText(skin, text, rect);
    ui->invalidateArea(areaId);
}
