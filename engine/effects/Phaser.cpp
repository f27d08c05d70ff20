/*
 * Runs each frame through the cell from PhaserCell.h, reading a masked line at a distance that
 * swings in a triangle. The UI-thread methods share the file-scope control list, while process
 * takes its knob values from the block alone. Write position, sweep value and direction are copied
 * out of the instance's state, advanced frame by frame and stored after the last one, so the sweep
 * carries on across blocks.
 */
#include "engine/effects/Phaser.h"

#include <array>

using effectkit::knobAt;
using effectkit::truncSat;
using phaser::lineMask;

namespace {

constexpr double framesPerMs = 44.1;

enum : int { knobFeedback = 0, knobDepth = 1, knobMix = 2, knobSweep = 3 };

constexpr std::array<effectkit::ControlSpec, 8> controlSpecs{{
    effectkit::readout("Feedback", 52, 27, 1),
    effectkit::knob("", 15, 15, Phaser::feedbackRange, 0.0f),
    effectkit::readout("Depth", 132, 27, 3),
    effectkit::knob("", 95, 15, Phaser::depthRange, 1.5f),
    effectkit::readout("Mix", 52, 59, 5),
    effectkit::knob("", 15, 47, Phaser::mixRange, 100.0f),
    effectkit::readout("Period", 132, 59, 7),
    effectkit::knob("", 95, 47, Phaser::sweepRange, 2550.0f),
}};

ControlRecord* controls = nullptr;

}  // namespace

int32_t Phaser::init(EffectRecord* record) {
    const effectkit::RecordFields fields{stateBytes, &Phaser::open, &Phaser::destroy, &Phaser::process};
    return effectkit::registerEffect(*record, "Phaser", controlSpecs, controls, fields) ? 1 : 0;
}

void Phaser::open() { effectkit::applyDefaults(controls, controlSpecs); }

void Phaser::destroy() { effectkit::releaseControls(controls); }

void Phaser::process(ProcessBlock* block) {
    auto begun = effectkit::beginLineBlock<State>(block);
    if (!begun) return;
    int32_t* line = begun->line;
    State s = begun->state;
    const int32_t channels = block->channels;
    uint32_t w = s.write & lineMask;
    const double depth = static_cast<double>(knobAt(*block, knobDepth, 0, depthRange)) * framesPerMs;
    // Centre of the sweep, one above trunc(depth) so that the delay stays at least 1 while x lies
    // within the depth. 1.5 ms gives depth 66.15, base 67 and delays from 1 to 133 frames.
    const auto base = static_cast<uint32_t>(truncSat(depth) + 1);
    const double period = static_cast<double>(knobAt(*block, knobSweep, 0, sweepRange)) * framesPerMs;
    // x covers one depth per period, so a full triangle takes four periods.
    const double step = period > 0.0 ? depth / period : 0.0;
    double signedStep = s.step < 0.0 ? -step : step;
    double x = s.x;
    double rightX = s.rightX;

    const int32_t* in = block->in;
    int32_t* out = block->out;
    const auto frames = static_cast<std::size_t>(block->frames);
    auto feedbackAt = [&](std::size_t i) {
        return static_cast<float>(knobAt(*block, knobFeedback, i, feedbackRange) * 0.01);
    };
    auto mixAt = [&](std::size_t i) { return static_cast<float>(knobAt(*block, knobMix, i, mixRange) * 0.01); };
    // Knobs without automation are read once.
    const bool feedbackConstant = effectkit::knobConstant(*block, knobFeedback);
    const bool mixConstant = effectkit::knobConstant(*block, knobMix);
    const float constantFeedback = feedbackAt(0);
    const float constantMix = mixAt(0);
    for (std::size_t i = 0; i < frames; ++i) {
        const float fb = feedbackConstant ? constantFeedback : feedbackAt(i);
        const float mix = mixConstant ? constantMix : mixAt(i);
        // w falls, so older frames lie above it and the delay is added. A negative x wraps as
        // unsigned and the mask undoes that: x = -5.3, base 67 and w = 1000 give 1062 & 1023 = 38.
        const uint32_t rL = (static_cast<uint32_t>(truncSat(x)) + base + w) & lineMask;
        if (channels == 2) {
            rightX = x + signedStep * 0.1;
            const uint32_t rR = (static_cast<uint32_t>(truncSat(rightX)) + base + w) & lineMask;
            phaser::stereoFrame(line, rL, rR, w, in + 2 * i, out + 2 * i, fb, mix);
        } else {
            out[i] = phaser::cell(line[rL], line[rL], line[w], in[i], fb, mix);
        }
        // Triangle sweep between -D and D.
        x += signedStep;
        // Takes the overshooting step back at the turn. If the depth knob was lowered since the
        // last block, x may start outside and then returns by two steps a frame.
        if (x >= depth) {
            signedStep = -step;
            x -= step;
        }
        if (x <= -depth) {
            signedStep = step;
            x += step;
        }
        w = (w - 1) & lineMask;
    }
    s.write = w;
    s.x = x;
    s.rightX = rightX;
    s.step = signedStep;
    effectkit::storeState(*block, s);
}
