#pragma once
// Running effect chains on blocks of audio.
//
// For each switched-on instance of a real-time effect, every knob's envelope
// is sampled into one value per frame (the plug-in system's knob arrays) and
// the effect's `process` runs on the block in place, each instance seeing the
// previous one's output, channel count and width. A current major plug-in
// with `processChain` takes the whole job over.
//
// Threads: the rendering threads (output threads, the save thread, the UI
// thread for previews), with the render lock held by the caller for the
// block: the knob arrays are shared by every chain. Nothing here allocates.

#include <cstdint>

#include "engine/plugins/PluginInterface.h"

// Writes `frames` values of one envelope, sampled from `fromSeconds` in steps
// of (toSeconds - fromSeconds) / frames: linear between nodes, the base value
// at negative times, the last point's value after it.
void fillAutomationArray(const AutomationPoint* header, float* out, double fromSeconds,
                         double toSeconds, int32_t frames);

// Fills the instance's ProcessBlock from the block and the knob arrays (the
// caller filled them) and calls `process`; the block takes back the channel
// count and width the effect reports when they are 1 or 2 channels of 4
// bytes, otherwise it keeps its own.
void runEffectInstance(EffectInstance* instance, float** knobArrays, AudioBlock* block);

// Runs `chain`, the effect chain of `object` (a SampleBox or Track), on the
// block; `from` and `to` are frame positions on the object's own axis with
// to = from + block->frames. False, with the block untouched, when the block
// is longer than the knob arrays hold or the plug-in system is not set up.
[[nodiscard]] bool processBoxEffects(void* object, EffectInstance* chain, int32_t from, int32_t to,
                                     AudioBlock* block);

// Runs `instance` over `frames` mono samples of an overview spread over
// `lengthSeconds` at `rate`; the result is left in the plug-in system's
// scratch buffer (folded to mono). False when nothing ran.
[[nodiscard]] bool processOverviewPreview(EffectInstance* instance, const int32_t* samples,
                                          int32_t frames, double lengthSeconds, int32_t rate);
