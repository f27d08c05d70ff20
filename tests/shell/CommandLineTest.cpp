// The command line: the tail rebuilt from the arguments, its start-up file,
// and the power-of-two sizing of the settings reader.
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Tables of inputs and expected results drive these tests of argument joining, start-up file
// extraction and power-of-two rounding. The tail built from a row's arguments is itself the input
// to the extraction, so each row checks both steps as a chain.
struct TailCase {
    const char* label;
    std::vector<const char*> arguments;  // argv[1..]
    std::string tail;
    std::string startupFile;
};

// Only an argument with a blank gets quotes here, and only a quote ends the file name: two words
// stay one name, blank included, while "/tmp/a b.wav" other yields just the quoted path.
TEST(CommandLine, TheTailsFirstArgumentIsTheStartupFile)
{
    const TailCase cases[] = {
        {"a path with blanks, quoted by the tail", {"/home/a user/My Songs/first song.vks"},
         "\"/home/a user/My Songs/first song.vks\"", "/home/a user/My Songs/first song.vks"},
        {"two unquoted words are taken whole", {"two", "words"}, "two words", "two words"},
        {"empty", {}, "", ""},
        {"a quoted first argument ends at its quote", {"/tmp/a b.wav", "other"}, "\"/tmp/a b.wav\" other",
         "/tmp/a b.wav"},
        {"one plain path", {"/tmp/song.vks"}, "/tmp/song.vks", "/tmp/song.vks"},
        {"an empty argument gives nothing", {""}, "", ""},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string tail = commandTailFromArguments(c.arguments);
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(startupFileFromTail(tail), c.startupFile);
    }
}

TEST(CommandLine, TailsAsAShellWroteThem)
{
    EXPECT_EQ(startupFileFromTail("\"\"\"/a/b c.vks\""), "/a/b c.vks") << "every leading quote is skipped";
    EXPECT_EQ(startupFileFromTail("\"\""), "") << "nothing left";
    EXPECT_EQ(startupFileFromTail("x\"y"), "x") << "cut at the first quote";
    // The length must exceed COMMAND_TAIL_LIMIT, or no cut would be tested.
    const std::string longTail(400, 'a');
    EXPECT_EQ(startupFileFromTail(longTail).size(), COMMAND_TAIL_LIMIT) << "the tail is cut to its limit";
}

// The magnitude is rounded up and the sign kept, so 3 gives 4 and -3 gives -4. Beyond 2^30 either
// way the result is 0, even for INT_MIN, whose magnitude is already a power of two.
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
