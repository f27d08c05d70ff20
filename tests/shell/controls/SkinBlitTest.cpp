// Compositing skin pictures: alpha, hover fade, disabled checker, level meter
// and clipping at every edge.
#include "shell/controls/SkinBlit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t grey(std::uint32_t v) { return v << 16 | v << 8 | v; }

// A small skin: the window background is grey 100 everywhere, the pictures
// are put where the tests want them.
struct Skin {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint32_t> colour;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint32_t> work;

    Skin(std::int32_t w, std::int32_t h)
        : width(w), height(h), colour(static_cast<std::size_t>(w * h), grey(100)),
          mask(colour.size(), 255), work(colour.size(), 0) {}
    void put(std::int32_t x, std::int32_t y, std::uint32_t c, std::uint8_t a) {
        colour[static_cast<std::size_t>(y * width + x)] = c;
        mask[static_cast<std::size_t>(y * width + x)] = a;
    }
    [[nodiscard]] SkinPicture picture() const { return {colour.data(), mask.data(), width, height}; }
    [[nodiscard]] PixelView workView() { return {work.data(), width, height, width}; }
};

struct Dest {
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
    std::vector<std::uint32_t> pixels;
    Dest(std::int32_t w, std::int32_t h, std::int32_t p = 0)
        : width(w), height(h), pitch(p == 0 ? w : p), pixels(static_cast<std::size_t>(pitch * h), 0xABCDEF) {}
    [[nodiscard]] PixelView view() { return {pixels.data(), width, height, pitch}; }
    [[nodiscard]] std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y * pitch + x)];
    }
};

TEST(SkinBlitTest, AlphaMixesThePictureOverTheSkinBackground) {
    Skin skin(16, 16);
    // Picture row at y 10: alpha 0, 128, 254, 255 over background 100.
    const std::uint8_t alphas[] = {0, 128, 254, 255};
    for (int i = 0; i < 4; ++i) {
        skin.put(i, 10, grey(200), alphas[i]);
    }
    Dest dest(16, 16);
    blitMasked(skin.picture(), skin.workView(), dest.view(), 0, 10, 3, 2, 4, 1, false);
    EXPECT_EQ(dest.at(3, 2), grey(100));
    EXPECT_EQ(dest.at(4, 2), grey(150));
    EXPECT_EQ(dest.at(5, 2), grey(199));  // (200 x 254 + 100 x 2) / 256, cut
    EXPECT_EQ(dest.at(6, 2), grey(200));
    EXPECT_EQ(dest.at(7, 2), 0xABCDEFu);  // outside the rectangle
    EXPECT_EQ(dest.at(2, 2), 0xABCDEFu);
    EXPECT_EQ(skin.work[2 * 16 + 4], grey(150));
    // Channels mix on their own.
    skin.put(0, 11, 0xFF0080, 128);
    skin.put(3, 5, 0x000000, 255);
    blitMasked(skin.picture(), skin.workView(), dest.view(), 0, 11, 3, 5, 1, 1, false);
    EXPECT_EQ(dest.at(3, 5), 0x7F0040u);
}

TEST(SkinBlitTest, HoverBlendMovesAQuarterOfTheWayEachRepaint) {
    Skin skin(8, 8);
    skin.put(0, 7, grey(200), 255);
    Dest dest(8, 8);
    const std::uint32_t expected[] = {50, 87, 115, 136, 152};
    for (std::uint32_t value : expected) {
        blitMasked(skin.picture(), skin.workView(), dest.view(), 0, 7, 1, 1, 1, 1, true);
        EXPECT_EQ(dest.at(1, 1), grey(value));
    }
    // Without blend the result is there at once.
    blitMasked(skin.picture(), skin.workView(), dest.view(), 0, 7, 1, 1, 1, 1, false);
    EXPECT_EQ(dest.at(1, 1), grey(200));
}

TEST(SkinBlitTest, DisabledCheckerGreysOpaqueEvenPixels) {
    Skin skin(8, 8);
    for (int i = 0; i < 4; ++i) {
        skin.put(i, 6, grey(200), i == 0 ? 100 : (i == 1 ? 101 : 255));
        skin.put(i, 7, grey(200), 255);
    }
    Dest dest(8, 8);
    drawDisabledChecker(skin.picture(), dest.view(), 0, 6, 2, 2, 4, 2);
    EXPECT_EQ(dest.at(2, 2), 0xABCDEFu);  // mask 100 does not count
    EXPECT_EQ(dest.at(3, 2), 0xABCDEFu);  // mask 101, but x + y odd
    EXPECT_EQ(dest.at(4, 2), SKIN_DISABLED_GREY);
    EXPECT_EQ(dest.at(5, 2), 0xABCDEFu);
    EXPECT_EQ(dest.at(2, 3), 0xABCDEFu);
    EXPECT_EQ(dest.at(3, 3), SKIN_DISABLED_GREY);
    EXPECT_EQ(dest.at(5, 3), SKIN_DISABLED_GREY);
    skin.put(1, 6, grey(200), 101);
    Dest other(8, 8);
    drawDisabledChecker(skin.picture(), other.view(), 0, 6, 3, 2, 2, 1);
    EXPECT_EQ(other.at(4, 2), SKIN_DISABLED_GREY);  // mask 101 at an even place
}

class MeterTest : public ::testing::Test {
protected:
    // Strip at y 30: nine 2 x 2 segments with colours 1..9; target at (4, 4), 4 x 18.
    Skin skin{40, 40};
    SkinAreaDesc strip{83, 0, 30, 18, 2, 0, 1, 0};
    SkinAreaDesc target{82, 4, 4, 4, 18, 0, 1, 0};
    Dest dest{40, 40};
    void SetUp() override {
        for (int s = 0; s < 9; ++s) {
            for (int x = 0; x < 2; ++x) {
                for (int y = 0; y < 2; ++y) {
                    skin.put(s * 2 + x, 30 + y, static_cast<std::uint32_t>(s + 1), 255);
                }
            }
        }
    }
    // The colour shown by segment i (0 at the bottom) of a column.
    std::uint32_t segment(int column, int i) const { return dest.at(4 + column * 2, 4 + 18 - 2 * (i + 1)); }
};

TEST_F(MeterTest, LevelsLightSegmentsFromTheBottom) {
    EXPECT_EQ(meterSegmentsLit(0), 0);
    EXPECT_EQ(meterSegmentsLit(28), 1);
    EXPECT_EQ(meterSegmentsLit(29), 2);
    EXPECT_EQ(meterSegmentsLit(255), 9);
    drawLevelMeter(skin.picture(), skin.workView(), dest.view(), strip, target, 0, 28);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(segment(0, i), 0xABCDEFu) << i;  // level 0 draws nothing
    }
    EXPECT_EQ(segment(1, 0), 9u);  // the bottom segment shows the rightmost picture
    EXPECT_EQ(segment(1, 1), 0xABCDEFu);
    drawLevelMeter(skin.picture(), skin.workView(), dest.view(), strip, target, 255, 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(segment(0, i), static_cast<std::uint32_t>(9 - i)) << i;
    }
    EXPECT_EQ(dest.at(4, 3), 0xABCDEFu);  // nothing above the target
}

TEST_F(MeterTest, NarrowStripsAndStraySegmentsDrawNothingOutside) {
    SkinAreaDesc narrow = strip;
    narrow.width = 8;  // less than one pixel per segment
    drawLevelMeter(skin.picture(), skin.workView(), dest.view(), narrow, target, 255, 255);
    SkinAreaDesc flat = strip;
    flat.height = 0;
    drawLevelMeter(skin.picture(), skin.workView(), dest.view(), flat, target, 255, 255);
    for (std::uint32_t p : dest.pixels) {
        ASSERT_EQ(p, 0xABCDEFu);
    }
    SkinAreaDesc far = target;
    far.x = INT32_MAX - 1;
    far.y = INT32_MIN + 1;
    drawLevelMeter(skin.picture(), skin.workView(), dest.view(), strip, far, 255, 255);
    SkinAreaDesc farStrip = strip;
    farStrip.x = INT32_MAX - 20;
    drawLevelMeter(skin.picture(), skin.workView(), dest.view(), farStrip, target, 255, 255);
    // A strip outside the picture is transparent: the background shows.
    EXPECT_EQ(segment(0, 8), grey(100));
}

TEST(SkinBlitTest, ClipsToBothPicturesAtEveryEdge) {
    Skin skin(10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            skin.put(x, y, grey(200), 255);
        }
    }
    // Window rectangles partly outside at each edge, and wholly outside.
    struct Case {
        std::int32_t px, py, wx, wy, w, h;
    };
    const Case cases[] = {
        {0, 0, -3, 2, 6, 3}, {0, 0, 2, -3, 3, 6}, {0, 0, 7, 2, 6, 3},  {0, 0, 2, 7, 3, 6},
        {0, 0, -20, 0, 5, 5}, {0, 0, 0, 30, 5, 5}, {0, 0, -2, -2, 14, 14}, {0, 0, INT32_MAX - 2, 0, 5, 5},
        {INT32_MIN, INT32_MIN, 0, 0, 3, 3},
    };
    for (const Case& c : cases) {
        Dest dest(6, 6, 8);  // smaller than the work picture, with a pitch
        blitMasked(skin.picture(), skin.workView(), dest.view(), c.px, c.py, c.wx, c.wy, c.w, c.h, false);
        blitMasked(skin.picture(), skin.workView(), dest.view(), c.px, c.py, c.wx, c.wy, c.w, c.h, true);
        drawDisabledChecker(skin.picture(), dest.view(), c.px, c.py, c.wx, c.wy, c.w, c.h);
        for (std::int32_t y = 0; y < dest.height; ++y) {
            for (std::int32_t x = dest.width; x < dest.pitch; ++x) {
                ASSERT_EQ(dest.at(x, y), 0xABCDEFu) << "padding written";
            }
        }
    }
    // A source outside the picture counts as transparent: the background shows.
    Skin holes(10, 10);
    holes.put(4, 4, grey(100), 255);
    Dest dest(10, 10);
    blitMasked(holes.picture(), holes.workView(), dest.view(), -5, 8, 4, 4, 1, 4, false);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(dest.at(4, 4 + j), grey(100)) << j;
    }
    // Source rows partly inside: the inside part is drawn.
    holes.put(0, 9, grey(255), 255);
    blitMasked(holes.picture(), holes.workView(), dest.view(), 0, 9, 1, 1, 1, 2, false);
    EXPECT_EQ(dest.at(1, 1), grey(255));
    EXPECT_EQ(dest.at(1, 2), grey(100));
    EXPECT_EQ(skinMaskAt(holes.picture(), -1, 0), 0);
    EXPECT_EQ(skinMaskAt(holes.picture(), 10, 0), 0);
    EXPECT_EQ(skinMaskAt(holes.picture(), 0, 10), 0);
    EXPECT_EQ(skinMaskAt(holes.picture(), 4, 4), 255);
    EXPECT_EQ(skinMaskAt(SkinPicture{}, 0, 0), 0);
    // Empty views and sizes do nothing.
    blitMasked(SkinPicture{}, holes.workView(), dest.view(), 0, 0, 0, 0, 3, 3, false);
    blitMasked(holes.picture(), PixelView{}, dest.view(), 0, 0, 0, 0, 3, 3, false);
    blitMasked(holes.picture(), holes.workView(), PixelView{}, 0, 0, 0, 0, 3, 3, false);
    drawDisabledChecker(holes.picture(), PixelView{}, 0, 0, 0, 0, 3, 3);
    blitMasked(holes.picture(), holes.workView(), dest.view(), 0, 0, 0, 0, -3, 3, false);
}

}  // namespace
