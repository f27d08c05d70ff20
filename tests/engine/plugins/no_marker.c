/* Exports effects but not the plug-in marker. */
#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 1;

MARVANE_PLUGIN_EXPORT int32_t initEffect1(EffectRecord* r) {
    testSetName(r->name, "No Marker");
    return 1;
}
