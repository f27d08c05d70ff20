#pragma once
// The song model's view of effect chains: freeing an item's chain, the
// ruler flag of the effect it shows, closing the current effect. Installed by the plug-in system's
// set-up and left installed, so that items freed after shut-down still free
// their chains.
//
// Threads: any thread that frees song items; closeCurrentEffect on the UI thread.

#include "core/EffectChainHooks.h"

class ModelEffectHooks : public EffectChainHooks {
public:
    void freeChain(EffectInstance* head) override;
    [[nodiscard]] bool rulerOnSample(const EffectInstance& instance) const override;
    void closeCurrentEffect() override;

    // The process-wide instance.
    [[nodiscard]] static ModelEffectHooks& shared();
};
