#include "engine/effects/VolumePanning.h"

#include <array>

using effectkit::knobAt;
using effectkit::truncSat;

namespace {

enum : int { knobVolume = 0, knobPan = 1 };

constexpr std::array<effectkit::ControlSpec, 4> controlSpecs{{
    effectkit::readout("", 16, 58, 1),
    effectkit::knob("Volume", 15, 20, VolumePanning::volumeRange, 100.0f),
    effectkit::readout("", 96, 58, 3),
    effectkit::knob("Pan", 95, 20, VolumePanning::panRange, 0.0f),
}};

ControlRecord* controls = nullptr;

}  // namespace

int32_t VolumePanning::init(EffectRecord* record) {
    const effectkit::RecordFields fields{0, &VolumePanning::open, &VolumePanning::destroy, &VolumePanning::process};
    return effectkit::registerEffect(*record, "Volume / Panning", controlSpecs, controls, fields) ? 1 : 0;
}

void VolumePanning::open() { effectkit::applyDefaults(controls, controlSpecs); }

void VolumePanning::destroy() { effectkit::releaseControls(controls); }

void VolumePanning::process(ProcessBlock* block) {
    if (block == nullptr || block->frames <= 0) return;
    const int32_t channels = block->channels;
    if (channels != 1 && channels != 2) {
        effectkit::passThrough(*block);
        return;
    }
    // The pan follows automation only at block boundaries.
    const double pan = knobAt(*block, knobPan, 0, panRange);
    const int32_t* in = block->in;
    int32_t* out = block->out;
    const auto frames = static_cast<std::size_t>(block->frames);
    if (channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double v = knobAt(*block, knobVolume, i, volumeRange) * 0.01;
            const double q = v * pan * 0.01;
            const auto g = static_cast<float>(v + q);
            out[2 * i] = truncSat((v - q) * in[2 * i]);
            out[2 * i + 1] = truncSat(g * static_cast<float>(in[2 * i + 1]));
        }
        return;
    }
    // Mono to stereo in place: from the last frame to the first, so that no
    // sample is overwritten before it is read.
    for (std::size_t i = frames; i-- > 0;) {
        const double v = knobAt(*block, knobVolume, i, volumeRange) * 0.01;
        const double s = in[i];
        const auto right = static_cast<float>(s * v + s * v * pan * 0.01);
        out[2 * i] = truncSat(s * v - s * v * pan * 0.01);
        out[2 * i + 1] = truncSat(right);
    }
    block->channels = 2;
    block->bytesPerFrame = static_cast<int32_t>(static_cast<uint32_t>(block->bytesPerFrame) * 2u);
}
