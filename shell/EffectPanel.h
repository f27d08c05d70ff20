#pragma once
// The effect panel: the lower part of the window showing the current effect
// of the plug-in system bound to one object (the single selected sample box
// or track; EffectRecord::object holds it as a TimedItem*). The control area
// (area 8) holds the effect's controls as skin controls, sliders and areas of
// group 3; the envelope panel beside it (area 7) is shell/EnvelopeEditor.
//
// Threads: the UI thread, under the UI lock (commands and painting).
#include <cstdint>

struct ControlRecord;
struct EffectInstance;
struct EffectRecord;
struct SkinArea;
struct SkinControl;
struct Slider;
class TimedItem;

// Binds the current effect to an object (null: unbound); without a current
// effect "Effect chain" becomes current first.
void openEffectView(TimedItem* object);
// Makes an effect current and opens it on the single selected object.
void openEffect(EffectRecord* effect);
// Detaches the current effect from its object (it stays current).
void closeCurrentEffect();
// Removes the panel's controls, sliders and areas of group 3.
void closeEffectView(EffectRecord* effect);
// Makes the named registered effect current (null name or no match: none).
void selectEffectByName(const char* name);
// Paints the control area's background and creates the current effect's controls.
void buildEffectPanelControls();
// Shows the instance's values on the panel's controls (all, or the one given).
void refreshControlDisplays(EffectInstance* instance, const ControlRecord* only);
// Calls a control's onChange and takes over the values the effect changed.
void callControlCallback(EffectInstance* instance, ControlRecord* control);
// A panel control, slider or area was used (events of the mouse tracker).
void dispatchEffectControlEvent(SkinControl* control, Slider* slider, SkinArea* area, std::int32_t event);
// The onoff button.
void setCurrentInstanceActive(bool on);
// Refills the current effect's host fields, marks the overview dirty and
// repaints the envelope panel (after settings or song changes).
void refreshEffectHostServices();

// What the envelope editor and the box preview ask of the panel.
// The bound object and its panel instance (null when unbound).
[[nodiscard]] TimedItem* panelObject();
[[nodiscard]] EffectInstance* panelInstance();
// The box preview loops; while it is on the envelopes are hidden.
[[nodiscard]] bool effectPreviewLoop();
void setEffectPreviewLoop(bool on);
// Shows a knob's value on its panel knob (and the readouts linked to it).
void showPanelKnobValue(std::int32_t knob, float value);
// The value the panel's knob k shows now (the box preview holds knobs there).
[[nodiscard]] float panelKnobValue(std::int32_t knob);
// Enables or disables one of the panel's buttons (mAdd 28, mDel 29, ...).
void enablePanelButton(std::int32_t controlId, bool on);
