/* Every init refuses, after writing callbacks into the record. */
#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 2;

static void nothing(void) {}

/* Returns 0 only after setting destroy and open, so the refused record still holds usable function
   pointers. */
MARVANE_PLUGIN_EXPORT int32_t initEffect1(EffectRecord* r) {
    testSetName(r->name, "Refused One");
    r->destroy = nothing;
    r->open = nothing;
    return 0;
}

/* Leaves reset behind instead, a different callback from the first refusal. */
MARVANE_PLUGIN_EXPORT int32_t initEffect2(EffectRecord* r) {
    testSetName(r->name, "Refused Two");
    r->reset = nothing;
    return 0;
}
