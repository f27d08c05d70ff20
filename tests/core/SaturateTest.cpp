/*
 * Converts doubles to several integer widths through one template and holds it to three rules: the
 * fraction is dropped, a value out of range gives the nearest limit, and NaN gives a chosen value
 * that is zero by default.
 */
#include "core/Saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

TEST(Saturate, TruncatesTowardZeroAndSaturates)
{
    struct Case {
        double in;
        std::int32_t out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit a
    // 32-bit int.
    const Case cases[] = {
        {0.0, 0},          {2.9, 2},           {-2.9, -2},          {2147483647.0, 2147483647},
        {2147483648.0, 2147483647}, {1e300, 2147483647}, {inf, 2147483647}, {-2147483648.0, -2147483647 - 1},
        {-1e300, -2147483647 - 1},  {-inf, -2147483647 - 1}, {std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(saturateToInt<std::int32_t>(c.in), c.out) << c.in;
}

TEST(Saturate, OtherTypesAndNanValue)
{
    EXPECT_EQ(saturateToInt<std::int16_t>(40000.0), 32767);
    EXPECT_EQ(saturateToInt<std::int16_t>(-40000.0), -32768);
    EXPECT_EQ(saturateToInt<std::uint32_t>(-5.0), 0u);
    EXPECT_EQ(saturateToInt<std::uint32_t>(5e9), 4294967295u);
    EXPECT_EQ(saturateToInt<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturateToInt<std::int64_t>(-9.3e18), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturateToInt<std::int32_t>(std::nan(""), -1), -1);
    // This line also requires that the call can be evaluated at compile time.
    static_assert(saturateToInt<int>(3.5) == 3);
}
