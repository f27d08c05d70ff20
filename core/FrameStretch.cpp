#include "core/FrameStretch.h"

#include "core/BlockLoops.h"
#include "core/Saturate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MARVANE_STRETCH_AVX2 1
#endif

namespace {

// Output frames whose positions are worked out together; the positions live
// on the stack.
constexpr std::size_t PIECE = 256;

// One output frame at position p, exactly as the plain formula has it: the
// neighbour index clamped to the last frame, the conversion saturating.
template <typename Out>
void frameAt(const std::int16_t* src, std::uint32_t lastFrame, std::uint16_t srcChannels, Out* o,
             std::uint16_t dstChannels, double p)
{
    std::uint32_t n = saturateToInt<std::uint32_t>(p);
    if (n > lastFrame)
        n = lastFrame;
    const std::uint32_t n1 = n < lastFrame ? n + 1 : lastFrame;
    const double w0 = (static_cast<double>(n) + 1.0) - p;
    const double w1 = p - static_cast<double>(n);
    const std::int16_t* a = src + std::size_t{n} * srcChannels;
    const std::int16_t* b = src + std::size_t{n1} * srcChannels;
    if (srcChannels == dstChannels) {
        for (std::uint16_t c = 0; c < srcChannels; ++c)
            o[c] = static_cast<Out>(saturateToInt<std::int32_t>(a[c] * w0 + b[c] * w1));
    } else if (srcChannels == 2) {
        const double left = a[0] * w0 + b[0] * w1;
        const double right = a[1] * w0 + b[1] * w1;
        o[0] = static_cast<Out>(saturateToInt<std::int32_t>((left + right) * 0.5));
    } else {
        const Out v = static_cast<Out>(saturateToInt<std::int32_t>(a[0] * w0 + b[0] * w1));
        o[0] = v;
        o[1] = v;
    }
}

// Frames whose position p has trunc(p) below the last frame: the neighbour
// is the next frame, both weights lie in [0, 1], so no value can leave the
// 16-bit range and the plain conversions give what the saturating ones do.
template <int SC, int DC, typename Out>
void innerFrames(const std::int16_t* src, const double* pos, std::size_t count, Out* dst)
{
    for (std::size_t i = 0; i < count; ++i) {
        const double p = pos[i];
        const auto n = static_cast<std::uint32_t>(static_cast<std::int32_t>(p));
        const double w0 = (static_cast<double>(n) + 1.0) - p;
        const double w1 = p - static_cast<double>(n);
        const std::int16_t* a = src + std::size_t{n} * SC;
        const std::int16_t* b = a + SC;
        Out* o = dst + i * DC;
        if constexpr (SC == DC) {
            for (int c = 0; c < SC; ++c)
                o[c] = static_cast<Out>(static_cast<std::int32_t>(a[c] * w0 + b[c] * w1));
        } else if constexpr (SC == 2) {
            const double left = a[0] * w0 + b[0] * w1;
            const double right = a[1] * w0 + b[1] * w1;
            o[0] = static_cast<Out>(static_cast<std::int32_t>((left + right) * 0.5));
        } else {
            const auto v = static_cast<Out>(static_cast<std::int32_t>(a[0] * w0 + b[0] * w1));
            o[0] = v;
            o[1] = v;
        }
    }
}

#if defined(MARVANE_STRETCH_AVX2)
// innerFrames for 32-bit output, four frames at a time: the weights and
// products of the four in double lanes, the same operations in the same
// order. Returns how many frames it did.
template <int SC, int DC>
__attribute__((target("avx2"))) std::size_t innerFramesAvx2(const std::int16_t* src, const double* pos,
                                                             std::size_t count, std::int32_t* dst)
{
    static_assert(SC == DC || (SC == 1 && DC == 2));
    const __m256d one = _mm256_set1_pd(1.0);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d p = _mm256_loadu_pd(pos + i);
        const __m128i n = _mm256_cvttpd_epi32(p);
        const __m256d nd = _mm256_cvtepi32_pd(n);
        const __m256d w0 = _mm256_sub_pd(_mm256_add_pd(nd, one), p);
        const __m256d w1 = _mm256_sub_pd(p, nd);
        alignas(16) std::int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), n);
        if constexpr (SC == 2) {
            // Frames n and n + 1 of each output frame: 8 bytes from frame n.
            std::int64_t q[4];
            for (int k = 0; k < 4; ++k)
                std::memcpy(&q[k], src + 2 * std::size_t(std::uint32_t(index[k])), 8);
            const __m256i pickA = _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5);
            const __m256i pickB = _mm256_setr_epi32(2, 3, 6, 7, 2, 3, 6, 7);
            for (int half = 0; half < 2; ++half) {
                const __m256i e = _mm256_cvtepi16_epi32(_mm_set_epi64x(q[2 * half + 1], q[2 * half]));
                const __m256d a = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, pickA)));
                const __m256d b = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, pickB)));
                const __m256d u0 = half == 0 ? _mm256_permute4x64_pd(w0, _MM_SHUFFLE(1, 1, 0, 0))
                                             : _mm256_permute4x64_pd(w0, _MM_SHUFFLE(3, 3, 2, 2));
                const __m256d u1 = half == 0 ? _mm256_permute4x64_pd(w1, _MM_SHUFFLE(1, 1, 0, 0))
                                             : _mm256_permute4x64_pd(w1, _MM_SHUFFLE(3, 3, 2, 2));
                const __m256d v = _mm256_add_pd(_mm256_mul_pd(a, u0), _mm256_mul_pd(b, u1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 4 * half), _mm256_cvttpd_epi32(v));
            }
        } else {
            // Frames n and n + 1 of a mono sample: 4 bytes from frame n.
            std::int32_t q[4];
            for (int k = 0; k < 4; ++k)
                std::memcpy(&q[k], src + std::size_t(std::uint32_t(index[k])), 4);
            const __m256i e = _mm256_cvtepi16_epi32(_mm_setr_epi32(q[0], q[1], q[2], q[3]));
            const __m256i pickA = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
            const __m256i pickB = _mm256_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7);
            const __m256d a = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, pickA)));
            const __m256d b = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, pickB)));
            const __m128i v = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(a, w0), _mm256_mul_pd(b, w1)));
            if constexpr (DC == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi32(v, v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 4), _mm_unpackhi_epi32(v, v));
            }
        }
    }
    return i;
}
#endif

template <int SC, int DC, typename Out>
void inner(const std::int16_t* src, const double* pos, std::size_t count, Out* dst)
{
    std::size_t done = 0;
#if defined(MARVANE_STRETCH_AVX2)
    if constexpr (sizeof(Out) == 4 && (SC == DC || SC == 1)) {
        if (blockloops::usesAvx2())
            done = innerFramesAvx2<SC, DC>(src, pos, count, dst);
    }
#endif
    innerFrames<SC, DC>(src, pos + done, count - done, dst + done * DC);
}

template <typename Out>
void stretchFrames(const std::int16_t* src, std::uint32_t srcFrames, std::uint16_t srcChannels, Out* dst,
                   std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    if (dstFrames == 0)
        return;
    if (srcFrames == 0) {
        std::memset(dst, 0, std::size_t{dstFrames} * dstChannels * sizeof(Out));
        return;
    }
    const double step = static_cast<double>(srcFrames) / static_cast<double>(dstFrames);
    const std::uint32_t lastFrame = srcFrames - 1;
    const bool known = (srcChannels == 1 || srcChannels == 2) && (dstChannels == 1 || dstChannels == 2) &&
                       srcFrames <= 0x7FFFFFFFu;
    double p = 0.0;
    double pos[PIECE];
    for (std::uint32_t base = 0; base < dstFrames; base += PIECE) {
        const std::size_t count = std::min<std::size_t>(PIECE, dstFrames - base);
        p = framestretch::positions(p, step, pos, count);
        Out* o = dst + std::size_t{base} * dstChannels;
        // Positions only grow: the frames before the first one at or past the
        // last source frame have their neighbour.
        std::size_t innerCount = 0;
        if (known)
            innerCount = std::size_t(std::lower_bound(pos, pos + count, static_cast<double>(lastFrame)) - pos);
        if (innerCount > 0) {
            if (srcChannels == 2 && dstChannels == 2)
                inner<2, 2>(src, pos, innerCount, o);
            else if (srcChannels == 1 && dstChannels == 1)
                inner<1, 1>(src, pos, innerCount, o);
            else if (srcChannels == 2)
                inner<2, 1>(src, pos, innerCount, o);
            else
                inner<1, 2>(src, pos, innerCount, o);
        }
        for (std::size_t i = innerCount; i < count; ++i)
            frameAt(src, lastFrame, srcChannels, o + i * dstChannels, dstChannels, pos[i]);
    }
}

}  // namespace

namespace framestretch {

double positions(double position, double step, double* out, std::size_t count)
{
    std::size_t i = 0;
    while (i < count) {
        if (position > 0.0) {
            // Inside one binade [2^(e-1), 2^e) every double is a multiple of
            // the unit u = 2^(e-53), so as long as position + step stays
            // below 2^e each rounded sum adds the same d = step rounded to a
            // multiple of u (unless step lies exactly halfway between two,
            // where the tie would go by the parity of the position). Then
            // position + j x d is exact for every j of the run.
            int exponent = 0;
            (void)std::frexp(position, &exponent);
            const double top = std::ldexp(1.0, exponent);
            const double unit = std::ldexp(1.0, exponent - 53);
            const double scaled = step / unit;
            if (scaled < 0x1p52) {
                const double whole = std::floor(scaled);
                const double fraction = scaled - whole;
                if (fraction != 0.5) {
                    const double d = (fraction > 0.5 ? whole + 1.0 : whole) * unit;
                    // Two steps short of the binade's end, against rounding
                    // of this estimate.
                    const double room = std::floor((top - position - step) / d) - 2.0;
                    if (room >= 1.0) {
                        const auto run = static_cast<std::size_t>(std::min(room, static_cast<double>(count - i)));
                        for (std::size_t j = 0; j < run; ++j)
                            out[i + j] = position + static_cast<double>(j) * d;
                        i += run;
                        position += static_cast<double>(run) * d;
                        continue;
                    }
                }
            }
        }
        out[i++] = position;
        position += step;
    }
    return position;
}

void stretch(const std::int16_t* src, std::uint32_t srcFrames, std::uint16_t srcChannels, std::int16_t* dst,
             std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    stretchFrames(src, srcFrames, srcChannels, dst, dstFrames, dstChannels);
}

void stretch(const std::int16_t* src, std::uint32_t srcFrames, std::uint16_t srcChannels, std::int32_t* dst,
             std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    stretchFrames(src, srcFrames, srcChannels, dst, dstFrames, dstChannels);
}

}  // namespace framestretch
