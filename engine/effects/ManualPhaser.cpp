/*
 * Mixes the input with a copy of itself delayed by a knob-controlled time, with feedback, using a
 * circular delay line. beginLineBlock hands process the line and the saved write position, or has
 * already dealt with a block that cannot be processed. Each frame derives its read positions from
 * the delay, lets the phaser helpers compute the output, and steps the write position down by one.
 * That position is stored at the end so that the next block continues in the same line.
 */
#include "engine/effects/ManualPhaser.h"

#include <array>

using effectkit::knobAt;
using effectkit::truncSat;
using phaser::lineMask;

namespace {

constexpr float framesPerMs = 44.1f;  // held as a 32-bit float here

enum : int { knobFeedback = 0, knobDelay = 1, knobMix = 2 };

constexpr std::array<effectkit::ControlSpec, 6> controlSpecs{{
    effectkit::readout("Feedback", 52, 27, 1),
    effectkit::knob("", 15, 15, ManualPhaser::feedbackRange, 0.0f),
    effectkit::readout("Phase", 132, 27, 3),
    effectkit::knob("", 95, 15, ManualPhaser::delayRange, 1.5f),
    effectkit::readout("Mix", 52, 59, 5),
    effectkit::knob("", 15, 47, ManualPhaser::mixRange, 100.0f),
}};

ControlRecord* controls = nullptr;

}  // namespace

int32_t ManualPhaser::init(EffectRecord* record) {
    const effectkit::RecordFields fields{stateBytes, &ManualPhaser::open, &ManualPhaser::destroy,
                                         &ManualPhaser::process};
    return effectkit::registerEffect(*record, "Manual Phaser", controlSpecs, controls, fields) ? 1 : 0;
}

void ManualPhaser::open() { effectkit::applyDefaults(controls, controlSpecs); }

void ManualPhaser::destroy() { effectkit::releaseControls(controls); }

void ManualPhaser::process(ProcessBlock* block) {
    auto begun = effectkit::beginLineBlock<State>(block);
    if (!begun) return;
    int32_t* line = begun->line;
    State s = begun->state;
    const int32_t channels = block->channels;
    // Masked on loading so that a stored value cannot index outside the line.
    uint32_t w = s.write & lineMask;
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
    // The frame 0 values are read in either case; beginLineBlock has made sure that there is a
    // frame.
    const float constantFeedback = feedbackAt(0);
    const float constantMix = mixAt(0);
    auto delayAt = [&](std::size_t i) { return knobAt(*block, knobDelay, i, delayRange) * framesPerMs; };
    const bool delayConstant = effectkit::knobConstant(*block, knobDelay);
    const float constantDelay = delayAt(0);
    // The read positions' distances ahead of the write position.
    auto leftLagOf = [](float p) { return static_cast<uint32_t>(truncSat(p)); };
    // Left truncates and right rounds to nearest, so the two can differ by one frame: 66.15 gives
    // 66 and 66, but 66.6 gives 66 and 67.
    auto rightLagOf = [](float p) { return static_cast<uint32_t>(truncSat(p + 0.5)); };
    const uint32_t constantLeftLag = leftLagOf(constantDelay);
    const uint32_t constantRightLag = rightLagOf(constantDelay);
    for (std::size_t i = 0; i < frames; ++i) {
        const float fb = feedbackConstant ? constantFeedback : feedbackAt(i);
        const float mix = mixConstant ? constantMix : mixAt(i);
        const float p = delayConstant ? constantDelay : delayAt(i);
        const uint32_t leftLag = delayConstant ? constantLeftLag : leftLagOf(p);
        // The write position moves downward, so older samples lie above it and the lag is added.
        // The mask wraps the sum at the line's end.
        const uint32_t rL = (leftLag + w) & lineMask;
        if (channels == 2) {
            const uint32_t rightLag = delayConstant ? constantRightLag : rightLagOf(p);
            const uint32_t rR = (rightLag + w) & lineMask;
            phaser::stereoFrame(line, rL, rR, w, in + 2 * i, out + 2 * i, fb, mix);
        } else {
            // beginLineBlock lets only one or two channels through, so this is mono, which uses
            // the left lag alone.
            out[i] = phaser::cell(line[rL], line[rL], line[w], in[i], fb, mix);
        }
        // Unsigned wrap and the mask take position 0 to lineMask, the top of the line.
        w = (w - 1) & lineMask;
    }
    s.write = w;
    effectkit::storeState(*block, s);
}
