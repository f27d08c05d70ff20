/* More effects than the registry holds, the last one named like a built-in. */
#include <stdio.h>

#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 65;

/* The name is built on the stack, which is enough because testSetName copies its characters into
   the record. */
static int32_t initNumbered(EffectRecord* r, int n) {
    char name[PLUGIN_NAME_LENGTH];
    snprintf(name, sizeof name, "Many %d", n);
    testSetName(r->name, name);
    return 1;
}

#define MANY(n) \
    MARVANE_PLUGIN_EXPORT int32_t initEffect##n(EffectRecord* r) { return initNumbered(r, n); }
#define MANY10(t) MANY(t##0) MANY(t##1) MANY(t##2) MANY(t##3) MANY(t##4) \
    MANY(t##5) MANY(t##6) MANY(t##7) MANY(t##8) MANY(t##9)
/* Numbers 1 to 9 are listed singly because MANY10(0) would paste names such as initEffect00. The
   tens add 10 to 59. */
MANY(1) MANY(2) MANY(3) MANY(4) MANY(5) MANY(6) MANY(7) MANY(8) MANY(9)
MANY10(1) MANY10(2) MANY10(3) MANY10(4) MANY10(5)
MANY(60) MANY(61) MANY(62) MANY(63) MANY(64)

MARVANE_PLUGIN_EXPORT int32_t initEffect65(EffectRecord* r) {
    testSetName(r->name, "Echo");
    return 1;
}
