#pragma once
// Walking an effect's control list and its link chains.
//
// Lists and link chains come from plug-ins, so every walk is bounded; the
// registry refuses an effect whose lists do not end within the bounds or
// that has more knobs or value controls than an instance can hold
// (validateEffectControls). After that the queries below are exact.
//
// Threads: any; the lists are only changed by their plug-in on the UI thread.

#include <cstddef>

#include "engine/plugins/PluginInterface.h"

// Longest control list and link chain accepted.
inline constexpr int maxControlsPerEffect = 1024;

// 1 for fields, scroll bars and switches, else 0.
[[nodiscard]] int isValueControlType(const ControlRecord* control);
[[nodiscard]] int countKnobs(const EffectRecord* effect);
[[nodiscard]] int countValueControls(const EffectRecord* effect);

// The last control along `control`'s link chain (the control itself without link).
[[nodiscard]] ControlRecord* lastLinkedControl(ControlRecord* control);

// `value` limited to the control's minValue..maxValue (NaN becomes minValue).
[[nodiscard]] float clampToControl(const ControlRecord* control, float value);

// Checks a freshly initialised effect: the control list and every link chain
// end within maxControlsPerEffect steps, at most PLUGIN_MAX_KNOBS knobs and
// PLUGIN_MAX_VALUES value controls; terminates every control name.
[[nodiscard]] bool validateEffectControls(EffectRecord* effect);
