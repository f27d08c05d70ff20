#pragma once
// The hover fade list of the buttons: at most 32 entries in the order they
// entered, each with the control's rectangle, its direction (+1 fading in,
// -1 fading out, 0 done) and its step. A button hovered and left within one
// tick is renewed in place, not entered twice. The refresh timer advances
// every entry each tick; one whose |step| reaches FADE_STEPS is done.
//
// Threads: no lock of its own; the refresh timer's animationLock guards it
// (the UI thread changes it under the UI lock and animationLock, the timer
// walks it under both). size() is an atomic, read without the lock to skip
// a tick with nothing to fade.

#include "platform/window/Region.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

struct HoverFade {
    HoverFade* prev = nullptr;
    HoverFade* next = nullptr;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t controlId = 0;
    std::int32_t direction = 0;
    std::int32_t step = 0;
};

class HoverFades {
public:
    static constexpr std::size_t CAPACITY = 32;
    static constexpr std::int32_t FADE_STEPS = 18;

    struct Finished {
        std::int32_t controlId = 0;
        bool outwards = false;
    };

    // Enters the control, or renews its entry (direction taken, step 0).
    // Nothing when all entries are used or the id is below 1.
    void start(std::int32_t controlId, const ui::Rect& rect, std::int32_t direction);
    // Takes the control out; nothing when it is not in the list.
    void end(std::int32_t controlId);
    // One tick: every entry's rectangle goes to `dirty`, steps advance; the
    // entries that are done leave the list and are returned in list order.
    [[nodiscard]] std::vector<Finished> advance(std::vector<ui::Rect>& dirty);

    [[nodiscard]] std::size_t size() const { return count.load(std::memory_order_acquire); }
    // The entry of a control, or null.
    [[nodiscard]] const HoverFade* find(std::int32_t controlId) const;
    [[nodiscard]] const HoverFade* head() const { return first; }

private:
    void unlink(std::size_t index);

    HoverFade* first = nullptr;
    HoverFade* last = nullptr;
    std::array<HoverFade, CAPACITY> entries{};
    std::array<std::uint16_t, CAPACITY> ids{};
    std::atomic<std::size_t> count{0};
};
