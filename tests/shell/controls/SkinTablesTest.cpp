// The static skin tables and the picture positions of control strips.
#include "shell/controls/SkinTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

// Each row is checked in two places: its rectangle must fit in the window part of the skin image,
// and every picture of its strip must lie below that part. A table edit that moves a strip too far
// right or down fails here with the control's name.
TEST(SkinTablesTest, ControlRowsDescribeStripsInsideTheLowerPart) {
    std::set<std::int32_t> ids;
    for (const SkinControlDesc& c : SKIN_CONTROL_TABLE) {
        SCOPED_TRACE(c.name);
        // insert reports false for an id already in the set, so a duplicate id fails at its second
        // row.
        EXPECT_TRUE(ids.insert(c.id).second);
        EXPECT_EQ(c.states, c.frames + 1);
        EXPECT_EQ(c.layout, SKIN_LAYOUT_ROWS);
        EXPECT_EQ(c.width, c.frameWidth);
        EXPECT_EQ(c.height, c.frameHeight);
        EXPECT_GE(c.x, 0);
        EXPECT_GE(c.y, 0);
        EXPECT_LE(c.x + c.width, SKIN_WINDOW_WIDTH);
        EXPECT_LE(c.y + c.height, SKIN_WINDOW_HEIGHT);
        // The length must stay below the array's size to leave room for the terminating zero.
        EXPECT_LT(std::strlen(c.name), sizeof c.name);
        // Pictures are numbered from 1 and the last one is included, so a control with 60 frames
        // has 61 pictures to check.
        for (std::int32_t n = 1; n <= c.states; ++n) {
            const SkinPoint p = skinFramePosition(c, n);
            EXPECT_GE(p.x, 0) << "picture " << n;
            EXPECT_GE(p.y, SKIN_WINDOW_HEIGHT) << "picture " << n;
            EXPECT_LE(p.x + c.frameWidth, SKIN_IMAGE_WIDTH) << "picture " << n;
            EXPECT_LE(p.y + c.frameHeight, SKIN_IMAGE_HEIGHT) << "picture " << n;
        }
    }
    EXPECT_EQ(SKIN_CONTROL_TABLE.front().id, 1);
    EXPECT_STREQ(SKIN_CONTROL_TABLE.back().name, "Div");
    // Rows 6 and 7 are reached by index, so inserting or reordering rows above them breaks these
    // checks even when each row is valid.
    EXPECT_EQ(SKIN_CONTROL_TABLE[6].type, SKIN_CONTROL_KNOB);
    EXPECT_STREQ(SKIN_CONTROL_TABLE[7].name, "Pan");
}

TEST(SkinTablesTest, AreaRowsLieInTheWindowOrInTheImage) {
    std::set<std::int32_t> ids;
    for (const SkinAreaDesc& a : SKIN_AREA_TABLE) {
        SCOPED_TRACE(a.id);
        EXPECT_TRUE(ids.insert(a.id).second);
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.width, 1);
        EXPECT_GE(a.height, a.id == 20 ? 0 : 1);  // 20 only marks a position
        EXPECT_LE(a.x + a.width, SKIN_IMAGE_WIDTH);
        // An area that starts in the window part must also end there; it may not run on into the
        // pictures below.
        if (a.y < SKIN_WINDOW_HEIGHT) {
            EXPECT_LE(a.y + a.height, SKIN_WINDOW_HEIGHT);
        } else {
            EXPECT_LE(a.y + a.height, SKIN_IMAGE_HEIGHT);
        }
    }
    const SkinAreaDesc* window = findSkinAreaDesc(1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width, SKIN_WINDOW_WIDTH);
    EXPECT_EQ(window->height, SKIN_WINDOW_HEIGHT);
    EXPECT_EQ(findSkinAreaDesc(999), nullptr);
    EXPECT_EQ(findSkinControlDesc(47)->sourceY, 1160);
    EXPECT_EQ(findSkinControlDesc(12345), nullptr);
}

TEST(SkinTablesTest, GlyphRowsFillTheirAreasWithoutGaps) {
    std::map<std::uint32_t, std::vector<const SkinGlyph*>> byArea;
    std::set<unsigned char> characters;
    for (const SkinGlyph& g : SKIN_GLYPH_TABLE) {
        EXPECT_EQ(g.height, SKIN_GLYPH_HEIGHT);
        EXPECT_TRUE(characters.insert(g.character).second) << g.character;
        // push_back keeps the table's order within each area. The gap check below depends on it,
        // as it compares each glyph with the one before.
        byArea[g.areaId].push_back(&g);
    }
    ASSERT_EQ(byArea.size(), 4u);
    for (auto& [areaId, glyphs] : byArea) {
        SCOPED_TRACE(areaId);
        const SkinAreaDesc* area = findSkinAreaDesc(static_cast<std::int32_t>(areaId));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->height, SKIN_GLYPH_HEIGHT);
        std::int32_t next = 0;
        for (const SkinGlyph* g : glyphs) {
            if (g->character == '[' || g->character == ']') {
                continue;  // they reuse the parentheses' pictures
            }
            // next is the right edge of the previous glyph. With "A" at 0 and 5 wide, "B" must
            // start at 5; a larger offset would be a gap and a smaller one an overlap.
            EXPECT_EQ(g->offsetX, next) << g->character;
            next = g->offsetX + g->width;
        }
        // The last glyph must end exactly at the area's right edge, so a wrong width anywhere in
        // the row shows up even if the offsets agree with each other.
        EXPECT_EQ(next, area->width);
    }
    // The result of the search is dereferenced at once, so this may be asked only for characters
    // that are in the table.
    const auto find = [](unsigned char c) {
        return *std::find_if(SKIN_GLYPH_TABLE.begin(), SKIN_GLYPH_TABLE.end(),
                             [c](const SkinGlyph& g) { return g.character == c; });
    };
    EXPECT_EQ(find('[').offsetX, find('(').offsetX);
    EXPECT_EQ(find(']').offsetX, find(')').offsetX);
    EXPECT_EQ(find(0xD6).offsetX, 143);  // the upper-case O with diaeresis
    EXPECT_EQ(find(0xF6).offsetX, 137);
    EXPECT_EQ(find(' ').offsetX, 50);
}

// The fields follow the parameter order of skinFramePosition, with the expected position last, so
// a row of the table reads like a call.
struct FrameCase {
    std::int32_t layout, sourceX, sourceY, frameWidth, frameHeight, imageWidth, picture;
    SkinPoint expected;
};

TEST(SkinTablesTest, FramePositionsWrapAtTheImageWidth) {
    // With frames 66 wide, picture 12 starts at 11 * 66 = 726 and ends at 792, which still fits in
    // 800. Picture 13 would end at 858, so it moves to the next row at y 600 + 66 = 666. Picture
    // 61 would end at 4026, past five image widths, hence y 600 + 5 * 66 = 930. The shared places
    // are part of the expected result: changing them would shift every later picture of the strip.
    const FrameCase cases[] = {
        {1, 0, 600, 66, 66, 800, 1, {0, 600}},      // the Volume knob's strip
        {1, 0, 600, 66, 66, 800, 12, {726, 600}},
        {1, 0, 600, 66, 66, 800, 13, {0, 666}},     // 13 and 14 share x 0 of the second row
        {1, 0, 600, 66, 66, 800, 14, {0, 666}},
        {1, 0, 600, 66, 66, 800, 15, {66, 666}},
        {1, 0, 600, 66, 66, 800, 61, {0, 930}},
        {1, 0, 1160, 32, 32, 800, 25, {0, 1192}},   // the Gain knob: 25 and 26 share a place
        {1, 0, 1160, 32, 32, 800, 26, {0, 1192}},
        {1, 0, 1160, 32, 32, 800, 27, {32, 1192}},
        {1, 265, 1308, 53, 13, 800, 5, {477, 1308}},
        {1, 10, 0, 100, 10, 800, 8, {0, 10}},       // a strip not starting at 0
        {1, 10, 0, 100, 10, 800, 9, {100, 10}},
        {2, 40, 100, 20, 30, 800, 4, {40, 190}},    // vertical strip
        {3, 40, 100, 20, 30, 800, 4, {40, 100}},    // unknown layout: picture 0's place
        {1, 40, 100, 0, 30, 800, 4, {40, 100}},     // no frame width: no division by zero
        {1, 40, 100, 20, 30, 0, 4, {40, 100}},      // no image width
    };
    for (const FrameCase& c : cases) {
        const SkinPoint p =
            skinFramePosition(c.layout, c.sourceX, c.sourceY, c.frameWidth, c.frameHeight, c.imageWidth, c.picture);
        EXPECT_EQ(p.x, c.expected.x) << "layout " << c.layout << " picture " << c.picture;
        EXPECT_EQ(p.y, c.expected.y) << "layout " << c.layout << " picture " << c.picture;
    }
    // Records from plug-ins may carry any values; nothing overflows.
    const SkinPoint far = skinFramePosition(1, INT32_MAX, 0, INT32_MAX, 1, 800, INT32_MAX);
    (void)far;
}

}  // namespace
