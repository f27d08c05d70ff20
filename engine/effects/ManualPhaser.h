#pragma once
// "Manual Phaser": the Phaser's all-pass cell over a delay set by a knob
// (the right channel reads half a frame further, rounded down).
//
// Threads: init, open and destroy run on the UI thread, process on the
// rendering thread. The control list belongs to this effect from init to
// destroy; the line (1024 frames of pairs) is the instance's private state,
// the write position its filter state.

#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/effects/PhaserCell.h"
#include "engine/plugins/PluginInterface.h"

class ManualPhaser {
public:
    struct State {
        uint32_t write;  // write position w, falls by one per frame
    };

    static constexpr uint32_t stateBytes = phaser::stateBytes;
    static constexpr effectkit::Range feedbackRange{0.0f, 75.0f};  // %
    static constexpr effectkit::Range delayRange{0.1f, 3.0f};      // ms
    static constexpr effectkit::Range mixRange{0.0f, 100.0f};      // %

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, mono or stereo, `in` to `out`.
    static void process(ProcessBlock* block);

private:
    static void open();
    static void destroy();
};
