#include "engine/effects/Equalizer.h"

using effectkit::knobAt;
using effectkit::truncSat;

namespace {

enum : int { knobBass = 0, knobMiddle = 1, knobTreble = 2 };

constexpr std::array<effectkit::ControlSpec, 3> controlSpecs{{
    effectkit::knob("Bass", 15, 35, Equalizer::bandRange, 0.0f),
    effectkit::knob("Middle", 95, 35, Equalizer::bandRange, 0.0f),
    effectkit::knob("Treble", 175, 35, Equalizer::bandRange, 0.0f),
}};

constexpr double scale = 1000000.0;
constexpr double flushBelow = 1e-100;

ControlRecord* controls = nullptr;

struct Gains {
    float bass;
    float middle;
    float treble;
};

double bands(std::array<double, 8>& a, double x, Gains g, double k1, double k2) {
    double y[8];
    for (int j = 0; j < 8; ++j) y[j] = scale * a[j];
    // Low band: two low-pass sections near 306 Hz.
    a[0] += (x - y[0]) * k1;
    a[1] += (y[0] - y[1]) * k1;
    const double low = g.bass * y[1];
    // Middle band: two high-pass sections near 306 Hz, two low-pass near 3.06 kHz.
    const double h2 = x - y[2];
    a[2] += h2 * k1;
    const double h3 = h2 - y[3];
    a[3] += h3 * k1;
    a[4] += (h3 - y[4]) * k2;
    a[5] += (y[4] - y[5]) * k2;
    const double middle = g.middle * y[5];
    // High band: two high-pass sections near 3.06 kHz.
    const double h6 = x - y[6];
    a[6] += h6 * k2;
    const double h7 = h6 - y[7];
    a[7] += h7 * k2;
    const double high = g.treble * h7;
    return x + low + middle + high;
}

}  // namespace

int32_t Equalizer::init(EffectRecord* record) {
    const effectkit::RecordFields fields{0, &Equalizer::open, &Equalizer::destroy, &Equalizer::process};
    return effectkit::registerEffect(*record, "Equalizer", controlSpecs, controls, fields) ? 1 : 0;
}

void Equalizer::open() { effectkit::applyDefaults(controls, controlSpecs); }

void Equalizer::destroy() { effectkit::releaseControls(controls); }

void Equalizer::process(ProcessBlock* block) {
    if (block == nullptr || block->frames <= 0 || block->channels <= 0) return;
    State s = effectkit::loadState<State>(*block);
    const double dt = effectkit::inverseRate(block->rate);
    const double k1 = (1.0 / 520.0) * dt;
    const double k2 = (1.0 / 52.0) * dt;
    const int32_t* in = block->in;
    int32_t* out = block->out;
    const auto frames = static_cast<std::size_t>(block->frames);
    auto gainsAt = [&](std::size_t i) {
        return Gains{knobAt(*block, knobBass, i, bandRange), knobAt(*block, knobMiddle, i, bandRange),
                     knobAt(*block, knobTreble, i, bandRange)};
    };
    if (block->channels == 2) {
        for (std::size_t i = 0; i < frames; ++i) {
            const Gains g = gainsAt(i);
            out[2 * i] = truncSat(bands(s.left, in[2 * i], g, k1, k2));
            out[2 * i + 1] = truncSat(bands(s.right, in[2 * i + 1], g, k1, k2));
        }
    } else {
        const auto ch = static_cast<std::size_t>(block->channels);
        const std::size_t n = frames * ch;
        for (std::size_t j = 0; j < n; ++j) out[j] = truncSat(bands(s.left, in[j], gainsAt(j / ch), k1, k2));
    }
    effectkit::flushDenormals(s.left, flushBelow);
    effectkit::flushDenormals(s.right, flushBelow);
    effectkit::storeState(*block, s);
}
