#pragma once
// The "Effect chain" tool of the effect panel: a list with one bar per
// effect of the bound box's or track's chain that is switched on and
// processes audio, in chain order. Dragging a pressed bar onto its neighbour
// exchanges the two effects in the chain; a double click opens the effect;
// "Copy chain" and "Paste chain" carry a whole chain from one object to
// another. It is an effect record without `process` and reaches the host
// only through its record (object, selectEffectByName, destroyEffectList,
// copyEffectList, redrawEffectControl), as a plug-in would.
//
// The record's callbacks carry no context, so the editor keeps one state
// for the program (the record, its control block, the chain clipboard, the
// row marks and the pressed row).
//
// Threads: every callback runs on the UI thread under the UI lock. Chain
// edits (the exchange, the paste) take the render lock around the relinking
// only. Ownership: the control block and the clipboard's instances belong
// to the editor; destroy frees both.
#include "engine/plugins/PluginInterface.h"

#include <cstdint>

namespace effectchain {

// Control indices in the editor's list.
inline constexpr std::int32_t CONTROL_LIST = 0;
inline constexpr std::int32_t CONTROL_SCROLL = 1;
inline constexpr std::int32_t CONTROL_COPY = 2;
inline constexpr std::int32_t CONTROL_PASTE = 3;
// Pixels per bar.
inline constexpr std::int32_t ROW_HEIGHT = 13;

// The init function registered in the effect slot of "Effect chain".
std::int32_t init(EffectRecord* record);

// The list's scroll offset y0 (0 or negative) for n listed instances in a
// list whose inner height is `innerHeight`, at scroll bar value `value`.
[[nodiscard]] std::int32_t scrollOffset(std::int32_t innerHeight, std::int32_t listed, double value);

// What tests and the panel's owner may look at.
[[nodiscard]] EffectRecord* record();
[[nodiscard]] EffectInstance* clipboard();
// The row marked as pressed, -1 when none.
[[nodiscard]] std::int32_t markedRow();
// The row remembered at the last release (-1 during a press).
[[nodiscard]] std::int32_t pressedRow();

}  // namespace effectchain
