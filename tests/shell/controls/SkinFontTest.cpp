// The skin font: glyph lookup, measuring, pen positions and clipped drawing.
#include "shell/controls/SkinFont.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<GlyphPlacement> layOut(const SkinFont& font, const char* text, SkinRect clip, std::int32_t offset) {
    std::vector<GlyphPlacement> placements;
    font.layout(text, clip, offset,
                [](const GlyphPlacement& p, void* context) {
                    static_cast<std::vector<GlyphPlacement>*>(context)->push_back(p);
                },
                &placements);
    return placements;
}

class SkinFontTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(font.init()); }
    SkinFont font;
};

TEST_F(SkinFontTest, MapsCharactersToTheirGlyphRows) {
    EXPECT_EQ(font.glyphRow('A'), 0);
    EXPECT_EQ(font.glyphRow('a'), 29);
    EXPECT_EQ(font.glyphRow('0'), 58);
    EXPECT_EQ(font.glyphRow(' '), 68);
    EXPECT_EQ(font.glyphRow('.'), 69);
    EXPECT_EQ(font.glyphRow(']'), 84);
    EXPECT_EQ(font.glyphRow(0xC5), 26);  // upper-case A with ring
    EXPECT_EQ(font.glyphRow(0xE9), SkinFont::NO_GLYPH);  // e with acute: no glyph
    EXPECT_EQ(font.glyphRow('\t'), SkinFont::NO_GLYPH);
    SkinFont unready;
    EXPECT_EQ(unready.glyphRow('A'), SkinFont::NO_GLYPH);
    EXPECT_EQ(unready.textWidth("A"), 0);
}

TEST_F(SkinFontTest, MeasuresGlyphWidthsAndTabs) {
    EXPECT_EQ(font.textWidth("AB"), 10);
    EXPECT_EQ(font.textWidth("Wi"), 10);
    EXPECT_EQ(font.textWidth("\t"), 28);
    EXPECT_EQ(font.textWidth("\xE9\n"), 0);
    EXPECT_EQ(font.textWidth(""), 0);
    EXPECT_EQ(font.textWidth(nullptr), 0);
    SkinRect rect{10, 20, 0, 0};
    font.textRect("m1", rect);
    EXPECT_EQ(rect.right, 10 + 8 + 5);
    EXPECT_EQ(rect.bottom, 27);
}

TEST_F(SkinFontTest, PenFollowsTabsAndLineBreaks) {
    const SkinRect clip{100, 50, 400, 100};
    // Upper case row at (296, 1389), lower case at (444, 1389).
    auto p = layOut(font, "A\tB", clip, 5);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].x, 105);
    EXPECT_EQ(p[0].y, 50);
    EXPECT_EQ(p[0].sourceX, 296);
    EXPECT_EQ(p[0].sourceY, 1389);
    EXPECT_EQ(p[0].width, 5);
    EXPECT_EQ(p[0].height, 7);
    EXPECT_EQ(p[1].x, 105 + 5 + 28);
    EXPECT_EQ(p[1].sourceX, 296 + 5);

    p = layOut(font, "A\nb\r\nc", clip, 5);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].x, 100);  // back to the clip's edge, without the offset
    EXPECT_EQ(p[1].y, 57);
    EXPECT_EQ(p[1].sourceX, 444 + 5);
    EXPECT_EQ(p[2].y, 71);  // a carriage return and a line feed are two steps
    // Characters without a glyph take no room.
    p = layOut(font, "A\xE9" "B", clip, 0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].x, 105);
}

TEST_F(SkinFontTest, GlyphsAreCutToTheClip) {
    // Cut on the right and at the bottom.
    auto p = layOut(font, "A", {100, 50, 103, 54}, 0);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].width, 3);
    EXPECT_EQ(p[0].height, 4);
    EXPECT_EQ(p[0].sourceX, 296);
    // Cut on the left: the source moves by the same amount.
    p = layOut(font, "AB", {100, 50, 200, 60}, -3);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].x, 100);
    EXPECT_EQ(p[0].width, 2);
    EXPECT_EQ(p[0].sourceX, 296 + 3);
    EXPECT_EQ(p[1].x, 102);
    EXPECT_EQ(p[1].width, 5);
    // Cut at the top by a line that starts above the clip.
    p = layOut(font, "\nA", {100, 60, 200, 70}, 0);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].y, 67);
    EXPECT_EQ(p[0].height, 3);
    // Wholly outside: nothing, but the pen moves on.
    p = layOut(font, "AB", {100, 50, 105, 60}, 0);
    ASSERT_EQ(p.size(), 1u);
    p = layOut(font, "A", {100, 50, 200, 60}, -5);
    EXPECT_TRUE(p.empty());
    p = layOut(font, "A", {100, 50, 200, 50}, 0);
    EXPECT_TRUE(p.empty());
}

TEST_F(SkinFontTest, DrawsGlyphPicturesIntoTheCallersBuffer) {
    const std::int32_t w = 800;
    const std::int32_t h = 1600;
    std::vector<std::uint32_t> colour(static_cast<std::size_t>(w * h), 0);
    std::vector<std::uint8_t> mask(colour.size(), 255);
    // Number the pixels of the "A" picture.
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 5; ++x) {
            colour[static_cast<std::size_t>((1389 + y) * w + 296 + x)] = static_cast<std::uint32_t>(1 + y * 5 + x);
        }
    }
    const SkinPicture skin{colour.data(), mask.data(), w, h};
    // A destination of 6 x 5 in a buffer with a pitch of 8: "A" at (3, 1)
    // is cut by the destination on the right and at the bottom.
    std::vector<std::uint32_t> pixels(8 * 5, 0xEEEEEE);
    font.drawText({pixels.data(), 6, 5, 8}, skin, "A", {3, 1, 100, 100}, 0);
    EXPECT_EQ(pixels[1 * 8 + 3], 1u);
    EXPECT_EQ(pixels[1 * 8 + 5], 3u);
    EXPECT_EQ(pixels[4 * 8 + 4], 17u);
    EXPECT_EQ(pixels[1 * 8 + 6], 0xEEEEEEu);  // beyond the destination's width
    EXPECT_EQ(pixels[0 * 8 + 3], 0xEEEEEEu);
    // A destination position left of and above the buffer.
    std::vector<std::uint32_t> small(4 * 4, 0xEEEEEE);
    font.drawText({small.data(), 4, 4, 4}, skin, "A", {-2, -3, 100, 100}, 0);
    EXPECT_EQ(small[0], 1u + 3 * 5 + 2);
    font.drawText({small.data(), 4, 4, 4}, SkinPicture{}, "A", {0, 0, 4, 4}, 0);
    font.drawText(PixelView{}, skin, "A", {0, 0, 4, 4}, 0);
}

TEST_F(SkinFontTest, FindsGlyphAreasThroughTheGivenLookup) {
    static const int shiftX = 40;
    SkinFont moved;
    ASSERT_TRUE(moved.init(
        [](std::int32_t id, SkinRect* rect, const void* context) {
            if (id != 17) {
                return false;
            }
            const int shift = *static_cast<const int*>(context);
            *rect = {shift, 1500, shift + 148, 1507};
            return true;
        },
        &shiftX));
    auto p = layOut(moved, "Aa", {0, 0, 100, 100}, 0);
    ASSERT_EQ(p.size(), 1u);  // area 18 is unknown to this lookup: "a" is skipped
    EXPECT_EQ(p[0].sourceX, 40);
    EXPECT_EQ(p[0].sourceY, 1500);
}

}  // namespace
