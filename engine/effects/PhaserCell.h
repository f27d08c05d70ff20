#pragma once
// The short-delay all-pass cell with feedback shared by "Phaser" and
// "Manual Phaser". Rendering thread only; works on the caller's line.

#include <cstdint>

#include "engine/effects/EffectKit.h"

namespace phaser {

inline constexpr uint32_t lineFrames = 1024;  // smallest power of two not below 528
inline constexpr uint32_t lineMask = lineFrames - 1;
inline constexpr uint32_t stateBytes = lineFrames * 2 * sizeof(int32_t);

// One frame of one channel. `feedbackEntry` is the left entry of the delayed
// frame (it feeds back into both channels), `ownDelayed` the channel's own
// entry of that frame, `ownWrite` the channel's entry at the write position.
inline int32_t cell(int32_t feedbackEntry, int32_t ownDelayed, int32_t& ownWrite, int32_t s, float feedback,
                    float mix) {
    using effectkit::truncSat;
    using effectkit::wrapAdd;
    using effectkit::wrapSub;
    const int32_t t = wrapAdd(s, truncSat(static_cast<float>(feedbackEntry) * feedback));
    const int32_t u = wrapSub(ownDelayed, truncSat(t * 0.2));
    ownWrite = wrapSub(t, truncSat(u * -0.2));
    return wrapAdd(truncSat(static_cast<float>(u) * mix), s);
}

// `cell` for the left and right channel at once (lanes 0 and 1, SSE2): each
// lane does the same IEEE operations in the same order, so the results are
// the scalar ones bit for bit. Only the low two lanes of the results count.
// With a feedback in [0, 0.75] (the knob's range) the first three products
// are finite and below 2^31 in magnitude, where truncSat is the plain
// truncation; the mix product may reach 2^31 and saturates.
inline __m128i cellPair(__m128i feedbackEntry, __m128i ownDelayed, __m128i& ownWrite, __m128i s, __m128 feedback,
                        __m128 mix) {
    const __m128d fed = _mm_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(feedbackEntry), feedback));
    const __m128i t = _mm_add_epi32(s, _mm_cvttpd_epi32(fed));
    const __m128i u = _mm_sub_epi32(ownDelayed, _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(t), _mm_set1_pd(0.2))));
    ownWrite = _mm_sub_epi32(t, _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(u), _mm_set1_pd(-0.2))));
    return _mm_add_epi32(effectkit::truncSatPair(_mm_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(u), mix))), s);
}

// Two entries as the low lanes of a vector.
inline __m128i pair(int32_t low, int32_t high) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(low), _mm_cvtsi32_si128(high));
}

// One stereo frame: the left cell reads (rL, rL), the right (rR, rR + 1);
// both write at w. Where the right channel reads the frame being written the
// left cell's write must come first, as frame by frame.
inline void stereoFrame(int32_t* line, uint32_t rL, uint32_t rR, uint32_t w, const int32_t* in, int32_t* out,
                        float feedback, float mix) {
    if (rR == w) {
        out[0] = cell(line[2 * rL], line[2 * rL], line[2 * w], in[0], feedback, mix);
        out[1] = cell(line[2 * rR], line[2 * rR + 1], line[2 * w + 1], in[1], feedback, mix);
        return;
    }
    const __m128i fed = pair(line[2 * rL], line[2 * rR]);
    const __m128i own = pair(line[2 * rL], line[2 * rR + 1]);
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
    __m128i written;
    const __m128i result = cellPair(fed, own, written, s, _mm_set1_ps(feedback), _mm_set1_ps(mix));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line + 2 * w), written);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), result);
}

}  // namespace phaser
