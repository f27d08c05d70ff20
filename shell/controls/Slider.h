#pragma once
// Every slider-like element of the window: a single-thumb slider, a range
// slider whose two ends move separately (the song view's bars), or a scroll
// bar whose thumb spans a range that moves as a whole (tray, browser,
// effect picker). A slider lives on an owner area, is drawn from five skin
// part areas (start arrow, start cap, body, end cap, end arrow; each holds
// its pressed picture one part width to the right) and is fed the mouse
// events of its owner. Its values are its own or bound to doubles of its
// user; the change callback tells the user what happened.
//
// The record's field order is fixed: plug-ins read the slider handed to
// their change callbacks. Pointers are pointer-wide.
//
// Threads: under the UI lock, on the UI thread for mouse events and on the
// refresh timer thread for auto-repeat. Ownership: the list owns the
// records; their creators free them with destroyForArea.

#include "shell/controls/SkinBlit.h"

#include <cstdint>

struct SkinArea;
struct Slider;

inline constexpr std::int32_t SLIDER_HORIZONTAL = 0;
inline constexpr std::int32_t SLIDER_VERTICAL = 1;
inline constexpr std::int32_t SLIDER_SINGLE = 1;
inline constexpr std::int32_t SLIDER_RANGE = 2;
inline constexpr std::int32_t SLIDER_SCROLL_BAR = 3;

// The parts under the mouse at a press (indices of Slider::pressed).
inline constexpr std::int32_t SLIDER_PART_START_ARROW = 0;
inline constexpr std::int32_t SLIDER_PART_TRACK_BEFORE = 1;
inline constexpr std::int32_t SLIDER_PART_START_CAP = 2;
inline constexpr std::int32_t SLIDER_PART_BODY = 3;
inline constexpr std::int32_t SLIDER_PART_END_CAP = 4;
inline constexpr std::int32_t SLIDER_PART_TRACK_AFTER = 5;
inline constexpr std::int32_t SLIDER_PART_END_ARROW = 6;

// The owner area's state while a slider owns it.
inline constexpr std::int32_t AREA_STATE_SLIDER = 2;
// The owner area belonged to an effect panel control.
inline constexpr std::int32_t AREA_STATE_EFFECT_CONTROL = 3;

using SliderChange = void (*)(Slider* slider, std::int32_t event);

// Filled by the creator.
struct SliderDesc {
    std::int32_t orientation = SLIDER_HORIZONTAL;
    std::int32_t kind = SLIDER_SINGLE;
    std::int32_t parts[5] = {0, 0, 0, 0, 0};
    SkinArea* owner = nullptr;
    double minimum = 0.0;
    double maximum = 0.0;
    double minimumGap = 0.0;
    double* minimumGapSource = nullptr;
    double* minimumSource = nullptr;
    double* maximumSource = nullptr;
    double value0 = 0.0;
    double value1 = 0.0;
    double* value0Source = nullptr;
    double* value1Source = nullptr;
    std::int32_t startMargin = 0;
    std::int32_t endMargin = 0;
    std::int32_t crossOffset = 0;
};

struct Slider {
    std::int32_t orientation = 0;
    std::int32_t kind = 0;
    std::int32_t parts[5] = {0, 0, 0, 0, 0};
    SkinArea* owner = nullptr;
    double minimum = 0.0;
    double maximum = 0.0;
    double minimumGap = 0.0;
    double* minimumGapSource = nullptr;
    double* minimumSource = nullptr;
    double* maximumSource = nullptr;
    std::uint32_t reserved68 = 0;
    double value0 = 0.0;
    double value1 = 0.0;
    double* value0Source = nullptr;
    double* value1Source = nullptr;
    std::uint32_t pressed[7] = {0, 0, 0, 0, 0, 0, 0};
    std::int32_t pixel0 = 0;
    std::int32_t pixel1 = 0;
    std::int32_t pressOffsetX = 0;
    std::int32_t pressOffsetY = 0;
    std::int32_t pixelStart = 0;
    std::int32_t pixelEnd = 0;
    std::uint32_t reserved148 = 0;
    std::uint32_t active = 0;
    std::uint32_t reserved156[3] = {0, 0, 0};
    std::int32_t trackX = 0;
    std::int32_t trackY = 0;
    std::int32_t trackLength[2] = {0, 0};
    std::uint32_t reserved184[7] = {0, 0, 0, 0, 0, 0, 0};
    std::uint32_t repeating = 0;
    std::int32_t savedOwnerState = 0;
    SliderChange onChange = nullptr;
    Slider* next = nullptr;

    // A slider on the description's owner, at the head of the list; the owner is marked dirty.
    [[nodiscard]] static Slider* create(const SliderDesc& desc, SliderChange onChange);
    // Unlinks and frees the slider of that area (the area's state stays that of a slider's owner).
    static void destroyForArea(const SkinArea* area);
    [[nodiscard]] static Slider* findForArea(std::int32_t areaId);
    // The head of the slider list (walk `next`), null when empty.
    [[nodiscard]] static Slider* first();

    [[nodiscard]] static double thumbValue(const Slider* slider, std::int32_t which);
    static void setThumbValue(Slider* slider, std::int32_t which, double value);
    static void moveBy(Slider* slider, double delta);
    // Mouse event 1 press, 2 drag, 3 release at window position (x, y).
    static void onMouse(Slider* slider, std::int32_t event, std::int32_t x, std::int32_t y);
    // Copies the part pictures from the skin into dest (window coordinates).
    static void draw(PixelView dest, const SkinPicture& skin, const Slider& slider);

    // The effective bounds and gap (through the sources when set).
    [[nodiscard]] double effectiveMinimum() const { return minimumSource != nullptr ? *minimumSource : minimum; }
    [[nodiscard]] double effectiveMaximum() const { return maximumSource != nullptr ? *maximumSource : maximum; }
    [[nodiscard]] double effectiveGap() const { return minimumGapSource != nullptr ? *minimumGapSource : minimumGap; }
};

// Called for a press on a slider whose owner belonged to an effect panel
// control; null until the effect panel installs it.
using EffectControlEventHook = void (*)(Slider* slider, std::int32_t event, std::int32_t x, std::int32_t y);
void setEffectControlEventHook(EffectControlEventHook hook);
