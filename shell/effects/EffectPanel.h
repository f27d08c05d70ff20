#pragma once
// The effect panel: the lower part of the window showing the current effect
// of the plug-in system bound to one object (the single selected sample box
// or track; EffectRecord::object holds it as a TimedItem*). The control area
// (area 8) holds the effect's controls as skin controls, sliders and areas of
// group 3; the envelope panel beside it (area 7) is shell/effects/EnvelopeEditor.
// Binding and the bar's buttons are in EffectPanel.cpp, the controls in
// EffectPanelControls.cpp, the events in EffectPanelEvents.cpp, painting and
// tooltips in EffectPanelPaint.cpp.
//
// Threads: the UI thread, under the UI lock (commands and painting); only
// the labels' and push buttons' callbacks run with the lock left, so that
// an effect may show dialogs. Nothing here is called from a render path.
// Ownership: the panel's skin controls, sliders and areas live in the
// SkinUi lists from buildEffectPanelControls to closeEffectView, which also
// frees the custom areas' pixel buffers (ControlRecord::areaPixels).
#include "platform/window/Region.h"

#include <cstdint>
#include <string>

namespace ui {
class Surface;
}
struct ControlRecord;
struct PixelView;
class SkinImage;
struct SkinTooltip;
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
// A panel control, slider or area was used (events of the mouse tracker;
// x and y in window coordinates, for custom areas).
void dispatchEffectControlEvent(SkinControl* control, Slider* slider, SkinArea* area, std::int32_t event);
void dispatchEffectControlEvent(SkinControl* control, Slider* slider, SkinArea* area, std::int32_t x, std::int32_t y,
                                std::int32_t event);
// The mouse on a control of group 3, on a panel area (120 to 179) or on the
// control area itself (a double click over a readout), from the window's
// mouse dispatch.
void effectPanelMouse(SkinControl* control, SkinArea* area, std::int32_t x, std::int32_t y, std::int32_t event);
// A left double click (event 4) over a readout opens the in-place editor on it.
void onEffectValueDoubleClick(std::int32_t x, std::int32_t y, std::int32_t event);
// Recording a knob while the box preview plays (the knob events call these
// with the preview's position): a press starts at a time, and each later
// value replaces what was recorded up to its time and adds a point where the
// knob's course turns.
void beginKnobRecording(ControlRecord* knob, float value, double seconds);
void recordKnobValue(ControlRecord* knob, float value, double seconds);
// A panel knob's gesture ends without its release (a song file thread
// starts): a drag of the selected points ends where it is, and nothing is
// recorded.
void endPanelKnobGesture();
// What the in-place editor's confirmation does (it takes the UI lock), and
// the readout it edits (null when none).
void commitEffectValueEdit(double value);
[[nodiscard]] ControlRecord* editedEffectControl();
// The plug-in system is detaching its current effect (its hook): the box
// preview stops, a dropOnClose effect's instances leave the object.
void effectPanelClosing(EffectRecord& effect);
// The onoff button.
void setCurrentInstanceActive(bool on);
// Painting (dc: the back buffer during a repaint). paintEffectPanel does
// the readouts, custom areas and labels of area 8 and the title of area 84.
void paintEffectPanel(ui::Surface& backBuffer, const ui::Region& region);
void drawEffectReadouts(ui::Surface* dc);
void drawCustomArea(ui::Surface* dc, SkinArea* area);
void drawTextButton(ui::Surface* dc, SkinArea* area);
void drawEffectTitle(ui::Surface* dc);
// A push button's face: its skin column stretched over it with a bevel.
void drawSkinBevel(PixelView& dest, SkinControl* control, std::int32_t pictureX, std::int32_t pictureY,
                   SkinImage& skin);
// Repaints the control area's background into the skin image.
void redrawTray();
// A control name on the control plate, drawn into the skin image.
void drawPanelName(const char* name, const ui::Rect& band, bool centred);
// A readout's text for a value: mode 1 "%d", 2 and 3 "%.2f" cut to four characters.
[[nodiscard]] std::string readoutString(float value, std::uint32_t mode);
// Tooltip of control 49 (and the empty one of the panel's knobs); one static
// record, valid until the next call.
[[nodiscard]] const SkinTooltip* effectChainTooltip(std::int32_t controlId);
[[nodiscard]] const SkinTooltip* effectChainTooltipFor(std::uintptr_t instance, std::int32_t id, std::int32_t x,
                                                       std::int32_t y);
// After a skin load: the current effect's controls are made again on the
// new pictures and the panel reopens on its object (nothing is closed).
void reopenEffectPanel();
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
