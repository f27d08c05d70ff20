/* Announces three effects but has no initEffect2. */
#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
/* Three is the highest effect number here, not the count of init functions, which is two. */
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 3;

MARVANE_PLUGIN_EXPORT int32_t initEffect1(EffectRecord* r) {
    testSetName(r->name, "Gap One");
    return 1;
}

MARVANE_PLUGIN_EXPORT int32_t initEffect3(EffectRecord* r) {
    testSetName(r->name, "Gap Three");
    return 1;
}
