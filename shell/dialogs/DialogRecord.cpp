/*
 * Converts a plug-in's dialog record into the window layer's template. The header fields are
 * checked first, then the items are converted one by one into `controls`, and the template is
 * written only after the last item has passed. The template refers to `controls`, so the vector
 * must not be changed while the template is in use.
 */
#include "shell/dialogs/DialogRecord.h"

namespace {

constexpr std::int32_t DEFAULT_FONT_HEIGHT = -11;

// The record's kinds in the layer's order.
constexpr ui::ControlKind KINDS[] = {
    ui::ControlKind::staticText, ui::ControlKind::pushButton, ui::ControlKind::edit,
    ui::ControlKind::listBox,    ui::ControlKind::comboBox,   ui::ControlKind::checkBox,
    ui::ControlKind::trackbar,   ui::ControlKind::groupBox,   ui::ControlKind::picture,
};

ui::Rect rectOf(const PluginRect& r) { return ui::Rect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

bool dialogTemplateFromRecord(const PluginDialogTemplate* record, std::vector<ui::DialogControl>& controls,
                              ui::DialogTemplate& dialogTemplate)
{
    if (record == nullptr || record->magic != PLUGIN_DIALOG_MAGIC)
        return false;
    // Bounds the count before it is used to reserve memory and to walk the items.
    if (record->itemCount < 0 || record->itemCount > PLUGIN_DIALOG_MAX_ITEMS)
        return false;
    if (record->itemCount > 0 && record->items == nullptr)
        return false;
    controls.clear();
    controls.reserve(std::size_t(record->itemCount));
    for (std::int32_t i = 0; i < record->itemCount; ++i) {
        const PluginDialogItem& item = record->items[i];
        // The kind indexes KINDS, so only 0 to 8 pass. On failure `controls` keeps the items
        // converted so far and the template is untouched.
        if (item.kind < 0 || std::size_t(item.kind) >= std::size(KINDS))
            return false;
        controls.push_back({KINDS[item.kind], item.id, item.text, rectOf(item.rect), item.style});
    }
    dialogTemplate = ui::DialogTemplate{};
    dialogTemplate.caption = record->caption;
    dialogTemplate.rect = rectOf(record->rect);
    dialogTemplate.style = record->style;
    dialogTemplate.controls = controls;
    dialogTemplate.fontFace = record->fontFace;
    dialogTemplate.fontHeight = record->fontHeight != 0 ? record->fontHeight : DEFAULT_FONT_HEIGHT;
    return true;
}
