#pragma once
// Inside the window layer: the rows of text and data that list boxes and
// combo boxes keep in their ControlState, and the item messages both answer
// the same way (add, delete, select, count, get text, get and set data).
// Each control maps its own message numbers (LB_*, CB_*) through an
// ItemMessages table and does its own drawing and scrolling afterwards.
// UI thread only, like the window procedures that call it.
#include "platform/window/LayerState.h"

#include <cstdint>

namespace ui::detail {

// One control kind's numbers for the shared item messages.
struct ItemMessages {
    std::uint32_t addString;
    std::uint32_t deleteString;
    std::uint32_t setCurrentSelection;
    std::uint32_t getCurrentSelection;
    std::uint32_t getCount;
    std::uint32_t getText;
    std::uint32_t getItemData;
    std::uint32_t setItemData;
    std::intptr_t error;  // the result for a bad index
};

// What an answered message changed, for the control's redraw.
enum class ItemChange { none, added, removed, selected };

struct ItemReply {
    MessageResult result = 0;
    ItemChange change = ItemChange::none;
};

// Answers `message` when it is one of `ids` and returns true; returns false
// (touching nothing) for any other message.
[[nodiscard]] bool answerItemMessage(ControlState& c, const ItemMessages& ids, std::uint32_t message,
                                     MessageParam first, MessageParam second, ItemReply* reply);

}  // namespace ui::detail
