#pragma once
// What the transport shows in the window apart from its buttons: the
// play-time display (skin area 85). The players write the time from the
// refresh timer (inside the timer's listener lock, where the UI lock must
// not be awaited) or from the UI thread; the repaint draws it. So the text
// lives here behind a small lock of its own that is never held while
// waiting for anything else, and the writer only marks the area in its own
// thread's dirty region.
//
// One static instance (transportDisplay()). Threads: setPlayTime from any
// thread; draw on the UI thread during the repaint.

#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinFont.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

inline constexpr std::int32_t AREA_ID_PLAY_TIME = 85;

class TransportDisplay {
public:
    static constexpr std::size_t TEXT_CAPACITY = 32;
    // The text's right edge lies this far inside the area's right edge.
    static constexpr std::int32_t RIGHT_INSET = 2;

    // Any thread: takes the text (cut to TEXT_CAPACITY - 1) and adds the
    // display's rectangle to the calling thread's dirty region.
    void setPlayTime(std::string_view text);
    // Any thread: a text that an editor draws over the display (the time under
    // the mouse while a loop marker is dragged), from its left edge; it shows
    // until the next play time is set.
    void setOverlay(std::string_view text);
    [[nodiscard]] std::string playTime() const;
    // The display's rectangle in the window (from the area table).
    [[nodiscard]] static SkinRect playTimeRect();
    // UI thread, repaint: fills the display black and draws the text in the
    // skin font right-aligned RIGHT_INSET pixels from its right edge.
    void draw(PixelView dest, const SkinPicture& skin, const SkinFont& font) const;

private:
    mutable std::mutex mutex;
    // The play position starts at 0.
    std::array<char, TEXT_CAPACITY> text{'0', '0', ':', '0', '0', ':', '0', '0', ':', '0', '0'};
    bool rightAligned = true;

    void store(std::string_view value, bool right);
};

[[nodiscard]] TransportDisplay& transportDisplay();
