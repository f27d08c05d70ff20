/*
 * Rebuilds a command tail from separate arguments, takes the start-up file out of such a tail, and
 * rounds sizes up to powers of two.
 */
#include "shell/CommandLine.h"

#include <cstdint>

std::string commandTailFromArguments(std::span<const char* const> arguments)
{
    std::string tail;
    for (const char* argument : arguments) {
        if (argument == nullptr)
            continue;
        const std::string text(argument);
        if (!tail.empty())
            tail += ' ';
        // The arguments "my song" and x become "my song" x, with the quotes kept.
        if (text.find(' ') != std::string::npos)
            tail += '"' + text + '"';
        else
            tail += text;
    }
    return tail;
}

std::string startupFileFromTail(const std::string& tail)
{
    std::string copy = tail.substr(0, COMMAND_TAIL_LIMIT);
    // From "my song" x this starts at m and the next quote cuts it to my song.
    std::size_t start = copy.find_first_not_of('"');
    if (start == std::string::npos)
        return {};
    std::string file = copy.substr(start);
    const std::size_t quote = file.find('"');
    if (quote != std::string::npos)
        file.resize(quote);
    return file;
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
    // 5 steps through 1, 2, 4 to 8; -5 gives -8.
    while (power < magnitude)
        power <<= 1;
    return value < 0 ? std::int32_t(-power) : std::int32_t(power);
}
