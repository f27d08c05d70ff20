/*
 * Passes the effect panel's commands on to the global functions; a null name is dropped, whereas
 * the global selectEffectByName would leave no effect current.
 */
#include "shell/commands/ControlActions.h"

#include "shell/effects/EffectPanel.h"

void EffectPanelActions::setCurrentInstanceActive(bool on) { ::setCurrentInstanceActive(on); }

void EffectPanelActions::selectEffectByName(const char* name)
{
    if (name != nullptr)
        ::selectEffectByName(name);
}

void EffectPanelActions::dispatchEffectControlEvent(SkinControl& control, std::int32_t event)
{
    ::dispatchEffectControlEvent(&control, nullptr, nullptr, event);
}
