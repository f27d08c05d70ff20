#pragma once
// The command line: the tail after the program name, and the start-up file
// taken from it. The process gets its arguments as a vector; the tail is
// rebuilt from them the way a shell would have written it (joined by blanks,
// an argument that holds a blank in double quotes), then read as a tail: its
// first argument, leading quotes skipped and cut at the next quote, is the
// start-up file; an unquoted tail of several words is taken whole.
//
// Nothing here changes the current directory: the program folder is always
// the executable's directory. Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string>

// Longest tail kept, in characters (the rest is cut).
inline constexpr std::size_t COMMAND_TAIL_LIMIT = 259;

// The tail of argv[1..]; empty without arguments.
[[nodiscard]] std::string commandTailFromArguments(std::span<const char* const> arguments);

// The start-up file named by a tail; empty when there is none.
[[nodiscard]] std::string startupFileFromTail(const std::string& tail);

// The smallest power of two not below |value| with the sign of value, 1 for
// magnitudes 1, 0 for 0. Magnitudes above 2^30 have no such power in 32 bits:
// they give 0 (refused), which callers treat as a size they cannot use.
[[nodiscard]] std::int32_t nextPowerOfTwo(std::int32_t value);
