/*
 * Keeps the transport's time text behind a small lock and draws it. Writers copy their text in and
 * mark the display's rectangle dirty; the later repaint copies the text out and draws it. Play
 * time and overlay share one buffer and differ only in alignment.
 */
#include "shell/tracks/TransportDisplay.h"

#include "shell/commands/DirtyRegions.h"
#include "shell/controls/SkinTables.h"

#include <algorithm>
#include <cstring>

TransportDisplay& transportDisplay()
{
    static TransportDisplay display;
    return display;
}

SkinRect TransportDisplay::playTimeRect()
{
    const SkinAreaDesc* area = findSkinAreaDesc(AREA_ID_PLAY_TIME);
    if (area == nullptr)
        return {};
    return {area->x, area->y, area->x + area->width, area->y + area->height};
}

void TransportDisplay::setPlayTime(std::string_view value) { store(value, true); }

// Replaces the stored play time, so playTime() returns the overlay text until the next
// setPlayTime.
void TransportDisplay::setOverlay(std::string_view value) { store(value, false); }

void TransportDisplay::store(std::string_view value, bool right)
{
    {
        std::lock_guard guard(mutex);
        // One byte stays free for the terminator, as the readers take the text as a C string.
        const std::size_t length = std::min(value.size(), TEXT_CAPACITY - 1);
        std::memcpy(text.data(), value.data(), length);
        text[length] = '\0';
        rightAligned = right;
    }
    const SkinRect r = playTimeRect();
    if (DirtyRegions* regions = dirtyRegions())
        regions->addRect(ui::Rect{r.left, r.top, r.right, r.bottom});
}

std::string TransportDisplay::playTime() const
{
    std::lock_guard guard(mutex);
    return std::string(text.data());
}

void TransportDisplay::draw(PixelView dest, const SkinPicture& skin, const SkinFont& font) const
{
    const SkinRect r = playTimeRect();
    if (dest.pixels == nullptr)
        return;
    const std::int32_t left = std::max(r.left, 0);
    const std::int32_t top = std::max(r.top, 0);
    const std::int32_t right = std::min(r.right, dest.width);
    const std::int32_t bottom = std::min(r.bottom, dest.height);
    for (std::int32_t y = top; y < bottom; ++y)
        std::fill_n(dest.pixels + std::size_t(y) * std::size_t(dest.pitch) + std::size_t(left),
                    std::max(0, right - left), 0u);
    std::string shown;
    bool alignRight = true;
    {
        // Text and alignment are copied under one lock so that they match; drawing then runs
        // without holding up writers.
        std::lock_guard guard(mutex);
        shown = text.data();
        alignRight = rightAligned;
    }
    // An area 100 wide and a text 40 wide give an offset of 100 - 2 - 40 = 58.
    const std::int32_t offset = alignRight ? (r.right - r.left) - RIGHT_INSET - font.textWidth(shown.c_str()) : 0;
    font.drawText(dest, skin, shown.c_str(), r, offset);
}
