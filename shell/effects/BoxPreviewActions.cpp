#include "shell/commands/ControlActions.h"

#include "engine/BoxPreview.h"

// mPlay, mStop and mLoop of the effect panel: the box preview's transport.
bool EffectPanelActions::playBoxPreview() { return ::playBoxPreview(); }

void EffectPanelActions::stopBoxPreview() { ::stopBoxPreview(); }

bool EffectPanelActions::toggleBoxPreviewLoop() { return ::toggleBoxPreviewLoop(); }
