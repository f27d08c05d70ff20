#pragma once
// The short-delay all-pass cell with feedback shared by "Phaser" and
// "Manual Phaser". Rendering thread only; works on the caller's line.

#include <cstdint>

#include "engine/effects/EffectKit.h"

namespace phaser {

inline constexpr uint32_t lineFrames = 1024;  // smallest power of two not below 528
inline constexpr uint32_t lineMask = lineFrames - 1;
inline constexpr uint32_t stateBytes = lineFrames * 2 * sizeof(int32_t);

// One frame of one channel. `feedbackEntry` is the left entry of the delayed
// frame (it feeds back into both channels), `ownDelayed` the channel's own
// entry of that frame, `ownWrite` the channel's entry at the write position.
inline int32_t cell(int32_t feedbackEntry, int32_t ownDelayed, int32_t& ownWrite, int32_t s, float feedback,
                    float mix) {
    using effectkit::truncSat;
    using effectkit::wrapAdd;
    using effectkit::wrapSub;
    const int32_t t = wrapAdd(s, truncSat(static_cast<float>(feedbackEntry) * feedback));
    const int32_t u = wrapSub(ownDelayed, truncSat(t * 0.2));
    ownWrite = wrapSub(t, truncSat(u * -0.2));
    return wrapAdd(truncSat(static_cast<float>(u) * mix), s);
}

}  // namespace phaser
