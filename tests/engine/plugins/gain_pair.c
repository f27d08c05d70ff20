/* Two real-time effects in one library: a per-frame gain driven by one
 * automated knob, and a mono-to-stereo widener. Counts its destroy calls. */
#include <stdint.h>

#include "TestPlugin.h"

MARVANE_PLUGIN_EXPORT int32_t isVeskoDLL;
MARVANE_PLUGIN_EXPORT int32_t effectsInDLL = 2;
MARVANE_PLUGIN_EXPORT int32_t destroyCalls;

static ControlRecord gainKnob;

static void gainProcess(ProcessBlock* b) {
    const float* gain = b->knobValues[0];
    for (int32_t f = 0; f < b->frames; ++f) {
        for (int32_t c = 0; c < b->channels; ++c) {
            const int32_t i = f * b->channels + c;
            b->out[i] = (int32_t)((float)b->in[i] * gain[f]);
        }
    }
}

static void countDestroy(void) { ++destroyCalls; }

MARVANE_PLUGIN_EXPORT int32_t initEffect1(EffectRecord* r) {
    testSetName(r->name, "Test Gain");
    testControl(&gainKnob, "Gain", CONTROL_KNOB, 0.0f, 4.0f, 1.0f, 0);
    r->controls = &gainKnob;
    r->realTime = 1;
    r->process = gainProcess;
    r->destroy = countDestroy;
    return 1;
}

/* Mono in, stereo out, in place: the host's buffer holds two channels. */
static void widenProcess(ProcessBlock* b) {
    if (b->channels != 1) return;
    for (int32_t f = b->frames - 1; f >= 0; --f) {
        const int32_t v = b->in[f];
        b->out[2 * f] = v;
        b->out[2 * f + 1] = -v;
    }
    b->channels = 2;
    b->bytesPerFrame = 8;
}

MARVANE_PLUGIN_EXPORT int32_t initEffect2(EffectRecord* r) {
    testSetName(r->name, "Test Widen");
    r->realTime = 1;
    r->process = widenProcess;
    r->destroy = countDestroy;
    return 1;
}
