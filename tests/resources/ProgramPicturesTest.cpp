// The program's own pictures: the icon, the splash and the cursors without a
// system counterpart, with sizes, hot spots and pixels that are there.
#include "resources/ProgramPictures.h"

#include <gtest/gtest.h>

namespace {

// Counts the pixels whose top byte, the alpha, is not zero. Partly transparent pixels count as
// well.
std::size_t opaque(const ProgramPicture& picture)
{
    std::size_t count = 0;
    for (std::uint32_t pixel : picture.pixels)
        count += (pixel >> 24) != 0;
    return count;
}

TEST(ProgramPictures, EveryOwnPictureHasItsSizeAndVisiblePixels)
{
    const struct {
        std::uint32_t id;
        std::int32_t width;
        std::int32_t height;
    } cases[] = {
        {RES_ICON, 32, 32},          {RES_SPLASH, 360, 160},      {RES_CURSOR_LISTEN, 16, 16},
        {RES_CURSOR_PENCIL, 16, 16}, {RES_CURSOR_ZOOM, 16, 16},   {RES_CURSOR_CROSS, 16, 16},
    };
    for (const auto& c : cases) {
        // Adds the id to the message of any failure in this round, as most checks below do not
        // print it.
        SCOPED_TRACE(c.id);
        ProgramPicture picture;
        ASSERT_TRUE(loadProgramPicture(c.id, picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        // Stops the test on a mismatch, because the hot spot check below computes an index into
        // these pixels.
        ASSERT_EQ(picture.pixels.size(), std::size_t(c.width) * std::size_t(c.height));
        // More than a twentieth must be visible. For a 16 x 16 cursor that is 256 / 20 = 12, so at
        // least 13 pixels.
        EXPECT_GT(opaque(picture), picture.pixels.size() / 20) << "something to see";
        EXPECT_GE(picture.hotX, 0);
        EXPECT_LT(picture.hotX, c.width);
        EXPECT_GE(picture.hotY, 0);
        EXPECT_LT(picture.hotY, c.height);
        // The icon and the splash are no cursors, so their hot spot only has to lie within the
        // picture.
        if (c.id != RES_SPLASH && c.id != RES_ICON) {
            // Pixels are stored row by row from the top, so the index is the hot spot's row times
            // the width plus its column.
            EXPECT_NE(picture.pixels[std::size_t(picture.hotY * c.width + picture.hotX)] >> 24, 0u)
                << "a cursor's hot spot lies on its picture";
        }
    }
    // Every one of the 360 * 160 = 57600 pixels has to be counted, stricter than the twentieth
    // asked for in the loop.
    EXPECT_EQ(opaque([] {
                  ProgramPicture splash;
                  (void)loadProgramPicture(RES_SPLASH, splash);
                  return splash;
              }()),
              std::size_t(360 * 160))
        << "the splash covers its rectangle";
}

TEST(ProgramPictures, CursorsWithASystemCursorAndOtherIdsHaveNoPicture)
{
    // The named cursors exist as ids but have no picture here, so for them the load has to fail
    // just as it does for the plain numbers at the end.
    for (std::uint32_t id : {RES_CURSOR_SIZE_NS, RES_CURSOR_SIZE_WE, RES_CURSOR_MOVE, RES_CURSOR_ARROW,
                             RES_CURSOR_HAND, 0u, 135u, 146u}) {
        ProgramPicture picture;
        EXPECT_FALSE(loadProgramPicture(id, picture)) << id;
    }
}

TEST(ProgramPictures, TheSameEveryTime)
{
    // Two separate objects, so the second load cannot pass by finding the pixels of the first
    // still in place.
    ProgramPicture first;
    ProgramPicture second;
    ASSERT_TRUE(loadProgramPicture(RES_SPLASH, first));
    ASSERT_TRUE(loadProgramPicture(RES_SPLASH, second));
    EXPECT_EQ(first.pixels, second.pixels);
}

}  // namespace
