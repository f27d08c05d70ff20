#pragma once
// Small shared pieces of the built-in effects: knob ranges and clamping,
// saturating conversions, wrapping integer sums, typed access to the
// instance's filter state and the building of a panel's control list.
//
// Threads: the conversions, state access and beginLineBlock are called by
// `process` on the rendering thread; the control-list helpers and
// registerEffect by init/open/destroy on the UI thread. Nothing here
// allocates except buildControls (and registerEffect through it).

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>

#include <emmintrin.h>

#include "core/Saturate.h"
#include "engine/plugins/PluginInterface.h"

namespace effectkit {

// A knob's or value control's range as its control declares it.
struct Range {
    float min;
    float max;
};

// Limits a value that came from automation, a song file or a plug-in into
// its control's range; NaN becomes the minimum.
[[nodiscard]] inline float clampTo(float value, Range range) {
    if (!(value >= range.min)) return range.min;
    if (value > range.max) return range.max;
    return value;
}

[[nodiscard]] inline double clampTo(double value, double lo, double hi) {
    if (!(value >= lo)) return lo;
    if (value > hi) return hi;
    return value;
}

// Truncation toward zero that saturates at the i32 limits (NaN gives 0):
// products of 32-bit samples and gains may leave the i32 range.
[[nodiscard]] inline int32_t truncSat(double value) {
    return saturateToInt<int32_t>(value);
}

[[nodiscard]] inline int32_t truncSat(float value) {
    return truncSat(static_cast<double>(value));
}

// The same result as truncSat, written as selects without branches so that
// loops over whole blocks vectorise.
[[nodiscard]] inline int32_t truncSatSelect(double value) {
    value = value == value ? value : 0.0;
    value = value < -2147483648.0 ? -2147483648.0 : value;
    value = value > 2147483647.0 ? 2147483647.0 : value;
    return static_cast<int32_t>(value);
}

// truncSat of a float, clamped in float so that float loops vectorise: no
// float lies between the largest one below 2^31 and 2^31 itself.
[[nodiscard]] inline int32_t truncSatSelect(float value) {
    value = value == value ? value : 0.0f;
    value = value < -2147483648.0f ? -2147483648.0f : value;
    const bool above = value >= 2147483648.0f;
    value = above ? 0.0f : value;
    const auto truncated = static_cast<int32_t>(value);
    return above ? std::numeric_limits<int32_t>::max() : truncated;
}

// truncSat of the two low double lanes (SSE2, part of every x86-64): NaN to
// zero, then the limits, then truncation; the results in the two low lanes.
[[nodiscard]] inline __m128i truncSatPair(__m128d value) {
    value = _mm_and_pd(value, _mm_cmpord_pd(value, value));
    value = _mm_max_pd(value, _mm_set1_pd(-2147483648.0));
    value = _mm_min_pd(value, _mm_set1_pd(2147483647.0));
    return _mm_cvttpd_epi32(value);
}

// clampTo(value, range) as selects.
[[nodiscard]] inline float clampSelect(float value, Range range) {
    value = value >= range.min ? value : range.min;
    return value > range.max ? range.max : value;
}

// Sums of 32-bit samples wrap as the two's-complement hardware does.
[[nodiscard]] inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

[[nodiscard]] inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// 1 / rate for the filters; a block without a usable rate is taken at the
// program's mixing rate instead of dividing by zero.
inline constexpr int32_t mixRate = 44100;

[[nodiscard]] inline double inverseRate(int32_t rate) {
    return 1.0 / static_cast<double>(rate > 0 ? rate : mixRate);
}

// An effect's own state kept in the instance's filter state. It stays in the
// first 128 bytes, which the host clears on reset and stop.
inline constexpr std::size_t filterStateCapacity = 128;

template <typename State>
[[nodiscard]] State loadState(const ProcessBlock& block) {
    static_assert(std::is_trivially_copyable_v<State>);
    static_assert(sizeof(State) <= filterStateCapacity);
    static_assert(sizeof(State) <= sizeof(block.filterState));
    State state;
    std::memcpy(&state, block.filterState.bytes, sizeof(State));
    return state;
}

template <typename State>
void storeState(ProcessBlock& block, const State& state) {
    static_assert(std::is_trivially_copyable_v<State>);
    static_assert(sizeof(State) <= filterStateCapacity);
    std::memcpy(block.filterState.bytes, &state, sizeof(State));
}

// Leaves a block as it came: copies `in` to `out` when they differ.
void passThrough(ProcessBlock& block);

// The delay line (the instance's private state) and the loaded filter state
// of a block a delay-line effect works on.
template <typename State>
struct LineBlock {
    int32_t* line;
    State state;
};

// The common start of a delay-line effect's `process`: nothing for a null
// block or one without frames; a block without a line or with other than one
// or two channels passes through unchanged. Empty in both cases.
template <typename State>
[[nodiscard]] std::optional<LineBlock<State>> beginLineBlock(ProcessBlock* block) {
    if (block == nullptr || block->frames <= 0) return std::nullopt;
    auto* line = static_cast<int32_t*>(block->privateState);
    if (line == nullptr || (block->channels != 1 && block->channels != 2)) {
        passThrough(*block);
        return std::nullopt;
    }
    return LineBlock<State>{line, loadState<State>(*block)};
}

// Number of samples of the block (frames x channels), 0 when either is not
// positive.
[[nodiscard]] std::size_t sampleCount(const ProcessBlock& block);

// Knob k's value at frame i, clamped into its range.
[[nodiscard]] inline float knobAt(const ProcessBlock& block, int k, std::size_t i, Range range) {
    return clampTo(block.knobValues[k][i], range);
}

// True when knob k holds the same value (bit for bit) in every frame of the
// block, as it does without automation: the effect may then read it once.
// Known without a look at the array when the host's chain run says so.
[[nodiscard]] bool knobConstant(const ProcessBlock& block, int k);

// What the host's chain run knows of the knob arrays it shares between all
// chains: array k (at `array`) holds the value with these `bits` in its first
// `frames` entries, because the run wrote it from an envelope without points.
// Set by the chain run and forgotten whenever anything else may write the
// arrays, under the render lock; atomics because knobConstant may look on any
// thread (a block on other arrays never matches).
struct KnownConstantKnob {
    std::atomic<const float*> array{nullptr};
    std::atomic<uint32_t> bits{0};
    std::atomic<int32_t> frames{0};
};
[[nodiscard]] std::array<KnownConstantKnob, PLUGIN_MAX_KNOBS>& knownConstantKnobs();
void forgetKnownConstantKnobs();

// Flushes tiny magnitudes (and, when asked, non-finite values) to zero.
void flushDenormals(std::span<double> values, double below);
void flushFloats(std::span<float> values, float below);

// One row of an effect's control table. `linkTo` is the list index of the
// control a readout shows (-1: none). `hasDefault` false leaves the value
// as it is when the panel opens.
struct ControlSpec {
    const char* name;
    uint32_t type;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    float minValue;
    float maxValue;
    float defaultValue;
    int32_t linkTo;
    bool hasDefault;
};

[[nodiscard]] constexpr ControlSpec readout(const char* name, int32_t x, int32_t y, int32_t linkTo) {
    return {name, CONTROL_READOUT, x, y, 0, 0, 0.0f, 0.0f, 0.0f, linkTo, false};
}

[[nodiscard]] constexpr ControlSpec knob(const char* name, int32_t x, int32_t y, Range range, float def) {
    return {name, CONTROL_KNOB, x, y, 0, 0, range.min, range.max, def, -1, true};
}

// Allocates the list as one zero-filled block (malloc heap, freed by
// freeControls), links it through `next` and fills names, types, positions,
// sizes, ranges and the open-time values. Null when memory runs out.
[[nodiscard]] ControlRecord* buildControls(std::span<const ControlSpec> specs);

// What `open` does: knob and value defaults into `value`, readouts linked to
// their knobs and shown with decimals (readoutMode 2).
void applyDefaults(ControlRecord* controls, std::span<const ControlSpec> specs);

void freeControls(ControlRecord* controls);

// The control at list index `index`, or null.
[[nodiscard]] ControlRecord* controlAt(ControlRecord* controls, std::size_t index);

// Copies a name into a fixed-width field, always terminated.
void copyName(char (&field)[PLUGIN_NAME_LENGTH], const char* name);

// The record fields every built-in effect fills at init.
struct RecordFields {
    uint32_t stateBytes;
    void (*open)();
    void (*destroy)();
    void (*process)(ProcessBlock*);
};

// What a built-in effect's init does: builds the control list from `specs`,
// keeps it in `controls` (the effect's own pointer, for open and destroy),
// names the record and fills its controls, fields and realTime = 1. False,
// with the record and `controls` untouched, when the list cannot be
// allocated.
[[nodiscard]] bool registerEffect(EffectRecord& record, const char* name, std::span<const ControlSpec> specs,
                                  ControlRecord*& controls, const RecordFields& fields);

// What a built-in effect's destroy does with its control list.
void releaseControls(ControlRecord*& controls);

}  // namespace effectkit
