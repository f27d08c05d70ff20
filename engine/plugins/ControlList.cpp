/*
 * Counts, follows and checks the controls a plug-in hangs on its effect, through next for the list
 * and link for the chains. Each walk stops after a bounded number of steps, so a list that loops
 * back on itself still ends. validateEffectControls accepts lists up to the same bound, which is
 * why the counts cover an accepted list whole.
 */
#include "engine/plugins/ControlList.h"

#include <cmath>

int isValueControlType(const ControlRecord* control) {
    if (control == nullptr) return 0;
    return control->type == CONTROL_FIELD || control->type == CONTROL_SCROLL_BAR ||
                   control->type == CONTROL_SWITCH
               ? 1
               : 0;
}

int countKnobs(const EffectRecord* effect) {
    if (effect == nullptr) return 0;
    int knobs = 0;
    int steps = 0;
    for (const ControlRecord* c = effect->controls; c != nullptr && steps < maxControlsPerEffect;
         c = c->next, ++steps) {
        if (c->type == CONTROL_KNOB) ++knobs;
    }
    return knobs;
}

int countValueControls(const EffectRecord* effect) {
    if (effect == nullptr) return 0;
    int values = 0;
    int steps = 0;
    for (const ControlRecord* c = effect->controls; c != nullptr && steps < maxControlsPerEffect;
         c = c->next, ++steps) {
        values += isValueControlType(c);
    }
    return values;
}

ControlRecord* lastLinkedControl(ControlRecord* control) {
    if (control == nullptr) return nullptr;
    int steps = 0;
    // On a looping chain this gives whichever control is reached after 1024 links.
    while (control->link != nullptr && steps < maxControlsPerEffect) {
        control = control->link;
        ++steps;
    }
    return control;
}

float clampToControl(const ControlRecord* control, float value) {
    if (control == nullptr) return value;
    // NaN compares false with both limits and would otherwise pass through unchanged.
    if (std::isnan(value)) return control->minValue;
    if (value < control->minValue) return control->minValue;
    if (value > control->maxValue) return control->maxValue;
    return value;
}

namespace {

bool linkChainEnds(const ControlRecord* control) {
    int steps = 0;
    for (const ControlRecord* c = control->link; c != nullptr; c = c->link) {
        // The starting control is not counted: 1024 links pass, a 1025th fails.
        if (++steps > maxControlsPerEffect) return false;
    }
    return true;
}

}  // namespace

bool validateEffectControls(EffectRecord* effect) {
    if (effect == nullptr) return false;
    int steps = 0;
    int knobs = 0;
    int values = 0;
    for (ControlRecord* c = effect->controls; c != nullptr; c = c->next) {
        if (++steps > maxControlsPerEffect) return false;
        if (!linkChainEnds(c)) return false;
        // Names are terminated as the walk goes, so a refused effect may already have some
        // changed.
        c->name[PLUGIN_NAME_LENGTH - 1] = '\0';
        if (c->type == CONTROL_KNOB) ++knobs;
        values += isValueControlType(c);
    }
    return knobs <= PLUGIN_MAX_KNOBS && values <= PLUGIN_MAX_VALUES;
}
