#pragma once

struct EffectInstance;

// What the song model needs of effect instances, which the effect host owns:
// freeing a chain with its item, and whether the effect shown on a box draws
// its ruler over the whole sample. The effect host installs its
// implementation once at start-up, before any item with a chain exists;
// until then items have no chains and the overview treats the flag as clear.
class EffectChainHooks {
public:
    virtual ~EffectChainHooks() = default;
    // Frees every instance of the chain that starts at `head` (may be null).
    virtual void freeChain(EffectInstance* head) = 0;
    // The `rulerOnSample` flag of the instance's effect record.
    [[nodiscard]] virtual bool rulerOnSample(const EffectInstance& instance) const = 0;
};

// Installs (or, with null, removes) the implementation. Start-up and shut-down only.
void installEffectChainHooks(EffectChainHooks* hooks);
// The installed implementation, or null. Any thread.
[[nodiscard]] EffectChainHooks* effectChainHooks();
