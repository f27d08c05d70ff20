/*
 * Forwards the panel's two point commands to the free functions; the leading :: prevents
 * self-calls.
 */
#include "shell/commands/ControlActions.h"
#include "shell/effects/EnvelopeEditor.h"

void EffectPanelActions::armEnvelopePointAdd() { ::armEnvelopePointAdd(); }

void EffectPanelActions::deleteSelectedEnvelopePoints() { ::deleteSelectedEnvelopePoints(); }
