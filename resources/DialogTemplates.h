#pragma once
// The program's dialog resources as window-layer templates: 105 the
// sample's tray name, 109 the options dialog's frame, 125 the About box, 129
// the plug-in visibility dialog; and the About box's texts. Sizes are in
// pixels, from the dialog units of an 8-point "MS Sans Serif" dialog (a
// horizontal unit 1.5 pixels, a vertical one 1.625).
//
// Constant data; any thread.

#include "platform/window/DialogTemplate.h"
#include "platform/window/WindowMessages.h"

#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::uint32_t DIALOG_TRAY_NAME = 105;
inline constexpr std::uint32_t DIALOG_OPTIONS = 109;
inline constexpr std::uint32_t DIALOG_ABOUT = 125;
inline constexpr std::uint32_t DIALOG_PLUGIN_VISIBILITY = 129;

// Control ids the dialogs' procedures use.
inline constexpr std::int32_t DIALOG_ID_TRAY_NAME_EDIT = 1000;
inline constexpr std::int32_t DIALOG_ID_ABOUT_WEB = 6;
inline constexpr std::int32_t DIALOG_ID_HIDDEN_LIST = 1002;
inline constexpr std::int32_t DIALOG_ID_VISIBLE_LIST = 1003;
inline constexpr std::int32_t DIALOG_ID_SHOW = 1006;
inline constexpr std::int32_t DIALOG_ID_HIDE = 1007;
inline constexpr std::int32_t DIALOG_ID_UP = 1015;
inline constexpr std::int32_t DIALOG_ID_DOWN = 1016;

// The template of a dialog resource; null for other ids.
[[nodiscard]] const ui::DialogTemplate* dialogTemplateResource(std::uint32_t id);

// The About box's "Notes" lines, in order.
[[nodiscard]] std::span<const std::string_view> aboutTexts();
