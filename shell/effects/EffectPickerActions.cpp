/*
 * Forwards the panel's popup commands to the free functions; the leading :: keeps each from
 * calling itself.
 */
#include "shell/commands/ControlActions.h"
#include "shell/effects/EffectPicker.h"

void EffectPanelActions::openEffectPicker(std::int32_t x, std::int32_t y) { ::openEffectPicker(x, y); }

void EffectPanelActions::closeEffectPicker() { ::closeEffectPicker(); }
