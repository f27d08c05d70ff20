#include "engine/effects/BuiltinEffects.h"

// Each effect adds its init function to its slot here.

BuiltinEffectList builtinEffects() {
    BuiltinEffectList list{};
    // list[static_cast<std::size_t>(BuiltinEffectSlot::VolumePanning)] = builtinInit<initVolumePanning>;
    return list;
}
