#include "shell/ControlActions.h"

bool EffectPanelActions::playBoxPreview() { return false; }

void EffectPanelActions::stopBoxPreview() {}

bool EffectPanelActions::toggleBoxPreviewLoop() { return false; }
