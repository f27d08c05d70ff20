/* Small helpers shared by the C test plug-ins. */
#ifndef MARVANE_TEST_PLUGIN_H
#define MARVANE_TEST_PLUGIN_H

#include <string.h>

#include "engine/plugins/PluginInterface.h"

/* The name cut to fit, the rest of the field zeroed. */
static inline void testSetName(char* field, const char* name) {
    memset(field, 0, PLUGIN_NAME_LENGTH);
    for (size_t i = 0; i + 1 < PLUGIN_NAME_LENGTH && name[i] != '\0'; ++i) field[i] = name[i];
}

static inline void testControl(ControlRecord* c, const char* name, uint32_t type, float min,
                               float max, float value, ControlRecord* next) {
    memset(c, 0, sizeof *c);
    testSetName(c->name, name);
    c->type = type;
    c->minValue = min;
    c->maxValue = max;
    c->value = value;
    c->next = next;
}

#endif
