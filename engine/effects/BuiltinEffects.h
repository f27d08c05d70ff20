#pragma once
// The built-in effects in their registry slots.
//
// loadPlugins() registers these in slot order before any library is scanned,
// so the slot numbers below are what songs and settings see when no library
// replaces an effect. An empty entry (null) is not registered; the slots after
// it move down by one, which is why the editors come last.
//
// Each effect's init function has the plug-in init shape; built-ins whose init
// returns bool go through builtinInit<>.
//
// Threads: read on the UI thread during plug-in system set-up only.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/plugins/PluginInterface.h"

enum class BuiltinEffectSlot : std::size_t {
    VolumePanning = 0,
    Distortion = 1,
    ResonanceFilter = 2,
    HighCutoffFilter = 3,
    Echo = 4,
    Phaser = 5,
    Reverb = 6,
    ManualPhaser = 7,
    Chorus = 8,
    Vibrato = 9,
    Equalizer = 10,
    SampleEditor = 11,
    TimeControl = 12,
    TimeStretcher = 13,
    EffectChain = 14,
};

inline constexpr std::size_t builtinEffectSlotCount = 15;

using BuiltinEffectList = std::array<EffectInitFn, builtinEffectSlotCount>;

// Adapts an init function returning bool (or any integer) to EffectInitFn.
template <auto Init>
int32_t builtinInit(EffectRecord* record) {
    return Init(record) ? 1 : 0;
}

// The effects of engine/ in their slots; the editors' slots stay empty here
// and are filled by the layer that owns those editors (see PluginSystem).
[[nodiscard]] BuiltinEffectList builtinEffects();
