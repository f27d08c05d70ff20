#pragma once
// "Phaser": the all-pass cell with feedback over a delay swept in a triangle
// between 1 and 2 x trunc(D) + 1 frames, up and down in 4 x P frames.
//
// Threads: init, open and destroy run on the UI thread, process on the
// rendering thread. The control list belongs to this effect from init to
// destroy; the line (1024 frames of pairs) is the instance's private state,
// the write position and the sweep its filter state.

#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/effects/PhaserCell.h"
#include "engine/plugins/PluginInterface.h"

class Phaser {
public:
    struct State {
        uint32_t write;     // write position w, falls by one per frame
        double x;           // sweep value, frames
        double rightX;      // the right channel's sweep value of the last frame
        double step;        // signed sweep step; only its sign is carried over
    };

    static constexpr uint32_t stateBytes = phaser::stateBytes;
    static constexpr effectkit::Range feedbackRange{0.0f, 75.0f};  // %
    static constexpr effectkit::Range depthRange{1.0f, 3.0f};      // ms
    static constexpr effectkit::Range mixRange{0.0f, 100.0f};      // %
    static constexpr effectkit::Range sweepRange{100.0f, 5000.0f};  // ms

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, mono or stereo, `in` to `out`.
    static void process(ProcessBlock* block);

private:
    static void open();
    static void destroy();
};
