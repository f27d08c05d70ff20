/*
 * Splits each sample into a low, a middle and a high part with one-pole sections and adds each
 * part, times its knob's gain, to the unfiltered input. process loads the section memories from
 * the block, runs the SSE2 loop for two channels or the scalar bands for other counts, then
 * flushes and stores the memories so that the next block continues from them. bands and
 * stereoBands hold the same arithmetic twice, so a change to one belongs in the other too. The
 * control list serves init, open and destroy; process takes its knob values from the block.
 */
#include "engine/effects/Equalizer.h"

using effectkit::knobAt;
using effectkit::truncSat;
using effectkit::truncSatPair;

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

// Factors for what is added to the input, not band levels. A steady input of 1000 settles y[1] at
// 1000 and the other two bands at 0, so bass -1 gives 0, bass 0 gives 1000 and bass 2 gives 3000.
struct Gains {
    float bass;
    float middle;
    float treble;
};

double bands(std::array<double, 8>& a, double x, Gains g, double k1, double k2) {
    double y[8];
    // The outputs are taken before a memory changes, so a[1] is fed the y[0] of the previous
    // sample. Reading a[0] after its update would alter the response.
    for (int j = 0; j < 8; ++j) y[j] = scale * a[j];
    // Low band: two low-pass sections near 306 Hz.
    a[0] += (x - y[0]) * k1;
    a[1] += (y[0] - y[1]) * k1;
    const double low = g.bass * y[1];
    // Middle band: two high-pass sections near 306 Hz, two low-pass near 3.06 kHz.
    const double h2 = x - y[2];
    // A high-pass output is the input less the memory that follows it: on a steady input a[2]
    // catches up and h2 falls to 0.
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

// `bands` for the left and right channel at once, lane 0 and lane 1 (SSE2):
// the same IEEE operations in the same order in each lane.
template <bool gainsConstant>
void stereoBands(Equalizer::State& s, const int32_t* in, int32_t* out, std::size_t frames, const ProcessBlock& block,
                 double k1Value, double k2Value) {
    __m128d a[8];
    // _mm_set_pd takes the upper lane first, which puts left in lane 0, matching the interleaved
    // left, right order of the samples.
    for (std::size_t j = 0; j < 8; ++j) a[j] = _mm_set_pd(s.right[j], s.left[j]);
    const __m128d scaleV = _mm_set1_pd(scale);
    const __m128d k1 = _mm_set1_pd(k1Value);
    const __m128d k2 = _mm_set1_pd(k2Value);
    auto gainsAt = [&](std::size_t i) {
        return Gains{knobAt(block, knobBass, i, Equalizer::bandRange), knobAt(block, knobMiddle, i, Equalizer::bandRange),
                     knobAt(block, knobTreble, i, Equalizer::bandRange)};
    };
    // Read even when the gains vary, so the caller must pass at least one frame.
    const Gains constantGains = gainsAt(0);
    for (std::size_t i = 0; i < frames; ++i) {
        const Gains g = gainsConstant ? constantGains : gainsAt(i);
        const __m128d x = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i)));
        __m128d y[8];
        for (std::size_t j = 0; j < 8; ++j) y[j] = _mm_mul_pd(scaleV, a[j]);
        a[0] = _mm_add_pd(a[0], _mm_mul_pd(_mm_sub_pd(x, y[0]), k1));
        a[1] = _mm_add_pd(a[1], _mm_mul_pd(_mm_sub_pd(y[0], y[1]), k1));
        const __m128d low = _mm_mul_pd(_mm_set1_pd(g.bass), y[1]);
        const __m128d h2 = _mm_sub_pd(x, y[2]);
        a[2] = _mm_add_pd(a[2], _mm_mul_pd(h2, k1));
        const __m128d h3 = _mm_sub_pd(h2, y[3]);
        a[3] = _mm_add_pd(a[3], _mm_mul_pd(h3, k1));
        a[4] = _mm_add_pd(a[4], _mm_mul_pd(_mm_sub_pd(h3, y[4]), k2));
        a[5] = _mm_add_pd(a[5], _mm_mul_pd(_mm_sub_pd(y[4], y[5]), k2));
        const __m128d middle = _mm_mul_pd(_mm_set1_pd(g.middle), y[5]);
        const __m128d h6 = _mm_sub_pd(x, y[6]);
        a[6] = _mm_add_pd(a[6], _mm_mul_pd(h6, k2));
        const __m128d h7 = _mm_sub_pd(h6, y[7]);
        a[7] = _mm_add_pd(a[7], _mm_mul_pd(h7, k2));
        const __m128d high = _mm_mul_pd(_mm_set1_pd(g.treble), h7);
        // Added in the order of the scalar return expression; regrouping the sum could change the
        // rounding.
        const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_add_pd(x, low), middle), high);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), truncSatPair(sum));
    }
    for (std::size_t j = 0; j < 8; ++j) {
        _mm_storel_pd(&s.left[j], a[j]);
        _mm_storeh_pd(&s.right[j], a[j]);
    }
}

}  // namespace

int32_t Equalizer::init(EffectRecord* record) {
    // The 0 asks for no private state, as the memories fit in the filter state.
    const effectkit::RecordFields fields{0, &Equalizer::open, &Equalizer::destroy, &Equalizer::process};
    return effectkit::registerEffect(*record, "Equalizer", controlSpecs, controls, fields) ? 1 : 0;
}

void Equalizer::open() { effectkit::applyDefaults(controls, controlSpecs); }

void Equalizer::destroy() { effectkit::releaseControls(controls); }

void Equalizer::process(ProcessBlock* block) {
    // Tested before the casts to size_t below, where a negative count would become a huge one.
    if (block == nullptr || block->frames <= 0 || block->channels <= 0) return;
    // Sixteen doubles fill the 128 bytes of filterStateCapacity exactly; one more member would
    // fail loadState's static_assert.
    State s = effectkit::loadState<State>(*block);
    const double dt = effectkit::inverseRate(block->rate);
    // With memories in millionths, 520 and 52 act as time constants in microseconds. At 44100 Hz,
    // scale * k1 is about 0.044 and scale * k2 about 0.44, the share of the remaining difference a
    // section covers per sample.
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
        if (effectkit::knobConstant(*block, knobBass) && effectkit::knobConstant(*block, knobMiddle) &&
            effectkit::knobConstant(*block, knobTreble))
            stereoBands<true>(s, in, out, frames, *block, k1, k2);
        else
            stereoBands<false>(s, in, out, frames, *block, k1, k2);
    } else {
        const auto ch = static_cast<std::size_t>(block->channels);
        const std::size_t n = frames * ch;
        // j / ch is the frame number, since the knob arrays hold one value per frame and not per
        // sample.
        for (std::size_t j = 0; j < n; ++j) out[j] = truncSat(bands(s.left, in[j], gainsAt(j / ch), k1, k2));
    }
    // In silence the memories shrink by a factor per sample and would reach the denormal range,
    // where arithmetic can be very slow.
    effectkit::flushDenormals(s.left, flushBelow);
    effectkit::flushDenormals(s.right, flushBelow);
    effectkit::storeState(*block, s);
}
