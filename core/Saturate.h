#pragma once

#include <concepts>
#include <limits>

// Converts a floating value to an integer type, truncating toward zero and
// saturating at the type's limits instead of invoking undefined behaviour.
// NaN gives nanValue (0 unless the caller says otherwise). Pure; any thread.
template <std::integral T>
[[nodiscard]] constexpr T saturateToInt(double value, T nanValue = T{0}) noexcept
{
    if (value != value)
        return nanValue;
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    // static_cast<double>(hi) may round up to 2^N, which is itself out of range:
    // compare with >= so that it saturates.
    if (value <= static_cast<double>(lo))
        return lo;
    if (value >= static_cast<double>(hi))
        return hi;
    return static_cast<T>(value);
}
