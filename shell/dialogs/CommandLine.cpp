/*
 * Takes the start-up file from the arguments and rounds sizes up to powers of two; neither
 * function keeps state.
 */
#include "shell/dialogs/CommandLine.h"

#include <cstdint>

std::string startupFileFromArguments(std::span<const char* const> arguments)
{
    if (arguments.empty() || arguments.front() == nullptr)
        return {};
    return arguments.front();
}

std::int32_t nextPowerOfTwo(std::int32_t value)
{
    if (value == 0)
        return 0;
    // The magnitude in 64 bits: -2^31 has no 32-bit magnitude.
    const std::int64_t magnitude = value < 0 ? -std::int64_t(value) : std::int64_t(value);
    constexpr std::int64_t largest = std::int64_t(1) << 30;
    if (magnitude > largest)
        return 0;
    std::int64_t power = 1;
    // 5 passes 1, 2 and 4 and stops at 8, so -5 gives -8; an exact power stays itself.
    while (power < magnitude)
        power <<= 1;
    return value < 0 ? std::int32_t(-power) : std::int32_t(power);
}
