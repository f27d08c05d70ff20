/* A major plug-in and no effects. */
#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 0;
MARVANE_PLUGIN_EXPORT int32_t isMajorPlugin;
MARVANE_PLUGIN_EXPORT int32_t activations;

static void activate(void) { ++activations; }

/* Only stores the callback; activations stays 0 until something calls activate through the record. */
MARVANE_PLUGIN_EXPORT int32_t initMPlug(MajorPluginRecord* r) {
    testSetName(r->name, "Test Editor");
    r->activate = activate;
    return 1;
}
