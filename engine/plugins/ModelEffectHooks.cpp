/*
 * Passes each hook on to the effect list code, the record's flag or the plug-in system.
 */
#include "engine/plugins/ModelEffectHooks.h"

#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

// Passes the address of the parameter, so the caller's own pointer is not changed.
void ModelEffectHooks::freeChain(EffectInstance* head) { destroyEffectList(&head); }

bool ModelEffectHooks::rulerOnSample(const EffectInstance& instance) const {
    return instance.effect != nullptr && instance.effect->rulerOnSample != 0;
}

void ModelEffectHooks::closeCurrentEffect() { pluginSystem().closeCurrentEffect(); }

ModelEffectHooks& ModelEffectHooks::shared() {
    static ModelEffectHooks hooks;
    return hooks;
}
