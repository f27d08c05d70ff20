/*
 * Shows a popup list of the visible effects and hands the clicked one to a hook or to openEffect.
 * Opening makes a list area, a bar area and a slider on the bar; closing removes them. The scroll
 * position lives in the slider alone, and painting, hover and click each read the first row from
 * it. Hover writes ui->pickerHighlight and painting reads it, while ui->pickerOpen makes all three
 * do nothing once the popup is closed. Rows are positions in the visible order, which must be
 * looked up to get an effect's index.
 */
#include "shell/effects/EffectPicker.h"

#include "engine/plugins/PluginSystem.h"
#include "platform/window/Font.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinTables.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/TrackInterface.h"

#include <algorithm>

namespace {

// Null means that a click goes to openEffect.
EffectPickerChoice choiceHook = nullptr;

// Skin areas that give the popup its size and backgrounds.
constexpr std::int32_t AREA_LIST_PICTURE = 22;
constexpr std::int32_t AREA_SCROLL_PICTURE = 26;
// The list area's state while the popup exists.
constexpr std::int32_t PICKER_AREA_STATE = 1;
// Text colours (0x00BBGGRR).
constexpr std::uint32_t TEXT_NORMAL = 0x000000;
constexpr std::uint32_t TEXT_HIGHLIGHTED = 0xFFFFFF;

// Installed as the list area's tooltip function, so pointer movement over the list reaches the
// highlight. It returns null because the list has no tooltip of its own.
const SkinTooltip* hoverCallback(std::uintptr_t, std::int32_t id, std::int32_t x, std::int32_t y)
{
    effectPickerHover(id, x, y);
    return nullptr;
}

// A repaint is enough here: the painter asks the slider for the first row, so there is no second
// copy of the scroll position to update.
void scrolled(Slider*, std::int32_t)
{
    if (SkinUi* ui = skinUi())
        ui->invalidateArea(AREA_ID_PICKER_LIST);
}

// Copies a picture of the skin image onto a window rectangle of the same size.
void copySkinRect(const SkinPicture& skin, PixelView& dest, const ui::Rect& from, const ui::Rect& to)
{
    if (skin.colour == nullptr || dest.pixels == nullptr)
        return;
    // The smaller of the two sizes is copied, so a mismatch neither stretches the picture nor runs
    // outside either rectangle.
    const std::int32_t w = std::min(from.width(), to.width());
    const std::int32_t h = std::min(from.height(), to.height());
    for (std::int32_t j = 0; j < h; ++j) {
        const std::int32_t sy = from.top + j;
        const std::int32_t dy = to.top + j;
        // Rows and pixels outside either image are skipped one by one, so a popup partly off the
        // window still paints the part that is inside.
        if (sy < 0 || sy >= skin.height || dy < 0 || dy >= dest.height)
            continue;
        for (std::int32_t i = 0; i < w; ++i) {
            const std::int32_t sx = from.left + i;
            const std::int32_t dx = to.left + i;
            if (sx < 0 || sx >= skin.width || dx < 0 || dx >= dest.width)
                continue;
            // The window picture steps by its pitch, which may differ from its width; the skin
            // image has no gap between rows and steps by its width.
            dest.pixels[std::size_t(dy) * std::size_t(dest.pitch) + std::size_t(dx)] =
                skin.colour[std::size_t(sy) * std::size_t(skin.width) + std::size_t(sx)];
        }
    }
}

}  // namespace

void setEffectPickerChoice(EffectPickerChoice choice) { choiceHook = choice; }

std::int32_t effectPickerRowsThatFit(std::int32_t height)
{
    // Two pixels go to the list's edge, one of them the top line that hover and painting skip. A
    // height of 132 gives (132 - 2) / 13 = 10 rows; the outer max keeps very small or negative
    // heights at 0.
    return std::max(0, (height - 2) / PICKER_ROW_HEIGHT);
}

std::int32_t effectPickerFirstRowFor(std::int32_t highlighted, std::int32_t count, std::int32_t rows)
{
    // With 20 effects and 10 rows, highlighted row 18 gives min(18, 10) = 10, so rows 10 to 19
    // show. With 5 effects the limit is 5 - 10 = -5, which the outer max raises to 0.
    return std::max(0, std::min(highlighted, count - rows));
}

std::int32_t effectPickerFirstRow()
{
    // The slider's lower value is the scroll position; it is cut to a whole row, so the list moves
    // by full rows.
    const Slider* slider = Slider::findForArea(AREA_ID_PICKER_SCROLL);
    return slider != nullptr ? std::max(0, std::int32_t(Slider::thumbValue(slider, 0))) : 0;
}

void openEffectPicker(std::int32_t x, std::int32_t y)
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return;
    const SkinArea* listPicture = ui->findArea(AREA_LIST_PICTURE);
    const SkinArea* scrollPicture = ui->findArea(AREA_SCROLL_PICTURE);
    if (listPicture == nullptr || scrollPicture == nullptr)
        return;
    // An open popup is removed first, so there is never a second pair of areas with the same ids.
    if (ui->pickerOpen != 0)
        closeEffectPicker();
    const std::int32_t listWidth = listPicture->rect.width();
    const std::int32_t height = listPicture->rect.height();
    const std::int32_t scrollWidth = scrollPicture->rect.width();

    // Inside the track area the popup stays within the track view.
    if (const SkinArea* tracks = ui->findArea(AREA_ID_TRACKS); tracks != nullptr && tracks->contains(x, y))
        if (const TrackInterface* ti = trackInterface()) {
            // The scroll bar sits to the right of the list, so both widths count. With a right
            // edge of 800, a list of 150 and a bar of 12, x is at most 638. The popup is only
            // moved left or up, never right or down.
            x = std::min(x, ti->trackAreaRight - listWidth - scrollWidth);
            y = std::min(y, ti->trackAreaBottom - height);
        }

    SkinArea* list = ui->createArea();
    list->id = AREA_ID_PICKER_LIST;
    list->rect = ui::Rect{x, y, x + listWidth, y + height};
    list->state = PICKER_AREA_STATE;
    list->kind = listPicture->kind;
    list->tooltip = hoverCallback;
    SkinArea* bar = ui->createArea();
    bar->id = AREA_ID_PICKER_SCROLL;
    bar->rect = ui::Rect{list->rect.right, y, list->rect.right + scrollWidth, y + scrollPicture->rect.height()};
    bar->kind = scrollPicture->kind;
    ui->pickerOpen = 1;

    // The current effect's last place in the list is highlighted, else the first row.
    PluginSystem& plugins = pluginSystem();
    // The visible order holds effect indices, so the current effect is first turned into its index
    // and then searched for. A negative index means no match, and row 0 stays highlighted.
    const std::span<const std::int32_t> order = plugins.visibleEffects();
    const std::int32_t count = std::int32_t(order.size());
    const std::int32_t current = plugins.indexOfEffect(plugins.currentEffect());
    ui->pickerHighlight = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (current >= 0 && order[std::size_t(i)] == current)
            ui->pickerHighlight = i;
    const std::int32_t rows = effectPickerRowsThatFit(height);
    // The starting scroll position comes from the highlighted row, so the current effect is in
    // view as soon as the popup opens.
    const std::int32_t first = effectPickerFirstRowFor(ui->pickerHighlight, count, rows);

    SliderDesc desc;
    desc.orientation = SLIDER_VERTICAL;
    desc.kind = SLIDER_SCROLL_BAR;
    for (std::size_t i = 0; i < 5; ++i)
        desc.parts[i] = SKIN_SLIDER_SCROLL_BAR.parts[i];
    // The slider is tied to the bar's area, through which the other functions find it and
    // closeEffectPicker destroys it.
    desc.owner = bar;
    desc.minimum = 0.0;
    // The slider counts in rows: its range is the whole list and its thumb the rows in view. For
    // 20 effects, 10 rows and first row 10, the thumb spans 10 to 20.
    desc.maximum = double(count);
    desc.value0 = double(first);
    // A list shorter than the popup gets a thumb over the whole bar.
    desc.value1 = double(first + std::min(rows, count));
    (void)Slider::create(desc, scrolled);
    ui->invalidateRect(list->rect);
    ui->invalidateRect(bar->rect);
}

void closeEffectPicker()
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return;
    // Cleared before anything is removed, so hover, click and painting already treat the popup as
    // closed.
    ui->pickerOpen = 0;
    SkinArea* bar = ui->findArea(AREA_ID_PICKER_SCROLL);
    // The slider goes before its area, because it is looked up through the area's pointer, which
    // is no use after deleteArea.
    if (bar != nullptr)
        Slider::destroyForArea(bar);
    ui->deleteArea(bar);
    ui->deleteArea(ui->findArea(AREA_ID_PICKER_LIST));
}

void effectPickerHover(std::int32_t areaId, std::int32_t x, std::int32_t y)
{
    SkinUi* ui = skinUi();
    const SkinArea* list = ui != nullptr ? ui->findArea(areaId) : nullptr;
    if (list == nullptr || ui->pickerOpen == 0)
        return;
    // Row i on the screen is row first + i of the list. Over blank space below a short list the
    // highlight moves past the last effect, and the painter then shows no row highlighted.
    const std::int32_t first = effectPickerFirstRow();
    const std::int32_t rows = effectPickerRowsThatFit(list->rect.height());
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::int32_t top = list->rect.top + 1 + PICKER_ROW_HEIGHT * i;
        if (x >= list->rect.left && x < list->rect.right - 1 && y >= top && y < top + PICKER_ROW_HEIGHT) {
            // Repaints only when the row changes, as this runs repeatedly while the pointer moves
            // within one row.
            if (ui->pickerHighlight != first + i) {
                ui->pickerHighlight = first + i;
                ui->invalidateArea(AREA_ID_PICKER_LIST);
            }
            return;
        }
    }
}

void effectPickerClick(std::int32_t x, std::int32_t y)
{
    (void)x;
    SkinUi* ui = skinUi();
    if (ui == nullptr || ui->pickerOpen == 0)
        return;
    PluginSystem& plugins = pluginSystem();
    const std::span<const std::int32_t> order = plugins.visibleEffects();
    const std::int32_t count = std::int32_t(order.size());
    const SkinArea* list = ui->findArea(AREA_ID_PICKER_LIST);
    // With no effects to choose from, a click simply closes the popup.
    if (count == 0 || list == nullptr) {
        closeEffectPicker();
        return;
    }
    const std::int32_t first = effectPickerFirstRow();
    const std::int32_t rows = list->rect.height() / PICKER_ROW_HEIGHT;
    // Stops at the end of the list, so a click on blank space below the last effect chooses
    // nothing and leaves the popup open.
    for (std::int32_t row = first; row < first + rows && row < count; ++row) {
        const std::int32_t top = list->rect.top + PICKER_ROW_HEIGHT * (row - first);
        if (y >= top && y < top + PICKER_ROW_HEIGHT) {
            EffectRecord* chosen = plugins.effect(order[std::size_t(row)]);
            // The choice is made while the popup still exists; the popup closes after it,
            // whichever function took the effect.
            if (choiceHook != nullptr)
                choiceHook(chosen);
            else
                openEffect(chosen);
            closeEffectPicker();
            return;
        }
    }
}

void drawEffectPicker(PixelView& dest)
{
    SkinUi* ui = skinUi();
    if (ui == nullptr || ui->pickerOpen == 0)
        return;
    const SkinArea* list = ui->findArea(AREA_ID_PICKER_LIST);
    const SkinArea* bar = ui->findArea(AREA_ID_PICKER_SCROLL);
    const SkinArea* listPicture = ui->findArea(AREA_LIST_PICTURE);
    const SkinArea* scrollPicture = ui->findArea(AREA_SCROLL_PICTURE);
    if (list == nullptr || bar == nullptr || listPicture == nullptr || scrollPicture == nullptr)
        return;
    const SkinPicture skin = ui->skin.picture();
    // Painting goes from back to front: both backgrounds, the slider, then the highlight and
    // names. Another order would cover the text.
    copySkinRect(skin, dest, listPicture->rect, list->rect);
    copySkinRect(skin, dest, scrollPicture->rect, bar->rect);
    if (const Slider* slider = Slider::findForArea(AREA_ID_PICKER_SCROLL))
        Slider::draw(dest, skin, *slider);

    PluginSystem& plugins = pluginSystem();
    const std::span<const std::int32_t> order = plugins.visibleEffects();
    const std::int32_t count = std::int32_t(order.size());
    const std::int32_t first = effectPickerFirstRow();
    const std::int32_t rows = effectPickerRowsThatFit(list->rect.height());
    // Written into the window's picture: the window's one text font.
    const ui::Font* font = interfaceFont().get();
    ui::Surface surface = ui::Surface::view(dest.pixels, dest.width, dest.height, dest.pitch);
    // Keeps long effect names from running over the scroll bar or the rest of the window.
    surface.setClipRect(list->rect);
    for (std::int32_t row = first; row - first < rows && row < count; ++row) {
        const std::int32_t top = list->rect.top + 1 + PICKER_ROW_HEIGHT * (row - first);
        const ui::Rect rect{list->rect.left + 2, top, list->rect.right - 2, top + PICKER_ROW_HEIGHT};
        const bool highlighted = row == ui->pickerHighlight;
        // The bar is filled before the name is drawn over it, and it shows even when there is no
        // font.
        if (highlighted)
            surface.fillRect(rect, PICKER_HIGHLIGHT_COLOUR);
        const EffectRecord* effect = plugins.effect(order[std::size_t(row)]);
        if (font != nullptr && effect != nullptr)
            (void)font->draw(surface, effect->name, rect, highlighted ? TEXT_HIGHLIGHTED : TEXT_NORMAL,
                             ui::TEXT_SINGLELINE | ui::TEXT_VCENTRE | ui::TEXT_LEFT);
    }
}
