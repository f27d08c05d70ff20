#pragma once

struct EffectInstance;

// What the song model needs of effect instances, which the effect host owns:
// freeing a chain with its item, whether the effect shown on a box draws its
// ruler over the whole sample, and closing the effect panel's current effect
// when the selection changes. The effect host installs its implementation
// once at start-up, before any item with a chain exists; until then items
// have no chains, the overview treats the flag as clear and there is no
// current effect to close.
class EffectChainHooks {
public:
    virtual ~EffectChainHooks() = default;
    // Frees every instance of the chain that starts at `head` (may be null).
    virtual void freeChain(EffectInstance* head) = 0;
    // The `rulerOnSample` flag of the instance's effect record.
    [[nodiscard]] virtual bool rulerOnSample(const EffectInstance& instance) const = 0;
    // Detaches the current effect from its object. The effect panel, which
    // keeps the current effect, overrides this; until it exists there is no
    // current effect and nothing to close.
    virtual void closeCurrentEffect() {}
};

// Installs (or, with null, removes) the implementation. Start-up and shut-down only.
void installEffectChainHooks(EffectChainHooks* hooks);
// The installed implementation, or null. Any thread.
[[nodiscard]] EffectChainHooks* effectChainHooks();
