#pragma once
// The effect picker: a popup list of the effects the user has not hidden
// (the plug-in system's visible order), opened by the PlugPick control, the
// effect title or a major plug-in. It is two areas made on demand, the list
// (23) and its scroll bar (27, with a slider), sized from skin areas 22 and
// 26. A click on a row makes that effect current on the selected object.
//
// Threads: the UI thread, under the UI lock (commands, mouse and painting).
// Ownership: the areas and the slider belong to the SkinUi's lists while the
// popup is open; closeEffectPicker removes them.
#include "platform/window/Surface.h"

#include <cstdint>

struct EffectRecord;
struct PixelView;

inline constexpr std::int32_t AREA_ID_PICKER_LIST = 23;
inline constexpr std::int32_t AREA_ID_PICKER_SCROLL = 27;
// Pixels per row of the list.
inline constexpr std::int32_t PICKER_ROW_HEIGHT = 13;
// The highlighted row's fill (0x00BBGGRR: dark blue).
inline constexpr std::uint32_t PICKER_HIGHLIGHT_COLOUR = 0xA00000;

// Opens the popup with its top-left corner at (x, y); inside the track area
// it is moved so that it ends inside the track view. Reopening replaces it.
void openEffectPicker(std::int32_t x, std::int32_t y);
// Removes the popup's slider and areas and marks their place dirty.
void closeEffectPicker();
// A left click at window position (x, y) on the list.
void effectPickerClick(std::int32_t x, std::int32_t y);
// The pointer is over the list: the row under it becomes the highlighted one.
void effectPickerHover(std::int32_t areaId, std::int32_t x, std::int32_t y);
// Paints the popup into the back buffer (nothing while it is closed).
void drawEffectPicker(PixelView& dest);

// What a chosen row is handed to: openEffect of the effect panel unless
// replaced (tests); null restores it.
using EffectPickerChoice = void (*)(EffectRecord* effect);
void setEffectPickerChoice(EffectPickerChoice choice);

// What the popup shows now; for tests and the painter.
// The first row shown (the scroll position), 0 while closed.
[[nodiscard]] std::int32_t effectPickerFirstRow();
// Rows of the standard height that fit into a list of `height` pixels.
[[nodiscard]] std::int32_t effectPickerRowsThatFit(std::int32_t height);
// The first row shown for a highlighted row: lowered so that the list is
// full near its end, never below 0.
[[nodiscard]] std::int32_t effectPickerFirstRowFor(std::int32_t highlighted, std::int32_t visibleCount,
                                                   std::int32_t rows);
