/* Effects the host must refuse, and one whose name fills its field. */
#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 6;
MARVANE_PLUGIN_EXPORT int32_t destroyCalls;

static ControlRecord knobs[13];
static ControlRecord values[33];
static ControlRecord ring[2];
static ControlRecord linked[2];

static void countDestroy(void) { ++destroyCalls; }

/* Empty name. */
MARVANE_PLUGIN_EXPORT int32_t initEffect1(EffectRecord* r) {
    r->destroy = countDestroy;
    return 1;
}

/* Thirteen knobs. */
MARVANE_PLUGIN_EXPORT int32_t initEffect2(EffectRecord* r) {
    for (int i = 0; i < 13; ++i) {
        testControl(&knobs[i], "Knob", CONTROL_KNOB, 0.0f, 1.0f, 0.5f, i < 12 ? &knobs[i + 1] : 0);
    }
    testSetName(r->name, "Thirteen Knobs");
    r->controls = &knobs[0];
    r->destroy = countDestroy;
    return 1;
}

/* Thirty-three value controls. */
MARVANE_PLUGIN_EXPORT int32_t initEffect3(EffectRecord* r) {
    for (int i = 0; i < 33; ++i) {
        testControl(&values[i], "Switch", CONTROL_SWITCH, 0.0f, 1.0f, 0.0f,
                    i < 32 ? &values[i + 1] : 0);
    }
    testSetName(r->name, "Many Values");
    r->controls = &values[0];
    r->destroy = countDestroy;
    return 1;
}

/* A control list that runs in a circle. */
MARVANE_PLUGIN_EXPORT int32_t initEffect4(EffectRecord* r) {
    testControl(&ring[0], "A", CONTROL_KNOB, 0.0f, 1.0f, 0.0f, &ring[1]);
    testControl(&ring[1], "B", CONTROL_KNOB, 0.0f, 1.0f, 0.0f, &ring[0]);
    testSetName(r->name, "Circle");
    r->controls = &ring[0];
    r->destroy = countDestroy;
    return 1;
}

/* A name of 32 characters without its zero: kept, cut to 31. */
MARVANE_PLUGIN_EXPORT int32_t initEffect5(EffectRecord* r) {
    memset(r->name, 'N', PLUGIN_NAME_LENGTH);
    return 1;
}

/* A link chain that runs in a circle. */
MARVANE_PLUGIN_EXPORT int32_t initEffect6(EffectRecord* r) {
    testControl(&linked[0], "L0", CONTROL_READOUT, 0.0f, 1.0f, 0.0f, &linked[1]);
    testControl(&linked[1], "L1", CONTROL_KNOB, 0.0f, 1.0f, 0.0f, 0);
    linked[0].link = &linked[1];
    linked[1].link = &linked[0];
    testSetName(r->name, "Linked Circle");
    r->controls = &linked[0];
    r->destroy = countDestroy;
    return 1;
}
