#pragma once
// "Reverb": the input is high-passed into an early-reflection line read at a
// pre-delay and three mirror-source distances; the low-passed reflections
// drive four parallel feedback combs whose lengths follow the room size and
// whose feedback follows the reverb time; two all-pass diffusers follow
// before the wet signal is mixed with the dry one.
//
// Threads: init, open and destroy run on the UI thread, process on the
// rendering thread. The control list and the reflection table belong to this
// effect; the lines (328704 bytes) are the instance's private state, the
// positions and filter memories its filter state.

#include <array>
#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class Reverb {
public:
    struct State {
        uint32_t early;       // early-line position a, 0..8191
        uint32_t comb;        // comb position b, 0..8191
        uint32_t allpass;     // all-pass position c, 0..63
        double highPass[2];   // per channel, millionths
        double lowPass[2];    // per channel, millionths
    };

    // One mirror source: its delay in frames and its reflection order.
    struct Tap {
        int32_t delay;
        int32_t order;
    };
    using TapTable = std::array<Tap, 49>;

    static constexpr uint32_t lineFrames = 8192;
    static constexpr uint32_t allpassFrames = 64;
    static constexpr uint32_t stateBytes = 328704;
    static constexpr effectkit::Range mixRange{0.0f, 1.0f};
    static constexpr effectkit::Range roomRange{0.03f, 1.0f};
    static constexpr effectkit::Range timeRange{0.0f, 5.0f};      // seconds
    static constexpr effectkit::Range preDelayRange{0.0f, 1.0f};  // share of the line

    // UI thread: builds the reflection table and fills the record; 0 when the
    // control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, mono or stereo, `in` to `out`.
    static void process(ProcessBlock* block);

    // The 49 mirror-source taps sorted by delay (built once, then constant).
    static const TapTable& taps();

private:
    static TapTable buildTaps();
    static void open();
    static void destroy();
};
