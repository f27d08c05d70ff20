#pragma once
// "High cutoff filter": a cascade of one to three one-pole high-pass
// sections (20, 40 or 60 dB/decade) with a small response graph in the
// panel. Raising the cutoff index raises the corner.
//
// Threads: init, open, destroy and drawGraph run on the UI thread, process on
// the rendering thread. The control list belongs to this effect from init to
// destroy; the section memories (f64) live in the instance's filter state.

#include <array>
#include <cstdint>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

class HighCutoffFilter {
public:
    static constexpr int maxStages = 3;

    // Section memories in millionths: a section's low-passed part is 1000000 x t.
    struct State {
        std::array<double, maxStages> left;
        std::array<double, maxStages> right;
    };

    static constexpr effectkit::Range cutoffRange{0.0f, 999.0f};  // frequency table index
    static constexpr effectkit::Range slopeRange{1.0f, 3.0f};     // sections, rounded up

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, `in` to `out`. Channel counts other than 2
    // run sample by sample through the left sections.
    static void process(ProcessBlock* block);
    // UI thread: the response graph of the custom area (no labels).
    static TextLabel* drawGraph(uint32_t* pixels);

    // Sections run for a slope field value (1 to 3).
    [[nodiscard]] static int stageCount(float slope);

private:
    static void open();
    static void destroy();
};
