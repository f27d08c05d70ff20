#pragma once
// The live records of everything clickable in the window: skin controls
// (buttons, knobs, dividers, small row-like controls whose pictures lie in the
// skin image) and skin areas (named rectangles of the window, or of the skin
// image where they only name a source picture). The SkinUi keeps the lists;
// plug-ins reach the records through host services, so the field order is
// fixed (pointers are pointer-wide on this build).
//
// Threads: every field is read and written under the UI lock.
// Ownership: the SkinUi's control array holds the table controls; other
// controls and every area are separate allocations freed by their owners.

#include "platform/window/Region.h"
#include "shell/controls/SkinTables.h"

#include <cstdint>

class SkinImage;
struct PixelView;
struct Sample;

// What a control's or area's tooltip callback returns; the callback owns it.
struct SkinTooltip {
    const char* text = nullptr;
    std::int32_t cursorKind = 0;
};

using SkinTooltipFn = const SkinTooltip* (*)(std::uintptr_t instance, std::int32_t id, std::int32_t x, std::int32_t y);
struct SkinControl;
// Draws a control instead of its standard picture (picture position in the skin).
using SkinControlPaintFn = void (*)(PixelView& dest, SkinControl* control, std::int32_t pictureX,
                                    std::int32_t pictureY, SkinImage& skin);

struct SkinControl {
    SkinControl* prev = nullptr;
    SkinControl* next = nullptr;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;   // exclusive
    std::int32_t bottom = 0;  // exclusive
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t type = 0;
    std::int32_t id = 0;
    std::int32_t group = 0;
    std::int32_t initialFrame = 0;
    std::int32_t frames = 0;
    std::int32_t currentFrame = 0;
    std::int32_t clicked = 0;
    // Buttons: the resting picture; knobs: the position in eighths of a picture.
    std::int32_t state = 0;
    std::int32_t previousLeft = 0;
    std::int32_t previousTop = 0;
    std::int32_t previousRight = 0;
    std::int32_t previousBottom = 0;
    std::int32_t minimumX = 0;
    std::int32_t minimumY = 0;
    std::int32_t maximumX = 0;
    std::int32_t maximumY = 0;
    std::uint32_t reserved96[2] = {0, 0};
    std::uint32_t showLabel = 0;
    std::uint32_t labelAtBottom = 0;
    std::uint32_t isDragCopy = 0;
    std::int32_t hiddenTop = 0;
    std::int32_t pressOffsetX = 0;
    std::int32_t pressOffsetY = 0;
    std::uint32_t repeating = 0;
    // 1 fading in, -1 fading out, 0 none; nonzero makes drawing blend.
    std::int32_t hoverDirection = 0;
    std::uint32_t hoverStep = 0;  // cleared with hoverDirection
    std::uint32_t onTop = 0;
    std::uint16_t hoverShown = 0;
    std::int32_t frameWidth = 0;
    std::int32_t frameHeight = 0;
    std::int32_t states = 0;
    std::int32_t sourceX = 0;
    std::int32_t sourceY = 0;
    std::int32_t layout = 0;
    char name[128] = {};
    void* item = nullptr;
    Sample* sample = nullptr;
    std::uint16_t enabled = 1;
    SkinTooltipFn tooltip = nullptr;
    SkinControlPaintFn paint = nullptr;

    // Copies the description; the control sits at its place and cannot move
    // until its owner widens the bounds.
    void setup(const SkinControlDesc& desc);
    [[nodiscard]] ui::Rect rect() const { return {left, top, right, bottom}; }
    [[nodiscard]] bool drawnAtPictureSize() const { return width == frameWidth && height == frameHeight; }
    // Where picture `picture` (from 1) lies in the skin image.
    [[nodiscard]] SkinPoint frameSource(std::int32_t picture) const;
    // In the rectangle and, when drawn at picture size, on an opaque pixel of
    // the picture shown (a position outside the image counts as transparent).
    [[nodiscard]] bool hitTest(const SkinImage& skin, std::int32_t x, std::int32_t y) const;
    // Knob position as a fraction 0..1 of its range; 0 for a knob without range.
    [[nodiscard]] double knobFraction() const;
    // The knob's position mapped onto [minimum, maximum]; minimum for a knob
    // without range.
    [[nodiscard]] double knobValue(double minimum, double maximum) const;
    // Puts the knob at `value` of [minimum, maximum] (kept within its strip)
    // and returns the picture index it now shows. Does not redraw.
    std::int32_t setKnobValue(double minimum, double maximum, double value);
};

struct SkinArea {
    std::int32_t id = 0;
    ui::Rect rect;  // right and bottom exclusive
    // 0 normally, 2 while a slider owns it, 6 mouse events go to the current major plug-in.
    std::int32_t state = 0;
    std::int32_t kind = 0;
    std::int32_t flag = 0;
    std::uint8_t tooltipFirst = 0;
    const char* text = nullptr;
    SkinTooltipFn tooltip = nullptr;
    SkinArea* next = nullptr;

    [[nodiscard]] bool contains(std::int32_t x, std::int32_t y) const { return rect.contains(ui::Point{x, y}); }
};

// Track select buttons are 1500 + track, on/off buttons 1532 + track.
[[nodiscard]] constexpr bool isTrackSelectId(std::int32_t id) { return id >= 1500 && id <= 1515; }
[[nodiscard]] constexpr bool isTrackOnoffId(std::int32_t id) { return id >= 1532 && id <= 1547; }
// Mouse events 1 to 4 are the left button's, 5 to 8 the right button's.
[[nodiscard]] constexpr bool isLeftButtonEvent(std::int32_t event) { return event >= 1 && event <= 4; }
[[nodiscard]] constexpr bool isRightButtonEvent(std::int32_t event) { return event >= 5 && event <= 8; }

// True for a point on the control's rectangle (no mask test).
[[nodiscard]] inline bool controlRectContains(const SkinControl& control, std::int32_t x, std::int32_t y)
{
    return x >= control.left && x < control.right && y >= control.top && y < control.bottom;
}
