#pragma once
// "Echo": two independent feedback delays, left and right. Each side is a
// circular buffer exactly one delay long (at most one second): the dry signal
// passes unchanged, the first echo returns at the feedback level and every
// later one is multiplied by it again. The scroll bar sets both delays to one
// n-th of a beat of the song tempo.
//
// Threads: init, open, destroy, info and syncToTempo run on the UI thread;
// process on the rendering thread. The control list belongs to this effect
// from init to destroy; the delay line lives in the instance's private state,
// the two positions in its filter state.

#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class Echo {
public:
    // Read and write positions of the two sides, in frames.
    struct State {
        uint32_t left;
        uint32_t right;
    };

    static constexpr uint32_t lineFrames = 44100;  // one second of stereo pairs
    static constexpr uint32_t stateBytes = lineFrames * 2 * sizeof(int32_t);
    static constexpr effectkit::Range delayRange{50.0f, 1000.0f};   // ms
    static constexpr effectkit::Range feedbackRange{0.0f, 100.0f};  // %
    static constexpr effectkit::Range syncRange{1.0f, 16.0f};       // beat divisor

    // UI thread: fills the record ("Echo", controls, callbacks); 0 when the
    // control block cannot be allocated.
    static int32_t init(EffectRecord* record);

    // Rendering thread: one block, mono or stereo, `in` to `out`.
    static void process(ProcessBlock* block);

    // UI thread: the tempo text of the custom area (three malloc'ed labels).
    static TextLabel* info(uint32_t* pixels);

    // UI thread: the scroll bar moved; both delays become one n-th of a beat.
    static void syncToTempo();

private:
    static void open();
    static void destroy();
};
