// Names written on labelled controls: a centred name that fits keeps the
// standard size, one too wide for its button ("Transfer BPM" on a 70-pixel
// plug-in button) steps down until it fits inside instead of being cut at
// both ends; a left-aligned row name keeps its size.
#include "shell/tracks/ControlLabel.h"

#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t PAPER = 0x00FFFFFF;

struct Ink {
    std::int32_t left = 1 << 30;
    std::int32_t right = -1;
    std::int32_t top = 1 << 30;
    std::int32_t bottom = -1;
};

// Draws the control's label on white and returns the box of the ink.
Ink drawn(const char* name, std::int32_t width, std::int32_t height, std::uint32_t group)
{
    constexpr std::int32_t W = 200;
    constexpr std::int32_t H = 40;
    std::vector<std::uint32_t> pixels(std::size_t{W} * H, PAPER);
    PixelView view{pixels.data(), W, H, W};
    SkinControl c;
    c.left = 20;
    c.top = 10;
    c.right = 20 + width;
    c.bottom = 10 + height;
    c.group = group;
    c.showLabel = 1;
    std::strncpy(c.name, name, sizeof c.name - 1);
    drawControlLabel(view, c, 2);
    Ink ink;
    for (std::int32_t y = 0; y < H; ++y)
        for (std::int32_t x = 0; x < W; ++x)
            if (pixels[std::size_t(y) * W + std::size_t(x)] != PAPER) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

TEST(ControlLabel, ACentredNameTooWideForItsButtonIsWrittenSmallerInsideIt)
{
    // The text area is [left + 3, right - 4): 63 pixels of a 70-pixel button.
    const Ink wide = drawn("Transfer BPM", 70, 16, 3);
    ASSERT_GE(wide.right, 0) << "something is written";
    EXPECT_GT(wide.left, 20 + 3) << "not cut at the left";
    EXPECT_LT(wide.right, 20 + 70 - 4 - 1) << "not cut at the right";
    // Centred: the margins differ by a pixel at most.
    EXPECT_LE(std::abs((wide.left - 23) - (20 + 70 - 5 - wide.right)), 2);
}

TEST(ControlLabel, NamesThatFitAndLeftAlignedNamesKeepTheStandardSize)
{
    const Ink standard = drawn("Transfer BPM", 150, 16, 3);
    const Ink fits = drawn("Go", 70, 16, 3);
    const Ink row = drawn("Transfer BPM", 70, 16, 1);
    ASSERT_GE(standard.right, 0);
    ASSERT_GE(fits.right, 0);
    ASSERT_GE(row.right, 0);
    const Ink wide = drawn("Transfer BPM", 70, 16, 3);
    EXPECT_LT(wide.right - wide.left, standard.right - standard.left) << "the too-wide name shrank";
    EXPECT_EQ(row.top, standard.top) << "a left-aligned row name is cut, not shrunk";
    EXPECT_EQ(row.bottom, standard.bottom);
    EXPECT_EQ(row.left, 20 + 3) << "it starts at the text area";
    EXPECT_LE(fits.bottom - fits.top, standard.bottom - standard.top);
    EXPECT_GE(fits.bottom - fits.top, standard.bottom - standard.top - 1) << "a short name keeps its size";
}

}  // namespace
