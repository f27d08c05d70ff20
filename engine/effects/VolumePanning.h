#pragma once
// "Volume / Panning": per-frame volume and per-block pan of a box or track.
// A mono block comes back as stereo (the host's own volume and pan of boxes
// and tracks go through this effect).
//
// Threads: init, open and destroy run on the UI thread, process on the
// rendering thread. No state besides the control list, which belongs to
// this effect from init to destroy.

#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class VolumePanning {
public:
    static constexpr effectkit::Range volumeRange{0.0f, 100.0f};  // %
    static constexpr effectkit::Range panRange{-100.0f, 100.0f};

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block in place or `in` to `out`. A mono block
    // becomes stereo: `out` must hold frames x 2 samples.
    static void process(ProcessBlock* block);

private:
    static void open();
    static void destroy();
};
