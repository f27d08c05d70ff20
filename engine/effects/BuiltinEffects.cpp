/*
 * Builds the table of init functions for the engine's own effects, indexed by slot, and hands it
 * back by value; no init function is called while the table is filled.
 */
#include "engine/effects/BuiltinEffects.h"

#include "engine/effects/Chorus.h"
#include "engine/effects/Distortion.h"
#include "engine/effects/Echo.h"
#include "engine/effects/Equalizer.h"
#include "engine/effects/HighCutoffFilter.h"
#include "engine/effects/ManualPhaser.h"
#include "engine/effects/Phaser.h"
#include "engine/effects/ResonanceFilter.h"
#include "engine/effects/Reverb.h"
#include "engine/effects/VolumePanning.h"
#include "engine/effects/Vibrato.h"

// Each effect adds its init function to its slot here.

BuiltinEffectList builtinEffects() {
    // The braces set each entry to null, so slots 11 to 14 (SampleEditor to EffectChain), which
    // get no assignment below, come back empty.
    BuiltinEffectList list{};
    // Hands out a reference into the array, so assigning through it fills the slot.
    auto at = [&list](BuiltinEffectSlot slot) -> EffectInitFn& { return list[static_cast<std::size_t>(slot)]; };
    at(BuiltinEffectSlot::VolumePanning) = &VolumePanning::init;
    at(BuiltinEffectSlot::Distortion) = &Distortion::init;
    at(BuiltinEffectSlot::ResonanceFilter) = &ResonanceFilter::init;
    at(BuiltinEffectSlot::HighCutoffFilter) = &HighCutoffFilter::init;
    at(BuiltinEffectSlot::Echo) = &Echo::init;
    at(BuiltinEffectSlot::Phaser) = &Phaser::init;
    at(BuiltinEffectSlot::Reverb) = &Reverb::init;
    at(BuiltinEffectSlot::ManualPhaser) = &ManualPhaser::init;
    at(BuiltinEffectSlot::Chorus) = &Chorus::init;
    at(BuiltinEffectSlot::Vibrato) = &Vibrato::init;
    at(BuiltinEffectSlot::Equalizer) = &Equalizer::init;
    return list;
}
