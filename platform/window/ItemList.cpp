// The item messages shared by list boxes and combo boxes. `first` is the row
// index (signed, pointer-wide); `second` carries a string pointer or data.
#include "platform/window/ItemList.h"

namespace ui::detail {

bool answerItemMessage(ControlState& c, const ItemMessages& ids, std::uint32_t message, MessageParam first,
                       MessageParam second, ItemReply* reply) {
    const std::int32_t count = std::int32_t(c.items.size());
    const auto index = static_cast<std::intptr_t>(first);
    // The index is compared at full pointer width before any narrowing, so -1 or a value beyond 32
    // bits is refused instead of wrapping round to a real row.
    const bool valid = index >= 0 && index < count;
    ItemReply out;
    if (message == ids.addString) {
        // A null string adds an empty row, and the row's data starts at 0 until setItemData gives
        // it a value.
        c.items.push_back({second != 0 ? reinterpret_cast<const char*>(second) : "", 0});
        out = {MessageResult(c.items.size() - 1), ItemChange::added};
    } else if (message == ids.deleteString) {
        if (!valid) {
            out.result = ids.error;
        } else {
            c.items.erase(c.items.begin() + index);
            // The selection follows its row, not its number: with row 4 selected, deleting row 2
            // makes it 3, and deleting row 4 itself leaves nothing selected.
            if (c.selected == index)
                c.selected = -1;
            else if (c.selected > index)
                --c.selected;
            out = {MessageResult(c.items.size()), ItemChange::removed};
        }
    } else if (message == ids.setCurrentSelection) {
        // Set by the program: the control sends no notification.
        c.selected = valid ? std::int32_t(index) : -1;
        // A bad index, such as -1, clears the selection and returns the error, but still reports a
        // change so that the control redraws.
        out = {valid ? index : ids.error, ItemChange::selected};
    } else if (message == ids.getCurrentSelection) {
        out.result = c.selected;
    } else if (message == ids.getCount) {
        out.result = count;
    } else if (message == ids.getText) {
        // `second` must point to a std::string, not a character buffer. The result is the text's
        // length in bytes.
        if (!valid || second == 0) {
            out.result = ids.error;
        } else {
            *reinterpret_cast<std::string*>(second) = c.items[std::size_t(index)].text;
            out.result = MessageResult(c.items[std::size_t(index)].text.size());
        }
    } else if (message == ids.getItemData) {
        out.result = valid ? MessageResult(c.items[std::size_t(index)].data) : ids.error;
    } else if (message == ids.setItemData) {
        if (!valid) {
            out.result = ids.error;
        } else {
            c.items[std::size_t(index)].data = second;
        }
    } else {
        return false;
    }
    *reply = out;
    return true;
}

}  // namespace ui::detail
