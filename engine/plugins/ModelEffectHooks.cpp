#include "engine/plugins/ModelEffectHooks.h"

#include "engine/plugins/EffectInstance.h"

void ModelEffectHooks::freeChain(EffectInstance* head) { destroyEffectList(&head); }

bool ModelEffectHooks::rulerOnSample(const EffectInstance& instance) const {
    return instance.effect != nullptr && instance.effect->rulerOnSample != 0;
}

ModelEffectHooks& ModelEffectHooks::shared() {
    static ModelEffectHooks hooks;
    return hooks;
}
