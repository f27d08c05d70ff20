/*
 * Forwards two envelope actions to free functions; the leading :: keeps each member from calling
 * itself.
 */
#include "shell/commands/ControlActions.h"
#include "shell/EnvelopeEditor.h"

void EffectPanelActions::armEnvelopePointAdd() { ::armEnvelopePointAdd(); }

void EffectPanelActions::deleteSelectedEnvelopePoints() { ::deleteSelectedEnvelopePoints(); }
