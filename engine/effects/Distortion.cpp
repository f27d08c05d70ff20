/*
 * Shapes samples with one stateless kernel that serves both the audio and the panel curve. process
 * and draw each turn Level and Drive into a parameter record through params and pass it to
 * distortionKernel; process takes the knobs from the block, draw from the control list. init must
 * succeed before draw has anything to show, and destroy clears both pointers that draw tests.
 */
#include "engine/effects/Distortion.h"

#include <array>
#include <cmath>
#include <numbers>

using effectkit::clampTo;
using effectkit::knobAt;
using effectkit::truncSat;

namespace {

enum : int { knobLevel = 0, knobDrive = 1 };
// Positions in the control list, where readouts count too; the knob numbers above index the
// block's knob values instead.
enum : std::size_t { controlLevel = 1, controlDrive = 3 };

constexpr std::array<effectkit::ControlSpec, 4> controlSpecs{{
    effectkit::readout("", 16, 58, 1),
    effectkit::knob("Level", 15, 20, Distortion::levelRange, 100.0f),
    effectkit::readout("", 96, 58, 3),
    effectkit::knob("Drive", 95, 20, Distortion::driveRange, 0.0f),
}};

// Kept because draw receives only the pixels and needs the panel size from here.
EffectRecord* record = nullptr;
ControlRecord* controls = nullptr;

}  // namespace

// The curve rises to a peak at |x| = 1/k and falls again beyond it, so louder input can come out
// quieter. With Level 100 and Drive 0, a sample of 1000 becomes x = 11000 and leaves as 1361; the
// peak is about 15430, below the limit of 32440.
void distortionKernel(const DistortionParams& p, const int32_t* in, int32_t* out, int32_t channels,
                      int32_t frames) {
    if (in == nullptr || channels <= 0 || frames <= 0) return;
    // In-place use writes through the input pointer, so the caller's buffer must really be
    // writable.
    if (out == nullptr) out = const_cast<int32_t*>(in);
    const double a = p.gain * 0.01;
    const double b = p.level * 0.01;
    const double k = 0.2 / (p.knee * 0.01 * 32768.0);
    const double limit = p.limit * 0.01 * 32768.0;
    const std::size_t n = static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = in[i] * a;
        const double y = clampTo(x * std::exp(-std::fabs(x) * k) * 0.08 * b, -limit, limit);
        // The clamp keeps y inside 16 bits; the result is their sign extension.
        out[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(truncSat(y)) & 0xFFFFu));
    }
}

// Only gain and level follow the knobs: Drive 0 to 100 gives a gain of 1100 to 11100, a factor of
// 11 to 111, and Level 100 gives 160.
DistortionParams Distortion::params(float level, float drive) {
    return {(drive + 10.0f) * 100.0f + 100.0f, 0.0f, 200.0f, 12.5f, 99.0f, level + 60.0f};
}

int32_t Distortion::init(EffectRecord* target) {
    const effectkit::RecordFields fields{0, &Distortion::open, &Distortion::destroy, &Distortion::process};
    if (!effectkit::registerEffect(*target, "Distortion", controlSpecs, controls, fields)) return 0;
    record = target;
    target->draw = &Distortion::draw;
    target->loopPreview = 1;
    return 1;
}

void Distortion::open() { effectkit::applyDefaults(controls, controlSpecs); }

void Distortion::destroy() {
    effectkit::releaseControls(controls);
    record = nullptr;
}

void Distortion::process(ProcessBlock* block) {
    if (block == nullptr || block->frames <= 0 || block->channels <= 0) return;
    // Both knobs are read at the first frame and hold for the whole block.
    const DistortionParams p =
        params(knobAt(*block, knobLevel, 0, levelRange), knobAt(*block, knobDrive, 0, driveRange));
    distortionKernel(p, block->in, block->out, block->channels, block->frames);
}

void Distortion::draw(uint32_t* pixels) {
    if (pixels == nullptr || record == nullptr || controls == nullptr) return;
    const auto w = static_cast<std::size_t>(record->panelWidth);
    const auto h = static_cast<int64_t>(record->panelHeight);
    if (w == 0 || h == 0) return;
    // The sine is spaced by the full panel width, so a panel wider than the buffer shows the start
    // of the curve, not a squeezed one.
    const std::size_t columns = w < curveSamples ? w : curveSamples;
    std::array<int32_t, curveSamples> curve{};
    for (std::size_t n = 0; n < columns; ++n)
        curve[n] = truncSat(std::sin(static_cast<double>(n) * 4.0 * std::numbers::pi / static_cast<double>(w)) * 8192.0);
    const DistortionParams p = params(clampTo(effectkit::controlAt(controls, controlLevel)->value, levelRange),
                                      clampTo(effectkit::controlAt(controls, controlDrive)->value, driveRange));
    distortionKernel(p, curve.data(), nullptr, 1, static_cast<int32_t>(columns));
    for (std::size_t n = 0; n < columns; ++n) {
        // One row stands for 256 units. At the default settings the sine's top of 8192 is shaped
        // to 8761, which lands 34 rows below the middle; rows outside the panel are skipped.
        const int64_t row = (curve[n] >> 8) + h / 2;  // rows count downwards
        if (row >= 0 && row < h) pixels[static_cast<std::size_t>(row) * w + n] = curveColour;
    }
}
