#include "engine/effects/Echo.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

using effectkit::clampTo;
using effectkit::knobAt;
using effectkit::truncSat;
using effectkit::wrapAdd;

namespace {

constexpr double framesPerMs = 44.1;  // at 44100 Hz, whatever the block's rate

enum : int { knobLeftDelay = 0, knobLeftFeedback = 1, knobRightDelay = 2, knobRightFeedback = 3 };
enum : std::size_t { controlLeftDelay = 1, controlRightDelay = 5, controlSync = 9 };

constexpr std::array<effectkit::ControlSpec, 10> controlSpecs{{
    effectkit::readout("Delay", 42, 27, 1),
    effectkit::knob("Left", 5, 15, Echo::delayRange, 287.0f),
    effectkit::readout("Feedback", 42, 59, 3),
    effectkit::knob("", 5, 47, Echo::feedbackRange, 40.0f),
    effectkit::readout("Delay", 122, 27, 5),
    effectkit::knob("Right", 85, 15, Echo::delayRange, 168.0f),
    effectkit::readout("Feedback", 122, 59, 7),
    effectkit::knob("", 85, 47, Echo::feedbackRange, 60.0f),
    {"info", CONTROL_CUSTOM_AREA, 200, 15, 50, 60, 0.0f, 0.0f, 0.0f, -1, false},
    // The divisor starts at 0 and is only set by the user.
    {"", CONTROL_SCROLL_BAR, 180, 15, 0, 60, Echo::syncRange.min, Echo::syncRange.max, 0.0f, -1, false},
}};

EffectRecord* record = nullptr;
ControlRecord* controls = nullptr;

// Delay length in frames, never longer than the line.
uint32_t delayFrames(float ms) {
    const int32_t d = truncSat(static_cast<double>(ms) * framesPerMs);
    if (d <= 0) return 0;
    return static_cast<uint32_t>(d) < Echo::lineFrames ? static_cast<uint32_t>(d) : Echo::lineFrames;
}

// One side of one frame: the line cell at the position holds what comes back.
int32_t echoCell(int32_t& cell, int32_t input, float feedback) {
    const int32_t v = wrapAdd(cell, input);
    cell = truncSat(static_cast<float>(v) * feedback);
    return v;
}

// `count` stereo frames whose left and right cells are the two entries of
// the same line frames, `line` on: echoCell on each sample, two frames at a
// time in the four SSE2 lanes. truncSat of a float is the float's truncation
// with NaN as 0 and the i32 limits, worked out here in float.
void runPairs(int32_t* line, const int32_t* in, int32_t* out, std::size_t count, float left, float right) {
    const __m128 feedback = _mm_setr_ps(left, right, left, right);
    const __m128 low = _mm_set1_ps(-2147483648.0f);
    const __m128 high = _mm_set1_ps(2147483648.0f);
    std::size_t k = 0;
    for (; k + 4 <= 2 * count; k += 4) {
        const __m128i cell = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
        const __m128i v = _mm_add_epi32(cell, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
        __m128 product = _mm_mul_ps(_mm_cvtepi32_ps(v), feedback);
        product = _mm_and_ps(product, _mm_cmpord_ps(product, product));
        product = _mm_max_ps(product, low);
        const __m128i above = _mm_castps_si128(_mm_cmpge_ps(product, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + k), _mm_xor_si128(_mm_cvttps_epi32(product), above));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), v);
    }
    if (k < 2 * count) {
        out[k] = echoCell(line[k], in[k], left);
        out[k + 1] = echoCell(line[k + 1], in[k + 1], right);
    }
}

// `count` stereo frames whose left cells start at `left` and right cells at
// `right` (each side's cells one frame apart): echoCell on both sides of a
// frame in two SSE2 lanes, saturated in float as runPairs does.
void runSides(int32_t* left, int32_t* right, const int32_t* in, int32_t* out, std::size_t count, float leftFeedback,
              float rightFeedback) {
    const __m128 feedback = _mm_setr_ps(leftFeedback, rightFeedback, 0.0f, 0.0f);
    const __m128 low = _mm_set1_ps(-2147483648.0f);
    const __m128 high = _mm_set1_ps(2147483648.0f);
    for (std::size_t j = 0; j < count; ++j) {
        const __m128i cell = _mm_unpacklo_epi32(_mm_cvtsi32_si128(left[2 * j]), _mm_cvtsi32_si128(right[2 * j]));
        const __m128i v =
            _mm_add_epi32(cell, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * j)));
        __m128 product = _mm_mul_ps(_mm_cvtepi32_ps(v), feedback);
        product = _mm_and_ps(product, _mm_cmpord_ps(product, product));
        product = _mm_max_ps(product, low);
        const __m128i above = _mm_castps_si128(_mm_cmpge_ps(product, high));
        const __m128i fed = _mm_xor_si128(_mm_cvttps_epi32(product), above);
        left[2 * j] = _mm_cvtsi128_si32(fed);
        right[2 * j] = _mm_cvtsi128_si32(_mm_shuffle_epi32(fed, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * j), v);
    }
}

uint32_t advance(uint32_t position, uint32_t length) {
    if (length == 0) return position;
    // (position + 1) % length, without the division in the usual case.
    const uint32_t next = position + 1;
    return next < length ? next : next % length;
}

double songTempo() {
    if (record == nullptr || record->songBpm == nullptr) return 0.0;
    return record->songBpm();
}

TextLabel* makeLabel(const char* text, int32_t top) {
    auto* label = static_cast<TextLabel*>(std::calloc(1, sizeof(TextLabel)));
    if (label == nullptr) return nullptr;
    effectkit::copyName(label->text, text);
    label->left = 0;
    label->right = 70;
    label->top = top;
    label->bottom = top + 15;
    return label;
}

}  // namespace

int32_t Echo::init(EffectRecord* target) {
    const effectkit::RecordFields fields{stateBytes, &Echo::open, &Echo::destroy, &Echo::process};
    if (!effectkit::registerEffect(*target, "Echo", controlSpecs, controls, fields)) return 0;
    record = target;
    ControlRecord* area = effectkit::controlAt(controls, 8);
    area->drawArea = &Echo::info;
    ControlRecord* sync = effectkit::controlAt(controls, controlSync);
    sync->onChange = &Echo::syncToTempo;
    return 1;
}

void Echo::open() { effectkit::applyDefaults(controls, controlSpecs); }

void Echo::destroy() {
    effectkit::releaseControls(controls);
    record = nullptr;
}

void Echo::process(ProcessBlock* block) {
    auto begun = effectkit::beginLineBlock<State>(block);
    if (!begun) return;
    int32_t* line = begun->line;
    State state = begun->state;
    const int32_t channels = block->channels;
    state.left %= lineFrames;
    state.right %= lineFrames;
    const int32_t* in = block->in;
    int32_t* out = block->out;
    const auto frames = static_cast<std::size_t>(block->frames);
    auto delayAt = [&](int knob, std::size_t i) { return delayFrames(knobAt(*block, knob, i, delayRange)); };
    auto feedbackAt = [&](int knob, std::size_t i) {
        return static_cast<float>(knobAt(*block, knob, i, feedbackRange) * 0.01);
    };
    // Knobs without automation are read once.
    const bool constant = effectkit::knobConstant(*block, knobLeftDelay) &&
                          effectkit::knobConstant(*block, knobLeftFeedback) &&
                          (channels != 2 || (effectkit::knobConstant(*block, knobRightDelay) &&
                                             effectkit::knobConstant(*block, knobRightFeedback)));
    const uint32_t constantDL = delayAt(knobLeftDelay, 0);
    const float constantFL = feedbackAt(knobLeftFeedback, 0);
    const uint32_t constantDR = channels == 2 ? delayAt(knobRightDelay, 0) : 0;
    const float constantFR = channels == 2 ? feedbackAt(knobRightFeedback, 0) : 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        if (constant && channels == 2 && constantDL == constantDR && state.left == state.right &&
            state.left < constantDL) {
            // Both sides at the same position in lines of the same length:
            // the frames up to the wrap touch distinct cells side by side.
            const std::size_t count = std::min<std::size_t>(frames - i, constantDL - state.left);
            runPairs(line + 2 * state.left, in + 2 * i, out + 2 * i, count, constantFL, constantFR);
            const auto next = static_cast<uint32_t>(state.left + count);
            state.left = state.right = next < constantDL ? next : 0;
            i += count - 1;
            continue;
        }
        if (constant && channels == 2 && state.left < constantDL && state.right < constantDR) {
            // The frames up to the first wrap of either side: each side's
            // cells are distinct, the left ones even entries, the right odd.
            const std::size_t count = std::min<std::size_t>(
                frames - i, std::min(constantDL - state.left, constantDR - state.right));
            runSides(line + 2 * state.left, line + 2 * state.right + 1, in + 2 * i, out + 2 * i, count, constantFL,
                     constantFR);
            const auto nextLeft = static_cast<uint32_t>(state.left + count);
            const auto nextRight = static_cast<uint32_t>(state.right + count);
            state.left = nextLeft < constantDL ? nextLeft : 0;
            state.right = nextRight < constantDR ? nextRight : 0;
            i += count - 1;
            continue;
        }
        const uint32_t dL = constant ? constantDL : delayAt(knobLeftDelay, i);
        const float fL = constant ? constantFL : feedbackAt(knobLeftFeedback, i);
        if (channels == 2) {
            const uint32_t dR = constant ? constantDR : delayAt(knobRightDelay, i);
            const float fR = constant ? constantFR : feedbackAt(knobRightFeedback, i);
            const int32_t inL = in[2 * i];
            const int32_t inR = in[2 * i + 1];
            out[2 * i] = echoCell(line[2 * state.left], inL, fL);
            out[2 * i + 1] = echoCell(line[2 * state.right + 1], inR, fR);
            state.left = advance(state.left, dL);
            state.right = advance(state.right, dR);
        } else {
            out[i] = echoCell(line[state.left], in[i], fL);
            state.left = advance(state.left, dL);
        }
    }
    effectkit::storeState(*block, state);
}

TextLabel* Echo::info(uint32_t* /*pixels*/) {
    ControlRecord* sync = effectkit::controlAt(controls, controlSync);
    const int32_t divisor = sync != nullptr ? truncSat(sync->value) : 0;
    char text[PLUGIN_NAME_LENGTH];
    TextLabel* first = makeLabel("The delay is", 0);
    if (first == nullptr) return nullptr;
    std::snprintf(text, sizeof text, "1 / %d beat", divisor);
    first->next = makeLabel(text, 16);
    if (first->next == nullptr) return first;
    std::snprintf(text, sizeof text, "at %d bpm", truncSat(songTempo() + 0.5));
    first->next->next = makeLabel(text, 32);
    return first;
}

void Echo::syncToTempo() {
    ControlRecord* sync = effectkit::controlAt(controls, controlSync);
    if (sync == nullptr) return;
    // The scroll bar starts at 0; a divisor below 1 would divide by zero.
    const int32_t n = truncSat(clampTo(sync->value, syncRange));
    const double bpm = songTempo();
    if (!(bpm > 0.0) || !std::isfinite(bpm)) return;
    // One n-th of a beat, kept inside the knobs' range: at 50 BPM a whole beat
    // (1200 ms) would not fit the one-second line.
    const double ms = clampTo(60000.0 / (bpm * n), delayRange.min, delayRange.max);
    effectkit::controlAt(controls, controlLeftDelay)->value = static_cast<float>(ms);
    effectkit::controlAt(controls, controlRightDelay)->value = static_cast<float>(ms);
}
