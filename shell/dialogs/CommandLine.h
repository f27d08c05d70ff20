#pragma once
// The command line. The process gets its arguments split by the shell; its
// first argument, as it stands, is the start-up file (blanks and quotes
// included, never joined with the arguments after it, which are not used).
// It is the tail handed to the application's init, which takes it whole.
//
// Nothing here changes the current directory: the program folder is always
// the executable's directory. Pure functions; any thread.

#include <cstdint>
#include <span>
#include <string>

// The start-up file of argv[1..]: its first argument; empty without one.
[[nodiscard]] std::string startupFileFromArguments(std::span<const char* const> arguments);

// The smallest power of two not below |value| with the sign of value, 1 for
// magnitudes 1, 0 for 0. Magnitudes above 2^30 have no such power in 32 bits:
// they give 0 (refused), which callers treat as a size they cannot use.
[[nodiscard]] std::int32_t nextPowerOfTwo(std::int32_t value);
