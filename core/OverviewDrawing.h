#pragma once

#include <cstdint>
#include <span>

// Writes out[i] = points[trunc(p)] x 256 for p = position, position + step,
// ..., wrapping p into the points (the sample loops). A position or step
// that is not finite (a box of speed 0, a sample of duration 0) or negative
// is taken as 0, so the walk always stays inside the points. Points at or
// past `built` (not yet written by the analysis) are not read: they give 0.
void drawOverviewPoints(std::span<const std::int8_t> points, double position, double step,
                        std::span<std::int32_t> out, std::size_t built = SIZE_MAX);
