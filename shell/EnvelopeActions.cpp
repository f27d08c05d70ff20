#include "shell/ControlActions.h"

void EffectPanelActions::armEnvelopePointAdd() {}

void EffectPanelActions::deleteSelectedEnvelopePoints() {}
