#pragma once
// "Resonance filter": a low-pass of one or two one-pole stages ("40
// dB/decade" switch) whose resonance adds a band-passed part of the output
// back. The panel's overview preview (blocks of exactly 32768 frames) runs a
// cheaper stateless one-pole approximation.
//
// Threads: init, open and destroy run on the UI thread, process on the
// rendering thread. The control list belongs to this effect from init to
// destroy; the stage memories (f32) live in the instance's filter state.

#include <array>
#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class ResonanceFilter {
public:
    // Stage memories in millionths: stage outputs are 1000000 x s.
    struct State {
        std::array<float, 5> left;
        std::array<float, 5> right;
    };

    static constexpr effectkit::Range cutoffRange{0.0f, 999.0f};  // frequency table index
    static constexpr effectkit::Range resonanceRange{0.0f, 100.0f};
    static constexpr int32_t previewFrames = 32768;  // the overview preview's block

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, mono or stereo, `in` to `out`.
    static void process(ProcessBlock* block);

private:
    static void processPreview(ProcessBlock& block);
    static void open();
    static void destroy();
};
