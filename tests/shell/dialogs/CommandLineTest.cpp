// The command line: the start-up file taken from the arguments, and the
// power-of-two sizing of the settings reader.
#include "shell/dialogs/CommandLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Checks two functions against tables of inputs and expected results: the choice of the start-up
// file, which takes the first argument character for character, and the rounding up to a power of
// two. Each row is an independent case, labelled by its text or its value in a failure.
struct ArgumentCase {
    const char* label;
    std::vector<const char*> arguments;  // argv[1..]
    std::string startupFile;
};

TEST(CommandLine, TheFirstArgumentAsTheShellSplitItIsTheStartupFile)
{
    // Kept in a variable of its own because the table stores only its c_str() pointer, which has
    // to stay valid through the loop.
    const std::string longName = "/tmp/" + std::string(400, 'a') + ".wav";
    const ArgumentCase cases[] = {
        {"two files: the first one, not both joined", {"a.wav", "b.wav"}, "a.wav"},
        {"a path with blanks", {"/home/a user/My Songs/first song.vks", "other"},
         "/home/a user/My Songs/first song.vks"},
        {"quotes belong to the name", {"/tmp/say \"hi\".wav"}, "/tmp/say \"hi\".wav"},
        {"a leading quote too", {"\"x.wav"}, "\"x.wav"},
        {"a long path is not cut", {longName.c_str()}, longName},
        {"no arguments", {}, ""},
        {"an empty argument gives nothing", {"", "b.wav"}, ""},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(startupFileFromArguments(c.arguments), c.startupFile);
    }
}

// Rounding goes by magnitude and keeps the sign: 1025 gives 2048 and -3 gives -4, while 0 and
// exact powers stay as they are. Beyond 2^30 on either side the answer is 0, even for -(1 << 30) -
// 1, although -2^31 itself would fit.
TEST(CommandLine, NextPowerOfTwoRefusesSizesWithoutOneIn32Bits)
{
    const struct {
        std::int32_t value;
        std::int32_t expected;
    } cases[] = {
        {0, 0},
        {1, 1},
        {-1, -1},
        {2, 2},
        {3, 4},
        {-3, -4},
        {1000, 1024},
        {1024, 1024},
        {1025, 2048},
        {(1 << 30) - 1, 1 << 30},
        {1 << 30, 1 << 30},
        {(1 << 30) + 1, 0},  // 2^31 does not fit: refused
        {INT_MAX, 0},
        {-(1 << 30), -(1 << 30)},
        {-(1 << 30) - 1, 0},
        {INT_MIN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextPowerOfTwo(c.value), c.expected) << c.value;
}

}  // namespace
