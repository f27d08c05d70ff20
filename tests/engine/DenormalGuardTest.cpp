// Rendering threads flush denormal floats to zero while they render, and get
// their own mode back afterwards.

#include "engine/DenormalGuard.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {
// Kept out of the optimiser's reach so the products happen at run time.
volatile float smallest = FLT_MIN;
volatile float half = 0.5f;
}  // namespace

TEST(DenormalGuard, FlushesDenormalsInItsScopeOnly)
{
    const float before = smallest * half;
    EXPECT_GT(before, 0.0f);  // a denormal by default
    {
        DenormalGuard guard;
        const float inside = smallest * half;
        EXPECT_EQ(inside, 0.0f);
        volatile float denormal = before;
        EXPECT_EQ(denormal * 1.0f, 0.0f);  // denormal inputs count as zero
    }
    const float after = smallest * half;
    EXPECT_EQ(after, before);
}
