/*
 * Hands a text from setText to the drawing side and scrolls it when it is too wide. setText fills
 * only a waiting buffer; the next draw makes it the current text and clears the scroll position
 * and step time. Between draws tick lowers the position, and draw wraps it back into one period.
 */
#include "shell/controls/InfoTicker.h"

#include <algorithm>
#include <cstring>

bool InfoTicker::setText(const char* text) {
    const char* shown = text != nullptr ? text : "";
    const std::size_t length = std::min(std::strlen(shown), TEXT_CAPACITY - 1);
    // The terminator check tells a text from a longer waiting one it begins: "abc" after "abcd"
    // counts as new.
    if (std::strncmp(pendingText_.data(), shown, length) == 0 && pendingText_[length] == '\0') {
        return false;
    }
    std::memcpy(pendingText_.data(), shown, length);
    pendingText_[length] = '\0';
    pending_ = true;
    return true;
}

void InfoTicker::setRect(const SkinRect& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return;
    }
    rect_ = rect;
    hasRect_.store(true, std::memory_order_release);
}

const SkinRect* InfoTicker::rect() const {
    return hasRect_.load(std::memory_order_acquire) ? &rect_ : nullptr;
}

bool InfoTicker::tick(std::uint32_t now) {
    if (!hasText_.load(std::memory_order_acquire) || !hasRect_.load(std::memory_order_acquire)) {
        return false;
    }
    const std::uint32_t last = lastTick_.load(std::memory_order_relaxed);
    // 0 means the clock has not started: the first tick after a text change only records the time.
    if (last == 0) {
        lastTick_.store(now, std::memory_order_relaxed);
        return false;
    }
    // Position 0 takes the long wait, so a wrapped text rests again at its start.
    const std::uint32_t wait = scroll_.load(std::memory_order_relaxed) != 0 ? STEP_MS : REST_MS;
    // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x30 is 64 ms.
    if (now - last <= wait) {
        return false;
    }
    scroll_.fetch_sub(1, std::memory_order_relaxed);
    lastTick_.store(now, std::memory_order_relaxed);
    return true;
}

InfoTicker::DrawnCopies InfoTicker::draw(PixelView dest, const SkinPicture& skin, const SkinFont& font) {
    DrawnCopies drawn;
    if (pending_) {
        text_ = pendingText_;
        hasText_.store(text_[0] != '\0', std::memory_order_release);
        pending_ = false;
        scroll_.store(0, std::memory_order_relaxed);
        lastTick_.store(0, std::memory_order_relaxed);
    }
    if (!hasText_.load(std::memory_order_relaxed) || !hasRect_.load(std::memory_order_relaxed)) {
        return drawn;
    }
    const std::int32_t w = font.textWidth(text_.data());
    if (w == 0) {
        return drawn;
    }
    const std::int32_t width = rect_.right - rect_.left;
    auto copy = [&](std::int32_t offset) {
        font.drawText(dest, skin, text_.data(), rect_, offset);
        drawn.offsets[drawn.count++] = offset;
    };
    if (w <= width) {
        copy(0);
        return drawn;
    }
    const std::int32_t period = w + GAP;
    std::int32_t scroll = scroll_.load(std::memory_order_relaxed);
    while (scroll <= -period) {
        scroll += period;
    }
    while (scroll >= period) {
        scroll -= period;
    }
    scroll_.store(scroll, std::memory_order_relaxed);
    copy(scroll);
    if (scroll > 0) {
        copy(scroll - period);
    } else if (scroll < width - period) {
        // With w 200 and width 150 the period is 210: at -61 the follower starts at 149, the last
        // visible column; at -60 it would start outside.
        copy(scroll + period);
    }
    return drawn;
}
