#pragma once
// "Chorus": a delay swept by a smooth low-frequency oscillator (two
// parabolic arcs between 0 and 2) and mixed with the dry signal. The wet
// signal runs between D and D + 2 x depth frames behind the input.
//
// Threads: init, open and destroy run on the UI thread, process on the
// rendering thread. The control list belongs to this effect from init to
// destroy; the delay line (8192 frames of pairs) is the instance's private
// state, the write position and the oscillator its filter state.

#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class Chorus {
public:
    struct State {
        uint32_t write;         // write position w, frames
        double velocity;        // oscillator velocity
        double x;               // oscillator value, 0..2
        double previousPeriod;  // the last block's period, frames
    };

    static constexpr uint32_t lineFrames = 8192;  // smallest power of two not below 8112
    static constexpr uint32_t stateBytes = lineFrames * 2 * sizeof(int32_t);
    static constexpr effectkit::Range delayRange{0.01f, 40.0f};    // ms
    static constexpr effectkit::Range depthRange{0.5f, 6.0f};      // ms
    static constexpr effectkit::Range mixRange{0.0f, 100.0f};      // %
    static constexpr effectkit::Range periodRange{250.0f, 5000.0f};  // ms
    // A period change larger than this (frames, about 47.5 ms) restarts the sweep.
    static constexpr double restartThreshold = 2094.75;

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, mono or stereo, `in` to `out`.
    static void process(ProcessBlock* block);

private:
    static void open();
    static void destroy();
};
