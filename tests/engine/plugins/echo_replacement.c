/* An effect named like a built-in one. */
#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 1;

MARVANE_PLUGIN_EXPORT int32_t initEffect1(EffectRecord* r) {
    testSetName(r->name, "Echo");
    r->realTime = 1;
    r->stateBytes = 64;
    return 1;
}
