/*
 * Accepts the picker's open and close calls without any effect.
 */
#include "shell/ControlActions.h"

void EffectPanelActions::openEffectPicker(std::int32_t x, std::int32_t y)
{
    (void)x;
    (void)y;
}

void EffectPanelActions::closeEffectPicker() {}
