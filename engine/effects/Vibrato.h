#pragma once
// "Vibrato": the Chorus sweep without the dry signal, a pitch wobble. The
// output is the input delayed by 2048 to 2048 + 2 x depth frames.
//
// Threads: init, open and destroy run on the UI thread, process on the
// rendering thread. The control list belongs to this effect from init to
// destroy; the delay line (4096 frames of pairs) is the instance's private
// state, the write position and the oscillator its filter state.

#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class Vibrato {
public:
    struct State {
        uint32_t write;         // write position w, frames
        double velocity;        // oscillator velocity
        double x;               // oscillator value, 0..2
        double previousPeriod;  // the last block's period, frames
    };

    static constexpr uint32_t lineFrames = 4096;
    static constexpr uint32_t stateBytes = lineFrames * 2 * sizeof(int32_t);
    static constexpr effectkit::Range depthRange{0.0f, 12.0f};       // ms
    static constexpr effectkit::Range periodRange{100.0f, 2000.0f};  // ms
    static constexpr double restartThreshold = 837.9;                // frames

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, mono or stereo, `in` to `out`.
    static void process(ProcessBlock* block);

private:
    static void open();
    static void destroy();
};
