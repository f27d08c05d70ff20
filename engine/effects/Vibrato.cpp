/*
 * Registers a two-knob effect and renders its blocks through a circular delay line. Each frame is
 * stored at the write position and read back at a lag that a small oscillator sweeps. The
 * oscillator and write position are copied out of the instance's state at the start of a block and
 * stored again at its end, so the sweep runs on across blocks.
 */
#include "engine/effects/Vibrato.h"

#include <array>
#include <cmath>

using effectkit::knobAt;
using effectkit::truncSat;

namespace {

constexpr double framesPerMs = 44.1;
// Half of framesPerMs, because x swings up to 2: a depth of 12 ms gives an offset of at most 529
// frames.
constexpr double depthScale = 22.05;
constexpr uint32_t mask = Vibrato::lineFrames - 1;
constexpr uint32_t baseLag = Vibrato::lineFrames / 2;  // the fixed part of the delay

enum : int { knobDepth = 0, knobPeriod = 1 };

constexpr std::array<effectkit::ControlSpec, 4> controlSpecs{{
    effectkit::readout("", 16, 58, 1),
    effectkit::knob("Depth", 15, 20, Vibrato::depthRange, 1.0f),
    effectkit::readout("", 96, 58, 3),
    effectkit::knob("Period", 95, 20, Vibrato::periodRange, 150.0f),
}};

ControlRecord* controls = nullptr;

}  // namespace

int32_t Vibrato::init(EffectRecord* record) {
    const effectkit::RecordFields fields{stateBytes, &Vibrato::open, &Vibrato::destroy, &Vibrato::process};
    return effectkit::registerEffect(*record, "Vibrato", controlSpecs, controls, fields) ? 1 : 0;
}

void Vibrato::open() { effectkit::applyDefaults(controls, controlSpecs); }

void Vibrato::destroy() { effectkit::releaseControls(controls); }

void Vibrato::process(ProcessBlock* block) {
    auto begun = effectkit::beginLineBlock<State>(block);
    if (!begun) return;
    int32_t* line = begun->line;
    State s = begun->state;
    const int32_t channels = block->channels;
    uint32_t w = s.write & mask;

    const double period = static_cast<double>(knobAt(*block, knobPeriod, 0, periodRange)) * framesPerMs;
    // Small period changes keep the sweep's phase; a jump above the threshold, or a NaN, restarts
    // it from rest.
    if (!(std::fabs(period - s.previousPeriod) <= restartThreshold)) {
        s.x = 0.0;
        s.velocity = 0.0;
    }
    // From rest at 0, x reaches 1 after sqrt(2 / accel) = period / 4 frames, so a full swing takes
    // about one period.
    const double accel = period != 0.0 ? 32.0 / (period * period) : 0.0;

    const int32_t* in = block->in;
    int32_t* out = block->out;
    const auto frames = static_cast<std::size_t>(block->frames);
    auto depthAt = [&](std::size_t i) {
        return static_cast<float>(knobAt(*block, knobDepth, i, depthRange) * depthScale);
    };
    // A depth without automation is read once.
    const bool depthConstant = effectkit::knobConstant(*block, knobDepth);
    const float constantDepth = depthAt(0);
    for (std::size_t i = 0; i < frames; ++i) {
        const float depth = depthConstant ? constantDepth : depthAt(i);
        // Discrete steps can overshoot the ends of the swing.
        s.x = effectkit::clampTo(s.x, 0.0, 2.0);
        const auto offset = static_cast<uint32_t>(truncSat(static_cast<double>(depth) * s.x));
        // Modulo 4096 this lies 2048 + offset frames behind w, so a larger offset means a longer
        // delay.
        const uint32_t r = (w + baseLag - offset) & mask;
        if (channels == 2) {
            line[2 * w] = in[2 * i];
            line[2 * w + 1] = in[2 * i + 1];
            out[2 * i] = line[2 * r];
            out[2 * i + 1] = line[2 * r + 1];
        } else {
            line[w] = in[i];
            out[i] = line[r];
        }
        s.velocity += s.x < 1.0 ? accel : -accel;
        s.x += s.velocity;
        w = (w + 1) & mask;
    }
    s.write = w;
    s.previousPeriod = period;
    effectkit::storeState(*block, s);
}
