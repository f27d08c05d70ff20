#include "engine/effects/VolumePanning.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include "core/Intrinsics.h"
#endif

#include "core/BlockLoops.h"

using effectkit::knobAt;
using effectkit::knobConstant;
using effectkit::truncSatSelect;

namespace {

enum : int { knobVolume = 0, knobPan = 1 };

constexpr std::array<effectkit::ControlSpec, 4> controlSpecs{{
    effectkit::readout("", 16, 58, 1),
    effectkit::knob("Volume", 15, 20, VolumePanning::volumeRange, 100.0f),
    effectkit::readout("", 96, 58, 3),
    effectkit::knob("Pan", 95, 20, VolumePanning::panRange, 0.0f),
}};

ControlRecord* controls = nullptr;

// The kernels below keep the arithmetic of one frame exactly as written
// (double gains, the right side of a stereo block in float) and are plain
// loops over the block so that the compiler vectorises them.

// Left and right gains of a stereo frame at volume v (0 to 1).
struct StereoGains {
    double left;
    float right;
};

[[nodiscard]] inline StereoGains stereoGains(double v, double pan) {
    const double q = v * pan * 0.01;
    return {v - q, static_cast<float>(v + q)};
}

[[nodiscard]] inline double volumeAt(const float* volume, std::size_t i) {
    return effectkit::clampSelect(volume[i], VolumePanning::volumeRange) * 0.01;
}

inline void stereoFrame(const int32_t* in, int32_t* out, StereoGains g) {
    const int32_t left = in[0];
    const int32_t right = in[1];
    out[0] = truncSatSelect(g.left * left);
    out[1] = truncSatSelect(g.right * static_cast<float>(right));
}

#if defined(__SSE2__)
// Two frames at a time: the left samples in double, the right ones in float,
// each clamped and truncated as truncSat does (the gains are finite, so no
// product is NaN; NaN lanes would still give 0).
std::size_t stereoConstantSse2(const int32_t* in, int32_t* out, std::size_t frames, StereoGains g) {
    const __m128d leftGain = _mm_set1_pd(g.left);
    const __m128 rightGain = _mm_set1_ps(g.right);
    const __m128d lowD = _mm_set1_pd(-2147483648.0);
    const __m128d highD = _mm_set1_pd(2147483647.0);
    const __m128 lowF = _mm_set1_ps(-2147483648.0f);
    const __m128 highF = _mm_set1_ps(2147483648.0f);
    std::size_t i = 0;
    for (; i + 2 <= frames; i += 2) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        // Left: lanes 0 and 2.
        __m128d left = _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(samples, _MM_SHUFFLE(2, 0, 2, 0))), leftGain);
        left = _mm_and_pd(left, _mm_cmpord_pd(left, left));
        left = _mm_min_pd(_mm_max_pd(left, lowD), highD);
        const __m128i leftInts = _mm_cvttpd_epi32(left);
        // Right: every lane in float, lanes 1 and 3 kept. A lane at or above
        // 2^31 truncates to 0x80000000, which the mask turns into INT32_MAX.
        __m128 right = _mm_mul_ps(_mm_cvtepi32_ps(samples), rightGain);
        right = _mm_and_ps(right, _mm_cmpord_ps(right, right));
        right = _mm_max_ps(right, lowF);
        const __m128i above = _mm_castps_si128(_mm_cmpge_ps(right, highF));
        const __m128i rightInts = _mm_xor_si128(_mm_cvttps_epi32(right), above);
        const __m128i rights = _mm_shuffle_epi32(rightInts, _MM_SHUFFLE(3, 3, 3, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi32(leftInts, rights));
    }
    return i;
}
#endif

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARVANE_VOLUME_AVX2 1
// Eight stereo frames with one gain pair per frame (`leftLow` and
// `leftHigh` the double left gains of frames 0-3 and 4-7, `rightGain` the
// float right gains of frames 0-7): the lefts and rights are split once, so
// that the float side runs in full-width lanes. The gains are finite and the
// samples integers, so no product is NaN. Below -2^31 the truncation gives
// 0x80000000 as the clamp would; a right lane at or above 2^31 gives it too,
// and takes INT32_MAX instead. CLAMP_LEFT false: every left gain lies in
// [-1, 1], so no left product leaves the range of the sample itself.
template <bool CLAMP_LEFT>
__attribute__((target("avx2"), always_inline)) inline void eightStereoFramesAvx2(const int32_t* in, int32_t* out,
                                                                                __m256d leftLow, __m256d leftHigh,
                                                                                __m256 rightGain) {
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i first =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), split);
    const __m256i second =
        _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8)), split);
    const __m256i lefts = _mm256_permute2x128_si256(first, second, 0x20);
    const __m256i rights = _mm256_permute2x128_si256(first, second, 0x31);
    __m256d low = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(lefts)), leftLow);
    __m256d high = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(lefts, 1)), leftHigh);
    if constexpr (CLAMP_LEFT) {
        const __m256d lowD = _mm256_set1_pd(-2147483648.0);
        const __m256d highD = _mm256_set1_pd(2147483647.0);
        low = _mm256_min_pd(_mm256_max_pd(low, lowD), highD);
        high = _mm256_min_pd(_mm256_max_pd(high, lowD), highD);
    }
    const __m256i leftInts = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(low)),
                                                     _mm256_cvttpd_epi32(high), 1);
    const __m256 right = _mm256_mul_ps(_mm256_cvtepi32_ps(rights), rightGain);
    const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(right, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ));
    const __m256i rightInts = _mm256_xor_si256(_mm256_cvttps_epi32(right), above);
    // Back to frames: frames 0, 1, 4, 5 and 2, 3, 6, 7, then in order.
    const __m256i pairsLow = _mm256_unpacklo_epi32(leftInts, rightInts);
    const __m256i pairsHigh = _mm256_unpackhi_epi32(leftInts, rightInts);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(pairsLow, pairsHigh, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(pairsLow, pairsHigh, 0x31));
}

// stereoConstantSse2 eight frames at a time.
__attribute__((target("avx2"))) std::size_t stereoConstantAvx2(const int32_t* in, int32_t* out,
                                                               std::size_t frames, StereoGains g) {
    const __m256d leftGain = _mm256_set1_pd(g.left);
    const __m256 rightGain = _mm256_set1_ps(g.right);
    std::size_t i = 0;
    if (g.left >= -1.0 && g.left <= 1.0) {
        for (; i + 8 <= frames; i += 8)
            eightStereoFramesAvx2<false>(in + 2 * i, out + 2 * i, leftGain, leftGain, rightGain);
    } else {
        for (; i + 8 <= frames; i += 8)
            eightStereoFramesAvx2<true>(in + 2 * i, out + 2 * i, leftGain, leftGain, rightGain);
    }
    return i;
}

// The same with the gains of each frame from its volume, as
// stereoGains(volumeAt(...)) has them; the volume clamped as the AVX-512
// form below does it.
__attribute__((target("avx2"))) std::size_t stereoFollowingAvx2(const int32_t* in, int32_t* out,
                                                                std::size_t frames, const float* volume,
                                                                double pan) {
    const __m256 low = _mm256_set1_ps(VolumePanning::volumeRange.min);
    const __m256 high = _mm256_set1_ps(VolumePanning::volumeRange.max);
    const __m256d hundredth = _mm256_set1_pd(0.01);
    const __m256d panned = _mm256_set1_pd(pan);
    std::size_t i = 0;
    auto pass = [&]<bool CLAMP_LEFT>() __attribute__((target("avx2"))) {
        for (; i + 8 <= frames; i += 8) {
            const __m256 knobs = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(volume + i), low), high);
            const __m256d vLow = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(knobs)), hundredth);
            const __m256d vHigh = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(knobs, 1)), hundredth);
            const __m256d qLow = _mm256_mul_pd(_mm256_mul_pd(vLow, panned), hundredth);
            const __m256d qHigh = _mm256_mul_pd(_mm256_mul_pd(vHigh, panned), hundredth);
            const __m256 rights = _mm256_insertf128_ps(
                _mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_add_pd(vLow, qLow))),
                _mm256_cvtpd_ps(_mm256_add_pd(vHigh, qHigh)), 1);
            eightStereoFramesAvx2<CLAMP_LEFT>(in + 2 * i, out + 2 * i, _mm256_sub_pd(vLow, qLow),
                                              _mm256_sub_pd(vHigh, qHigh), rights);
        }
    };
    // With the pan at or right of the middle every left gain is at most the
    // volume (0 to 1), so no left product leaves the sample's range.
    if (pan >= 0.0)
        pass.template operator()<false>();
    else
        pass.template operator()<true>();
    return i;
}
#endif

#if defined(MARVANE_VOLUME_AVX2)
// Eight mono frames to stereo with one volume per frame (`vLow`, `vHigh` for
// frames 0-3 and 4-7), as monoFrame has them: the products in double, the
// right side rounded to float, each clamped and truncated as truncSatSelect
// does. The samples are integers and the volumes and the pan finite, so no
// value is NaN; a right lane at or above 2^31 truncates to 0x80000000 and
// takes INT32_MAX instead, one below -2^31 gives 0x80000000 as the clamp would.
__attribute__((target("avx2"), always_inline)) inline void eightMonoFramesAvx2(const int32_t* in, int32_t* out,
                                                                              __m256d vLow, __m256d vHigh,
                                                                              __m256d pan) {
    const __m256d hundredth = _mm256_set1_pd(0.01);
    const __m256d lowD = _mm256_set1_pd(-2147483648.0);
    const __m256d highD = _mm256_set1_pd(2147483647.0);
    const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256d tLow = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(samples)), vLow);
    const __m256d tHigh = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(samples, 1)), vHigh);
    const __m256d uLow = _mm256_mul_pd(_mm256_mul_pd(tLow, pan), hundredth);
    const __m256d uHigh = _mm256_mul_pd(_mm256_mul_pd(tHigh, pan), hundredth);
    const __m256d leftLow = _mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(tLow, uLow), lowD), highD);
    const __m256d leftHigh = _mm256_min_pd(_mm256_max_pd(_mm256_sub_pd(tHigh, uHigh), lowD), highD);
    const __m256i lefts = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvttpd_epi32(leftLow)),
                                                  _mm256_cvttpd_epi32(leftHigh), 1);
    const __m256 right = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_add_pd(tLow, uLow))),
                                              _mm256_cvtpd_ps(_mm256_add_pd(tHigh, uHigh)), 1);
    const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(right, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ));
    const __m256i rights = _mm256_xor_si256(_mm256_cvttps_epi32(right), above);
    // Frames 0, 1, 4, 5 and 2, 3, 6, 7, then in order.
    const __m256i pairsLow = _mm256_unpacklo_epi32(lefts, rights);
    const __m256i pairsHigh = _mm256_unpackhi_epi32(lefts, rights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(pairsLow, pairsHigh, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(pairsLow, pairsHigh, 0x20));
}

// monoConstant eight frames at a time from the end of the block: frames
// [i - 8, i) are read before their stereo frames [2i - 16, 2i) are written,
// which lie at or after the frames still to be read, so `in` may be `out`.
// Returns how many frames are left at the start.
__attribute__((target("avx2"))) std::size_t monoConstantAvx2(const int32_t* in, int32_t* out, std::size_t frames,
                                                             double v, double pan) {
    const __m256d volume = _mm256_set1_pd(v);
    const __m256d panned = _mm256_set1_pd(pan);
    std::size_t i = frames;
    for (; i >= 8; i -= 8) eightMonoFramesAvx2(in + i - 8, out + 2 * (i - 8), volume, volume, panned);
    return i;
}

// The same with each frame's volume as volumeAt has it, clamped as
// stereoFollowingAvx2 clamps it.
__attribute__((target("avx2"))) std::size_t monoFollowingAvx2(const int32_t* in, int32_t* out, std::size_t frames,
                                                              const float* volume, double pan) {
    const __m256 low = _mm256_set1_ps(VolumePanning::volumeRange.min);
    const __m256 high = _mm256_set1_ps(VolumePanning::volumeRange.max);
    const __m256d hundredth = _mm256_set1_pd(0.01);
    const __m256d panned = _mm256_set1_pd(pan);
    std::size_t i = frames;
    for (; i >= 8; i -= 8) {
        const __m256 knobs = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(volume + i - 8), low), high);
        const __m256d vLow = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(knobs)), hundredth);
        const __m256d vHigh = _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(knobs, 1)), hundredth);
        eightMonoFramesAvx2(in + i - 8, out + 2 * (i - 8), vLow, vHigh, panned);
    }
    return i;
}
#endif

#if defined(MARVANE_VOLUME_AVX2)
#define MARVANE_VOLUME_AVX512 1
// Eight stereo frames at a time with one gain pair per frame (`leftGain`
// double, `rightGain` float, lane k for frame k): the left samples in double,
// the right ones in float, each clamped and truncated as truncSat does. The
// gains are finite and the samples integers, so no product is NaN.
// CLAMP_LEFT false: every left gain lies in [-1, 1], so no left product
// leaves the range of the sample itself and the clamp would change nothing.
template <bool CLAMP_LEFT>
__attribute__((target("avx512f"))) inline void eightStereoFrames(const int32_t* in, int32_t* out,
                                                                 __m512d leftGain, __m256 rightGain) {
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    // Back to frames from (lefts, rights): left 0, right 0, left 1, ...
    const __m512i merge = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i samples = _mm512_permutexvar_epi32(evens, _mm512_loadu_si512(in));
    __m512d left = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(samples)), leftGain);
    if constexpr (CLAMP_LEFT)
        left = _mm512_min_pd(_mm512_max_pd(left, _mm512_set1_pd(-2147483648.0)), _mm512_set1_pd(2147483647.0));
    const __m256i leftInts = _mm512_cvttpd_epi32(left);
    __m256 right = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm512_extracti64x4_epi64(samples, 1)), rightGain);
    right = _mm256_max_ps(right, _mm256_set1_ps(-2147483648.0f));
    // A lane at or above 2^31 truncates to 0x80000000, which the mask turns into INT32_MAX.
    const __m256i above = _mm256_castps_si256(_mm256_cmp_ps(right, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ));
    const __m256i rightInts = _mm256_xor_si256(_mm256_cvttps_epi32(right), above);
    _mm512_storeu_si512(out, _mm512_permutex2var_epi32(_mm512_castsi256_si512(leftInts), merge,
                                                       _mm512_castsi256_si512(rightInts)));
}

// eightStereoFrames for sixteen frames: one pass splits them into sixteen
// lefts and sixteen rights, so that the float side runs in full-width lanes.
// `leftLow` and `leftHigh` are the left gains of frames 0-7 and 8-15.
template <bool CLAMP_LEFT>
__attribute__((target("avx512f"))) inline void sixteenStereoFrames(const int32_t* in, int32_t* out, __m512d leftLow,
                                                                   __m512d leftHigh, __m512 rightGain) {
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const __m512i mergeLow = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i mergeHigh = _mm512_setr_epi32(0, 24, 1, 25, 2, 26, 3, 27, 4, 28, 5, 29, 6, 30, 7, 31);
    const __m512i first = _mm512_loadu_si512(in);
    const __m512i second = _mm512_loadu_si512(in + 16);
    const __m512i lefts = _mm512_permutex2var_epi32(first, evens, second);
    const __m512i rights = _mm512_permutex2var_epi32(first, odds, second);
    __m512d low = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(lefts)), leftLow);
    __m512d high = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(lefts, 1)), leftHigh);
    if constexpr (CLAMP_LEFT) {
        low = _mm512_min_pd(_mm512_max_pd(low, _mm512_set1_pd(-2147483648.0)), _mm512_set1_pd(2147483647.0));
        high = _mm512_min_pd(_mm512_max_pd(high, _mm512_set1_pd(-2147483648.0)), _mm512_set1_pd(2147483647.0));
    }
    // Below -2^31 the truncation gives 0x80000000 as the clamp would; a lane
    // at or above 2^31 gives it too, and takes INT32_MAX instead.
    const __m512 right = _mm512_mul_ps(_mm512_cvtepi32_ps(rights), rightGain);
    const __mmask16 above = _mm512_cmp_ps_mask(right, _mm512_set1_ps(2147483648.0f), _CMP_GE_OQ);
    const __m512i rightInts =
        _mm512_mask_mov_epi32(_mm512_cvttps_epi32(right), above, _mm512_set1_epi32(std::numeric_limits<int32_t>::max()));
    // Each half's lefts with the rights of the same frames.
    _mm512_storeu_si512(out, _mm512_permutex2var_epi32(_mm512_zextsi256_si512(_mm512_cvttpd_epi32(low)), mergeLow,
                                                       rightInts));
    _mm512_storeu_si512(out + 16, _mm512_permutex2var_epi32(_mm512_zextsi256_si512(_mm512_cvttpd_epi32(high)),
                                                            mergeHigh, rightInts));
}

__attribute__((target("avx512f"))) std::size_t stereoConstantAvx512(const int32_t* in, int32_t* out,
                                                                   std::size_t frames, StereoGains g) {
    const __m512d leftGain = _mm512_set1_pd(g.left);
    const __m512 rightGains = _mm512_set1_ps(g.right);
    const __m256 rightGain = _mm256_set1_ps(g.right);
    std::size_t i = 0;
    if (g.left >= -1.0 && g.left <= 1.0) {
        for (; i + 16 <= frames; i += 16)
            sixteenStereoFrames<false>(in + 2 * i, out + 2 * i, leftGain, leftGain, rightGains);
        for (; i + 8 <= frames; i += 8) eightStereoFrames<false>(in + 2 * i, out + 2 * i, leftGain, rightGain);
    } else {
        for (; i + 16 <= frames; i += 16)
            sixteenStereoFrames<true>(in + 2 * i, out + 2 * i, leftGain, leftGain, rightGains);
        for (; i + 8 <= frames; i += 8) eightStereoFrames<true>(in + 2 * i, out + 2 * i, leftGain, rightGain);
    }
    return i;
}

// The gains of eight frames from their volumes, as stereoGains(volumeAt(...)).
__attribute__((target("avx512f"))) std::size_t stereoFollowingAvx512(const int32_t* in, int32_t* out,
                                                                    std::size_t frames, const float* volume,
                                                                    double pan) {
    const __m256 low = _mm256_set1_ps(VolumePanning::volumeRange.min);
    const __m256 high = _mm256_set1_ps(VolumePanning::volumeRange.max);
    const __m512d hundredth = _mm512_set1_pd(0.01);
    const __m512d panned = _mm512_set1_pd(pan);
    std::size_t i = 0;
    const __m512 lows = _mm512_set1_ps(VolumePanning::volumeRange.min);
    const __m512 highs = _mm512_set1_ps(VolumePanning::volumeRange.max);
    auto pass = [&]<bool CLAMP_LEFT>() __attribute__((target("avx512f"))) {
        for (; i + 16 <= frames; i += 16) {
            // As below, sixteen frames at a time.
            const __m512 knobs = _mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(volume + i), lows), highs);
            const __m512d vLow = _mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(knobs)), hundredth);
            const __m512d vHigh = _mm512_mul_pd(
                _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(knobs), 1))), hundredth);
            const __m512d qLow = _mm512_mul_pd(_mm512_mul_pd(vLow, panned), hundredth);
            const __m512d qHigh = _mm512_mul_pd(_mm512_mul_pd(vHigh, panned), hundredth);
            const __m512 rights = _mm512_castpd_ps(
                _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(_mm512_cvtpd_ps(_mm512_add_pd(vLow, qLow)))),
                                   _mm256_castps_pd(_mm512_cvtpd_ps(_mm512_add_pd(vHigh, qHigh))), 1));
            sixteenStereoFrames<CLAMP_LEFT>(in + 2 * i, out + 2 * i, _mm512_sub_pd(vLow, qLow),
                                            _mm512_sub_pd(vHigh, qHigh), rights);
        }
        for (; i + 8 <= frames; i += 8) {
            // clampSelect: below the minimum (or NaN) the minimum, above the
            // maximum the maximum (maxps gives its second operand for NaN; at
            // a tie it may give +0 for -0, which scales every sample to 0 alike).
            __m256 knob = _mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(volume + i), low), high);
            const __m512d v = _mm512_mul_pd(_mm512_cvtps_pd(knob), hundredth);
            const __m512d q = _mm512_mul_pd(_mm512_mul_pd(v, panned), hundredth);
            eightStereoFrames<CLAMP_LEFT>(in + 2 * i, out + 2 * i, _mm512_sub_pd(v, q),
                                          _mm512_cvtpd_ps(_mm512_add_pd(v, q)));
        }
    };
    // With the pan at or right of the middle every left gain is at most the
    // volume (0 to 1), so no left product leaves the sample's range.
    if (pan >= 0.0)
        pass.template operator()<false>();
    else
        pass.template operator()<true>();
    return i;
}
#endif

// Unity gains (volume 100, pan 0, the default): the left side is exact
// already, and the right one changes only where the sample does not fit a
// float exactly, which no sample within 2^24 of zero does.
// Both sides are looked at (a plain loop over the block); a left sample
// outside the range only sends the block the long way, with the same result.
#define MARVANE_FITS_FLOAT(NAME, ATTRIBUTE)                                                     \
    ATTRIBUTE bool NAME(const int32_t* samples, std::size_t count) {                          \
        /* x in [-2^24, 2^24) exactly when x + 2^24 has no bit from 25 up. */                \
        constexpr uint32_t limit = 1u << 24;                                                   \
        uint32_t outside = 0;                                                                  \
        for (std::size_t i = 0; i < count; ++i)                                                \
            outside |= (static_cast<uint32_t>(samples[i]) + limit) >> 25;                      \
        return outside == 0;                                                                   \
    }
MARVANE_FITS_FLOAT(fitFloatBase, )
#if defined(MARVANE_VOLUME_AVX2)
MARVANE_FITS_FLOAT(fitFloatAvx2, __attribute__((target("avx2"))))
#endif
#undef MARVANE_FITS_FLOAT

[[nodiscard]] bool rightsFitFloat(const int32_t* samples, std::size_t frames) {
#if defined(MARVANE_VOLUME_AVX2)
    if (blockloops::usesAvx2()) return fitFloatAvx2(samples, 2 * frames);
#endif
    return fitFloatBase(samples, 2 * frames);
}

void stereoConstant(const int32_t* in, int32_t* out, std::size_t frames, double v, double pan) {
    const StereoGains g = stereoGains(v, pan);
    if (g.left == 1.0 && g.right == 1.0f && rightsFitFloat(in, frames)) {
        if (in != out) std::memmove(out, in, frames * 2 * sizeof(int32_t));
        return;
    }
#if defined(MARVANE_VOLUME_AVX2)
    const std::size_t done = blockloops::usesAvx512() ? stereoConstantAvx512(in, out, frames, g)
                             : blockloops::usesAvx2() ? stereoConstantAvx2(in, out, frames, g)
                                                      : stereoConstantSse2(in, out, frames, g);
#elif defined(__SSE2__)
    const std::size_t done = stereoConstantSse2(in, out, frames, g);
#else
    const std::size_t done = 0;
#endif
    in += 2 * done;
    out += 2 * done;
    frames -= done;
    if (in == out) {
        // One pointer: the compiler sees that each frame only depends on itself.
        for (std::size_t i = 0; i < frames; ++i) stereoFrame(out + 2 * i, out + 2 * i, g);
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) stereoFrame(in + 2 * i, out + 2 * i, g);
}

void stereoFollowing(const int32_t* in, int32_t* out, std::size_t frames, const float* volume, double pan) {
#if defined(MARVANE_VOLUME_AVX512)
    if (blockloops::usesAvx2()) {
        const std::size_t done = blockloops::usesAvx512() ? stereoFollowingAvx512(in, out, frames, volume, pan)
                                                          : stereoFollowingAvx2(in, out, frames, volume, pan);
        in += 2 * done;
        out += 2 * done;
        volume += done;
        frames -= done;
    }
#endif
    if (in == out) {
        for (std::size_t i = 0; i < frames; ++i)
            stereoFrame(out + 2 * i, out + 2 * i, stereoGains(volumeAt(volume, i), pan));
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) stereoFrame(in + 2 * i, out + 2 * i, stereoGains(volumeAt(volume, i), pan));
}

// Mono to stereo; `in` may be `out` itself. The block is taken in pieces
// from the last to the first, each piece copied aside before its frames are
// written, so that no mono sample is overwritten before it is read.
constexpr std::size_t monoPiece = 256;

inline void monoFrame(int32_t* out, int32_t sample, double v, double pan) {
    const double s = sample;
    const auto right = static_cast<float>(s * v + s * v * pan * 0.01);
    out[0] = truncSatSelect(s * v - s * v * pan * 0.01);
    out[1] = truncSatSelect(right);
}

template <typename VolumeOf>
void monoToStereo(const int32_t* in, int32_t* out, std::size_t frames, double pan, VolumeOf volumeOf) {
    int32_t piece[monoPiece];
    for (std::size_t end = frames; end > 0;) {
        const std::size_t begin = end > monoPiece ? end - monoPiece : 0;
        const std::size_t n = end - begin;
        std::memcpy(piece, in + begin, n * sizeof(int32_t));
        int32_t* o = out + 2 * begin;
        for (std::size_t i = 0; i < n; ++i) monoFrame(o + 2 * i, piece[i], volumeOf(begin + i), pan);
        end = begin;
    }
}

// The vector forms take the block from its end and leave its first frames.
void monoConstant(const int32_t* in, int32_t* out, std::size_t frames, double v, double pan) {
#if defined(MARVANE_VOLUME_AVX2)
    if (blockloops::usesAvx2()) frames = monoConstantAvx2(in, out, frames, v, pan);
#endif
    monoToStereo(in, out, frames, pan, [v](std::size_t) { return v; });
}

void monoFollowing(const int32_t* in, int32_t* out, std::size_t frames, const float* volume, double pan) {
#if defined(MARVANE_VOLUME_AVX2)
    if (blockloops::usesAvx2()) frames = monoFollowingAvx2(in, out, frames, volume, pan);
#endif
    monoToStereo(in, out, frames, pan, [volume](std::size_t i) { return volumeAt(volume, i); });
}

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
    const auto frames = static_cast<std::size_t>(block->frames);
    // Without volume automation the gains are worked out once for the block.
    const bool constant = knobConstant(*block, knobVolume);
    if (channels == 2) {
        if (constant)
            stereoConstant(block->in, block->out, frames, knobAt(*block, knobVolume, 0, volumeRange) * 0.01, pan);
        else
            stereoFollowing(block->in, block->out, frames, block->knobValues[knobVolume], pan);
        return;
    }
    if (constant)
        monoConstant(block->in, block->out, frames, knobAt(*block, knobVolume, 0, volumeRange) * 0.01, pan);
    else
        monoFollowing(block->in, block->out, frames, block->knobValues[knobVolume], pan);
    block->channels = 2;
    block->bytesPerFrame = static_cast<int32_t>(static_cast<uint32_t>(block->bytesPerFrame) * 2u);
}
