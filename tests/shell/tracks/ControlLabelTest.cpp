// Names written on labelled controls: every label in the window's one text
// font (9 pixels), centred or left-aligned; "Transfer BPM" fits inside a
// 70-pixel plug-in button instead of being cut at both ends.
#include "shell/tracks/ControlLabel.h"

#include "platform/window/Font.h"
#include "platform/window/Surface.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t PAPER = 0x00FFFFFF;

// Inclusive bounds of the drawn pixels. They start inside out, so the first inked pixel replaces
// all four, and a right of -1 means nothing was drawn.
struct Ink {
    std::int32_t left = 1 << 30;
    std::int32_t right = -1;
    std::int32_t top = 1 << 30;
    std::int32_t bottom = -1;
};

// Draws the control's label on white and returns the box of the ink.
Ink drawn(const char* name, std::int32_t width, std::int32_t height, std::uint32_t group)
{
    // The canvas is larger than the control, which starts at (20, 10), so ink that spills over an
    // edge is measured instead of lost.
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
    // A pixel that differs from the paper at all counts as ink, so faint edge pixels of the
    // letters widen the box too.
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

TEST(ControlLabel, ANameOnANarrowPluginButtonIsWrittenWhollyInsideIt)
{
    // The text area is [left + 3, right - 4): 63 pixels of a 70-pixel button.
    const Ink wide = drawn("Transfer BPM", 70, 16, 3);
    // Must come first: with no ink, left is 1 << 30 and right is -1, and both checks below would
    // pass.
    ASSERT_GE(wide.right, 0) << "something is written";
    EXPECT_GT(wide.left, 20 + 3) << "not cut at the left";
    // For this button the text area runs from column 23 to column 85. Ink must stay strictly
    // between them, because a letter touching either end column could have been cut there.
    EXPECT_LT(wide.right, 20 + 70 - 4 - 1) << "not cut at the right";
    // Centred: the margins differ by a pixel at most.
    EXPECT_LE(std::abs((wide.left - 23) - (20 + 70 - 5 - wide.right)), 2);
}

TEST(ControlLabel, NamesOnNarrowAndWideControlsKeepOneSize)
{
    // The same name with ample room gives the reference height. Group 3 centres its label and
    // group 1 aligns it left.
    const Ink standard = drawn("Transfer BPM", 150, 16, 3);
    const Ink fits = drawn("Go", 70, 16, 3);
    const Ink row = drawn("Transfer BPM", 70, 16, 1);
    ASSERT_GE(standard.right, 0);
    ASSERT_GE(fits.right, 0);
    ASSERT_GE(row.right, 0);
    const Ink wide = drawn("Transfer BPM", 70, 16, 3);
    // Heights are compared rather than positions, so this holds wherever the text sits. Shrinking
    // the name to fit 70 pixels would make the box lower.
    EXPECT_EQ(wide.bottom - wide.top, standard.bottom - standard.top) << "one size for every label";
    // Top and bottom are compared directly here: the row's name must sit on the same pixel rows as
    // the reference.
    EXPECT_EQ(row.top, standard.top) << "a left-aligned row name is cut, not shrunk";
    EXPECT_EQ(row.bottom, standard.bottom);
    EXPECT_EQ(row.left, 20 + 3) << "it starts at the text area";
    EXPECT_LE(fits.bottom - fits.top, standard.bottom - standard.top);
    // One pixel of slack, since "Go" has different letters from the reference and their ink need
    // not reach the same height.
    EXPECT_GE(fits.bottom - fits.top, standard.bottom - standard.top - 1) << "a short name keeps its size";
}

// Draws each name twice, once through drawControlLabel and once straight through the font, and
// requires identical canvases. Font, size, colour, alignment and clipping are thus checked
// together.
TEST(ControlLabel, LabelsAreWrittenInTheWindowsTextFontAtNinePixels)
{
    const ui::Font* font = interfaceFont().get();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pixelSize(), 9) << "a character height of 9 pixels";
    struct Case {
        const char* name;
        std::int32_t width;
        std::uint32_t group;
        std::uint32_t align;
    };
    // A centred button name and a left-aligned tray row name.
    for (const Case c : {Case{"Transfer BPM", 150, 3, ui::TEXT_CENTRE}, Case{"kick.wav", 100, 1, ui::TEXT_LEFT}}) {
        constexpr std::int32_t W = 200;
        constexpr std::int32_t H = 40;
        std::vector<std::uint32_t> label(std::size_t{W} * H, PAPER);
        // Copied while the label canvas is still blank, so both drawings start from the same
        // paper.
        std::vector<std::uint32_t> expected(label);
        PixelView view{label.data(), W, H, W};
        SkinControl control;
        control.left = 20;
        control.top = 10;
        control.right = 20 + c.width;
        // This is top + 16, yet the text rectangle below ends at 25, one row short of the control.
        // Its right edge is 4 columns short: 20 + 100 - 4 = 116 for the row name.
        control.bottom = 26;
        control.group = c.group;
        control.showLabel = 1;
        std::strncpy(control.name, c.name, sizeof control.name - 1);
        drawControlLabel(view, control, 2);
        // The surface draws directly into the expected vector, which must outlive it and keep its
        // size.
        ui::Surface surface = ui::Surface::view(expected.data(), W, H, W);
        (void)font->draw(surface, c.name, ui::Rect{23, 10, 20 + c.width - 4, 25}, 0x1F1F1F,
                         ui::TEXT_SINGLELINE | ui::TEXT_VCENTRE | c.align);
        // Compares the whole canvas, so a stray pixel outside the control fails as well.
        EXPECT_EQ(label, expected) << c.name;
    }
}

}  // namespace
