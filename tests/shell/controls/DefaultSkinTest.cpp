// The generated default skin: every picture the tables name lies inside the
// image and is opaque where it must be hit, in every picture of its strip.
#include "shell/controls/SkinBlit.h"
#include "shell/controls/SkinImage.h"
#include "shell/controls/SkinTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Loads the skin once for the whole suite and holds its pixels against the tables that say where
// each picture lies. The image has the window part in its top SKIN_WINDOW_HEIGHT rows and the
// pictures of controls, areas and glyphs below. The tests walk the control and glyph tables or
// lists of area ids, work out each picture's place and pass it to expectOpaque(), or compare
// pixels directly. The later tests check that the window part agrees with the pictures that are
// painted over it.
class DefaultSkinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        skin = new SkinImage;
        ASSERT_EQ(skin->load(MARVANE_DEFAULT_SKIN), PngResult::ok) << MARVANE_DEFAULT_SKIN;
    }
    static void TearDownTestSuite() {
        delete skin;
        skin = nullptr;
    }
    // The comparison is strict: a pixel whose alpha equals SKIN_HIT_ALPHA does not count as hit.
    static bool hit(std::int32_t x, std::int32_t y) { return skin->maskAt(x, y) > SKIN_HIT_ALPHA; }
    // Every pixel of the rectangle inset by `margin` counts for hit tests.
    static void expectOpaque(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t margin,
                             const std::string& what) {
        // The bounds are checked for the whole rectangle, margin included, before a pixel is read.
        // A failed ASSERT leaves only this helper, so the calling test goes on to its next
        // picture.
        ASSERT_GE(x, 0) << what;
        ASSERT_GE(y, SKIN_WINDOW_HEIGHT) << what;
        ASSERT_LE(x + w, SKIN_IMAGE_WIDTH) << what;
        ASSERT_LE(y + h, SKIN_IMAGE_HEIGHT) << what;
        // A margin of half the height or more leaves this loop empty, and then only the bounds are
        // checked.
        for (std::int32_t j = margin; j < h - margin; ++j) {
            for (std::int32_t i = margin; i < w - margin; ++i) {
                ASSERT_TRUE(hit(x + i, y + j)) << what << " at (" << i << ", " << j << ")";
            }
        }
    }
    static SkinImage* skin;
};

SkinImage* DefaultSkinTest::skin = nullptr;

TEST_F(DefaultSkinTest, IsAnRgbaSkinOfTheSkinSize) {
    EXPECT_TRUE(SkinImage::isValidSkinFile(MARVANE_DEFAULT_SKIN));
    EXPECT_EQ(skin->width(), SKIN_IMAGE_WIDTH);
    EXPECT_EQ(skin->height(), SKIN_IMAGE_HEIGHT);
    // The window part is opaque everywhere.
    for (std::int32_t y = 0; y < SKIN_WINDOW_HEIGHT; ++y) {
        for (std::int32_t x = 0; x < SKIN_WINDOW_WIDTH; ++x) {
            ASSERT_EQ(skin->maskAt(x, y), 255) << x << ", " << y;
        }
    }
}

TEST_F(DefaultSkinTest, KnobBodiesAreOpaqueInEveryPictureAndCornersAreNot) {
    for (const SkinControlDesc& c : SKIN_CONTROL_TABLE) {
        if (c.type != SKIN_CONTROL_KNOB) {
            continue;
        }
        // The body is taken as a circle of 0.36 of the width: in a picture 50 pixels wide,
        // everything within 18 pixels of the centre must be hit.
        const float radius = static_cast<float>(c.frameWidth) * 0.36f;
        // Pictures of a strip are numbered from 1, so the last one is c.states itself.
        for (std::int32_t n = 1; n <= c.states; ++n) {
            const SkinPoint p = skinFramePosition(c, n);
            const std::string what = std::string(c.name) + " picture " + std::to_string(n);
            // This call is mainly for the bounds: with an even width such as 50 the margin is 24,
            // which leaves columns 24 and 25. The circle below tests the body.
            expectOpaque(p.x, p.y, c.frameWidth, c.frameHeight, c.frameWidth / 2 - 1, what);
            for (std::int32_t j = 0; j < c.frameHeight; ++j) {
                for (std::int32_t i = 0; i < c.frameWidth; ++i) {
                    // The half pixel measures from the pixel's centre, which keeps the circle
                    // symmetric: at width 50, columns 24 and 25 lie at -0.5 and +0.5.
                    const float dx = static_cast<float>(i) + 0.5f - static_cast<float>(c.frameWidth) / 2;
                    const float dy = static_cast<float>(j) + 0.5f - static_cast<float>(c.frameHeight) / 2;
                    if (std::hypot(dx, dy) <= radius) {
                        ASSERT_TRUE(hit(p.x + i, p.y + j)) << what << " at (" << i << ", " << j << ")";
                    }
                }
            }
            // The corners must stay below the hit limit, or the knob would answer to clicks
            // outside its round body. Two opposite corners are looked at.
            EXPECT_FALSE(hit(p.x, p.y)) << what;
            EXPECT_FALSE(hit(p.x + c.frameWidth - 1, p.y + c.frameHeight - 1)) << what;
        }
    }
}

TEST_F(DefaultSkinTest, KnobPointersTurnThroughTheStrip) {
    const SkinControlDesc* volume = findSkinControlDesc(7);
    ASSERT_NE(volume, nullptr);
    const SkinPoint first = skinFramePosition(*volume, 1);
    // Picture 31 lies halfway between 1 and 61.
    const SkinPoint middle = skinFramePosition(*volume, 31);
    const SkinPoint last = skinFramePosition(*volume, 61);
    int differentMiddle = 0;
    int differentLast = 0;
    for (std::int32_t j = 0; j < volume->frameHeight; ++j) {
        for (std::int32_t i = 0; i < volume->frameWidth; ++i) {
            const std::uint32_t a = skin->pixelAt(first.x + i, first.y + j);
            // Pixels at the same offset in both pictures are compared, so the count shows how much
            // of the drawing changed.
            differentMiddle += a != skin->pixelAt(middle.x + i, middle.y + j) ? 1 : 0;
            differentLast += a != skin->pixelAt(last.x + i, last.y + j) ? 1 : 0;
        }
    }
    // More than 100 pixels must differ, so a few stray ones do not pass for a turned pointer.
    EXPECT_GT(differentMiddle, 100);
    EXPECT_GT(differentLast, 100);
}

TEST_F(DefaultSkinTest, ButtonFacesAreOpaqueInEveryPicture) {
    for (const SkinControlDesc& c : SKIN_CONTROL_TABLE) {
        if (c.type == SKIN_CONTROL_KNOB) {
            continue;
        }
        for (std::int32_t n = 1; n <= c.states; ++n) {
            const SkinPoint p = skinFramePosition(c, n);
            // Rounded corners leave the outermost two pixels of the corners free.
            expectOpaque(p.x + 2, p.y, c.frameWidth - 4, c.frameHeight, 0,
                         std::string(c.name) + " picture " + std::to_string(n));
            // Together with the call above this forms a cross that covers the whole face except a
            // 2 by 2 square at each corner.
            expectOpaque(p.x, p.y + 2, c.frameWidth, c.frameHeight - 4, 0,
                         std::string(c.name) + " picture " + std::to_string(n));
        }
    }
    // Track buttons: select and on/off, five pictures each.
    for (const std::int32_t id : {28, 29}) {
        const SkinAreaDesc* a = findSkinAreaDesc(id);
        ASSERT_NE(a, nullptr);
        for (std::int32_t k = 0; k < 5; ++k) {
            // The five pictures stand side by side, each one width further right. The two columns
            // left out on either side are counted from each picture's own edge, so the loop cannot
            // be replaced by one wide rectangle.
            expectOpaque(a->x + k * a->width + 2, a->y, a->width - 4, a->height, 0, "track button " + std::to_string(id));
        }
    }
}

TEST_F(DefaultSkinTest, AreaPicturesLieInsideAndAreOpaque) {
    // Pictures with a pressed copy one width to the right: slider parts, rows.
    for (const std::int32_t id : {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 63, 37, 38, 39, 40, 31}) {
        const SkinAreaDesc* a = findSkinAreaDesc(id);
        ASSERT_NE(a, nullptr) << id;
        for (std::int32_t copy = 0; copy < 2; ++copy) {
            // The margin of 2 leaves a border free around each copy, while the bounds still hold
            // for the full picture.
            expectOpaque(a->x + copy * a->width, a->y, a->width, a->height, 2,
                         "area " + std::to_string(id) + (copy != 0 ? " pressed" : ""));
        }
    }
    // Rows are opaque to their edges: they are stacked without gaps.
    for (const std::int32_t id : {37, 38, 39, 40}) {
        const SkinAreaDesc* a = findSkinAreaDesc(id);
        // Two widths take in the normal and the pressed copy at once, including the seam between
        // them. The ids were already checked for null in the loop above.
        expectOpaque(a->x, a->y, 2 * a->width, a->height, 0, "row " + std::to_string(id));
    }
    // Whole pictures: glyph rows, LED digits, meter strip, plates and backgrounds.
    for (const std::int32_t id : {17, 18, 15, 41, 4, 83, 14, 22, 26, 9, 12, 19}) {
        const SkinAreaDesc* a = findSkinAreaDesc(id);
        ASSERT_NE(a, nullptr) << id;
        // Area 19 is tested over three widths, the others over the single width their table entry
        // gives.
        const std::int32_t width = id == 19 ? 3 * a->width : a->width;
        expectOpaque(a->x, a->y, width, a->height, 0, "area " + std::to_string(id));
    }
    // Check cells (three pictures), switches (five), the value handle.
    const SkinAreaDesc* cell = findSkinAreaDesc(13);
    // The three cells are tested as one strip, so the columns where they meet must be opaque too;
    // only two rows at the top and bottom are left out.
    expectOpaque(cell->x, cell->y + 2, 3 * cell->width, cell->height - 4, 0, "cells");
    const SkinAreaDesc* toggle = findSkinAreaDesc(30);
    for (std::int32_t k = 0; k < 5; ++k) {
        // Each switch may leave 6 columns free at its sides and 2 rows at top and bottom. Picture
        // 2, for example, is tested from 2 * width + 6 to 3 * width - 6.
        expectOpaque(toggle->x + k * toggle->width + 6, toggle->y + 2, toggle->width - 12, toggle->height - 4, 0,
                     "switch " + std::to_string(k));
    }
    const SkinAreaDesc* handle = findSkinAreaDesc(10);
    expectOpaque(handle->x + 2, handle->y + 2, handle->width - 4, handle->height - 4, 0, "handle");
}

TEST_F(DefaultSkinTest, GlyphsHaveInkOnTheirOwnBackground) {
    for (const SkinGlyph& g : SKIN_GLYPH_TABLE) {
        const SkinAreaDesc* area = findSkinAreaDesc(static_cast<std::int32_t>(g.areaId));
        ASSERT_NE(area, nullptr);
        // Glyphs share the picture of their area, and offsetX is the glyph's place within it.
        const std::int32_t x = area->x + g.offsetX;
        expectOpaque(x, area->y, g.width, g.height, 0, std::string("glyph ") + static_cast<char>(g.character));
        // The reference colour comes from the area's last column, in the glyph's bottom row. That
        // pixel has to stay free of ink, since every pixel of the glyph is judged against it.
        const std::uint32_t background = skin->pixelAt(area->x + area->width - 1, area->y + g.height - 1);
        int ink = 0;
        for (std::int32_t j = 0; j < g.height; ++j) {
            for (std::int32_t i = 0; i < g.width; ++i) {
                ink += skin->pixelAt(x + i, area->y + j) != background ? 1 : 0;
            }
        }
        // The space must be pure background; any other character without ink would be drawn as a
        // blank.
        if (g.character == ' ') {
            EXPECT_EQ(ink, 0);
        } else {
            EXPECT_GT(ink, 0) << "glyph " << static_cast<int>(g.character);
        }
        // The last column is the space between letters.
        for (std::int32_t j = 0; j < g.height; ++j) {
            EXPECT_EQ(skin->pixelAt(x + g.width - 1, area->y + j), background) << static_cast<int>(g.character);
        }
    }
}

TEST_F(DefaultSkinTest, TheWindowShowsTheControlsAtRest) {
    // Where a control's rest picture is opaque, painting it changes nothing:
    // the window part already shows it. (Its antialiased rim is composited
    // over the window part once more, the same way for every picture.)
    std::vector<std::uint32_t> back(static_cast<std::size_t>(SKIN_WINDOW_WIDTH * SKIN_WINDOW_HEIGHT), 0);
    PixelView dest{back.data(), SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT, SKIN_WINDOW_WIDTH};
    for (const SkinControlDesc& c : SKIN_CONTROL_TABLE) {
        if (c.type == SKIN_CONTROL_DIVIDER) {
            continue;  // it moves: below
        }
        // initialFrame counts from 0 while skinFramePosition() counts from 1, hence the added one.
        const SkinPoint p = skinFramePosition(c, c.initialFrame + 1);
        blitMasked(skin->picture(), skin->work(), dest, p.x, p.y, c.x, c.y, c.width, c.height, false);
        int opaque = 0;
        for (std::int32_t j = 0; j < c.height; ++j) {
            for (std::int32_t i = 0; i < c.width; ++i) {
                const std::uint8_t alpha = skin->maskAt(p.x + i, p.y + j);
                // Only the partly transparent rim is skipped. Pixels with alpha 0 are still
                // compared: the buffer starts as zeros, so a match there shows that the blit
                // filled in the window part behind the picture.
                if (alpha != 255 && alpha != 0) {
                    continue;
                }
                opaque += alpha == 255 ? 1 : 0;
                ASSERT_EQ(back[static_cast<std::size_t>((c.y + j) * SKIN_WINDOW_WIDTH + c.x + i)],
                          skin->pixelAt(c.x + i, c.y + j))
                    << c.name << " at (" << i << ", " << j << ")";
            }
        }
        // Guards against an empty pass: more than a third of the control must be fully opaque, so
        // over 300 pixels for one of 30 by 30.
        EXPECT_GT(opaque, c.width * c.height / 3) << c.name;
    }
}

TEST_F(DefaultSkinTest, TheWindowShowsTheListBackgroundWhereTheDividerStartsOut) {
    // The trays move the divider at once: its starting place must not keep a picture of it.
    const SkinControlDesc* divider = findSkinControlDesc(100);
    ASSERT_NE(divider, nullptr);
    // One pixel of the list, 40 columns right of the divider's left edge in row 300, serves as the
    // reference, so nothing else may be drawn at that point.
    const std::uint32_t listBackground = skin->pixelAt(divider->x + 40, 300);
    for (std::int32_t j = 0; j < divider->height; ++j) {
        // The first 100 columns are enough to find a leftover picture, and they may hold nothing
        // but the one background colour.
        for (std::int32_t i = 0; i < 100; ++i) {
            ASSERT_EQ(skin->pixelAt(divider->x + i, divider->y + j), listBackground) << "at (" << i << ", " << j << ")";
        }
    }
}

TEST_F(DefaultSkinTest, TheEmptyTraysCaptionLiesWhereItsFirstRowGoes) {
    // One loaded sound covers the caption: below the first row the tray shows
    // its plain background, so no "drop sounds here" stays under the rows.
    const SkinAreaDesc* tray = findSkinAreaDesc(32);
    const SkinAreaDesc* row = findSkinAreaDesc(40);
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(row, nullptr);
    // The reference pixel lies near the tray's bottom left corner, far from the first row where
    // the caption belongs.
    const std::uint32_t background = skin->pixelAt(tray->x + 2, tray->y + tray->height - 2);
    int ink = 0;
    for (std::int32_t y = tray->y; y < tray->y + tray->height; ++y) {
        // Only the width of a row is scanned, because a row cannot cover anything further right.
        for (std::int32_t x = tray->x; x < tray->x + row->width; ++x) {
            if (skin->pixelAt(x, y) == background) {
                continue;
            }
            ASSERT_LT(y, tray->y + row->height) << "the caption shows below the first row at (" << x << ", " << y << ")";
            ++ink;
        }
    }
    // Without this a tray with no caption at all would pass, since the loop would find nothing to
    // complain about.
    EXPECT_GT(ink, 20) << "the empty tray has its caption";
}

}  // namespace
