// The mixing loops give the plain per-sample results, wrap and all, in both
// their baseline and their AVX2 forms, for every length (the vector tails).

#include "core/BlockLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The seed fixes the whole sequence, so a failure repeats exactly. The top three bits choose the
// kind of value: 0 gives the minimum and 1 the maximum, so about a quarter of the samples are
// limits that make sums overflow.
std::vector<std::int32_t> extremes(std::size_t n, std::uint32_t seed)
{
    std::vector<std::int32_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        switch (seed >> 29) {
        case 0:
            v[i] = std::numeric_limits<std::int32_t>::min();
            break;
        case 1:
            v[i] = std::numeric_limits<std::int32_t>::max();
            break;
        default:
            v[i] = static_cast<std::int32_t>(seed);
            break;
        }
    }
    return v;
}

// Keeps the low 32 bits: 2147483648 becomes -2147483648. Sums are formed in 64 bits first because
// 32-bit signed overflow is undefined.
std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// The product of two 32-bit values always fits 64 bits. The shift rounds down, so -1 at gain 16384
// stays -1 rather than 0, and the minimum at gain -32768 gives 2^31, which wraps back to the
// minimum.
std::int32_t scaled(std::int32_t s, std::int32_t gain) { return wrap((std::int64_t{s} * gain) >> 15); }

// In place, every length (the vector blocks and the frames before them) and
// the whole 32-bit range; nothing past the 2 x frames values is touched.
TEST(BlockLoops, MonoBecomesStereoInPlace)
{
    for (bool avx2 : {true, false}) {
        blockloops::allowAvx2(avx2);
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9},
                              std::size_t{16}, std::size_t{23}, std::size_t{1001}}) {
            const std::vector<std::int32_t> mono = extremes(n, 7);
            // The three extra values are a guard: the expected data keeps them unchanged, so a
            // write past the stereo frames shows up in the comparison.
            std::vector<std::int32_t> data = extremes(2 * n + 3, 8);
            std::vector<std::int32_t> want = data;
            // The samples sit in the first half of the space the result fills. Going front to back
            // would lose data: frame 1 goes to slots 2 and 3, which still hold samples 2 and 3.
            std::copy(mono.begin(), mono.end(), data.begin());
            for (std::size_t i = 0; i < n; ++i)
                want[2 * i] = want[2 * i + 1] = mono[i];
            blockloops::monoToStereoInPlace(data.data(), n);
            EXPECT_EQ(data, want) << "frames " << n << (avx2 ? " (AVX2)" : "");
        }
    }
    // The setting outlives the test, so it is put back on for whatever runs next in this process.
    blockloops::allowAvx2(true);
}

TEST(BlockLoops, EveryLoopGivesThePlainSums)
{
    for (bool avx2 : {true, false}) {
        blockloops::allowAvx2(avx2);
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{33}, std::size_t{1001}}) {
            // Gains are in units of 1/32768: 16384 halves, 32768 leaves the sample as it is,
            // -32768 negates it.
            for (std::int32_t gain : {16384, 32768, -32768, 1, std::numeric_limits<std::int32_t>::max()}) {
                const std::vector<std::int32_t> d = extremes(n, 1), a = extremes(n, 2), b = extremes(n, 3),
                                                c = extremes(n, 4), e = extremes(n, 5);
                std::vector<std::int16_t> narrow(n);
                for (std::size_t i = 0; i < n; ++i)
                    narrow[i] = static_cast<std::int16_t>(a[i]);

                std::vector<std::int32_t> got(n), want(n);
                blockloops::widen16To32(narrow.data(), got.data(), n);
                for (std::size_t i = 0; i < n; ++i)
                    want[i] = narrow[i];
                EXPECT_EQ(got, want);

                got = d;
                blockloops::addWrapping(got.data(), a.data(), n);
                for (std::size_t i = 0; i < n; ++i)
                    want[i] = wrap(std::int64_t{d[i]} + a[i]);
                EXPECT_EQ(got, want);

                got = d;
                blockloops::addWrappingScaledQ15(got.data(), a.data(), n, gain);
                // The sum wraps before it is scaled. The maximum plus 1 at gain 16384 gives -2^30;
                // scaling the unwrapped sum would give +2^30.
                for (std::size_t i = 0; i < n; ++i)
                    want[i] = scaled(wrap(std::int64_t{d[i]} + a[i]), gain);
                EXPECT_EQ(got, want);

                blockloops::scaleQ15(a.data(), got.data(), n, gain);
                for (std::size_t i = 0; i < n; ++i)
                    want[i] = scaled(a[i], gain);
                EXPECT_EQ(got, want);
                got = a;
                blockloops::scaleQ15(got.data(), got.data(), n, gain);
                EXPECT_EQ(got, want);

                const std::int32_t* sources[4] = {a.data(), b.data(), c.data(), e.data()};
                for (std::size_t count = 1; count <= 4; ++count) {
                    for (bool replace : {false, true}) {
                        for (bool scale : {false, true}) {
                            got = d;
                            blockloops::sumWrapping(got.data(), sources, count, n, replace, scale, gain);
                            for (std::size_t i = 0; i < n; ++i) {
                                // With replace the old contents of the destination must not count;
                                // otherwise they are the first term. Wrapping after each addition
                                // gives the same result as wrapping once at the end, so the order
                                // of the sources does not matter.
                                std::int32_t sum = replace ? 0 : d[i];
                                for (std::size_t k = 0; k < count; ++k)
                                    sum = wrap(std::int64_t{sum} + sources[k][i]);
                                want[i] = scale ? scaled(sum, gain) : sum;
                            }
                            EXPECT_EQ(got, want) << count << " sources, replace " << replace << ", avx2 " << avx2;
                        }
                    }
                }
            }
        }
    }
    blockloops::allowAvx2(true);
}

}  // namespace
