/*
 * Runs a soft clipper with the limit 32760 over chosen values and over a sweep: small inputs pass
 * almost unchanged, larger ones bend below themselves (32760 gives 24825), and the result stops at
 * plus or minus 32760. The table sends each value through the single-sample and the buffer call,
 * which must agree.
 */
#include "core/SoftClipper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(SoftClipper, KneeTable)
{
    struct Case {
        std::int32_t in;
        std::int16_t out;
    };
    const Case cases[] = {
        {0, 0},           {1, 0},          {100, 99},          {32760, 24825},       {48040, 32760},
        {100000, 32760},  {-100, -99},     {-100000, -32760},  {2147483647, 32760},  {-2147483647 - 1, -32760},
    };
    const SoftClipper clipper(32760);
    for (const Case& c : cases) {
        EXPECT_EQ(clipper.clipSample(c.in), c.out) << c.in;
        // 1234 is no expected result in the table, so a call that wrote nothing would fail.
        std::int16_t out = 1234;
        clipper.clip32To16(&c.in, &out, 1, 1);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(SoftClipper, MonotonicAndBounded)
{
    const SoftClipper clipper(32760);
    std::int16_t previous = 0;
    for (std::int32_t s = 0; s < 200000; s += 7) {
        const std::int16_t v = clipper.clipSample(s);
        EXPECT_GE(v, previous);
        EXPECT_LE(v, 32760);
        EXPECT_EQ(clipper.clipSample(-s), -v);
        previous = v;
    }
}

TEST(SoftClipper, InPlaceStereoPacksFromTheStart)
{
    std::vector<std::int32_t> samples = {100, -100, 48040, -100000, 0, 32760};
    const SoftClipper clipper(32760);
    // With a null output the result goes into the input buffer: six 16-bit values fill its first
    // 12 of 24 bytes.
    clipper.clip32To16(samples.data(), nullptr, 2, 3);
    std::int16_t packed[6];
    std::memcpy(packed, samples.data(), sizeof(packed));
    const std::int16_t expected[6] = {99, -99, 32760, -32760, 0, 24825};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(packed[i], expected[i]) << i;
}

TEST(SoftClipper, MonoConvertsOneSamplePerFrame)
{
    const std::int32_t in[2] = {100, 100};
    std::int16_t out[2] = {7, 7};
    SoftClipper(32760).clip32To16(in, out, 1, 1);
    EXPECT_EQ(out[0], 99);
    // The untouched 7 shows that no second sample was written.
    EXPECT_EQ(out[1], 7);
}
