/*
 * Filters each channel through a chain of one-pole memories, with the cutoff looked up per frame
 * in the block's frequency table. process sorts the blocks: unsuitable ones are passed through,
 * preview-sized ones go to processPreview, stereo ones to stereoPoles and mono ones to twoPole or
 * onePole. The scalar and the SSE2 versions must stay the same operation for operation, so a
 * change to one belongs in the other too. The stage memories are loaded before the frames and
 * stored after them; the preview neither reads nor writes them.
 */
#include "engine/effects/ResonanceFilter.h"

using effectkit::clampTo;
using effectkit::knobAt;
using effectkit::truncSat;
using effectkit::truncSatPair;

namespace {

// Index into the block's knob arrays; the switch below is counted separately, in controlValues.
enum : int { knobCutoff = 0, knobResonance = 1 };
enum : int { valueSlope = 0 };

constexpr effectkit::Range switchRange{0.0f, 1.0f};

constexpr std::array<effectkit::ControlSpec, 5> controlSpecs{{
    effectkit::readout("", 16, 58, 1),
    effectkit::knob("Cutoff", 15, 20, ResonanceFilter::cutoffRange, 999.0f),
    effectkit::readout("", 96, 58, 3),
    effectkit::knob("Resonance", 95, 20, ResonanceFilter::resonanceRange, 0.0f),
    {"40 dB/decade", CONTROL_SWITCH, 165, 58, 0, 0, switchRange.min, switchRange.max, 1.0f, -1, true},
}};

constexpr float scale = 1000000.0f;
constexpr float resonanceRate = 1.5f;  // the resonance stages run at 1.5 x f
// In the memories' own unit, so it stands for an output of 1e-30. It lies a little above the
// smallest normal float, about 1.18e-38.
constexpr float flushBelow = 1e-36f;

ControlRecord* controls = nullptr;

// Clamps before the cast, so the index stays within 0 to 999 and the table needs 1000 entries. The
// fraction is dropped: 412.7 reads entry 412.
int tableIndex(float cutoff) { return static_cast<int>(clampTo(cutoff, ResonanceFilter::cutoffRange)); }

// One stage fed the difference d between its input and its output.
void feed(float& s, float d, float f, float dt) { s += d / f * dt; }

// Both outputs are taken before the memories move, so the second stage is fed the first one's
// output from before this frame's update. A larger f makes a slower stage: with dt = 1/44100 and f
// = 226.8, an output covers about a tenth of its difference per frame, since 1000000 / 44100 /
// 226.8 is 0.1.
float twoPole(std::array<float, 5>& st, float x, float f, float r, float dt) {
    const float y0 = scale * st[0];
    const float y1 = scale * st[1];
    feed(st[0], x - y0, f, dt);
    feed(st[1], y0 - y1, f, dt);
    // Without resonance st[2] to st[4] stand still and later go on from the values they hold.
    if (r <= 0.0f) return y1;
    const float f15 = resonanceRate * f;
    // Each of the three steps subtracts a low-passed copy from its input, leaving the part above
    // that stage's corner. Taken from the already low-passed y1, this leaves a band around the
    // cutoff. The first step uses f, the other two 1.5 x f.
    const float z = y1 - scale * st[2];
    feed(st[2], z, f, dt);
    const float z3 = z - scale * st[3];
    feed(st[3], z3, f15, dt);
    const float z4 = z3 - scale * st[4];
    feed(st[4], z4, f15, dt);
    // r = 30 adds ten times the band.
    return y1 + z4 * r / 3.0f;
}

// Same scheme with one low-pass stage and two subtracting steps. st[1] and st[4] are not touched,
// so they keep their values while the switch selects this slope.
float onePole(std::array<float, 5>& st, float x, float f, float r, float dt) {
    const float y0 = scale * st[0];
    feed(st[0], x - y0, f, dt);
    if (r <= 0.0f) return y0;
    const float f15 = resonanceRate * f;
    const float z = y0 - scale * st[2];
    feed(st[2], z, f, dt);
    const float z3 = z - scale * st[3];
    feed(st[3], z3, f15, dt);
    return y0 + z3 * r / 3.0f;
}

// feed() in both lanes.
__m128 feedPair(__m128 s, __m128 d, __m128 f, __m128 dt) { return _mm_add_ps(s, _mm_mul_ps(_mm_div_ps(d, f), dt)); }

// twoPole (or onePole) over stereo frames with the left and right channel in
// lanes 0 and 1 (SSE2): the same IEEE operations in the same order in each
// lane. Lanes 2 and 3 carry zeros.
template <bool twoPoles>
void stereoPoles(ResonanceFilter::State& state, const ProcessBlock& block, const float* table, float dtValue) {
    __m128 st[5];
    for (std::size_t j = 0; j < 5; ++j) st[j] = _mm_setr_ps(state.left[j], state.right[j], 0.0f, 0.0f);
    const __m128 scaleV = _mm_set1_ps(scale);
    const __m128 dt = _mm_set1_ps(dtValue);
    const int32_t* in = block.in;
    int32_t* out = block.out;
    const auto frames = static_cast<std::size_t>(block.frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // One cutoff and one resonance value serve both channels of a frame, which lets the
        // resonance test below stay a plain scalar branch.
        const float fValue = table[tableIndex(block.knobValues[knobCutoff][i])];
        const float r = knobAt(block, knobResonance, i, ResonanceFilter::resonanceRange);
        const __m128 f = _mm_set1_ps(fValue);
        const __m128 x = _mm_cvtepi32_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i)));
        const __m128 y0 = _mm_mul_ps(scaleV, st[0]);
        __m128 y;
        if constexpr (twoPoles) {
            // Must be read before st[1] is updated, as in twoPole.
            const __m128 y1 = _mm_mul_ps(scaleV, st[1]);
            st[0] = feedPair(st[0], _mm_sub_ps(x, y0), f, dt);
            st[1] = feedPair(st[1], _mm_sub_ps(y0, y1), f, dt);
            y = y1;
            if (r > 0.0f) {
                const __m128 f15 = _mm_set1_ps(resonanceRate * fValue);
                const __m128 z = _mm_sub_ps(y1, _mm_mul_ps(scaleV, st[2]));
                st[2] = feedPair(st[2], z, f, dt);
                const __m128 z3 = _mm_sub_ps(z, _mm_mul_ps(scaleV, st[3]));
                st[3] = feedPair(st[3], z3, f15, dt);
                const __m128 z4 = _mm_sub_ps(z3, _mm_mul_ps(scaleV, st[4]));
                st[4] = feedPair(st[4], z4, f15, dt);
                // Multiplies by r first and divides by 3 after, as the scalar code does; folding r
                // / 3 into one factor could round differently.
                y = _mm_add_ps(y1, _mm_div_ps(_mm_mul_ps(z4, _mm_set1_ps(r)), _mm_set1_ps(3.0f)));
            }
        } else {
            st[0] = feedPair(st[0], _mm_sub_ps(x, y0), f, dt);
            y = y0;
            if (r > 0.0f) {
                const __m128 f15 = _mm_set1_ps(resonanceRate * fValue);
                const __m128 z = _mm_sub_ps(y0, _mm_mul_ps(scaleV, st[2]));
                st[2] = feedPair(st[2], z, f, dt);
                const __m128 z3 = _mm_sub_ps(z, _mm_mul_ps(scaleV, st[3]));
                st[3] = feedPair(st[3], z3, f15, dt);
                y = _mm_add_ps(y0, _mm_div_ps(_mm_mul_ps(z3, _mm_set1_ps(r)), _mm_set1_ps(3.0f)));
            }
        }
        // Widening to double is exact, so the conversion to integers is the only rounding here.
        // The store writes the low two lanes, one frame.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), truncSatPair(_mm_cvtps_pd(y)));
    }
    for (std::size_t j = 0; j < 5; ++j) {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, st[j]);
        state.left[j] = lanes[0];
        state.right[j] = lanes[1];
    }
}

}  // namespace

int32_t ResonanceFilter::init(EffectRecord* record) {
    // No private state is requested: the ten floats of State are all that lasts between blocks.
    const effectkit::RecordFields fields{0, &ResonanceFilter::open, &ResonanceFilter::destroy,
                                         &ResonanceFilter::process};
    return effectkit::registerEffect(*record, "Resonance filter", controlSpecs, controls, fields) ? 1 : 0;
}

void ResonanceFilter::open() { effectkit::applyDefaults(controls, controlSpecs); }

void ResonanceFilter::destroy() { effectkit::releaseControls(controls); }

void ResonanceFilter::process(ProcessBlock* block) {
    if (block == nullptr || block->frames <= 0) return;
    const int32_t channels = block->channels;
    const float* table = block->frequencyTable;
    // Comes before the preview branch because processPreview reads the table too and handles at
    // most two channels.
    if (table == nullptr || (channels != 1 && channels != 2)) {
        effectkit::passThrough(*block);
        return;
    }
    // The block length alone selects the preview, before the slope switch is looked at.
    if (block->frames == previewFrames) {
        processPreview(*block);
        return;
    }
    const float slope = block->controlValues[valueSlope];
    // The exact comparisons below know just these two values; with another one the input goes out
    // unfiltered.
    if (slope != 0.0f && slope != 1.0f) {
        effectkit::passThrough(*block);
        return;
    }
    State s = effectkit::loadState<State>(*block);
    const auto dt = static_cast<float>(effectkit::inverseRate(block->rate));
    if (channels == 2) {
        if (slope == 1.0f)
            stereoPoles<true>(s, *block, table, dt);
        else
            stereoPoles<false>(s, *block, table, dt);
        // Done once per block rather than per frame, before the memories are stored.
        effectkit::flushFloats(s.left, flushBelow);
        effectkit::flushFloats(s.right, flushBelow);
        effectkit::storeState(*block, s);
        return;
    }
    const auto ch = static_cast<std::size_t>(channels);
    const int32_t* in = block->in;
    int32_t* out = block->out;
    const auto frames = static_cast<std::size_t>(block->frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float f = table[tableIndex(block->knobValues[knobCutoff][i])];
        const float r = knobAt(*block, knobResonance, i, resonanceRange);
        for (std::size_t chan = 0; chan < ch; ++chan) {
            // A mono block runs on the left memories.
            std::array<float, 5>& st = chan == 0 ? s.left : s.right;
            const auto x = static_cast<float>(in[i * ch + chan]);
            const float y = slope == 1.0f ? twoPole(st, x, f, r, dt) : onePole(st, x, f, r, dt);
            out[i * ch + chan] = truncSat(y);
        }
    }
    effectkit::flushFloats(s.left, flushBelow);
    effectkit::flushFloats(s.right, flushBelow);
    effectkit::storeState(*block, s);
}

// Stateless approximation for the overview: the knob arrays are read one
// element behind the frame. The first frame passes as it is.
void ResonanceFilter::processPreview(ProcessBlock& block) {
    const auto ch = static_cast<std::size_t>(block.channels);
    const int32_t* in = block.in;
    int32_t* out = block.out;
    std::array<int32_t, 2> y{};
    for (std::size_t chan = 0; chan < ch; ++chan) {
        // Seeds the one-pole with the first input, so the preview needs no memory from an earlier
        // block.
        y[chan] = in[chan];
        out[chan] = in[chan];
    }
    const auto frames = static_cast<std::size_t>(block.frames);
    for (std::size_t i = 1; i < frames; ++i) {
        // The table is read from its far end: cutoff 0 takes entry 999 and cutoff 999 entry 0. The
        // entry times 0.0001 is the share of the new input; an entry of 5000 gives k = 0.5, and
        // after a first frame of 0 a steady input of 1000 yields 500, 750, 875.
        const double k = block.frequencyTable[999 - tableIndex(block.knobValues[knobCutoff][i - 1])] * 0.0001;
        const float r = knobAt(block, knobResonance, i - 1, resonanceRange);
        // Resonance is only a level here, from 1 at r = 0 to about 34.3 at r = 100.
        const float gain = r * 0.33333334f + 1.0f;
        for (std::size_t chan = 0; chan < ch; ++chan) {
            const int32_t x = in[i * ch + chan];
            y[chan] = truncSat((1.0 - k) * y[chan] + x * k);
            // The gain is applied to the output and not to y, so it does not build up from frame
            // to frame; large results saturate.
            out[i * ch + chan] = truncSat(static_cast<float>(y[chan]) * gain);
        }
    }
}
