// The repaint into the back buffer, probed pixel by pixel: controls
// composited through the mask over the skin's own background (alpha 0, 128,
// 255), the disabled checker, a hovered button's fade and end picture, the
// level meter, and a picture of the whole window kept for looking at.
#include "SkinUiFixture.h"

#include "platform/PngImage.h"
#include "platform/window/Surface.h"
#include "support/ImageFiles.h"

namespace {

// Paints the window into an 800 by 600 buffer and compares its pixels with values worked out from
// the skin's colours and mask. The skin image has two uses: its top 800 by 600 pixels are the
// window background, and the controls' pictures are cut out of the same image by frameSource().
// composite() is the reference for how the two are mixed. The buffer lives through a whole test,
// which the hover fade needs, since it blends from what an earlier paint left there.
class SkinPainterTest : public SkinUiFixture {
protected:
    // The clip region and the bounds are both the whole window, so nothing is left out of a
    // repaint.
    void paintAll()
    {
        const ui::Rect all{0, 0, 800, 600};
        ui.paint(buffer, ui::Region(all), all);
    }
    // What compositing gives at window (wx, wy) for the picture pixel (px, py).
    std::uint32_t composite(std::int32_t px, std::int32_t py, std::int32_t wx, std::int32_t wy) const
    {
        const std::uint32_t a = ui.skin.maskAt(px, py);
        const std::uint32_t s = ui.skin.pixelAt(px, py);
        // The background is read from the skin at the window position itself, not from the buffer,
        // so the result holds only where no other control lies beneath.
        const std::uint32_t b = ui.skin.pixelAt(wx, wy);
        // Full alpha must copy the picture. The formula below divides by 256, so 200 over 100 at
        // 255 would come out as 51100 / 256 = 199.
        if (a > 254)
            return s;
        if (a == 0)
            return b;
        std::uint32_t c = 0;
        // Each 8-bit channel is mixed on its own and cut to a whole number, so no carry runs into
        // the next one. At alpha 128, 200 over 100 gives (25600 + 12800) / 256 = 150.
        for (int shift = 0; shift <= 16; shift += 8)
            c |= ((((s >> shift) & 0xFF) * a + ((b >> shift) & 0xFF) * (256 - a)) / 256) << shift;
        return c;
    }
    ui::Surface buffer{800, 600};
};

TEST_F(SkinPainterTest, EveryControlIsCompositedOverTheSkinsOwnBackground)
{
    paintAll();
    std::int64_t checked = 0;
    // Walks the linked list of controls and tests every third pixel in both directions.
    for (const SkinControl* c = ui.controls; c != nullptr; c = c->next) {
        SCOPED_TRACE(c->name);
        const SkinPoint source = c->frameSource(c->currentFrame + 1);
        for (std::int32_t j = 0; j < c->height; j += 3)
            for (std::int32_t i = 0; i < c->width; i += 3) {
                const std::int32_t x = c->left + i;
                const std::int32_t y = c->top + j;
                // Parts of a control beyond the window have no pixel in the buffer.
                if (x >= 800 || y >= 600)
                    continue;
                ASSERT_EQ(buffer.pixel(x, y), composite(source.x + i, source.y + j, x, y)) << x << "," << y;
                ++checked;
            }
    }
    // Without this count the test would also pass with an empty control list.
    EXPECT_GT(checked, 1000);
    // Away from everything the window shows the skin itself.
    EXPECT_EQ(buffer.pixel(400, 300), ui.skin.pixelAt(400, 300));
}

TEST_F(SkinPainterTest, AlphaZeroHalfAndFullThroughThePainter)
{
    // A skin whose Copy picture holds grey 200 at alpha 0, 128 and 255 over a window background of grey 100.
    const SkinControl& copy = *ui.findControl(22);
    const SkinPoint source = copy.frameSource(copy.currentFrame + 1);
    std::vector<std::uint32_t> colour = ui.skin.colourPixels();
    std::vector<std::uint8_t> alpha = ui.skin.mask();
    const std::uint8_t alphas[] = {0, 128, 255};
    for (int k = 0; k < 3; ++k) {
        // Two pixels of the same image are set for each alpha: one in Copy's picture, and below it
        // the one in the background where that picture pixel lands in the window.
        const std::size_t picture = std::size_t(source.y + 4) * 800 + std::size_t(source.x + 10 + k);
        colour[picture] = 0xC8C8C8;
        alpha[picture] = alphas[k];
        colour[std::size_t(copy.top + 4) * 800 + std::size_t(copy.left + 10 + k)] = 0x646464;
    }
    imagetest::TempDir dir;
    const std::string path = dir.file("grey.png");
    // The changed pixels go through a PNG file and loadSkin(), so the check also covers the alpha
    // on its way from the file to the painter.
    ASSERT_EQ(writePngRgba(path, 800, 1600, colour.data(), alpha.data()), PngResult::ok);
    ASSERT_EQ(ui.loadSkin(0, path.c_str(), false), 1);
    paintAll();
    EXPECT_EQ(buffer.pixel(copy.left + 10, copy.top + 4), 0x646464u) << "alpha 0 keeps the background";
    EXPECT_EQ(buffer.pixel(copy.left + 11, copy.top + 4), 0x969696u) << "200 over 100 at 128 gives 150";
    EXPECT_EQ(buffer.pixel(copy.left + 12, copy.top + 4), 0xC8C8C8u) << "alpha 255 takes the picture";
}

// The checker is laid out in window coordinates: pixels with an even x + y turn grey, provided
// their mask value is above the hit threshold. The others, faint edge pixels included, are
// composited as on an enabled button.
TEST_F(SkinPainterTest, ADisabledButtonShowsTheCheckerOnlyOverItsOpaquePixels)
{
    ui.setControlEnabled(22, false);
    paintAll();
    const SkinControl& copy = *ui.findControl(22);
    const SkinPoint source = copy.frameSource(copy.currentFrame + 1);
    int grey = 0;
    for (std::int32_t j = 0; j < copy.height; ++j)
        for (std::int32_t i = 0; i < copy.width; ++i) {
            const std::int32_t x = copy.left + i;
            const std::int32_t y = copy.top + j;
            const bool opaque = ui.skin.maskAt(source.x + i, source.y + j) > SKIN_HIT_ALPHA;
            if (opaque && (x + y) % 2 == 0) {
                ASSERT_EQ(buffer.pixel(x, y), SKIN_DISABLED_GREY) << x << "," << y;
                ++grey;
            } else {
                ASSERT_EQ(buffer.pixel(x, y), composite(source.x + i, source.y + j, x, y)) << x << "," << y;
            }
        }
    // Makes sure that the grey branch was really taken and the loop did not just compare ordinary
    // pixels.
    EXPECT_GT(grey, 100);
}

TEST_F(SkinPainterTest, AHoveredButtonFadesAQuarterEachRepaintThenShowsItsHoverPicture)
{
    SkinControl& play = *ui.findControl(1);
    // The resting picture has to be in the buffer first, because the fade starts from the pixels
    // already there.
    paintAll();
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(findPixel(ui, play, true, x, y));
    // A pixel whose hover picture differs from what is shown.
    const SkinPoint rest = play.frameSource(play.initialFrame + 1);
    const SkinPoint hover = play.frameSource(play.frames + 1);
    std::int32_t i = -1;
    std::int32_t j = -1;
    // Both pictures must be fully opaque at the chosen pixel, so that no background enters the
    // sum, and they must differ, or the fade would not show. The break leaves only the inner loop;
    // i < 0 ends the outer one.
    for (std::int32_t jj = 0; jj < play.height && i < 0; ++jj)
        for (std::int32_t ii = 0; ii < play.width; ++ii)
            if (ui.skin.maskAt(hover.x + ii, hover.y + jj) == 255 && ui.skin.maskAt(rest.x + ii, rest.y + jj) == 255 &&
                ui.skin.pixelAt(hover.x + ii, hover.y + jj) != ui.skin.pixelAt(rest.x + ii, rest.y + jj)) {
                i = ii;
                j = jj;
                break;
            }
    ASSERT_GE(i, 0) << "the hover picture differs from the resting one";
    const std::uint32_t before = buffer.pixel(play.left + i, play.top + j);
    mouse(0, x, y);
    ASSERT_EQ(play.hoverDirection, 1);
    paintAll();
    const std::uint32_t target = ui.skin.pixelAt(hover.x + i, hover.y + j);
    std::uint32_t expected = 0;
    // One repaint keeps three quarters of the old pixel and takes one quarter of the hover
    // picture, per channel. From 100 towards 200 that gives (300 + 200) / 4 = 125.
    for (int shift = 0; shift <= 16; shift += 8)
        expected |= ((3 * ((before >> shift) & 0xFF) + ((target >> shift) & 0xFF)) / 4) << shift;
    EXPECT_EQ(buffer.pixel(play.left + i, play.top + j), expected) << "a quarter of the way";
    // Once the fade is reported as finished, the next paint shows the hover picture whole and not
    // another quarter step.
    ui.hoverFadeFinished(1, false);
    paintAll();
    EXPECT_EQ(buffer.pixel(play.left + i, play.top + j), target) << "the fade's end shows the hover picture";
}

TEST_F(SkinPainterTest, LedNumbersAreRightAlignedWithBlankLeadingZeros)
{
    const SkinArea& digits = *ui.findArea(4);
    // The digit strip holds 11 pictures side by side: the blank one first, then 0 to 9, so digit d
    // is picture d + 1.
    const std::int32_t w = digits.rect.width() / 11;
    ui::Rect target;
    ASSERT_TRUE(ui.areaRect(AREA_ID_TEMPO, target));
    ASSERT_EQ(target.width() / w, 3);
    // The picture shown at each of the three places, from the left.
    auto shown = [&](std::int32_t place) {
        for (std::int32_t picture = 0; picture < 11; ++picture) {
            bool same = true;
            for (std::int32_t j = 0; j < digits.rect.height() && same; ++j)
                for (std::int32_t i = 0; i < w && same; ++i)
                    same = buffer.pixel(target.right - w * (3 - place) + i, target.top + j) ==
                           ui.skin.pixelAt(digits.rect.left + picture * w + i, digits.rect.top + j);
            if (same)
                return picture;
        }
        return -1;
    };
    const struct {
        std::uint32_t value;
        std::int32_t pictures[3];
    } cases[] = {{125, {2, 3, 6}}, {7, {0, 0, 8}}, {0, {0, 0, 1}}, {1234, {3, 4, 5}}, {105, {2, 1, 6}}};
    // The view points into the buffer's own pixels, so shown() sees what is drawn. The buffer is
    // not wiped between cases, so blank places must be drawn too, or the 1 and 2 of 125 would
    // remain beside the 7.
    PixelView dest{buffer.pixels(), buffer.width(), buffer.height(), buffer.pitch()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        drawLedNumber(dest, ui.skin.picture(), digits, target, c.value);
        for (std::int32_t place = 0; place < 3; ++place)
            EXPECT_EQ(shown(place), c.pictures[place]) << "place " << place;
    }
}

// The level source is a plain function pointer with no room for an argument, so the test hands
// over its level through this variable.
std::uint8_t meterLevel = 0;
void fakeLevels(std::uint8_t* left, std::uint8_t* right)
{
    *left = meterLevel;
    *right = meterLevel;
}

TEST_F(SkinPainterTest, TheLevelMeterShowsTheBackgroundWhenOffAndLitSegmentsByLevel)
{
    ui.setLevelSource(&fakeLevels);
    ui::Rect meter;
    ASSERT_TRUE(ui.areaRect(AREA_ID_LEVEL_METER, meter));
    // Counts the pixels in the meter that are not the skin's background, which is the number of
    // lit ones.
    auto differing = [&] {
        int count = 0;
        for (std::int32_t y = meter.top; y < meter.bottom; ++y)
            for (std::int32_t x = meter.left; x < meter.right; ++x)
                count += buffer.pixel(x, y) != ui.skin.pixelAt(x, y);
        return count;
    };
    paintAll();
    EXPECT_EQ(differing(), 0) << "no update: the skin shows the meter off";
    int previous = -1;
    // The levels rise, and each must light more pixels than the one before. Level 0 is held to
    // exactly none, although the meter is updated.
    for (const std::uint8_t level : {0, 28, 255}) {
        SCOPED_TRACE(int(level));
        meterLevel = level;
        // Set again for each level, because the paint clears it and the meter is drawn only when
        // it is set.
        ui.meterUpdate = 1;
        paintAll();
        EXPECT_EQ(ui.meterUpdate, 0) << "the flag is cleared by the paint";
        const int lit = differing();
        if (level == 0)
            EXPECT_EQ(lit, 0);
        else
            EXPECT_GT(lit, previous);
        previous = lit;
    }
}

TEST_F(SkinPainterTest, TheWholeWindowIsKeptAsAPictureToLookAt)
{
    SkinControl& play = *ui.findControl(1);
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(findPixel(ui, play, true, x, y));
    mouse(0, x, y);
    // Ends the fade at once, so the picture shows Play's full hover state next to a disabled
    // control.
    ui.hoverFadeFinished(1, false);
    ui.setControlEnabled(53, false);
    paintAll();
    // The buffer's pixels are written with a separate alpha plane, filled with 255 so that the
    // picture is opaque throughout.
    std::vector<std::uint8_t> alpha(800 * 600, 255);
    const std::string path = std::string(MARVANE_TEST_BINARY_DIR) + "/skin-window.png";
    EXPECT_EQ(writePngRgba(path, 800, 600, buffer.pixels(), alpha.data()), PngResult::ok);
}

}  // namespace
