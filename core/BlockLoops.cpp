/*
 * Runs the integer sample loops of mixing: widening, wrapping sums of up to four sources, Q15 gain
 * and spreading mono to stereo. One macro generates most loops twice from the same text, as plain
 * code and, on x86-64 with GCC or Clang, for AVX2; monoToStereo has hand-written bodies. The
 * functions in blockloops that process samples pick a version once per call through usesAvx2,
 * which combines a CPU test made at start-up with a switch that can change at run time. Both
 * versions yield the same samples, so the choice affects speed alone.
 */
#include "core/BlockLoops.h"

#include <atomic>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include "core/Intrinsics.h"
#endif

namespace {

// Adds as unsigned values, where overflow is defined to wrap; the same sum on signed values would
// be undefined behaviour. 2147483647 + 1 gives -2147483648.
inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The product needs 64 bits, and only the low 32 bits of the shifted value are kept. 1000 at gain
// 16384 gives 16384000 >> 15 = 500; -1 gives -1, since the shift rounds down; 1073741824 at gain
// 131072 gives 2^32, which truncates to 0.
inline std::int32_t scaleOne(std::int32_t s, std::int32_t gain)
{
    const std::int64_t product = std::int64_t{s} * gain;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(product >> 15)));
}

// Sums N sources in one pass, so the destination is written once per sample however many there
// are. Without REPLACE the old destination value joins the sum, and SCALED applies the gain to the
// whole of it: destination 100 with sources 20 and 30 at gain 16384 gives 75, not 125.
template <int N, bool REPLACE, bool SCALED>
[[gnu::always_inline]] inline void sumLoop(std::int32_t* destination, const std::int32_t* const* sources,
                                           std::size_t count, std::int32_t gain)
{
    const std::int32_t* s0 = sources[0];
    const std::int32_t* s1 = N > 1 ? sources[1] : nullptr;
    const std::int32_t* s2 = N > 2 ? sources[2] : nullptr;
    const std::int32_t* s3 = N > 3 ? sources[3] : nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t sum = REPLACE ? s0[i] : wrapAdd(destination[i], s0[i]);
        if constexpr (N > 1)
            sum = wrapAdd(sum, s1[i]);
        if constexpr (N > 2)
            sum = wrapAdd(sum, s2[i]);
        if constexpr (N > 3)
            sum = wrapAdd(sum, s3[i]);
        destination[i] = SCALED ? scaleOne(sum, gain) : sum;
    }
}

// Turns the run-time flags into template arguments here, outside the loop, so that no sample pays
// for a branch.
template <int N>
[[gnu::always_inline]] inline void sumChoose(std::int32_t* destination, const std::int32_t* const* sources,
                                             std::size_t count, bool replace, bool scaled, std::int32_t gain)
{
    if (replace && scaled)
        sumLoop<N, true, true>(destination, sources, count, gain);
    else if (replace)
        sumLoop<N, true, false>(destination, sources, count, gain);
    else if (scaled)
        sumLoop<N, false, true>(destination, sources, count, gain);
    else
        sumLoop<N, false, false>(destination, sources, count, gain);
}

[[gnu::always_inline]] inline void sumAny(std::int32_t* destination, const std::int32_t* const* sources,
                                          std::size_t sourceCount, std::size_t count, bool replace, bool scaled,
                                          std::int32_t gain)
{
    switch (sourceCount) {
    case 1:
        sumChoose<1>(destination, sources, count, replace, scaled, gain);
        break;
    case 2:
        sumChoose<2>(destination, sources, count, replace, scaled, gain);
        break;
    case 3:
        sumChoose<3>(destination, sources, count, replace, scaled, gain);
        break;
    // Anything but 1 to 3 is run as four sources, so the caller must have ruled out 0 and more
    // than 4, as sumWrapping does.
    default:
        sumChoose<4>(destination, sources, count, replace, scaled, gain);
        break;
    }
}

// The loop bodies, instantiated once per instruction set. In-place calls
// pass the same pointer twice; the compiler's overlap test then falls back
// to a scalar loop, so in place is handled by a one-pointer form.
#define MARVANE_BLOCK_LOOPS(SUFFIX, ATTRIBUTE)                                                              \
    ATTRIBUTE void widen##SUFFIX(const std::int16_t* source, std::int32_t* destination, std::size_t count) \
    {                                                                                                     \
        for (std::size_t i = 0; i < count; ++i)                                                           \
            destination[i] = source[i];                                                                   \
    }                                                                                                     \
    ATTRIBUTE void add##SUFFIX(std::int32_t* destination, const std::int32_t* source, std::size_t count)  \
    {                                                                                                     \
        for (std::size_t i = 0; i < count; ++i)                                                           \
            destination[i] = wrapAdd(destination[i], source[i]);                                          \
    }                                                                                                     \
    ATTRIBUTE void addScaled##SUFFIX(std::int32_t* destination, const std::int32_t* source,               \
                                     std::size_t count, std::int32_t gain)                                \
    {                                                                                                     \
        for (std::size_t i = 0; i < count; ++i)                                                           \
            destination[i] = scaleOne(wrapAdd(destination[i], source[i]), gain);                          \
    }                                                                                                     \
    ATTRIBUTE void scale##SUFFIX(const std::int32_t* source, std::int32_t* destination, std::size_t count, \
                                 std::int32_t gain)                                                       \
    {                                                                                                     \
        for (std::size_t i = 0; i < count; ++i)                                                           \
            destination[i] = scaleOne(source[i], gain);                                                   \
    }                                                                                                     \
    ATTRIBUTE void scaleInPlace##SUFFIX(std::int32_t* data, std::size_t count, std::int32_t gain)         \
    {                                                                                                     \
        for (std::size_t i = 0; i < count; ++i)                                                           \
            data[i] = scaleOne(data[i], gain);                                                            \
    }                                                                                                     \
    ATTRIBUTE void sum##SUFFIX(std::int32_t* destination, const std::int32_t* const* sources,             \
                               std::size_t sourceCount, std::size_t count, bool replace, bool scaled,    \
                               std::int32_t gain)                                                         \
    {                                                                                                     \
        sumAny(destination, sources, sourceCount, count, replace, scaled, gain);                          \
    }

MARVANE_BLOCK_LOOPS(Base, )

// From the last frame to the first, so that no mono value is overwritten
// before it is read: frame i's pair lands at 2i, at or after i.
void monoToStereoBase(std::int32_t* data, std::size_t frames)
{
    // The test comes before the decrement takes effect, so the loop ends after frame 0, and zero
    // frames do nothing.
    for (std::size_t i = frames; i-- > 0;) {
        const std::int32_t s = data[i];
        data[2 * i] = s;
        data[2 * i + 1] = s;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MARVANE_HAVE_AVX2_LOOPS 1
MARVANE_BLOCK_LOOPS(Avx2, __attribute__((target("avx2"))))

// Eight frames at a time from the end: the eight values [i - 8, i) are read
// before their sixteen [2i - 16, 2i) are written, which lie at or after the
// values still to be read, [0, i - 8).
__attribute__((target("avx2"))) void monoToStereoAvx2(std::int32_t* data, std::size_t frames)
{
    std::size_t i = frames;
    // i counts the frames still to spread. With 20 frames, frames 12 to 19 go to samples 24 to 39,
    // then 4 to 11 to samples 8 to 23, and the first 4 frames are left to the scalar loop.
    for (; i >= 8; i -= 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i - 8));
        // Unpacking works within each 128-bit half, which leaves the pairs out of order. Below,
        // 0x31 joins the two upper halves into 4 4 5 5 6 6 7 7 and 0x20 the two lower ones into 0
        // 0 1 1 2 2 3 3.
        const __m256i low = _mm256_unpacklo_epi32(v, v);   // 0 0 1 1 | 4 4 5 5
        const __m256i high = _mm256_unpackhi_epi32(v, v);  // 2 2 3 3 | 6 6 7 7
        std::int32_t* out = data + 2 * (i - 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(low, high, 0x31));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    }
    monoToStereoBase(data, i);
}

bool detectAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
// Set during static initialisation. It is false before that, so a call from an earlier initialiser
// takes the Base loops, which need nothing beyond the build's own target.
const bool avx2 = detectAvx2();

bool detectAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
}
const bool avx512 = detectAvx512();
#else
constexpr bool avx2 = false;
constexpr bool avx512 = false;
#endif

#undef MARVANE_BLOCK_LOOPS

// Relaxed order is enough for these flags, as no other data is handed over through them.
std::atomic<bool> avx2Allowed{true};
std::atomic<bool> avx512Allowed{true};

}  // namespace

namespace blockloops {

#if defined(MARVANE_HAVE_AVX2_LOOPS)
// The macro is a single expression, so it can stand unbraced in the if/else of scaleQ15. The flag
// is read once per call; a change takes effect from the next one.
#define MARVANE_DISPATCH(NAME, ...) (usesAvx2() ? NAME##Avx2(__VA_ARGS__) : NAME##Base(__VA_ARGS__))
#else
#define MARVANE_DISPATCH(NAME, ...) NAME##Base(__VA_ARGS__)
#endif

void widen16To32(const std::int16_t* source, std::int32_t* destination, std::size_t count)
{
    MARVANE_DISPATCH(widen, source, destination, count);
}

void addWrapping(std::int32_t* destination, const std::int32_t* source, std::size_t count)
{
    MARVANE_DISPATCH(add, destination, source, count);
}

void addWrappingScaledQ15(std::int32_t* destination, const std::int32_t* source, std::size_t count,
                          std::int32_t gain)
{
    MARVANE_DISPATCH(addScaled, destination, source, count, gain);
}

void sumWrapping(std::int32_t* destination, const std::int32_t* const* sources, std::size_t sourceCount,
                 std::size_t count, bool replace, bool scaled, std::int32_t gain)
{
    // The destination is left untouched for such a count, even with replace or scaled set.
    if (sourceCount == 0 || sourceCount > 4)
        return;
    MARVANE_DISPATCH(sum, destination, sources, sourceCount, count, replace, scaled, gain);
}

void scaleQ15(const std::int32_t* source, std::int32_t* destination, std::size_t count, std::int32_t gain)
{
    // Tests for identical pointers only; a partial overlap goes to the two-pointer loop, which
    // could read samples already scaled when destination lies ahead of source.
    if (source == destination)
        MARVANE_DISPATCH(scaleInPlace, destination, count, gain);
    else
        MARVANE_DISPATCH(scale, source, destination, count, gain);
}

// data must have room for 2 x frames samples, of which the first half hold the mono input.
void monoToStereoInPlace(std::int32_t* data, std::size_t frames)
{
    MARVANE_DISPATCH(monoToStereo, data, frames);
}

bool usesAvx2()
{
    return avx2 && avx2Allowed.load(std::memory_order_relaxed);
}

void allowAvx2(bool allowed)
{
    avx2Allowed.store(allowed, std::memory_order_relaxed);
}

bool usesAvx512()
{
    // Going through usesAvx2 means that forbidding AVX2 forbids AVX-512 as well.
    return avx512 && usesAvx2() && avx512Allowed.load(std::memory_order_relaxed);
}

void allowAvx512(bool allowed)
{
    avx512Allowed.store(allowed, std::memory_order_relaxed);
}

#undef MARVANE_DISPATCH

}  // namespace blockloops
