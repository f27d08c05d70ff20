// The effect panel's painting: the control names on the control plate, the
// readouts, custom areas and labels over it, the effect title, the push
// buttons' face, and the tooltips of the panel's knobs and of "Effect chain".
#include "shell/effects/EffectPanel.h"

#include "core/Song.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/Font.h"
#include "samples/Sample.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// 0x00BBGGRR colours. Names go into the skin image in its text colour.
constexpr std::uint32_t NAME_COLOUR = 0x000000;
constexpr std::uint32_t LABEL_FACE = 0xFFFFFF;
constexpr std::uint32_t LABEL_TEXT = 0x1F1F1F;
constexpr std::uint32_t BEVEL_LIGHT = 0xFFFFFF;
constexpr std::uint32_t BEVEL_DARK = 0x5A5A5A;
// The most labels printed from one paint; the rest of a longer list is
// only freed.
constexpr std::size_t MAX_TEXT_LABELS = 1024;
constexpr std::int32_t TOOLTIP_KIND_CHAIN = 7;
constexpr std::int32_t TOOLTIP_KIND_NONE = 2;

// Names and labels share the window's one text font (that of the skin
// image and of the back buffer).
const ui::Font* nameFont() { return interfaceFont().get(); }

// Text in the skin font, pen at the rectangle's top left, clipped to it.
void skinText(ui::Surface& dc, const char* text, const ui::Rect& rect)
{
    SkinUi* ui = skinUi();
    if (ui == nullptr || text == nullptr || text[0] == '\0' || !ui->font.ready())
        return;
    PixelView view{dc.pixels(), dc.width(), dc.height(), dc.pitch()};
    // The glyph copies honour the clip of a repaint through a clipped copy.
    if (dc.hasClip()) {
        const ui::Region clip = dc.drawableRegion();
        if (!clip.intersects(rect))
            return;
    }
    ui->font.drawText(view, ui->skin.picture(), text, SkinRect{rect.left, rect.top, rect.right, rect.bottom}, 0);
}

// A readout's text: whole numbers, or two decimals cut to four characters.
void readoutText(char* out, std::size_t size, float value, std::uint32_t mode)
{
    out[0] = '\0';
    if (mode == 1) {
        const double whole = std::isfinite(value) ? std::trunc(double(value)) : 0.0;
        std::snprintf(out, size, "%d", int(std::clamp(whole, -2147483648.0, 2147483647.0)));
    } else if (mode == 2 || mode == 3) {
        char full[64];
        std::snprintf(full, sizeof full, "%.2f", std::isfinite(value) ? double(value) : 0.0);
        std::snprintf(out, size, "%.4s", full);
    }
}

ControlRecord* recordOfArea(const SkinArea* area) { return panelRecordOf(nullptr, nullptr, area); }

// How many distinct nodes a plug-in's label list holds. A list that runs
// back into itself counts up to where it first returns (Brent's cycle
// finding: constant memory, each link read a bounded number of times).
std::size_t distinctLabels(TextLabel* head)
{
    if (head == nullptr)
        return 0;
    std::size_t nodes = 1;
    std::size_t power = 1;
    std::size_t cycle = 1;
    TextLabel* tortoise = head;
    TextLabel* hare = head->next;
    while (hare != nullptr && hare != tortoise) {
        ++nodes;
        if (power == cycle) {
            tortoise = hare;
            power *= 2;
            cycle = 0;
        }
        hare = hare->next;
        ++cycle;
    }
    if (hare == nullptr)
        return nodes;
    // A ring of `cycle` nodes: the tail before it is where two walks `cycle` apart meet.
    TextLabel* behind = head;
    TextLabel* ahead = head;
    for (std::size_t i = 0; i < cycle; ++i)
        ahead = ahead->next;
    std::size_t tail = 0;
    while (behind != ahead) {
        behind = behind->next;
        ahead = ahead->next;
        ++tail;
    }
    return tail + cycle;
}

// One label: a single line of the skin font, vertically centred in its
// rectangle cut to the area; cut at the area's top it sits on the cut
// rectangle's bottom, cut at the area's last row it hangs from its top.
void printLabel(ui::Surface& dc, const TextLabel& label, const ui::Rect& area)
{
    SkinUi* ui = skinUi();
    if (ui == nullptr || !ui->font.ready())
        return;
    const auto edge = [](std::int32_t origin, std::int32_t offset) {
        return std::int64_t(origin) + offset;
    };
    const std::int64_t top = edge(area.top, label.top);
    const std::int64_t bottom = edge(area.top, label.bottom);
    const std::int64_t left = std::max<std::int64_t>(edge(area.left, label.left), area.left);
    const std::int64_t right = std::min<std::int64_t>(edge(area.left, label.right), area.right);
    const bool cutAbove = top < area.top;
    const bool cutBelow = bottom > area.bottom;
    const ui::Rect cut{std::int32_t(left), std::int32_t(std::max<std::int64_t>(top, area.top)), std::int32_t(right),
                       std::int32_t(std::min<std::int64_t>(bottom, area.bottom))};
    if (left >= right || cut.isEmpty())
        return;
    if (dc.hasClip() && !dc.drawableRegion().intersects(cut))
        return;
    std::int32_t glyphTop = cut.top + (cut.height() - SKIN_GLYPH_HEIGHT) / 2;
    if (cutAbove && !cutBelow)
        glyphTop = cut.bottom - SKIN_GLYPH_HEIGHT;
    else if (cutBelow && !cutAbove)
        glyphTop = cut.top;
    // Single-line: line breaks print nothing.
    char text[PLUGIN_NAME_LENGTH];
    std::size_t n = 0;
    for (std::size_t i = 0; i < PLUGIN_NAME_LENGTH - 1 && label.text[i] != '\0'; ++i)
        if (label.text[i] != '\n' && label.text[i] != '\r')
            text[n++] = label.text[i];
    text[n] = '\0';
    // The glyphs go into a view of the cut rectangle alone, so a line taller
    // than it loses its rows outside.
    const PixelView whole{dc.pixels(), dc.width(), dc.height(), dc.pitch()};
    const ui::Rect inside = ui::intersectRect(cut, ui::Rect{0, 0, whole.width, whole.height});
    if (inside.isEmpty())
        return;
    const PixelView view{whole.pixels + std::size_t(inside.top) * std::size_t(whole.pitch) + std::size_t(inside.left),
                         inside.width(), inside.height(), whole.pitch};
    const std::int32_t y = glyphTop - inside.top;
    ui->font.drawText(view, ui->skin.picture(), text,
                      SkinRect{cut.left - inside.left, y, cut.right - inside.left, y + SKIN_GLYPH_HEIGHT}, 0);
}

}  // namespace

void drawPanelName(const char* name, const ui::Rect& band, bool centred)
{
    SkinUi* ui = skinUi();
    const ui::Font* font = nameFont();
    if (ui == nullptr || font == nullptr || name == nullptr || name[0] == '\0' || band.isEmpty())
        return;
    ui::Surface canvas = ui->skin.canvas();
    if (canvas.isEmpty())
        return;
    // The window part of the skin image only: the pictures below stay untouched.
    canvas.setClipRect(ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT});
    const std::uint32_t format = ui::TEXT_SINGLELINE | ui::TEXT_VCENTRE | (centred ? ui::TEXT_CENTRE : ui::TEXT_LEFT);
    std::string text(name, strnlen(name, PLUGIN_NAME_LENGTH));
    (void)font->draw(canvas, text, band, NAME_COLOUR, format);
}

std::string readoutString(float value, std::uint32_t mode)
{
    char text[16];
    readoutText(text, sizeof text, value, mode);
    return text;
}

void drawEffectReadouts(ui::Surface* dc)
{
    SkinUi* ui = skinUi();
    EffectRecord* effect = panelEffect();
    ui::Rect panel;
    if (dc == nullptr || ui == nullptr || effect == nullptr || !ui->areaRect(AREA_CONTROLS, panel))
        return;
    std::int32_t walked = 0;
    for (ControlRecord* c = effect->controls; c != nullptr && walked < maxControlsPerEffect; c = c->next, ++walked) {
        if (c->type != CONTROL_READOUT)
            continue;
        const ControlRecord* last = lastLinkedControl(c);
        const std::int32_t x = panel.left + std::clamp(c->x, -4096, 4096);
        const std::int32_t y = panel.top + std::clamp(c->y, -4096, 4096);
        const ui::Rect box{x + 5, y + 3, x + 25, y + 10};
        dc->fillRect(box, 0);
        skinText(*dc, readoutString(last != nullptr ? last->value : c->value, c->readoutMode).c_str(), box);
    }
}

void drawCustomArea(ui::Surface* dc, SkinArea* area)
{
    ControlRecord* c = recordOfArea(area);
    EffectRecord* effect = panelEffect();
    if (dc == nullptr || c == nullptr || effect == nullptr || c->type != CONTROL_CUSTOM_AREA ||
        c->areaPixels == nullptr || c->drawArea == nullptr)
        return;
    const ui::Rect r = area->rect;
    const std::int32_t w = r.width();
    const std::int32_t h = r.height();
    if (w != c->width || h != c->height || skinUi() == nullptr)
        return;
    for (std::int32_t j = 0; j < h; ++j)
        for (std::int32_t i = 0; i < w; ++i)
            c->areaPixels[std::size_t(j) * std::size_t(w) + std::size_t(i)] = dc->pixel(r.left + i, r.top + j);
    pluginSystem().fillEffectHostFields(*effect);
    TextLabel* labels = c->drawArea(c->areaPixels);
    const ui::Surface pixels = ui::Surface::view(c->areaPixels, w, h, w);
    dc->blit(r.left, r.top, pixels, ui::Rect{0, 0, w, h});
    // The plug-in's list is printed (up to a cap) and every node of it freed
    // once, also when it runs back into itself.
    const std::size_t count = distinctLabels(labels);
    TextLabel* label = labels;
    for (std::size_t i = 0; i < count; ++i) {
        TextLabel* next = label->next;
        if (i < MAX_TEXT_LABELS)
            printLabel(*dc, *label, r);
        std::free(label);
        label = next;
    }
}

void drawTextButton(ui::Surface* dc, SkinArea* area)
{
    const ControlRecord* c = recordOfArea(area);
    if (dc == nullptr || c == nullptr || c->type != CONTROL_LABEL)
        return;
    ui::Rect r = area->rect;
    // A label that starts on the control plate ends at its edge (the Sample
    // Editor's name field is one pixel wider than the room it has there).
    ui::Rect plate;
    if (SkinUi* ui = skinUi(); ui != nullptr && ui->areaRect(AREA_CONTROLS, plate) &&
                               plate.contains(ui::Point{r.left, r.top}))
        r = ui::intersectRect(r, plate);
    if (r.isEmpty())
        return;
    dc->fillRect(r, LABEL_FACE);
    dc->drawLine(r.left, r.top, r.right - 1, r.top, BEVEL_DARK);
    dc->drawLine(r.left, r.top, r.left, r.bottom - 1, BEVEL_DARK);
    dc->drawLine(r.left, r.bottom - 1, r.right, r.bottom - 1, BEVEL_LIGHT);
    dc->drawLine(r.right - 1, r.top, r.right - 1, r.bottom - 1, BEVEL_LIGHT);
    if (const ui::Font* font = nameFont()) {
        // A line box taller than the face sits on its bottom: the clip then
        // takes the empty rows above the capitals, not the underscores.
        const ui::Rect inner{r.left + 2, r.top + 1, r.right - 2, r.bottom - 1};
        const std::uint32_t vertical = font->lineHeight() > inner.height() ? ui::TEXT_BOTTOM : ui::TEXT_VCENTRE;
        (void)font->draw(*dc, std::string(c->name, strnlen(c->name, PLUGIN_NAME_LENGTH)), inner, LABEL_TEXT,
                         ui::TEXT_SINGLELINE | vertical | ui::TEXT_CENTRE);
    }
}

void drawEffectTitle(ui::Surface* dc)
{
    SkinUi* ui = skinUi();
    ui::Rect r;
    if (dc == nullptr || ui == nullptr || !ui->areaRect(AREA_EFFECT_TITLE, r))
        return;
    dc->fillRect(r, 0);
    const EffectRecord* effect = panelEffect();
    if (effect == nullptr)
        return;
    const std::string name(effect->name, strnlen(effect->name, PLUGIN_NAME_LENGTH));
    const std::int32_t glyphs = SKIN_GLYPH_HEIGHT;
    const std::int32_t top = r.top + std::max(0, (r.height() - glyphs) / 2);
    skinText(*dc, name.c_str(), ui::Rect{r.left + 2, top, r.right - 2, r.bottom});
}

void paintEffectPanel(ui::Surface& backBuffer, const ui::Region& region)
{
    SkinUi* ui = skinUi();
    if (ui == nullptr || !pluginSystem().isSetUp())
        return;
    ui::Rect r;
    if (ui->areaRect(AREA_CONTROLS, r) && region.intersects(r))
        drawEffectReadouts(&backBuffer);
    if (ui->areaRect(AREA_EFFECT_TITLE, r) && region.intersects(r))
        drawEffectTitle(&backBuffer);
    // A plug-in may place its areas anywhere: each is painted when it is dirty.
    for (SkinArea* a = ui->areas; a != nullptr; a = a->next) {
        if (!region.intersects(a->rect))
            continue;
        if (a->id >= PANEL_CUSTOM_AREA_ID && a->id < PANEL_LABEL_AREA_ID)
            drawCustomArea(&backBuffer, a);
        else if (a->id >= PANEL_LABEL_AREA_ID && a->id <= PANEL_LAST_AREA_ID)
            drawTextButton(&backBuffer, a);
    }
}

void drawSkinBevel(PixelView& dest, SkinControl* control, std::int32_t pictureX, std::int32_t pictureY,
                   SkinImage& skin)
{
    // The progress box's Cancel is the same kind of face.
    drawProgressButton(dest, control, pictureX, pictureY, skin);
}

const SkinTooltip* effectChainTooltip(std::int32_t controlId)
{
    static char text[128];
    static SkinTooltip record;
    text[0] = '\0';
    record = SkinTooltip{text, TOOLTIP_KIND_NONE};
    if (controlId != BUTTON_EFFECT_CHAIN)
        return &record;
    const TrackInterface* ti = trackInterface();
    const TimedItem* selected = ti != nullptr && ti->currentSong != nullptr ? ti->currentSong->singleSelection()
                                                                            : nullptr;
    if (selected != nullptr && selected->isTrack()) {
        const char* source = selected->sample != nullptr ? selected->sample->name.c_str() : "";
        std::snprintf(text, sizeof text, "Arrange effects on %s.", source);
    } else {
        std::snprintf(text, sizeof text, "Arrange effects on marked box.");
    }
    record.cursorKind = TOOLTIP_KIND_CHAIN;
    return &record;
}

const SkinTooltip* effectChainTooltipFor(std::uintptr_t instance, std::int32_t id, std::int32_t x, std::int32_t y)
{
    (void)instance;
    (void)x;
    (void)y;
    return effectChainTooltip(id);
}
