/*
 * Removes low frequencies by running each sample through one to three one-pole high-pass sections,
 * and draws a sketch of the response for the panel. process looks up the divisor f for each
 * frame's cutoff in the block's frequency table, takes the section count from the slope value, and
 * carries the section memories from block to block in the filter state. The scalar cascade and
 * stereoCascade must stay in step, as they are the same filter for different channel counts.
 * drawGraph works from the control list instead of a block, so it shows the panel's values and not
 * automation.
 */
#include "engine/effects/HighCutoffFilter.h"

#include <cmath>

using effectkit::clampTo;
using effectkit::truncSat;
using effectkit::truncSatPair;

namespace {

enum : int { knobCutoff = 0 };
enum : int { valueSlope = 0 };
// Positions in controlSpecs, which differ from the knob and value numbers above: the cutoff is
// knob 0 but list entry 1. Moving a table row means changing these and the readout's link.
enum : std::size_t { controlCutoff = 1, controlSlope = 2, controlGraph = 3 };

constexpr std::array<effectkit::ControlSpec, 4> controlSpecs{{
    effectkit::readout("", 16, 58, 1),
    effectkit::knob("HiCutOff", 15, 20, HighCutoffFilter::cutoffRange, 0.0f),
    {"20/40/60 dB/decade", CONTROL_FIELD, 109, 58, 0, 0, HighCutoffFilter::slopeRange.min,
     HighCutoffFilter::slopeRange.max, 3.0f, -1, true},
    {"", CONTROL_CUSTOM_AREA, 109, 5, 70, 40, 0.0f, 0.0f, 0.0f, -1, false},
}};

constexpr double scale = 1000000.0;
constexpr double flushBelow = 1e-100;
constexpr uint32_t gridColour = 0x808080;
constexpr uint32_t curveColour = 0x00FF00;

ControlRecord* controls = nullptr;

// The clamp keeps the index within 0 to 999 and turns NaN into 0, so the table needs 1000 entries.
// The fraction is dropped: 12.9 reads entry 12.
int tableIndex(float cutoff) { return static_cast<int>(clampTo(cutoff, HighCutoffFilter::cutoffRange)); }

double cascade(std::array<double, HighCutoffFilter::maxStages>& t, int stages, double v, double f, double dt) {
    for (int j = 0; j < stages; ++j) {
        const double h = v - scale * t[j];
        // f divides, so it must not be 0, and a larger table entry gives a slower memory and a
        // lower corner. An f of 520 puts the corner near 306 Hz.
        t[j] += h / f * dt;
        // The next section filters what this one let through, which is how the slopes add up.
        v = h;
    }
    return v;
}

// `cascade` over stereo frames with the left and right channel in the two
// SSE2 lanes: the same IEEE operations in the same order in each lane.
template <int stages>
void stereoCascade(HighCutoffFilter::State& s, const int32_t* in, int32_t* out, std::size_t frames,
                   const float* table, const float* cutoff, double dtValue) {
    __m128d t[HighCutoffFilter::maxStages];
    // Sections beyond `stages` are loaded and stored too, so their memories pass through the block
    // unchanged.
    for (int j = 0; j < HighCutoffFilter::maxStages; ++j) t[j] = _mm_set_pd(s.right[j], s.left[j]);
    const __m128d scaleV = _mm_set1_pd(scale);
    const __m128d dt = _mm_set1_pd(dtValue);
    for (std::size_t i = 0; i < frames; ++i) {
        const __m128d f = _mm_set1_pd(table[tableIndex(cutoff[i])]);
        __m128d v = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i)));
        for (int j = 0; j < stages; ++j) {
            const __m128d h = _mm_sub_pd(v, _mm_mul_pd(scaleV, t[j]));
            t[j] = _mm_add_pd(t[j], _mm_mul_pd(_mm_div_pd(h, f), dt));
            v = h;
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), truncSatPair(v));
    }
    for (int j = 0; j < HighCutoffFilter::maxStages; ++j) {
        _mm_storel_pd(&s.left[j], t[j]);
        _mm_storeh_pd(&s.right[j], t[j]);
    }
}

// The shift moves each colour byte's lowest bit into the byte below, and the mask removes it:
// 0x0101FF gives 0x00007F. The top byte becomes 0.
uint32_t halved(uint32_t p) { return (p >> 1) & 0x7F7F7Fu; }

uint32_t doubled(uint32_t p) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Each colour byte saturates by itself instead of carrying into its neighbour: 0x409010
        // gives 0x80FF20.
        uint32_t c = ((p >> shift) & 0xFFu) * 2u;
        result |= (c > 255u ? 255u : c) << shift;
    }
    return result;
}

}  // namespace

int HighCutoffFilter::stageCount(float slope) {
    // Clamping first bounds the result by maxStages, the size of the memory arrays. 1.2 gives 2
    // sections, 2.5 gives 3, and NaN gives 1.
    return static_cast<int>(std::ceil(clampTo(slope, slopeRange)));
}

int32_t HighCutoffFilter::init(EffectRecord* record) {
    const effectkit::RecordFields fields{0, &HighCutoffFilter::open, &HighCutoffFilter::destroy,
                                         &HighCutoffFilter::process};
    if (!effectkit::registerEffect(*record, "High cutoff filter", controlSpecs, controls, fields)) return 0;
    // ControlSpec has no field for a draw function, so it is set here, once the list exists.
    effectkit::controlAt(controls, controlGraph)->drawArea = &HighCutoffFilter::drawGraph;
    return 1;
}

void HighCutoffFilter::open() { effectkit::applyDefaults(controls, controlSpecs); }

void HighCutoffFilter::destroy() { effectkit::releaseControls(controls); }

void HighCutoffFilter::process(ProcessBlock* block) {
    if (block == nullptr || block->frames <= 0 || block->channels <= 0) return;
    const float* table = block->frequencyTable;
    // Without a table there is no corner to compute; the block is copied and the memories stay as
    // they were.
    if (table == nullptr) {
        effectkit::passThrough(*block);
        return;
    }
    State s = effectkit::loadState<State>(*block);
    const int stages = stageCount(block->controlValues[valueSlope]);
    const double dt = effectkit::inverseRate(block->rate);
    const int32_t* in = block->in;
    int32_t* out = block->out;
    const auto frames = static_cast<std::size_t>(block->frames);
    const float* cutoff = block->knobValues[knobCutoff];
    if (block->channels == 2) {
        // stageCount gives 1, 2 or 3.
        if (stages == 1)
            stereoCascade<1>(s, in, out, frames, table, cutoff, dt);
        else if (stages == 2)
            stereoCascade<2>(s, in, out, frames, table, cutoff, dt);
        else
            stereoCascade<3>(s, in, out, frames, table, cutoff, dt);
    } else {
        const auto ch = static_cast<std::size_t>(block->channels);
        const std::size_t n = frames * ch;
        for (std::size_t j = 0; j < n; ++j) {
            const double f = table[tableIndex(cutoff[j / ch])];
            out[j] = truncSat(cascade(s.left, stages, in[j], f, dt));
        }
    }
    effectkit::flushDenormals(s.left, flushBelow);
    effectkit::flushDenormals(s.right, flushBelow);
    effectkit::storeState(*block, s);
}

TextLabel* HighCutoffFilter::drawGraph(uint32_t* pixels) {
    ControlRecord* area = effectkit::controlAt(controls, controlGraph);
    // The height limit keeps the divisor h - 12 below at 1 or more and row 10 inside the area.
    if (pixels == nullptr || area == nullptr || area->width < 3 || area->height < 13) return nullptr;
    const int w = area->width;
    const int h = area->height;
    auto at = [&](int x, int y) -> uint32_t& { return pixels[static_cast<std::size_t>(y) * w + x]; };
    // Sunken edge.
    for (int x = 0; x < w; ++x) at(x, 0) = halved(at(x, 0));
    // The edges are shaded from the pixels already there, so the buffer must arrive with its
    // background. The top left corner is halved twice.
    for (int y = 0; y < h; ++y) at(0, y) = halved(at(0, y));
    for (int x = 0; x < w; ++x) at(x, h - 1) = doubled(at(x, h - 1));
    for (int y = 0; y < h; ++y) at(w - 1, y) = doubled(at(w - 1, y));
    // Black inside with a grey grid.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) at(x, y) = (y % 8 == 0 || x % 8 == 0) ? gridColour : 0u;
    // The response: a rising flank up to the corner, then flat.
    const float cutoff = clampTo(effectkit::controlAt(controls, controlCutoff)->value, cutoffRange);
    const float slope = clampTo(effectkit::controlAt(controls, controlSlope)->value, slopeRange);
    // Maps the cutoff to columns 1 to w - 2. With w = 70, 0 gives 1, 500 gives 35 and 999 gives
    // 68.
    const int x0 = truncSat(cutoff * 0.001 * (w - 2) + 1);
    // The flank is 6 columns wide at slope 3 and 18 at slope 1. Near the left edge x1 can be
    // negative, hence the column test when plotting.
    const int x1 = truncSat(x0 - (4.0 - slope) * 6.0);
    const double step = static_cast<double>(x0 - x1) / (h - 12);
    int x = x1;
    double fraction = 0.0;
    for (int y = h - 1; y >= 12; --y) {
        if (x >= 1 && x < w) at(x, y) = curveColour;
        fraction += step;
        // A loop and not a single test, because in a low area step can exceed 1 and a row then
        // advances several columns.
        while (fraction >= 1.0) {
            ++x;
            fraction -= 1.0;
        }
    }
    // x has now reached the corner, give or take rounding; a flank ending left of the area starts
    // the flat part at column 1.
    for (int cx = x < 1 ? 1 : x; cx <= w - 2; ++cx) at(cx, 10) = curveColour;
    return nullptr;
}
