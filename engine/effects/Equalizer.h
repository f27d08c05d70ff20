#pragma once
// "Equalizer": bass, middle and treble added to the input. The bands are
// built from one-pole sections with edges near 306 Hz and 3.06 kHz; all
// knobs at 0 return the input.
//
// Threads: init, open and destroy run on the UI thread, process on the
// rendering thread. The control list belongs to this effect from init to
// destroy; the eight section memories per channel (f64) live in the
// instance's filter state.

#include <array>
#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class Equalizer {
public:
    // a0 to a7 per channel, in millionths.
    struct State {
        std::array<double, 8> left;
        std::array<double, 8> right;
    };

    static constexpr effectkit::Range bandRange{-1.0f, 2.0f};

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, `in` to `out`. Channel counts other than 2
    // run sample by sample through the left sections.
    static void process(ProcessBlock* block);

private:
    static void open();
    static void destroy();
};
