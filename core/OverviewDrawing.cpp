/*
 * Walks a fractional position through the points and writes one scaled point per output entry,
 * wrapping after each step so that the index cast stays in range.
 */
#include "core/OverviewDrawing.h"

#include <cmath>

namespace {

double wrapInto(double p, double size)
{
    if (!std::isfinite(p))
        return 0.0;
    if (p >= size) {
        // One subtraction covers a step shorter than the points; fmod is left for longer jumps.
        p -= size;
        if (p >= size)
            p = std::fmod(p, size);
    }
    if (p < 0.0) {
        p = std::fmod(p, size) + size;
        // Adding size to a tiny negative remainder can round to size itself, one past the last
        // index.
        if (p >= size)
            p = 0.0;
    }
    return p;
}

} // namespace

void drawOverviewPoints(std::span<const std::int8_t> points, double position, double step,
                        std::span<std::int32_t> out, std::size_t built)
{
    if (points.empty())
        return;
    const double size = static_cast<double>(points.size());
    if (!std::isfinite(step) || step < 0.0)
        step = 0.0;
    double p = std::isfinite(position) ? wrapInto(position, size) : 0.0;
    for (std::int32_t& value : out) {
        const auto at = static_cast<std::size_t>(p);
        value = at < built ? static_cast<std::int32_t>(points[at]) * 256 : 0;
        p = wrapInto(p + step, size);
    }
}
