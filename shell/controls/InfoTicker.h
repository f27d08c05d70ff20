#pragma once
// The information line: shows the tooltip of whatever is under the mouse in
// the skin font and scrolls a text wider than its rectangle. A new text rests
// for a second at its start, then moves one pixel left every 50 ms; copies
// follow each other with a 10-pixel gap.
//
// Threads: setText, setRect and draw run on the UI thread; tick runs on the
// refresh timer thread and touches only atomics (the scroll position, the
// time of the last step and whether there is a text), so it needs no lock.
// A scroll step that meets a draw's wrap-around may be lost; it is redrawn
// at the next step.

#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinFont.h"

#include <array>
#include <atomic>
#include <cstdint>

class InfoTicker {
public:
    inline static constexpr std::int32_t GAP = 10;
    inline static constexpr std::uint32_t REST_MS = 1000;
    inline static constexpr std::uint32_t STEP_MS = 50;
    inline static constexpr std::size_t TEXT_CAPACITY = 4096;

    // Offsets at which the last draw put the text (at most two copies).
    struct DrawnCopies {
        std::int32_t count = 0;
        std::int32_t offsets[2] = {0, 0};
    };

    // Takes a new text (cut to TEXT_CAPACITY - 1 characters). True when it
    // differs from the one waiting: the caller then redraws the rectangle.
    [[nodiscard]] bool setText(const char* text);
    // Taken when not empty.
    void setRect(const SkinRect& rect);
    // The line's rectangle, or null while it is empty.
    [[nodiscard]] const SkinRect* rect() const;
    // now: a millisecond tick count. True when a scroll step is due (redraw).
    [[nodiscard]] bool tick(std::uint32_t now);
    // Draws the current text into dest, clipped to the rectangle.
    DrawnCopies draw(PixelView dest, const SkinPicture& skin, const SkinFont& font);

    [[nodiscard]] std::int32_t scroll() const { return scroll_.load(std::memory_order_relaxed); }
    [[nodiscard]] const char* text() const { return text_.data(); }

private:
    std::atomic<std::int32_t> scroll_{0};
    std::atomic<std::uint32_t> lastTick_{0};
    std::atomic<bool> hasText_{false};
    std::atomic<bool> hasRect_{false};
    SkinRect rect_{};
    bool pending_ = false;
    std::array<char, TEXT_CAPACITY> text_{};
    std::array<char, TEXT_CAPACITY> pendingText_{};
};
