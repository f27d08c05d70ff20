#include "engine/plugins/EffectChain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/BlockLoops.h"
#include "core/FrameStretch.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include "core/Intrinsics.h"
#define MARVANE_CHAIN_AVX512 1
#endif

#include "engine/effects/EffectKit.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

namespace {

// Values of n frames at times t[] between two nodes: (nextTime - t) / d x
// curValue + (t - curTime) / d x nextValue, rounded to float.
inline void segmentValuesBase(const double* t, float* out, std::size_t n, double curTime, double nextTime,
                              double d, double curValue, double nextValue) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>((nextTime - t[i]) / d * curValue + (t[i] - curTime) / d * nextValue);
}

#if defined(MARVANE_CHAIN_AVX512)
// The formula's eight values of a pass in double lanes, then rounded to float.
__attribute__((target("avx512f"), always_inline)) inline __m256 exactValues(__m512d time, __m512d ct, __m512d nt,
                                                                           __m512d span, __m512d cv, __m512d nv) {
    const __m512d a = _mm512_mul_pd(_mm512_div_pd(_mm512_sub_pd(nt, time), span), cv);
    const __m512d b = _mm512_mul_pd(_mm512_div_pd(_mm512_sub_pd(time, ct), span), nv);
    return _mm512_cvtpd_ps(_mm512_add_pd(a, b));
}

// Eight frames a pass, the same values as the formula. The two divisions
// cost most, so a pass first multiplies by the rounded reciprocal of d
// instead: each quotient is then off by at most 2^-51 of itself, each term
// by 2^-50, and the sum v' by 2^-49 x (|a'| + |b'|). With that bound widened
// 16 times to m, the formula's value lies in [v' - m, v' + m]; where both
// ends round to the same float, so does it (rounding to float is monotonic).
// Only the rare passes where they do not take the divisions. A bound that is
// not finite (a reciprocal too large) sends the pass the long way as well.
__attribute__((target("avx512f"))) std::size_t segmentValuesAvx512(const double* t, float* out, std::size_t n,
                                                                  double curTime, double nextTime, double d,
                                                                  double curValue, double nextValue) {
    const __m512d ct = _mm512_set1_pd(curTime);
    const __m512d nt = _mm512_set1_pd(nextTime);
    const __m512d span = _mm512_set1_pd(d);
    const __m512d cv = _mm512_set1_pd(curValue);
    const __m512d nv = _mm512_set1_pd(nextValue);
    const __m512d reciprocal = _mm512_set1_pd(1.0 / d);
    const __m512d widened = _mm512_set1_pd(0x1p-45);
    const __m512d infinity = _mm512_set1_pd(std::numeric_limits<double>::infinity());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d time = _mm512_loadu_pd(t + i);
        const __m512d a = _mm512_mul_pd(_mm512_mul_pd(_mm512_sub_pd(nt, time), reciprocal), cv);
        const __m512d b = _mm512_mul_pd(_mm512_mul_pd(_mm512_sub_pd(time, ct), reciprocal), nv);
        const __m512d v = _mm512_add_pd(a, b);
        const __m512d m = _mm512_mul_pd(_mm512_add_pd(_mm512_abs_pd(a), _mm512_abs_pd(b)), widened);
        const __m256 low = _mm512_cvtpd_ps(_mm512_sub_pd(v, m));
        const __m256 high = _mm512_cvtpd_ps(_mm512_add_pd(v, m));
        // The same bits at both ends (so -0 and +0 differ) and a finite bound.
        const __m256i same = _mm256_cmpeq_epi32(_mm256_castps_si256(low), _mm256_castps_si256(high));
        if (_mm256_movemask_epi8(same) == -1 && _mm512_cmp_pd_mask(m, infinity, _CMP_LT_OQ) == 0xFF)
            _mm256_storeu_ps(out + i, low);
        else
            _mm256_storeu_ps(out + i, exactValues(time, ct, nt, span, cv, nv));
    }
    return i;
}
#endif

#if defined(MARVANE_CHAIN_AVX512)
// Four frames a pass without AVX-512, for frames in time order inside the
// segment (curTime <= t <= nextTime), without a division per frame: the
// value moves along the segment from the formula's own value f0 at the first
// frame's time t0 by (t - t0) x q, q = (nextValue - curValue) / d.
//
// With u = 2^-53 and S = |curValue| + |nextValue|: the formula's value F(t)
// lies within 4.1u S of the exact X(t) = ((nextTime - t) curValue + (t -
// curTime) nextValue) / d (both weights within [0, 1 + u], five roundings);
// (t - t0) x q rounded differs from X(t) - X(t0), at most 2 S (1 + u) in
// size, by 8.3u S; the last sum rounds by 3.1u S more. So v = f0 + (t - t0)
// x q lies within 20u S of F(t), and m = 2^-45 S (256u S, the rounding of m
// and of v -+ m included) bounds it. Where both ends round to the same
// float, so does F(t) (rounding to float is monotonic, and the same bits
// keep -0 and +0 apart); other passes take the formula.
__attribute__((target("avx2"))) std::size_t segmentValuesAvx2(const double* t, float* out, std::size_t n,
                                                             double curTime, double nextTime, double d,
                                                             double curValue, double nextValue) {
    if (n < 4 || !(t[0] >= curTime)) return 0;
    const double t0 = t[0];
    const double f0 = (nextTime - t0) / d * curValue + (t0 - curTime) / d * nextValue;
    const double q = (nextValue - curValue) / d;
    const double bound = (std::fabs(curValue) + std::fabs(nextValue)) * 0x1p-45;
    // A zero bound (both values zero, where the signs of zero decide) or
    // anything not finite goes the formula's way.
    if (!(bound > 0.0) || !std::isfinite(bound) || !std::isfinite(q) || !std::isfinite(f0)) return 0;
    const __m256d ct = _mm256_set1_pd(curTime);
    const __m256d nt = _mm256_set1_pd(nextTime);
    const __m256d span = _mm256_set1_pd(d);
    const __m256d cv = _mm256_set1_pd(curValue);
    const __m256d nv = _mm256_set1_pd(nextValue);
    const __m256d first = _mm256_set1_pd(t0);
    const __m256d start = _mm256_set1_pd(f0);
    const __m256d slope = _mm256_set1_pd(q);
    const __m256d m = _mm256_set1_pd(bound);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d time = _mm256_loadu_pd(t + i);
        const __m256d v = _mm256_add_pd(start, _mm256_mul_pd(_mm256_sub_pd(time, first), slope));
        const __m128 low = _mm256_cvtpd_ps(_mm256_sub_pd(v, m));
        const __m128 high = _mm256_cvtpd_ps(_mm256_add_pd(v, m));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high))) == 0xFFFF) {
            _mm_storeu_ps(out + i, low);
        } else {
            const __m256d a = _mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(nt, time), span), cv);
            const __m256d b = _mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(time, ct), span), nv);
            _mm_storeu_ps(out + i, _mm256_cvtpd_ps(_mm256_add_pd(a, b)));
        }
    }
    return i;
}
#endif

// `ordered`: the n times grow and lie within [curTime, nextTime].
void segmentValues(const double* t, float* out, std::size_t n, double curTime, double nextTime, double d,
                   double curValue, double nextValue, bool ordered) {
    std::size_t done = 0;
#if defined(MARVANE_CHAIN_AVX512)
    if (blockloops::usesAvx512())
        done = segmentValuesAvx512(t, out, n, curTime, nextTime, d, curValue, nextValue);
    else if (blockloops::usesAvx2() && ordered)
        done = segmentValuesAvx2(t, out, n, curTime, nextTime, d, curValue, nextValue);
#else
    (void)ordered;
#endif
    segmentValuesBase(t + done, out + done, n - done, curTime, nextTime, d, curValue, nextValue);
}

// Frame times are worked out this many at a time (on the stack).
constexpr std::size_t TIMES_PER_PIECE = 512;

}  // namespace

void fillAutomationArray(const AutomationPoint* header, float* out, double fromSeconds,
                         double toSeconds, int32_t frames) {
    if (header == nullptr || out == nullptr || frames <= 0) return;
    const double step = (toSeconds - fromSeconds) / frames;
    int32_t i = 0;
    if (header->next == nullptr) {
        for (; i < frames; ++i) out[i] = header->value;
        return;
    }
    double t = fromSeconds;
    // Frames before the owner's start hold the base value.
    for (; i < frames && t < 0.0 && t < toSeconds; ++i, t += step) out[i] = header->value;
    if (i == frames) return;

    const AutomationPoint* cur = header;
    double curTime = header->time;
    while (cur->next != nullptr && t >= cur->next->time) {
        cur = cur->next;
        curTime = cur->time;
    }
    if (cur->next == nullptr) {
        for (; i < frames; ++i) out[i] = cur->value;
        return;
    }
    // Frame i's time is t advanced by step once per frame (the sums rounded
    // one by one, as framestretch::positions gives them); the frames between
    // two nodes are then computed together.
    double times[TIMES_PER_PIECE];
    while (i < frames) {
        const auto n = static_cast<std::size_t>(
            std::min<int64_t>(static_cast<int64_t>(TIMES_PER_PIECE), static_cast<int64_t>(frames - i)));
        t = framestretch::positions(t, step, times, n);
        float* o = out + i;
        for (std::size_t k = 0; k < n;) {
            while (cur->next != nullptr && cur->next->time <= times[k]) {
                cur = cur->next;
                curTime = cur->time;
            }
            const AutomationPoint* next = cur->next;
            if (next == nullptr) {
                // No node follows: every frame from here on holds this one's value.
                for (int32_t rest = i + static_cast<int32_t>(k); rest < frames; ++rest) out[rest] = cur->value;
                return;
            }
            const double d = next->time - curTime;
            if (!(d > 0.0)) {
                // Only a header stored after its first point gets here.
                o[k++] = cur->value;
                continue;
            }
            // The frames before the next node's time share this segment
            // (the times grow with a positive step: found by bisection).
            std::size_t end = k + 1;
            const double nextTime = next->time;
            if (step > 0.0)
                end = static_cast<std::size_t>(
                    std::partition_point(times + end, times + n, [nextTime](double x) { return !(nextTime <= x); }) -
                    times);
            else
                while (end < n && !(nextTime <= times[end])) ++end;
            // With a positive step the times grow: from curTime (at most the
            // first) to below the next node's.
            segmentValues(times + k, o + k, end - k, curTime, next->time, d, cur->value, next->value, step > 0.0);
            k = end;
        }
        i += static_cast<int32_t>(n);
    }
}

void runEffectInstance(EffectInstance* instance, float** knobArrays, AudioBlock* block) {
    if (instance == nullptr || instance->effect == nullptr || block == nullptr) return;
    EffectRecord* effect = instance->effect;
    ProcessBlock& pb = instance->block;
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs && knobArrays != nullptr; ++k) pb.knobValues[k] = knobArrays[k];
    const int values = instanceValueCount(instance);
    for (int j = 0; j < values; ++j) pb.controlValues[j] = instance->values[j];
    pb.in = block->data;
    pb.out = block->data;
    pb.channels = block->channels;
    pb.bytesPerFrame = block->bits / 8 * block->channels;
    pb.rate = block->rate;
    pb.frames = block->frames;
    pb.frequencyTable = pluginSystem().frequencyTable();
    pb.privateState = instance->privateState;
    if (effect->process == nullptr) return;
    effect->process(&pb);
    // Blocks are mono or stereo of 32-bit samples; anything else an effect
    // reports would divide by zero or overrun the stereo buffers.
    if ((pb.channels == 1 || pb.channels == 2) && pb.bytesPerFrame == pb.channels * 4) {
        block->channels = pb.channels;
        block->bits = pb.bytesPerFrame / pb.channels * 8;
    }
}

bool processBoxEffects(void* object, EffectInstance* chain, int32_t from, int32_t to,
                       AudioBlock* block) {
    if (chain == nullptr || block == nullptr) return true;
    PluginSystem& system = pluginSystem();
    if (!system.isSetUp() || block->frames < 0 ||
        block->frames > PluginSystem::chainCapacityFrames) {
        return false;
    }
    if (MajorPluginRecord* major = system.currentMajor(); major != nullptr && major->processChain) {
        float** arrays = nullptr;
        if (block->mode == AUDIO_BLOCK_OFFLINE) arrays = system.mixKnobArrays();
        if (block->mode == AUDIO_BLOCK_PLAYBACK) arrays = system.longKnobArrays();
        if (arrays == nullptr) return true;
        major->processChain(object, arrays, from, to, block);
        system.forgetMixKnobFills();
        return true;
    }
    float** arrays = system.mixKnobArrays();
    auto& known = effectkit::knownConstantKnobs();
    const double fromSeconds = static_cast<double>(from) / 44100.0;
    const double toSeconds = static_cast<double>(to) / 44100.0;
    for (EffectInstance* instance = chain; instance != nullptr; instance = instance->next) {
        if (instance->active == 0 || instance->effect == nullptr || instance->effect->realTime == 0) {
            continue;
        }
        const int knobs = instanceKnobCount(instance);
        for (int k = 0; k < knobs; ++k) {
            const AutomationPoint& envelope = instance->envelopes[k];
            effectkit::KnownConstantKnob& fill = known[static_cast<std::size_t>(k)];
            constexpr auto relaxed = std::memory_order_relaxed;
            if (envelope.next == nullptr) {
                // Without points the array is one value throughout: when the
                // array holds it already it is not written again.
                const auto bits = std::bit_cast<uint32_t>(envelope.value);
                if (fill.array.load(relaxed) == arrays[k] && fill.bits.load(relaxed) == bits &&
                    fill.frames.load(relaxed) >= block->frames)
                    continue;
                fill.array.store(nullptr, relaxed);
                fillAutomationArray(&envelope, arrays[k], fromSeconds, toSeconds, block->frames);
                fill.bits.store(bits, relaxed);
                fill.frames.store(block->frames, relaxed);
                fill.array.store(arrays[k], relaxed);
                continue;
            }
            fill.array.store(nullptr, relaxed);
            fillAutomationArray(&envelope, arrays[k], fromSeconds, toSeconds, block->frames);
        }
        runEffectInstance(instance, arrays, block);
        // Built-in effects only read their knob arrays; one from a library
        // may have written them.
        if (instance->effect->module != nullptr) system.forgetMixKnobFills();
    }
    return true;
}

bool processOverviewPreview(EffectInstance* instance, const int32_t* samples, int32_t frames,
                            double lengthSeconds, int32_t rate) {
    PluginSystem& system = pluginSystem();
    if (instance == nullptr || instance->effect == nullptr || samples == nullptr || frames <= 0 ||
        !system.isSetUp()) {
        return false;
    }
    EffectRecord* effect = instance->effect;
    if (effect->noOverviewPreview != 0 || effect->realTime == 0 || effect->process == nullptr) {
        return false;
    }
    // The scratch buffer takes a stereo result of every frame.
    if (frames > PluginSystem::chainCapacityFrames ||
        static_cast<int64_t>(frames) * 2 > PluginSystem::scratchSamples) {
        return false;
    }
    float** arrays = system.longKnobArrays();
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        fillAutomationArray(&instance->envelopes[k], arrays[k], 0.0, lengthSeconds, frames);
    }
    ProcessBlock pb{};
    for (int k = 0; k < knobs; ++k) pb.knobValues[k] = arrays[k];
    const int values = instanceValueCount(instance);
    for (int j = 0; j < values; ++j) pb.controlValues[j] = instance->values[j];
    // Effects process in place or from `in` to `out`; `in` is not written
    // through by a well-behaved effect, but the interface has no const.
    pb.in = const_cast<int32_t*>(samples);
    pb.out = system.scratch();
    pb.frames = frames;
    pb.channels = 1;
    pb.bytesPerFrame = 4;
    pb.rate = rate;
    if (effect->stateBuffer != nullptr) std::memset(effect->stateBuffer, 0, effect->stateBytes);
    pb.privateState = effect->stateBuffer;
    pb.frequencyTable = system.frequencyTable();
    effect->process(&pb);
    if (pb.channels == 2) {
        int32_t* s = system.scratch();
        for (int32_t i = 0; i < frames; ++i) {
            const int64_t sum = static_cast<int64_t>(s[2 * i]) + s[2 * i + 1];
            s[i] = static_cast<int32_t>(sum >> 1);
        }
    }
    return true;
}
