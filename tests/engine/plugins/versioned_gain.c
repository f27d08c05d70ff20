/* "Test Versioned Gain" in two versions of one library: version 1 has one
 * knob; version 2 (VERSIONED_GAIN_2) adds a second knob and a switch, as a
 * later release of a plug-in may. Songs saved with one are opened with the
 * other. */
#include <stdint.h>

#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 1;

static ControlRecord gainKnob;
#ifdef VERSIONED_GAIN_2
static ControlRecord panKnob;
static ControlRecord invertSwitch;
#endif

static void gainProcess(ProcessBlock* b) {
    const float* gain = b->knobValues[0];
    for (int32_t f = 0; f < b->frames; ++f)
        for (int32_t c = 0; c < b->channels; ++c) {
            const int32_t i = f * b->channels + c;
            b->out[i] = (int32_t)((float)b->in[i] * gain[f]);
        }
}

MARVANE_PLUGIN_EXPORT int32_t initEffect1(EffectRecord* r) {
    testSetName(r->name, "Test Versioned Gain");
#ifdef VERSIONED_GAIN_2
    testControl(&invertSwitch, "Invert", CONTROL_SWITCH, 0.0f, 1.0f, 0.0f, 0);
    testControl(&panKnob, "Pan", CONTROL_KNOB, -1.0f, 1.0f, 0.0f, &invertSwitch);
    testControl(&gainKnob, "Gain", CONTROL_KNOB, 0.0f, 4.0f, 1.0f, &panKnob);
#else
    testControl(&gainKnob, "Gain", CONTROL_KNOB, 0.0f, 4.0f, 1.0f, 0);
#endif
    r->controls = &gainKnob;
    r->realTime = 1;
    r->process = gainProcess;
    return 1;
}
