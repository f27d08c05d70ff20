/*
 * Accepts three effect panel actions and returns without using their arguments or changing any
 * state.
 */
#include "shell/ControlActions.h"

void EffectPanelActions::setCurrentInstanceActive(bool on) { (void)on; }

void EffectPanelActions::selectEffectByName(const char* name) { (void)name; }

void EffectPanelActions::dispatchEffectControlEvent(SkinControl& control, std::int32_t event)
{
    (void)control;
    (void)event;
}
