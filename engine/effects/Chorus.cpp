/*
 * Writes each input frame into a circular line a fixed delay ahead of w and reads the wet signal
 * at a swept offset behind w, so the total lag is the sum of the two. init builds the control list
 * and publishes the callbacks, open resets the controls and destroy frees them. process works on a
 * local copy of the filter state and stores it after the last frame, which lets the sweep and the
 * write position run on from block to block.
 */
#include "engine/effects/Chorus.h"

#include <array>
#include <cmath>

using effectkit::knobAt;
using effectkit::truncSat;
using effectkit::wrapAdd;

namespace {

constexpr double framesPerMs = 44.1;
// The oscillator goes up to 2, so half the knob is enough: 6 ms gives at most 6 x 22.05 x 2 =
// 264.6, cut to 264 frames.
constexpr double depthScale = 22.05;  // half the Depth knob in frames
// Wrapping by AND works only while lineFrames is a power of two. The longest lag, 1764 + 264
// frames, fits well inside the line.
constexpr uint32_t mask = Chorus::lineFrames - 1;

enum : int { knobDelay = 0, knobDepth = 1, knobMix = 2, knobPeriod = 3 };

constexpr std::array<effectkit::ControlSpec, 8> controlSpecs{{
    effectkit::readout("Delay", 52, 27, 1),
    effectkit::knob("", 15, 15, Chorus::delayRange, 20.005f),
    effectkit::readout("Depth", 132, 27, 3),
    effectkit::knob("", 95, 15, Chorus::depthRange, 3.25f),
    effectkit::readout("Mix", 52, 59, 5),
    effectkit::knob("", 15, 47, Chorus::mixRange, 100.0f),
    effectkit::readout("Period", 132, 59, 7),
    effectkit::knob("", 95, 47, Chorus::periodRange, 2625.0f),
}};

ControlRecord* controls = nullptr;

}  // namespace

int32_t Chorus::init(EffectRecord* record) {
    const effectkit::RecordFields fields{stateBytes, &Chorus::open, &Chorus::destroy, &Chorus::process};
    return effectkit::registerEffect(*record, "Chorus", controlSpecs, controls, fields) ? 1 : 0;
}

void Chorus::open() { effectkit::applyDefaults(controls, controlSpecs); }

void Chorus::destroy() { effectkit::releaseControls(controls); }

void Chorus::process(ProcessBlock* block) {
    auto begun = effectkit::beginLineBlock<State>(block);
    if (!begun) return;
    int32_t* line = begun->line;
    State s = begun->state;
    const int32_t channels = block->channels;
    uint32_t w = s.write & mask;

    // Delay and Period are taken from the block's first frame only; Mix and Depth may change on
    // every frame.
    const auto delay = static_cast<uint32_t>(
        truncSat(static_cast<double>(knobAt(*block, knobDelay, 0, delayRange)) * framesPerMs));
    // Going from 1000 to 1040 ms is a change of 1764 frames and keeps the sweep running; 1050 ms
    // is 2205 and restarts it.
    const double period = static_cast<double>(knobAt(*block, knobPeriod, 0, periodRange)) * framesPerMs;
    // The first block restarts too: the stored period is 0.
    if (!(std::fabs(period - s.previousPeriod) <= restartThreshold)) {
        s.x = 0.0;
        s.velocity = 0.0;
    }
    // From rest at 0, this acceleration reaches 1 after a quarter period P: 1/2 x 32/P² x (P/4)² =
    // 1. Braking at the same rate ends at 2 after half a period, and the way back mirrors it.
    const double accel = period != 0.0 ? 32.0 / (period * period) : 0.0;

    const int32_t* in = block->in;
    int32_t* out = block->out;
    const auto frames = static_cast<std::size_t>(block->frames);
    auto mixAt = [&](std::size_t i) { return static_cast<float>(knobAt(*block, knobMix, i, mixRange) * 0.01); };
    auto depthAt = [&](std::size_t i) {
        return static_cast<float>(knobAt(*block, knobDepth, i, depthRange) * depthScale);
    };
    // Knobs without automation are read once.
    const bool constant = effectkit::knobConstant(*block, knobMix) && effectkit::knobConstant(*block, knobDepth);
    const float constantMix = mixAt(0);
    const float constantDepth = depthAt(0);
    for (std::size_t i = 0; i < frames; ++i) {
        const float mix = constant ? constantMix : mixAt(i);
        const float depth = constant ? constantDepth : depthAt(i);
        const uint32_t at = (w + delay) & mask;
        // Stepping in whole frames can overshoot the ends slightly; a negative x could put the
        // read position ahead of w.
        s.x = effectkit::clampTo(s.x, 0.0, 2.0);
        const auto offset = static_cast<uint32_t>(truncSat(static_cast<double>(depth) * s.x));
        const uint32_t r = (w - offset) & mask;
        if (channels == 2) {
            // Both channels in SSE2 lanes, each with the scalar operations.
            const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i));
            // The write comes before the read because with a delay and an offset of 0 both use the
            // same cell.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 2 * at), x);
            const __m128i delayed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + 2 * r));
            const __m128d wet = _mm_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(delayed), _mm_set1_ps(mix)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i),
                             _mm_add_epi32(effectkit::truncSatPair(wet), x));
        } else {
            const int32_t x = in[i];
            line[at] = x;
            out[i] = wrapAdd(truncSat(static_cast<float>(line[r]) * mix), x);
        }
        s.velocity += s.x < 1.0 ? accel : -accel;
        s.x += s.velocity;
        w = (w + 1) & mask;
    }
    s.write = w;
    s.previousPeriod = period;
    effectkit::storeState(*block, s);
}
