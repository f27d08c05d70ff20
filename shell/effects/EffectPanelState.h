#pragma once
// What the effect panel's files share among themselves: the panel's editing
// state, the UI objects made for the current effect's controls, and the small
// steps each file asks of the others. Not for use outside the panel.
//
// Threads: the UI thread, under the UI lock.
#include "engine/plugins/PluginInterface.h"

#include <cstdint>

class TimedItem;
struct SkinArea;
struct SkinControl;
struct Slider;

// Ids of the panel's own objects (all of group 3).
inline constexpr std::int32_t PANEL_GROUP = 3;
inline constexpr std::int32_t PANEL_FIELD_ID = 1200;
inline constexpr std::int32_t PANEL_KNOB_ID = 1220;
inline constexpr std::int32_t PANEL_SMALL_BUTTON_ID = 1260;
inline constexpr std::int32_t PANEL_SWITCH_ID = 1280;
inline constexpr std::int32_t PANEL_PUSH_BUTTON_ID = 1400;
inline constexpr std::int32_t PANEL_SCROLL_AREA_ID = 90;
inline constexpr std::int32_t PANEL_CUSTOM_AREA_ID = 120;
inline constexpr std::int32_t PANEL_LABEL_AREA_ID = 150;
inline constexpr std::int32_t PANEL_LAST_AREA_ID = 179;

// Window areas of the panel and the buttons of its bar.
inline constexpr std::int32_t AREA_ENVELOPE = 7;
inline constexpr std::int32_t AREA_CONTROLS = 8;
inline constexpr std::int32_t AREA_RULER_BAR = 72;
inline constexpr std::int32_t AREA_EFFECT_TITLE = 84;
inline constexpr std::int32_t BUTTON_PREVIEW_PLAY = 25;
inline constexpr std::int32_t BUTTON_PREVIEW_STOP = 26;
inline constexpr std::int32_t BUTTON_PREVIEW_LOOP = 27;
inline constexpr std::int32_t BUTTON_POINT_ADD = 28;
inline constexpr std::int32_t BUTTON_POINT_DELETE = 29;
inline constexpr std::int32_t BUTTON_ON_OFF = 30;
inline constexpr std::int32_t BUTTON_EFFECT_CHAIN = 49;

struct EffectPanelState {
    bool previewLoop = false;
    ControlRecord* editedControl = nullptr;
    // Recording during the box preview: play time of the last point, the
    // knob's value before the current event and the change recorded last.
    double recordTime = 0.0;
    float recordValue = 0.0f;
    float recordDelta = 0.0f;
    // A knob press that began a drag of the selected points (no preview).
    bool knobDrag = false;
    float knobDragStart = 0.0f;
};

[[nodiscard]] EffectPanelState& effectPanelState();

// The current effect when the plug-in system is set up, else null.
[[nodiscard]] EffectRecord* panelEffect();
// Repaints areas 8, 7 and 72.
void repaintEffectPanel();
// A table button shows (and rests on) a picture.
void showPanelButtonFrame(std::int32_t controlId, std::int32_t frame);
// The panel's skin control of a control record, or null (a knob, field
// handle, button or switch the panel shows now).
[[nodiscard]] SkinControl* panelControlOf(const ControlRecord* control);
// The control record behind a panel object, or null.
[[nodiscard]] ControlRecord* panelRecordOf(const SkinControl* control, const Slider* slider, const SkinArea* area);
// The value a panel knob's skin control stands for, in the control's range.
[[nodiscard]] float knobControlValue(const ControlRecord* control);
// Shows one control's value on its UI object (not on readouts, which paint
// from the link chain).
void showValueOnControl(ControlRecord* control);
