#pragma once
// "Distortion": a soft saturator, x e^(-|x| k) scaled and clamped inside 16
// bits, that also draws its transfer curve into the effect panel.
//
// Threads: init, open, destroy and draw run on the UI thread, process on the
// rendering thread. No state besides the control list, which belongs to this
// effect from init to destroy. Each call builds its own parameter record, so
// the panel drawing and the audio never share one.

#include <cstdint>
#include <span>

#include "engine/effects/EffectKit.h"
#include "engine/plugins/PluginInterface.h"

// The shaping parameters, six f32 as the kernel takes them.
struct DistortionParams {
    float gain;       // p0: x = s x p0 / 100
    float unused;     // p1
    float knee;       // p2: k = 0.2 / (p2 / 100 x 32768)
    float reserved;   // p3
    float limit;      // p4: |y| <= p4 / 100 x 32768
    float level;      // p5: y is scaled by p5 / 100
};

// Shapes channels x frames samples from `in` into `out` (in place when `out`
// is null). Any thread.
void distortionKernel(const DistortionParams& params, const int32_t* in, int32_t* out, int32_t channels,
                      int32_t frames);

class Distortion {
public:
    static constexpr effectkit::Range levelRange{0.0f, 500.0f};
    static constexpr effectkit::Range driveRange{0.0f, 100.0f};
    static constexpr std::size_t curveSamples = 400;  // the curve buffer; wider panels are cut
    static constexpr uint32_t curveColour = 0x338899;

    // The record the kernel runs with for a level and a drive.
    [[nodiscard]] static DistortionParams params(float level, float drive);

    // UI thread: fills the record; 0 when the control block cannot be allocated.
    static int32_t init(EffectRecord* record);
    // Rendering thread: one block, any channel count, `in` to `out`.
    static void process(ProcessBlock* block);
    // UI thread: the transfer curve of two sine periods into the panel image.
    static void draw(uint32_t* pixels);

private:
    static void open();
    static void destroy();
};
