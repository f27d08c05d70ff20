/*
 * Runs the fades of controls in a fixed set of slots, where ids[i] names the control of entries[i]
 * and 0 marks a free slot. The used entries are also linked in the order they were started, and
 * advance walks that list to move each fade one step, collect its rectangle and retire it at the
 * end.
 */
#include "shell/controls/HoverFades.h"

#include <cstdlib>

const HoverFade* HoverFades::find(std::int32_t controlId) const
{
    // 0 would otherwise match a free slot.
    if (controlId < 1)
        return nullptr;
    for (std::size_t i = 0; i < CAPACITY; ++i)
        if (ids[i] == std::uint16_t(controlId))
            return &entries[i];
    return nullptr;
}

void HoverFades::start(std::int32_t controlId, const ui::Rect& rect, std::int32_t direction)
{
    // Ids are stored in 16 bits: 65536 would be cut to 0, the mark of a free slot.
    if (controlId < 1 || controlId > 0xFFFF)
        return;
    for (std::size_t i = 0; i < CAPACITY; ++i) {
        if (ids[i] == std::uint16_t(controlId)) {
            // A control already fading keeps its slot, rectangle and place in the list; only its
            // direction changes and its steps count from 0 again.
            entries[i].direction = direction;
            entries[i].step = 0;
            return;
        }
    }
    // With every slot taken this loop finds nothing and no fade starts.
    for (std::size_t i = 0; i < CAPACITY; ++i) {
        if (ids[i] != 0)
            continue;
        ids[i] = std::uint16_t(controlId);
        HoverFade& e = entries[i];
        e = HoverFade{};
        e.left = rect.left;
        e.top = rect.top;
        e.right = rect.right;
        e.bottom = rect.bottom;
        e.width = rect.width();
        e.height = rect.height();
        e.controlId = controlId;
        e.direction = direction;
        e.prev = last;
        if (last != nullptr)
            last->next = &e;
        else
            first = &e;
        last = &e;
        count.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
}

void HoverFades::unlink(std::size_t index)
{
    HoverFade& e = entries[index];
    if (e.prev != nullptr)
        e.prev->next = e.next;
    else
        first = e.next;
    if (e.next != nullptr)
        e.next->prev = e.prev;
    else
        last = e.prev;
    // Cleared only after the neighbours are joined, because this wipes the entry's own links.
    e = HoverFade{};
    ids[index] = 0;
    count.fetch_sub(1, std::memory_order_acq_rel);
}

void HoverFades::end(std::int32_t controlId)
{
    if (controlId < 1)
        return;
    for (std::size_t i = 0; i < CAPACITY; ++i) {
        if (ids[i] == std::uint16_t(controlId)) {
            unlink(i);
            return;
        }
    }
}

std::vector<HoverFades::Finished> HoverFades::advance(std::vector<ui::Rect>& dirty)
{
    std::vector<Finished> done;
    if (first == nullptr)
        return done;
    for (HoverFade* e = first; e != nullptr; e = e->next) {
        // Added for finishing fades too, so their last step is repainted; what the caller already
        // collected stays.
        dirty.push_back(ui::Rect{e->left, e->top, e->right, e->bottom});
        e->step += e->direction;
    }
    for (HoverFade* e = first; e != nullptr;) {
        // Read before unlink, which clears the entry and its link.
        HoverFade* next = e->next;
        // The sign of step tells the direction: a fade with direction -1 ends at -FADE_STEPS and
        // is reported with true.
        if (std::abs(e->step) >= FADE_STEPS) {
            done.push_back({e->controlId, e->step < 0});
            unlink(std::size_t(e - entries.data()));
        }
        e = next;
    }
    return done;
}
