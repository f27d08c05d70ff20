#include "core/FrameStretch.h"

#include "core/BlockLoops.h"
#include "core/Saturate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include "core/Intrinsics.h"
#define MARVANE_STRETCH_AVX2 1
#endif

namespace {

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

// Frames j = 0 .. count - 1 of a run at positions p0 + j x d (exact), all
// with trunc(position) below the last frame: the neighbour is the next
// frame, both weights lie in [0, 1], so no value can leave the 16-bit range
// and the plain conversions give what the saturating ones do.
template <int SC, int DC, typename Out>
void innerFrames(const std::int16_t* src, double p0, double d, std::size_t first, std::size_t count, Out* dst)
{
    for (std::size_t j = first; j < count; ++j) {
        const double p = p0 + static_cast<double>(static_cast<std::int32_t>(j)) * d;
        const auto n = static_cast<std::uint32_t>(static_cast<std::int32_t>(p));
        const double w0 = (static_cast<double>(n) + 1.0) - p;
        const double w1 = p - static_cast<double>(n);
        const std::int16_t* a = src + std::size_t{n} * SC;
        const std::int16_t* b = a + SC;
        Out* o = dst + j * DC;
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
// Two stereo frames from their neighbours' samples e (frame n left and right,
// frame n + 1 left and right, for each) and their weights (one per sample).
__attribute__((target("avx2"))) inline __m128i twoStereoFrames(__m256i e, __m256i pickA, __m256i pickB, __m256d u0,
                                                               __m256d u1)
{
    const __m256d a = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, pickA)));
    const __m256d b = _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(e, pickB)));
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(a, u0), _mm256_mul_pd(b, u1)));
}

// innerFrames for 32-bit output, four frames at a time: positions, weights
// and products of the four in double lanes, the same operations in the same
// order. Frames [first, count); returns the frame it stopped at.
template <int SC, int DC>
__attribute__((target("avx2"))) std::size_t innerFramesAvx2(const std::int16_t* src, double p0, double d,
                                                             std::size_t first, std::size_t count, std::int32_t* dst)
{
    static_assert(SC == DC || (SC == 1 && DC == 2));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d start = _mm256_set1_pd(p0);
    const __m256d advance = _mm256_set1_pd(d);
    __m128i j = _mm_add_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(static_cast<std::int32_t>(first)));
    const __m128i four = _mm_set1_epi32(4);
    std::size_t i = first;
    for (; i + 4 <= count; i += 4, j = _mm_add_epi32(j, four)) {
        const __m256d p = _mm256_add_pd(start, _mm256_mul_pd(_mm256_cvtepi32_pd(j), advance));
        const __m128i n = _mm256_cvttpd_epi32(p);
        const __m256d nd = _mm256_cvtepi32_pd(n);
        const __m256d w0 = _mm256_sub_pd(_mm256_add_pd(nd, one), p);
        const __m256d w1 = _mm256_sub_pd(p, nd);
        const auto n0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(n));
        const auto n1 = static_cast<std::uint32_t>(_mm_extract_epi32(n, 1));
        const auto n2 = static_cast<std::uint32_t>(_mm_extract_epi32(n, 2));
        const auto n3 = static_cast<std::uint32_t>(_mm_extract_epi32(n, 3));
        if constexpr (SC == 2) {
            // Frames n and n + 1 of each output frame: 8 bytes from frame n.
            auto pair = [src](std::uint32_t at) {
                std::int64_t q;
                std::memcpy(&q, src + 2 * std::size_t{at}, 8);
                return q;
            };
            const __m256i pickA = _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5);
            const __m256i pickB = _mm256_setr_epi32(2, 3, 6, 7, 2, 3, 6, 7);
            const __m256i e01 = _mm256_cvtepi16_epi32(_mm_set_epi64x(pair(n1), pair(n0)));
            const __m256i e23 = _mm256_cvtepi16_epi32(_mm_set_epi64x(pair(n3), pair(n2)));
            const __m128i out01 = twoStereoFrames(e01, pickA, pickB, _mm256_permute4x64_pd(w0, _MM_SHUFFLE(1, 1, 0, 0)),
                                                  _mm256_permute4x64_pd(w1, _MM_SHUFFLE(1, 1, 0, 0)));
            const __m128i out23 = twoStereoFrames(e23, pickA, pickB, _mm256_permute4x64_pd(w0, _MM_SHUFFLE(3, 3, 2, 2)),
                                                  _mm256_permute4x64_pd(w1, _MM_SHUFFLE(3, 3, 2, 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), out01);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 4), out23);
        } else {
            // Frames n and n + 1 of a mono sample: 4 bytes from frame n.
            auto pair = [src](std::uint32_t at) {
                std::int32_t q;
                std::memcpy(&q, src + at, 4);
                return q;
            };
            const __m256i e = _mm256_cvtepi16_epi32(_mm_setr_epi32(pair(n0), pair(n1), pair(n2), pair(n3)));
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

#if defined(MARVANE_STRETCH_AVX2)
// innerFrames for 32-bit output at equal channel counts, eight output
// samples (four stereo or eight mono frames) at a time, for steps below 2:
// the frames a step needs, n of its first frame up to n + 1 of its last,
// then lie within the 16 samples from frame n of the first, so one load and
// two lane permutations fetch every neighbour. The same operations in the
// same order as innerFrames. Frames [first, count), stopping before a load
// would pass the `held` frames; returns the frame it stopped at.
template <int SC>
__attribute__((target("avx512f"))) std::size_t innerFramesAvx512(const std::int16_t* src, std::size_t held,
                                                                 double p0, double d, std::size_t first,
                                                                 std::size_t count, std::int32_t* dst)
{
    constexpr int FRAMES = 8 / SC;   // output frames per pass
    constexpr int WINDOW = 16 / SC;  // frames in one load of 16 samples
    if (!(d < 2.0))
        return first;
    const __m512d one = _mm512_set1_pd(1.0);
    // The frame of each output lane, counted from the run's first frame, and
    // its position p0 + j x d (j exact as a double; the sum is exact in a
    // run of constant advance, and with p0 = 0 it is the rounded j x d).
    __m512d j = _mm512_add_pd(SC == 2 ? _mm512_setr_pd(0, 0, 1, 1, 2, 2, 3, 3) : _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7),
                              _mm512_set1_pd(static_cast<double>(first)));
    const __m512d start = _mm512_set1_pd(p0);
    const __m512d advance = _mm512_set1_pd(d);
    const __m512d passFrames = _mm512_set1_pd(static_cast<double>(FRAMES));
    const __m256i channel = SC == 2 ? _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1) : _mm256_setzero_si256();
    const __m256i nextFrame = _mm256_set1_epi32(SC);
    std::size_t i = first;
    for (; i + FRAMES <= count; i += FRAMES, j = _mm512_add_pd(j, passFrames)) {
        const __m512d p = _mm512_add_pd(start, _mm512_mul_pd(j, advance));
        const __m256i n = _mm512_cvttpd_epi32(p);
        const auto first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(n)));
        if (std::size_t{first} + WINDOW > held)
            break;
        const __m512i window =
            _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + std::size_t{first} * SC)));
        // Lane of frame n's sample in the window, and of frame n + 1's.
        __m256i pickA = _mm256_sub_epi32(n, _mm256_set1_epi32(static_cast<std::int32_t>(first)));
        if constexpr (SC == 2)
            pickA = _mm256_add_epi32(_mm256_add_epi32(pickA, pickA), channel);
        const __m256i pickB = _mm256_add_epi32(pickA, nextFrame);
        const __m512d a = _mm512_cvtepi32_pd(
            _mm512_castsi512_si256(_mm512_permutexvar_epi32(_mm512_castsi256_si512(pickA), window)));
        const __m512d b = _mm512_cvtepi32_pd(
            _mm512_castsi512_si256(_mm512_permutexvar_epi32(_mm512_castsi256_si512(pickB), window)));
        // trunc(p) as a double: the same value as n converted back.
        const __m512d nd = _mm512_roundscale_pd(p, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m512d w0 = _mm512_sub_pd(_mm512_add_pd(nd, one), p);
        const __m512d w1 = _mm512_sub_pd(p, nd);
        const __m256i v = _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(a, w0), _mm512_mul_pd(b, w1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * SC), v);
    }
    return i;
}

// Eight of the 32 samples in (low, high), by index, as doubles.
__attribute__((target("avx512f"), always_inline)) inline __m512d pickSamples(__m512i low, __m512i high, __m256i lanes)
{
    return _mm512_cvtepi32_pd(
        _mm512_castsi512_si256(_mm512_permutex2var_epi32(low, _mm512_zextsi256_si512(lanes), high)));
}

// innerFrames for stereo to stereo with 32-bit output, eight frames a pass
// with one position per frame: the frames a pass needs lie within the 16
// from frame n of its first (steps below 2), fetched by two loads, and the
// left and right samples of both neighbours are picked by four lane
// permutations. The same operations in the same order as innerFrames.
// Frames [first, count), stopping before a load would pass the `held`
// frames; returns the frame it stopped at.
__attribute__((target("avx512f"))) std::size_t innerStereoAvx512(const std::int16_t* src, std::size_t held,
                                                                 double p0, double d, std::size_t first,
                                                                 std::size_t count, std::int32_t* dst)
{
    constexpr int FRAMES = 8;
    constexpr int WINDOW = 16;
    if (!(d < 2.0))
        return first;
    const __m512d one = _mm512_set1_pd(1.0);
    __m512d j = _mm512_add_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(static_cast<double>(first)));
    const __m512d start = _mm512_set1_pd(p0);
    const __m512d advance = _mm512_set1_pd(d);
    const __m512d passFrames = _mm512_set1_pd(static_cast<double>(FRAMES));
    // Back to frames from (lefts, rights): left 0, right 0, left 1, ...
    const __m512i interleave = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    std::size_t i = first;
    for (; i + FRAMES <= count; i += FRAMES, j = _mm512_add_pd(j, passFrames)) {
        const __m512d p = _mm512_add_pd(start, _mm512_mul_pd(j, advance));
        const __m256i n = _mm512_cvttpd_epi32(p);
        const auto first = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(n)));
        if (std::size_t{first} + WINDOW > held)
            break;
        const std::int16_t* at = src + 2 * std::size_t{first};
        const __m512i low = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
        const __m512i high = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 16)));
        // Sample of frame n's left side in the 32 of the window, then its
        // right side and frame n + 1's two.
        const __m256i rel = _mm256_sub_epi32(n, _mm256_set1_epi32(static_cast<std::int32_t>(first)));
        const __m256i leftA = _mm256_add_epi32(rel, rel);
        const __m512d aLeft = pickSamples(low, high, leftA);
        const __m512d aRight = pickSamples(low, high, _mm256_add_epi32(leftA, _mm256_set1_epi32(1)));
        const __m512d bLeft = pickSamples(low, high, _mm256_add_epi32(leftA, _mm256_set1_epi32(2)));
        const __m512d bRight = pickSamples(low, high, _mm256_add_epi32(leftA, _mm256_set1_epi32(3)));
        // trunc(p) as a double: the same value as n converted back.
        const __m512d nd = _mm512_roundscale_pd(p, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m512d w0 = _mm512_sub_pd(_mm512_add_pd(nd, one), p);
        const __m512d w1 = _mm512_sub_pd(p, nd);
        const __m256i lefts = _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(aLeft, w0), _mm512_mul_pd(bLeft, w1)));
        const __m256i rights =
            _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_mul_pd(aRight, w0), _mm512_mul_pd(bRight, w1)));
        _mm512_storeu_si512(dst + 2 * i, _mm512_permutex2var_epi32(_mm512_zextsi256_si512(lefts), interleave,
                                                                   _mm512_zextsi256_si512(rights)));
    }
    return i;
}
#endif

#if defined(MARVANE_STRETCH_AVX2)
// The four-frame stereo passes also use fused multiply-adds, which every
// processor with AVX2 is expected to have; without them the general AVX2
// form serves.
bool detectFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}
const bool fmaPresent = detectFma();

// The positions of one pass of four stereo frames without AVX-512: the
// weight w1 = p - n of each frame, and where its frame n lies among the 8
// frames from n of the pass's first frame, each output frame's twice over
// (one 64-bit lane an output frame); n + 1 is the next one. Small, since the
// passes stream from the cache once for every track: w0 = (n + 1) - p is
// 1 - w1 to the bit (both differences are exact for n >= 1, and for n = 0
// w1 is p itself).
struct StereoPass {
    double w1[4];
    std::uint8_t pickN[8];
    std::uint32_t n0;
};

// The passes of a run depend only on its shape (p0, d and its frames), and
// every chunk of a read starts again at 0, so the same shapes come back
// block after block and track after track: they are kept in a few tables of
// fixed size, each taken by one thread at a time (a thread that finds them
// all taken works its passes out as it goes). Nothing is allocated.
constexpr std::size_t TABLE_PASSES = 4096;  // runs of up to 16384 frames
constexpr std::size_t TABLE_COUNT = 4;

template <typename Pass, std::size_t PASSES>
struct ShapeTable {
    std::atomic<bool> taken{false};
    // The shape the passes belong to; no passes (0) for none.
    double p0 = 0.0;
    double d = 0.0;
    std::size_t first = 0;
    std::size_t passes = 0;
    std::array<Pass, PASSES> pass;
};

template <typename Table>
struct ShapeTables {
    std::array<Table, TABLE_COUNT> tables;
    std::atomic<std::size_t> next{0};
};

using StereoTable = ShapeTable<StereoPass, TABLE_PASSES>;
ShapeTables<StereoTable> stereoTables;

// The pass of the four frames from lane 0's frame: its positions p.
__attribute__((target("avx2"), always_inline)) inline void stereoPassOf(__m256d p, StereoPass& out)
{
    const __m128i n = _mm256_cvttpd_epi32(p);
    _mm256_storeu_pd(out.w1, _mm256_sub_pd(p, _mm256_cvtepi32_pd(n)));
    // 0 to 7: one byte each, each twice.
    const __m128i rel = _mm_sub_epi32(n, _mm_shuffle_epi32(n, 0));
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(rel, rel), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.pickN), _mm_unpacklo_epi8(bytes, bytes));
    out.n0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(n));
}

// Four output frames from their pass. The 16-bit samples become doubles
// without a conversion instruction: with both sides offset by 32768, a 64-bit
// lane holding one frame takes the exponent's bits around one of its sides
// in a single word blend. A left v + 32768 in the lowest 16 bits under the
// exponent of 2^52 is the double 2^52 + v + 32768; a right one stays in the
// next 16 bits, which count ones under the exponent of 2^36, and is the
// double 2^36 + v + 32768. Taking the offset leaves v exactly. The products
// and sums are those of the plain formula. The two truncated sides of a
// frame, L and R (within the 16-bit range), become one exact double
// 1.5 x 2^52 + R x 2^32 + (L + 2^31), a left addition and a fused
// multiply-add: L + 2^31 fills the low 32 bits without a borrow, so taking
// 2^31 from the low half and the exponent's bits from the high half, lane by
// lane, leaves the frame's two 32-bit results (the bits of the added double
// itself).
__attribute__((target("avx2,fma"), always_inline)) inline void stereoFrames(const std::int16_t* src,
                                                                           const StereoPass& pass, std::int32_t* dst)
{
    const __m256i leftExponent = _mm256_set1_epi64x(0x4330000000000000);
    const __m256i rightExponent = _mm256_set1_epi64x(0x4230000000000000);
    const __m256d leftOffset = _mm256_set1_pd(0x1p52 + 32768.0);
    const __m256d rightOffset = _mm256_set1_pd(0x1p36 + 32768.0);
    const __m256d toPair = _mm256_set1_pd(0x1.8p52 + 0x1p31);
    // The 8 frames from n of the first, both sides of each offset by 32768.
    const __m256i frames =
        _mm256_xor_si256(_mm256_set1_epi32(static_cast<std::int32_t>(0x80008000u)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * std::size_t{pass.n0})));
    const __m256i pickN = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pass.pickN)));
    const __m256i atN = _mm256_permutevar8x32_epi32(frames, pickN);
    const __m256i atNext = _mm256_permutevar8x32_epi32(frames, _mm256_add_epi32(pickN, _mm256_set1_epi32(1)));
    // Word by word within a 64-bit lane: 1 takes the exponent's.
    constexpr int LEFT = 0xEE;
    constexpr int RIGHT = 0xDD;
    const __m256d aLeft = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_blend_epi16(atN, leftExponent, LEFT)), leftOffset);
    const __m256d bLeft =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_blend_epi16(atNext, leftExponent, LEFT)), leftOffset);
    const __m256d aRight =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_blend_epi16(atN, rightExponent, RIGHT)), rightOffset);
    const __m256d bRight =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_blend_epi16(atNext, rightExponent, RIGHT)), rightOffset);
    const __m256d w1 = _mm256_loadu_pd(pass.w1);
    const __m256d w0 = _mm256_sub_pd(_mm256_set1_pd(1.0), w1);
    constexpr int TRUNCATE = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m256d left = _mm256_round_pd(_mm256_add_pd(_mm256_mul_pd(aLeft, w0), _mm256_mul_pd(bLeft, w1)), TRUNCATE);
    const __m256d right =
        _mm256_round_pd(_mm256_add_pd(_mm256_mul_pd(aRight, w0), _mm256_mul_pd(bRight, w1)), TRUNCATE);
    const __m256d pair = _mm256_fmadd_pd(right, _mm256_set1_pd(0x1p32), _mm256_add_pd(left, toPair));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst),
                        _mm256_sub_epi32(_mm256_castpd_si256(pair), _mm256_castpd_si256(toPair)));
}

// A table holding the shape's passes, taken; null when every table is taken
// or the run is too long for one.
template <typename Table>
Table* takeTable(ShapeTables<Table>& kept, double p0, double d, std::size_t first, std::size_t passes)
{
    if (passes > std::tuple_size_v<decltype(Table::pass)>)
        return nullptr;
    for (Table& table : kept.tables) {
        if (table.taken.exchange(true, std::memory_order_acquire))
            continue;
        if (table.passes == passes && table.first == first && std::bit_cast<std::uint64_t>(table.p0) ==
                                                                  std::bit_cast<std::uint64_t>(p0) &&
            std::bit_cast<std::uint64_t>(table.d) == std::bit_cast<std::uint64_t>(d))
            return &table;
        table.taken.store(false, std::memory_order_release);
    }
    // None holds it: the next table in turn that is free takes it.
    for (std::size_t tries = 0; tries < TABLE_COUNT; ++tries) {
        Table& table = kept.tables[kept.next.fetch_add(1, std::memory_order_relaxed) % TABLE_COUNT];
        if (table.taken.exchange(true, std::memory_order_acquire))
            continue;
        table.passes = 0;
        return &table;
    }
    return nullptr;
}

// takeTable's table with the shape's passes: `fill` works them out into its
// passes unless it holds them already. Null when every table is taken.
template <typename Table, typename Fill>
Table* keptPasses(ShapeTables<Table>& kept, double p0, double d, std::size_t first, std::size_t passes, Fill fill)
{
    Table* table = takeTable(kept, p0, d, first, passes);
    if (table && table->passes != passes) {
        fill(table->pass.data());
        table->p0 = p0;
        table->d = d;
        table->first = first;
        table->passes = passes;
    }
    return table;
}

// The pass of eight stereo frames with AVX-512: both weights of each frame,
// and the frames n and n + 1 of each among the 16 from n of the first.
struct StereoPass8 {
    alignas(64) double w0[8];
    double w1[8];
    std::int32_t pick[16];
    std::uint32_t n0;
};
using StereoTable8 = ShapeTable<StereoPass8, TABLE_PASSES / 2>;
ShapeTables<StereoTable8> stereoTables8;

__attribute__((target("avx512f"), always_inline)) inline void stereoPassOf(__m512d p, StereoPass8& out)
{
    const __m256i n = _mm512_cvttpd_epi32(p);
    const __m512d nd = _mm512_cvtepi32_pd(n);
    _mm512_store_pd(out.w0, _mm512_sub_pd(_mm512_add_pd(nd, _mm512_set1_pd(1.0)), p));
    _mm512_store_pd(out.w1, _mm512_sub_pd(p, nd));
    // In each group of four lanes, n of two output frames, then their n + 1.
    const __m256i rel = _mm256_sub_epi32(n, _mm256_broadcastd_epi32(_mm256_castsi256_si128(n)));
    const __m512i twice = _mm512_inserti64x4(_mm512_castsi256_si512(rel), _mm256_add_epi32(rel, _mm256_set1_epi32(1)), 1);
    const __m512i order = _mm512_setr_epi32(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    _mm512_storeu_si512(out.pick, _mm512_permutexvar_epi32(order, twice));
    out.n0 = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(n)));
}

// Eight output frames from their pass, widened and narrowed as the passes of
// four are.
__attribute__((target("avx512f"), always_inline)) inline void stereoFrames(const std::int16_t* src,
                                                                          const StereoPass8& pass, std::int32_t* dst)
{
    const __m512i exponent = _mm512_set1_epi32(0x43300000);
    const __m512d offset = _mm512_set1_pd(0x1p52 + 32768.0);
    const __m512d toPair = _mm512_set1_pd(0x1.8p52 + 0x1p31);
    const __m512i pairBias = _mm512_set1_epi64(static_cast<std::int64_t>(0x4338000080000000u));
    const __m512i frames = _mm512_xor_si512(
        _mm512_set1_epi32(static_cast<std::int32_t>(0x80008000u)),
        _mm512_permutexvar_epi32(_mm512_loadu_si512(pass.pick), _mm512_loadu_si512(src + 2 * std::size_t{pass.n0})));
    const __m512i lefts = _mm512_and_si512(frames, _mm512_set1_epi32(0xFFFF));
    const __m512i rights = _mm512_srli_epi32(frames, 16);
    const __m512d aLeft = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_unpacklo_epi32(lefts, exponent)), offset);
    const __m512d bLeft = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_unpackhi_epi32(lefts, exponent)), offset);
    const __m512d aRight = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_unpacklo_epi32(rights, exponent)), offset);
    const __m512d bRight = _mm512_sub_pd(_mm512_castsi512_pd(_mm512_unpackhi_epi32(rights, exponent)), offset);
    const __m512d w0 = _mm512_load_pd(pass.w0);
    const __m512d w1 = _mm512_load_pd(pass.w1);
    constexpr int TRUNCATE = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m512d left =
        _mm512_roundscale_pd(_mm512_add_pd(_mm512_mul_pd(aLeft, w0), _mm512_mul_pd(bLeft, w1)), TRUNCATE);
    const __m512d right =
        _mm512_roundscale_pd(_mm512_add_pd(_mm512_mul_pd(aRight, w0), _mm512_mul_pd(bRight, w1)), TRUNCATE);
    const __m512d pair = _mm512_fmadd_pd(right, _mm512_set1_pd(0x1p32), _mm512_add_pd(left, toPair));
    _mm512_storeu_si512(dst, _mm512_sub_epi32(_mm512_castpd_si512(pair), pairBias));
}

// innerStereoAvx2 eight frames a pass with AVX-512: the frames a pass needs
// lie within the 16 from n of its first for steps below 1.6, one load of 64
// bytes; the passes kept in tables by shape as there.
__attribute__((target("avx512f"))) std::size_t innerStereoKeptAvx512(const std::int16_t* src, std::size_t held,
                                                                    double p0, double d, std::size_t first,
                                                                    std::size_t count, std::int32_t* dst)
{
    constexpr std::size_t FRAMES = 8;
    constexpr std::size_t WINDOW = 16;
    if (!(d < 1.6) || !(d >= 0.0) || count < first + FRAMES)
        return first;
    const std::size_t passes = (count - first) / FRAMES;
    StereoTable8* table =
        keptPasses(stereoTables8, p0, d, first, passes, [&](StereoPass8* pass) __attribute__((target("avx512f"))) {
            const __m512d start = _mm512_set1_pd(p0);
            const __m512d advance = _mm512_set1_pd(d);
            const __m512d passFrames = _mm512_set1_pd(static_cast<double>(FRAMES));
            __m512d j =
                _mm512_add_pd(_mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_pd(static_cast<double>(first)));
            for (std::size_t k = 0; k < passes; ++k, j = _mm512_add_pd(j, passFrames))
                stereoPassOf(_mm512_add_pd(start, _mm512_mul_pd(j, advance)), pass[k]);
        });
    if (!table)
        return first;
    std::size_t i = first;
    for (std::size_t k = 0; k < passes; ++k, i += FRAMES) {
        const StereoPass8& pass = table->pass[k];
        if (std::size_t{pass.n0} + WINDOW > held)
            break;
        stereoFrames(src, pass, dst + 2 * i);
    }
    table->taken.store(false, std::memory_order_release);
    return i;
}

// innerFrames for stereo to stereo with 32-bit output, four frames a pass,
// without AVX-512: the frames a pass needs, n of its first up to n + 1 of its
// last, lie within the 8 frames from n of the first for steps below 1.6, so
// one load and two lane permutations fetch every neighbour, n and n + 1 of
// each output frame in a 64-bit lane of its own; the lefts and the rights
// then take the four weights as they are, in double lanes. The same
// operations in the same order as innerFrames. Frames [first, count),
// stopping before a load would pass the `held` frames; returns the frame it
// stopped at.
__attribute__((target("avx2,fma"))) std::size_t innerStereoAvx2(const std::int16_t* src, std::size_t held, double p0,
                                                           double d, std::size_t first, std::size_t count,
                                                           std::int32_t* dst)
{
    constexpr std::size_t FRAMES = 4;
    constexpr std::size_t WINDOW = 8;
    if (!(d < 1.6) || !(d >= 0.0) || count < first + FRAMES)
        return first;
    const std::size_t passes = (count - first) / FRAMES;
    const __m256d start = _mm256_set1_pd(p0);
    const __m256d advance = _mm256_set1_pd(d);
    const __m256d passFrames = _mm256_set1_pd(static_cast<double>(FRAMES));
    __m256d j = _mm256_add_pd(_mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(static_cast<double>(first)));
    std::size_t i = first;
    StereoTable* table =
        keptPasses(stereoTables, p0, d, first, passes, [&](StereoPass* pass) __attribute__((target("avx2"))) {
            __m256d at = j;
            for (std::size_t k = 0; k < passes; ++k, at = _mm256_add_pd(at, passFrames))
                stereoPassOf(_mm256_add_pd(start, _mm256_mul_pd(at, advance)), pass[k]);
        });
    if (table) {
        for (std::size_t k = 0; k < passes; ++k, i += FRAMES) {
            const StereoPass& pass = table->pass[k];
            if (std::size_t{pass.n0} + WINDOW > held)
                break;
            stereoFrames(src, pass, dst + 2 * i);
        }
        table->taken.store(false, std::memory_order_release);
        return i;
    }
    StereoPass pass;
    for (; i + FRAMES <= count; i += FRAMES, j = _mm256_add_pd(j, passFrames)) {
        stereoPassOf(_mm256_add_pd(start, _mm256_mul_pd(j, advance)), pass);
        if (std::size_t{pass.n0} + WINDOW > held)
            break;
        stereoFrames(src, pass, dst + 2 * i);
    }
    return i;
}

// The pass of four mono frames without AVX-512: the weight w1 of each frame
// (w0 is 1 - w1, as for StereoPass), and the byte picks that put its samples
// n and n + 1 in the low two words of a 64-bit lane of its own, from the 8
// samples from n of the pass's first frame (held in both halves of the
// register).
struct MonoPass {
    double w1[4];
    std::uint8_t pick[32];
    std::uint32_t n0;
};
using MonoTable = ShapeTable<MonoPass, TABLE_PASSES>;
ShapeTables<MonoTable> monoTables;

__attribute__((target("avx2"))) void monoPassOf(__m256d p, MonoPass& out)
{
    const __m128i n = _mm256_cvttpd_epi32(p);
    _mm256_storeu_pd(out.w1, _mm256_sub_pd(p, _mm256_cvtepi32_pd(n)));
    alignas(16) std::int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), n);
    out.n0 = static_cast<std::uint32_t>(at[0]);
    for (int k = 0; k < 4; ++k) {
        const auto byte = static_cast<std::uint8_t>(2 * (at[k] - at[0]));
        std::uint8_t* lane = out.pick + 8 * k;
        for (int b = 0; b < 4; ++b)
            lane[b] = static_cast<std::uint8_t>(byte + b);
        for (int b = 4; b < 8; ++b)
            lane[b] = 0x80;  // zero; the blend replaces these words
    }
}

// Four mono output frames from their pass: the samples widened as
// stereoFrames widens a frame's two sides (n as the left, n + 1 as the
// right), the products and sum of the plain formula, truncated.
__attribute__((target("avx2"), always_inline)) inline void monoFrames(const std::int16_t* src, const MonoPass& pass,
                                                                     std::int32_t* dst)
{
    const __m256i leftExponent = _mm256_set1_epi64x(0x4330000000000000);
    const __m256i rightExponent = _mm256_set1_epi64x(0x4230000000000000);
    const __m256d leftOffset = _mm256_set1_pd(0x1p52 + 32768.0);
    const __m256d rightOffset = _mm256_set1_pd(0x1p36 + 32768.0);
    const __m256i window =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + pass.n0)));
    const __m256i pairs =
        _mm256_xor_si256(_mm256_set1_epi32(static_cast<std::int32_t>(0x80008000u)),
                         _mm256_shuffle_epi8(window, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pass.pick))));
    constexpr int LEFT = 0xEE;
    constexpr int RIGHT = 0xDD;
    const __m256d a = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_blend_epi16(pairs, leftExponent, LEFT)), leftOffset);
    const __m256d b =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_blend_epi16(pairs, rightExponent, RIGHT)), rightOffset);
    const __m256d w1 = _mm256_loadu_pd(pass.w1);
    const __m256d w0 = _mm256_sub_pd(_mm256_set1_pd(1.0), w1);
    const __m256d v = _mm256_add_pd(_mm256_mul_pd(a, w0), _mm256_mul_pd(b, w1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_cvttpd_epi32(v));
}

// innerFrames for mono to mono with 32-bit output, four frames a pass,
// without AVX-512, the passes kept in tables by shape as innerStereoAvx2
// keeps them: the samples a pass needs lie within the 8 from n of its first
// frame for steps below 1.6, one load of 16 bytes. With no table free it
// leaves the frames to innerFramesAvx2. Frames [first, count), stopping
// before a load would pass the `held` frames; returns the frame it stopped
// at.
__attribute__((target("avx2"))) std::size_t innerMonoAvx2(const std::int16_t* src, std::size_t held, double p0,
                                                          double d, std::size_t first, std::size_t count,
                                                          std::int32_t* dst)
{
    constexpr std::size_t FRAMES = 4;
    constexpr std::size_t WINDOW = 8;
    if (!(d < 1.6) || !(d >= 0.0) || count < first + FRAMES)
        return first;
    const std::size_t passes = (count - first) / FRAMES;
    MonoTable* table =
        keptPasses(monoTables, p0, d, first, passes, [&](MonoPass* pass) __attribute__((target("avx2"))) {
            const __m256d start = _mm256_set1_pd(p0);
            const __m256d advance = _mm256_set1_pd(d);
            const __m256d passFrames = _mm256_set1_pd(static_cast<double>(FRAMES));
            __m256d j = _mm256_add_pd(_mm256_setr_pd(0, 1, 2, 3), _mm256_set1_pd(static_cast<double>(first)));
            for (std::size_t k = 0; k < passes; ++k, j = _mm256_add_pd(j, passFrames))
                monoPassOf(_mm256_add_pd(start, _mm256_mul_pd(j, advance)), pass[k]);
        });
    if (!table)
        return first;
    std::size_t i = first;
    for (std::size_t k = 0; k < passes; ++k, i += FRAMES) {
        const MonoPass& pass = table->pass[k];
        if (std::size_t{pass.n0} + WINDOW > held)
            break;
        monoFrames(src, pass, dst + i);
    }
    table->taken.store(false, std::memory_order_release);
    return i;
}
#endif

// Frames [0, count) of a run whose frames all have their neighbour among
// the `held` frames at src.
template <int SC, int DC, typename Out>
void inner(const std::int16_t* src, std::size_t held, double p0, double d, std::size_t count, Out* dst)
{
    // Each form goes on from the frame where the one before it stopped, at
    // the same positions p0 + j x d.
    std::size_t done = 0;
#if defined(MARVANE_STRETCH_AVX2)
    if constexpr (sizeof(Out) == 4 && SC == 2 && DC == 2) {
        if (blockloops::usesAvx512()) {
            done = innerStereoKeptAvx512(src, held, p0, d, done, count, dst);
            done = innerStereoAvx512(src, held, p0, d, done, count, dst);
        }
    }
    if constexpr (sizeof(Out) == 4 && SC == DC) {
        if (blockloops::usesAvx512())
            done = innerFramesAvx512<SC>(src, held, p0, d, done, count, dst);
    }
    if constexpr (sizeof(Out) == 4 && SC == 2 && DC == 2) {
        if (blockloops::usesAvx2() && !blockloops::usesAvx512() && fmaPresent)
            done = innerStereoAvx2(src, held, p0, d, done, count, dst);
    }
    if constexpr (sizeof(Out) == 4 && SC == 1 && DC == 1) {
        if (blockloops::usesAvx2() && !blockloops::usesAvx512())
            done = innerMonoAvx2(src, held, p0, d, done, count, dst);
    }
    if constexpr (sizeof(Out) == 4 && (SC == DC || SC == 1)) {
        if (blockloops::usesAvx2())
            done = innerFramesAvx2<SC, DC>(src, p0, d, done, count, dst);
    }
#else
    (void)held;
#endif
    innerFrames<SC, DC>(src, p0, d, done, count, dst);
}

template <typename Out>
void innerRun(const std::int16_t* src, std::size_t held, std::uint16_t srcChannels, double p0, double d,
              std::size_t count, Out* dst, std::uint16_t dstChannels)
{
    if (srcChannels == 2 && dstChannels == 2)
        inner<2, 2>(src, held, p0, d, count, dst);
    else if (srcChannels == 1 && dstChannels == 1)
        inner<1, 1>(src, held, p0, d, count, dst);
    else if (srcChannels == 2)
        inner<2, 1>(src, held, p0, d, count, dst);
    else
        inner<1, 2>(src, held, p0, d, count, dst);
}

// How many of the next sums position, position + step, ... (at most
// `limit`) advance by one constant amount d, so that the j-th of them is
// exactly position + j x d; 0 when none can be shown to.
//
// Inside one binade [2^(e-1), 2^e) every double is a multiple of the unit
// u = 2^(e-53), so as long as position + step stays below 2^e each rounded
// sum adds the same d = step rounded to a multiple of u (unless step lies
// exactly halfway between two, where the tie would go by the parity of the
// position). Then position + j x d is exact for every j of the run.
// floor(x) without a library call where a 64-bit truncation gives it.
inline double floorOf(double x)
{
    return x >= 0.0 && x < 0x1p62 ? static_cast<double>(static_cast<std::int64_t>(x)) : std::floor(x);
}

// 2^e for the exponent field e of a normal double (1 to 2046).
inline double powerOfTwo(std::uint64_t field)
{
    return std::bit_cast<double>(field << 52);
}

// `until`, when set (not 0), is a position below which no run starts: the end
// of the binade in which one could not.
std::size_t constantRun(double position, double step, std::size_t limit, double& d, double& until)
{
    if (!(position > 0.0))
        return 0;
    // frexp's exponent of the position: top = 2^e, unit = 2^(e - 53), read
    // from the bits (a subnormal or huge position takes the library).
    const std::uint64_t field = (std::bit_cast<std::uint64_t>(position) >> 52) & 0x7FF;
    double top = 0.0;
    double unit = 0.0;
    double scaled = 0.0;
    if (field > 53 && field < 2045) {
        top = powerOfTwo(field + 1);
        unit = powerOfTwo(field - 52);
        scaled = step * powerOfTwo(2098 - field);  // step / unit, exactly
    } else {
        int exponent = 0;
        (void)std::frexp(position, &exponent);
        top = std::ldexp(1.0, exponent);
        unit = std::ldexp(1.0, exponent - 53);
        scaled = step / unit;
    }
    until = top;
    if (!(scaled < 0x1p52))
        return 0;
    const double whole = floorOf(scaled);
    const double fraction = scaled - whole;
    if (fraction == 0.5)
        return 0;
    d = (fraction > 0.5 ? whole + 1.0 : whole) * unit;
    // Two steps short of the binade's end, against rounding of this estimate;
    // runs stay within 32-bit frame counts.
    const double room = floorOf((top - position - step) / d) - 2.0;
    if (!(room >= 1.0))
        return 0;
    until = 0.0;
    return static_cast<std::size_t>(std::min({room, static_cast<double>(limit), 1073741824.0}));
}

// A step of 1 / 2^M (22.05 or 11.025 kHz played at 44.1 kHz): the positions
// are exact multiples of 1 / 2^M, so both weights are exact binary
// fractions, every product and sum is exact in double, and the truncated
// value is the integer quotient of the weighted sum by 2^M (C division
// truncates toward zero as the conversion does). Source frames j = 0 ..
// groups - 1 each give the 2^M output frames between j and j + 1.
template <int M, int SC, int DC, typename Out>
[[gnu::always_inline]] inline void binaryStepGroups(const std::int16_t* src, std::size_t groups, Out* dst)
{
    constexpr std::int32_t WHOLE = 1 << M;
    for (std::size_t j = 0; j < groups; ++j) {
        const std::int16_t* a = src + j * SC;
        const std::int16_t* b = a + SC;
        for (std::int32_t r = 0; r < WHOLE; ++r) {
            Out* o = dst + (j * WHOLE + std::size_t(r)) * DC;
            if constexpr (SC == DC) {
                for (int c = 0; c < SC; ++c)
                    o[c] = static_cast<Out>((a[c] * (WHOLE - r) + b[c] * r) / WHOLE);
            } else if constexpr (SC == 2) {
                const std::int32_t sum = (a[0] * (WHOLE - r) + b[0] * r) + (a[1] * (WHOLE - r) + b[1] * r);
                o[0] = static_cast<Out>(sum / (2 * WHOLE));
            } else {
                const auto v = static_cast<Out>((a[0] * (WHOLE - r) + b[0] * r) / WHOLE);
                o[0] = v;
                o[1] = v;
            }
        }
    }
}

template <int M, int SC, int DC, typename Out>
void binaryStepBase(const std::int16_t* src, std::size_t groups, Out* dst)
{
    binaryStepGroups<M, SC, DC>(src, groups, dst);
}

#if defined(MARVANE_STRETCH_AVX2)
template <int M, int SC, int DC, typename Out>
__attribute__((target("avx2"))) void binaryStepAvx2(const std::int16_t* src, std::size_t groups, Out* dst)
{
    binaryStepGroups<M, SC, DC>(src, groups, dst);
}
#endif

template <int M, typename Out>
void binaryStep(const std::int16_t* src, std::uint16_t srcChannels, std::size_t groups, Out* dst,
                std::uint16_t dstChannels)
{
#if defined(MARVANE_STRETCH_AVX2)
    const bool avx2 = blockloops::usesAvx2();
#define MARVANE_BINARY_STEP(SC, DC) \
    (avx2 ? binaryStepAvx2<M, SC, DC>(src, groups, dst) : binaryStepBase<M, SC, DC>(src, groups, dst))
#else
#define MARVANE_BINARY_STEP(SC, DC) binaryStepBase<M, SC, DC>(src, groups, dst)
#endif
    if (srcChannels == 2 && dstChannels == 2)
        MARVANE_BINARY_STEP(2, 2);
    else if (srcChannels == 1 && dstChannels == 1)
        MARVANE_BINARY_STEP(1, 1);
    else if (srcChannels == 2)
        MARVANE_BINARY_STEP(2, 1);
    else
        MARVANE_BINARY_STEP(1, 2);
#undef MARVANE_BINARY_STEP
}

// The frames of a step of 1 / 2^M for M = 1 to 3 that have their neighbour;
// returns how many it wrote (0: the step is not one of these).
template <typename Out>
std::size_t binaryStepFrames(const std::int16_t* src, std::uint32_t lastFrame, std::uint16_t srcChannels, Out* dst,
                             std::uint32_t dstFrames, std::uint16_t dstChannels, double step)
{
    for (int m = 1; m <= 3; ++m) {
        if (step * static_cast<double>(1 << m) != 1.0)
            continue;
        // Output frame i sits at i / 2^m: inside while i / 2^m < lastFrame.
        const std::size_t groups = std::min<std::size_t>(lastFrame, dstFrames >> m);
        if (m == 1)
            binaryStep<1>(src, srcChannels, groups, dst, dstChannels);
        else if (m == 2)
            binaryStep<2>(src, srcChannels, groups, dst, dstChannels);
        else
            binaryStep<3>(src, srcChannels, groups, dst, dstChannels);
        return groups << m;
    }
    return 0;
}

// How many of the growing positions at(0), at(1), ... (at most `limit`) lie
// below `last`, starting from an estimate of it.
template <typename At>
std::size_t countBelow(At at, double last, double estimate, std::size_t limit)
{
    std::size_t count = estimate <= 0.0 ? 0 : static_cast<std::size_t>(std::min(estimate, double(limit)));
    while (count > 0 && at(count - 1) >= last)
        --count;
    while (count < limit && at(count) < last)
        ++count;
    return count;
}

// No output frames, or no source frames (silence): true when that is so and
// the output is written.
template <typename Out>
bool emptyStretch(std::uint32_t srcFrames, Out* dst, std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    if (dstFrames != 0 && srcFrames == 0)
        std::memset(dst, 0, std::size_t{dstFrames} * dstChannels * sizeof(Out));
    return dstFrames == 0 || srcFrames == 0;
}

// heldFrames >= srcFrames frames are readable; the last of them is the only
// one without a neighbour of its own.
template <typename Out>
void stretchFrames(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                   std::uint16_t srcChannels, Out* dst, std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    if (emptyStretch(srcFrames, dst, dstFrames, dstChannels))
        return;
    const double step = static_cast<double>(srcFrames) / static_cast<double>(dstFrames);
    const std::uint32_t lastFrame = std::max(heldFrames, srcFrames) - 1;
    const auto last = static_cast<double>(lastFrame);
    const bool known = (srcChannels == 1 || srcChannels == 2) && (dstChannels == 1 || dstChannels == 2) &&
                       lastFrame < 0x7FFFFFFFu;
    double p = 0.0;
    double noRunBelow = 0.0;
    std::size_t i = 0;
    if (known) {
        i = binaryStepFrames(src, lastFrame, srcChannels, dst, dstFrames, dstChannels, step);
        // The accumulated position of frame i is i x step exactly here.
        p = static_cast<double>(i) * step;
    }
    while (i < dstFrames) {
        Out* o = dst + i * dstChannels;
        double d = 0.0;
        // Near a binade's end no run can start until the next binade.
        const std::size_t run = known && !(p < noRunBelow) ? constantRun(p, step, dstFrames - i, d, noRunBelow) : 0;
        if (run == 0) {
            frameAt(src, lastFrame, srcChannels, o, dstChannels, p);
            ++i;
            p += step;
            continue;
        }
        // The positions p + j x d are exact and grow with j: the frames before
        // the first one at or past the last source frame have their neighbour.
        auto at = [p, d](std::size_t j) { return p + static_cast<double>(static_cast<std::int32_t>(j)) * d; };
        const std::size_t innerCount = countBelow(at, last, std::ceil((last - p) / d), run);
        if (innerCount > 0)
            innerRun(src, std::size_t{lastFrame} + 1, srcChannels, p, d, innerCount, o, dstChannels);
        for (std::size_t j = innerCount; j < run; ++j)
            frameAt(src, lastFrame, srcChannels, o + j * dstChannels, dstChannels, at(j));
        i += run;
        p += static_cast<double>(static_cast<std::int32_t>(run)) * d;
    }
}

// The same frames with output frame i at i x step, each position one
// rounded product: every position is known on its own, so the whole of the
// frames with a neighbour is one run from 0. Only the first writeFrames
// (at most dstFrames) are written; the step is still that of dstFrames.
template <typename Out>
void resampleFrames(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                    std::uint16_t srcChannels, Out* dst, std::uint32_t dstFrames, std::uint16_t dstChannels,
                    std::uint32_t writeFrames)
{
    writeFrames = std::min(writeFrames, dstFrames);
    if (emptyStretch(srcFrames, dst, writeFrames, dstChannels))
        return;
    const double step = static_cast<double>(srcFrames) / static_cast<double>(dstFrames);
    const std::uint32_t lastFrame = std::max(heldFrames, srcFrames) - 1;
    const auto last = static_cast<double>(lastFrame);
    auto at = [step](std::size_t i) { return static_cast<double>(static_cast<std::int32_t>(i)) * step; };
    std::size_t i = 0;
    if ((srcChannels == 1 || srcChannels == 2) && (dstChannels == 1 || dstChannels == 2) &&
        lastFrame < 0x7FFFFFFFu && dstFrames < 0x7FFFFFFFu) {
        // A step of 1 / 2^M: the products are exact, as the sums are.
        i = binaryStepFrames(src, lastFrame, srcChannels, dst, writeFrames, dstChannels, step);
        // The products grow with i: the frames before the first one at or
        // past the last held frame have their neighbour.
        const std::size_t innerEnd = countBelow(at, last, std::ceil(last / step), writeFrames);
        if (innerEnd > i) {
            // Past a binary step's frames, i x step is exact and so is
            // i x step + j x step.
            innerRun(src, std::size_t{lastFrame} + 1, srcChannels, at(i), step, innerEnd - i, dst + i * dstChannels,
                     dstChannels);
            i = innerEnd;
        }
    }
    for (; i < writeFrames; ++i)
        frameAt(src, lastFrame, srcChannels, dst + i * dstChannels, dstChannels, at(i));
}

#if defined(MARVANE_STRETCH_AVX2)
// out[j] = position + j x d for j < count, eight at a time in double lanes
// (j exact as a double); returns how many it wrote.
__attribute__((target("avx512f"))) std::size_t runPositionsAvx512(double position, double d, double* out,
                                                                 std::size_t count)
{
    const __m512d start = _mm512_set1_pd(position);
    const __m512d advance = _mm512_set1_pd(d);
    const __m512d eight = _mm512_set1_pd(8.0);
    __m512d j = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, j = _mm512_add_pd(j, eight))
        _mm512_storeu_pd(out + i, _mm512_add_pd(start, _mm512_mul_pd(j, advance)));
    return i;
}
#endif

#if defined(MARVANE_STRETCH_AVX2)
// runPositionsAvx512 four at a time.
__attribute__((target("avx2"))) std::size_t runPositionsAvx2(double position, double d, double* out,
                                                            std::size_t count)
{
    const __m256d start = _mm256_set1_pd(position);
    const __m256d advance = _mm256_set1_pd(d);
    const __m256d four = _mm256_set1_pd(4.0);
    __m256d j = _mm256_setr_pd(0, 1, 2, 3);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4, j = _mm256_add_pd(j, four))
        _mm256_storeu_pd(out + i, _mm256_add_pd(start, _mm256_mul_pd(j, advance)));
    return i;
}
#endif

// out[j] = position + j x d for j < count.
void runPositions(double position, double d, double* out, std::size_t count)
{
    std::size_t j = 0;
#if defined(MARVANE_STRETCH_AVX2)
    if (blockloops::usesAvx512())
        j = runPositionsAvx512(position, d, out, count);
    else if (blockloops::usesAvx2())
        j = runPositionsAvx2(position, d, out, count);
#endif
    for (; j < count; ++j)
        out[j] = position + static_cast<double>(static_cast<std::int32_t>(j)) * d;
}

}  // namespace

namespace framestretch {

double positions(double position, double step, double* out, std::size_t count)
{
    double noRunBelow = 0.0;
    std::size_t i = 0;
    while (i < count) {
        double d = 0.0;
        const std::size_t run = !(position < noRunBelow) ? constantRun(position, step, count - i, d, noRunBelow) : 0;
        if (run > 0) {
            runPositions(position, d, out + i, run);
            i += run;
            position += static_cast<double>(static_cast<std::int32_t>(run)) * d;
            continue;
        }
        out[i++] = position;
        position += step;
    }
    return position;
}

void stretch(const std::int16_t* src, std::uint32_t srcFrames, std::uint16_t srcChannels, std::int16_t* dst,
             std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    stretchFrames(src, srcFrames, srcFrames, srcChannels, dst, dstFrames, dstChannels);
}

void stretch(const std::int16_t* src, std::uint32_t srcFrames, std::uint16_t srcChannels, std::int32_t* dst,
             std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    stretchFrames(src, srcFrames, srcFrames, srcChannels, dst, dstFrames, dstChannels);
}

void stretchHeld(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                 std::uint16_t srcChannels, std::int16_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    stretchFrames(src, srcFrames, heldFrames, srcChannels, dst, dstFrames, dstChannels);
}

void stretchHeld(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                 std::uint16_t srcChannels, std::int32_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    stretchFrames(src, srcFrames, heldFrames, srcChannels, dst, dstFrames, dstChannels);
}

void resample(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames, std::uint16_t srcChannels,
              std::int32_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    resampleFrames(src, srcFrames, heldFrames, srcChannels, dst, dstFrames, dstChannels, dstFrames);
}

void resample(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames, std::uint16_t srcChannels,
              std::int16_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels)
{
    resampleFrames(src, srcFrames, heldFrames, srcChannels, dst, dstFrames, dstChannels, dstFrames);
}

void resampleFirst(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                   std::uint16_t srcChannels, std::int32_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels,
                   std::uint32_t writeFrames)
{
    resampleFrames(src, srcFrames, heldFrames, srcChannels, dst, dstFrames, dstChannels, writeFrames);
}

void resampleFirst(const std::int16_t* src, std::uint32_t srcFrames, std::uint32_t heldFrames,
                   std::uint16_t srcChannels, std::int16_t* dst, std::uint32_t dstFrames, std::uint16_t dstChannels,
                   std::uint32_t writeFrames)
{
    resampleFrames(src, srcFrames, heldFrames, srcChannels, dst, dstFrames, dstChannels, writeFrames);
}

}  // namespace framestretch
