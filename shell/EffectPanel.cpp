/*
 * Takes the effect panel's calls and changes nothing: each function discards its arguments and
 * returns at once. The queries give fixed answers that callers must be ready for: panelObject and
 * panelInstance return null, which means unbound, effectPreviewLoop returns false even after
 * setEffectPreviewLoop(true), and panelKnobValue returns 0.0f whatever showPanelKnobValue was
 * given. No state is kept here, so the order of calls makes no difference.
 */
#include "shell/EffectPanel.h"

// Placeholders until the panel is built: nothing is shown.
void openEffectView(TimedItem* object) { (void)object; }
void openEffect(EffectRecord* effect) { (void)effect; }
void closeCurrentEffect() {}
void closeEffectView(EffectRecord* effect) { (void)effect; }
void selectEffectByName(const char* name) { (void)name; }
void buildEffectPanelControls() {}
void refreshControlDisplays(EffectInstance* instance, const ControlRecord* only)
{
    (void)instance;
    (void)only;
}
void callControlCallback(EffectInstance* instance, ControlRecord* control)
{
    (void)instance;
    (void)control;
}
void dispatchEffectControlEvent(SkinControl* control, Slider* slider, SkinArea* area, std::int32_t event)
{
    (void)control;
    (void)slider;
    (void)area;
    (void)event;
}
void setCurrentInstanceActive(bool on) { (void)on; }
void refreshEffectHostServices() {}
TimedItem* panelObject() { return nullptr; }
EffectInstance* panelInstance() { return nullptr; }
bool effectPreviewLoop() { return false; }
void setEffectPreviewLoop(bool on) { (void)on; }
void showPanelKnobValue(std::int32_t knob, float value)
{
    (void)knob;
    (void)value;
}
float panelKnobValue(std::int32_t knob)
{
    (void)knob;
    return 0.0f;
}
void enablePanelButton(std::int32_t controlId, bool on)
{
    (void)controlId;
    (void)on;
}
