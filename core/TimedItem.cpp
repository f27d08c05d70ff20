#include "core/TimedItem.h"

#include "core/EffectChainHooks.h"
#include "core/TimeList.h"

TimedItem::~TimedItem()
{
    freeEffectChains();
    delete listNode;
    listNode = nullptr;
}

void TimedItem::freeEffectChains()
{
    if (effectChain == nullptr && toolChain == nullptr)
        return;
    // Chains exist only once the effect host is there to free them.
    if (EffectChainHooks* hooks = effectChainHooks()) {
        hooks->freeChain(effectChain);
        hooks->freeChain(toolChain);
    }
    effectChain = nullptr;
    toolChain = nullptr;
    currentInstance = nullptr;
}
