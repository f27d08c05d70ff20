// Text: Liberation Sans for the faces the program names, drawn without
// antialiasing, aligned and clipped; measuring.
#include "platform/window/Font.h"
#include "platform/window/Surface.h"

#include <gtest/gtest.h>

using ui::Font;
using ui::Rect;
using ui::Surface;

namespace {

// The box of the pixels that are not background, and whether every one of them is `pixel`.
struct Ink {
    Rect box;
    int count = 0;
    bool onlyColour = true;
};

// Background is pixel value 0, so black ink would go uncounted. With nothing drawn, count stays 0
// and onlyColour stays true, so a colour check only means something next to a check on count or
// box.
Ink inkOf(const Surface& s, std::uint32_t pixel) {
    Ink ink;
    bool first = true;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const std::uint32_t p = s.pixel(x, y);
            if (p == 0) continue;
            ++ink.count;
            if (p != pixel) ink.onlyColour = false;
            // The first inked pixel replaces the default box, so the box never stretches to
            // include whatever a fresh Rect holds. Right and bottom are exclusive: ink at (12, 7)
            // and (15, 9) gives {12, 7, 16, 10}.
            if (first) ink.box = {x, y, x + 1, y + 1};
            ink.box = ui::unionRect(ink.box, {x, y, x + 1, y + 1});
            first = false;
        }
    return ink;
}

// EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. A null
// font can therefore come back, and callers check for it before dereferencing.
std::unique_ptr<Font> arial(int height) {
    auto f = Font::create("Arial", height);
    EXPECT_NE(f, nullptr) << "fonts-liberation is not installed";
    return f;
}

}  // namespace

// Names match whatever their case, and create must agree with isInstalled: an unknown or empty
// name gives null, not a substitute face.
TEST(Font, TheNamedFacesAreInstalledOthersAreNot) {
    for (const char* name : {"Tahoma", "Microsoft Sans Serif", "MS Sans Serif", "Arial", "arial", "TAHOMA"}) {
        EXPECT_TRUE(Font::isInstalled(name)) << name;
        EXPECT_NE(Font::create(name, -9), nullptr) << name;
    }
    EXPECT_FALSE(Font::isInstalled("Wingdings"));
    EXPECT_EQ(Font::create("Wingdings", -9), nullptr);
    EXPECT_EQ(Font::create("", -9), nullptr);
}

TEST(Font, HeightsFollowTheFontRequest) {
    // The sign of the height picks its meaning: -12 asks for an em of 12 pixels, while 20 asks for
    // a whole line about 20 pixels high. Zero must still produce a font.
    auto em = arial(-12);
    ASSERT_NE(em, nullptr);
    EXPECT_EQ(em->pixelSize(), 12);
    auto cell = arial(20);
    ASSERT_NE(cell, nullptr);
    EXPECT_NEAR(cell->lineHeight(), 20, 1);
    EXPECT_LT(cell->pixelSize(), 20);  // the em is smaller than the cell
    EXPECT_NE(arial(0), nullptr);
}

TEST(Font, GlyphIsDrawnInTheColourInsideItsRect) {
    auto f = arial(-16);
    ASSERT_NE(f, nullptr);
    Surface s(60, 30);
    const Rect rect{10, 5, 50, 25};
    // Colour values keep red in the low byte and surface pixels keep it in the high one, so
    // 0x0000FF has to land as 0xFF0000. White, used by the other tests, reads the same both ways
    // and could not show a swap.
    f->draw(s, "H", rect, 0x0000FF, ui::TEXT_LEFT);  // a red colour value
    const Ink ink = inkOf(s, 0xFF0000);                  // drawn as a red pixel
    EXPECT_GT(ink.count, 20);
    EXPECT_TRUE(ink.onlyColour) << "no antialiasing: one colour only";
    EXPECT_GE(ink.box.left, rect.left);
    EXPECT_LT(ink.box.left, rect.left + 4);
    EXPECT_GE(ink.box.top, rect.top);
    EXPECT_LE(ink.box.bottom, rect.top + f->lineHeight());
    // An H has two stems: the middle column of its box has fewer pixels than the first.
    int firstColumn = 0, middleColumn = 0;
    // The middle column should cross only the H's bar, while the left edge runs down a whole stem.
    const int mid = (ink.box.left + ink.box.right) / 2;
    for (int y = 0; y < s.height(); ++y) {
        firstColumn += s.pixel(ink.box.left, y) != 0;
        middleColumn += s.pixel(mid, y) != 0;
    }
    EXPECT_GT(firstColumn, middleColumn);
}

TEST(Font, TextIsClippedToItsRectAndTheSurfaceClip) {
    auto f = arial(-16);
    ASSERT_NE(f, nullptr);
    Surface s(80, 40);
    const Rect rect{5, 5, 25, 12};  // shorter and narrower than the text
    f->draw(s, "WWWWWW", rect, 0xFFFFFF, ui::TEXT_LEFT);
    Ink ink = inkOf(s, 0xFFFFFF);
    EXPECT_GT(ink.count, 0);
    EXPECT_GE(ink.box.left, rect.left);
    EXPECT_LE(ink.box.right, rect.right);
    EXPECT_GE(ink.box.top, rect.top);
    EXPECT_LE(ink.box.bottom, rect.bottom);

    Surface t(80, 40);
    t.setClipRect({0, 0, 12, 40});
    // The text rectangle covers the whole surface and TEXT_NOCLIP lifts clipping to it, so only
    // the surface's own clip can stop the ink at x = 12.
    f->draw(t, "WWWWWW", {0, 0, 80, 40}, 0xFFFFFF, ui::TEXT_NOCLIP);
    ink = inkOf(t, 0xFFFFFF);
    EXPECT_GT(ink.count, 0);
    EXPECT_LE(ink.box.right, 12);
}

TEST(Font, MeasuringAddsAdvances) {
    auto f = arial(-13);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->measure(""), 0);
    const int h = f->measure("H");
    EXPECT_GT(h, 4);
    // Exact equality holds only while each H advances by the same whole number of pixels, with no
    // kerning or fractional remainder between them.
    EXPECT_EQ(f->measure("HHH"), 3 * h);
    EXPECT_GT(f->measure("Are you sure you want to quit?"), f->measure("Are you sure"));
    EXPECT_LT(f->measure("iii"), f->measure("WWW"));
    // Wrapping: a long text in a narrow box takes several lines, none wider than the box
    // unless a single word is.
    const ui::Size one = f->measureBlock("one two three four five six", 1000, ui::TEXT_WORDBREAK);
    EXPECT_EQ(one.height, f->lineHeight());
    const ui::Size wrapped = f->measureBlock("one two three four five six", 60, ui::TEXT_WORDBREAK);
    EXPECT_GE(wrapped.height, 3 * f->lineHeight());
    EXPECT_LE(wrapped.width, 60);
    // A newline breaks the line even without TEXT_WORDBREAK; TEXT_SINGLELINE keeps the same text
    // on one line.
    EXPECT_EQ(f->measureBlock("a\nb", 100, 0).height, 2 * f->lineHeight());
    EXPECT_EQ(f->measureBlock("a\nb", 100, ui::TEXT_SINGLELINE).height, f->lineHeight());
}

TEST(Font, AlignmentPlacesTheLine) {
    auto f = arial(-13);
    ASSERT_NE(f, nullptr);
    const Rect rect{0, 0, 100, 40};
    const int w = f->measure("Mid");
    struct Case {
        std::uint32_t format;
        int left;  // where the line starts
    };
    // If w were 20, the three starts would be 0, 40 and 80. The check allows 2 pixels because ink
    // need not begin exactly where the advance box does.
    for (const Case c : {Case{ui::TEXT_LEFT, 0}, Case{ui::TEXT_CENTRE, (100 - w) / 2}, Case{ui::TEXT_RIGHT, 100 - w}}) {
        Surface s(100, 40);
        f->draw(s, "Mid", rect, 0xFFFFFF, c.format | ui::TEXT_SINGLELINE);
        const Ink ink = inkOf(s, 0xFFFFFF);
        EXPECT_NEAR(ink.box.left, c.left, 2) << c.format;
        EXPECT_LE(ink.box.right, c.left + w + 1) << c.format;
    }
    Surface s(100, 40);
    f->draw(s, "Mid", rect, 0xFFFFFF, ui::TEXT_VCENTRE | ui::TEXT_SINGLELINE);
    const Ink ink = inkOf(s, 0xFFFFFF);
    // Integer division rounds the offset down: a line height of 15 would give a top of 12, and the
    // ink must stay within 12 to 27.
    const int top = (40 - f->lineHeight()) / 2;
    EXPECT_GE(ink.box.top, top);
    EXPECT_LE(ink.box.bottom, top + f->lineHeight());
}

// Both names must resolve to the same face at the same size, so every pixel is compared, not just
// the measured width.
TEST(Font, SameTextSamePixels) {
    auto a = arial(-11);
    auto b = Font::create("Tahoma", -11);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Surface s(120, 20), t(120, 20);
    a->drawAt(s, 2, 2, "Close Marvane", 0xFFFFFF);
    b->drawAt(t, 2, 2, "Close Marvane", 0xFFFFFF);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(s.pixel(x, y), t.pixel(x, y));
}
