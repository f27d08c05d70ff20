// The skin-picture primitives by pixel probes: LED digits (also through
// host service 12, on a context and on the skin image), plain skin copies,
// value boxes by kind and area labels kept in the skin.
#include "DrawingFixture.h"

#include "engine/plugins/PluginSystem.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/hosts/DrawingServices.h"
#include "shell/hosts/ShellHosts.h"

#include <climits>

namespace {

using SkinDrawingTest = DrawingFixture;

// Which LED picture (0 blank, d + 1 digit d) shows at a place of a target, -1 none.
std::int32_t ledPictureAt(const SkinImage& skin, const SkinArea& digits, std::int32_t px, std::int32_t py,
                          std::uint32_t (*read)(const void*, std::int32_t, std::int32_t), const void* source)
{
    // The digits area holds its pictures side by side at equal width, so picture k starts k * w
    // columns from the area's left edge.
    const std::int32_t w = digits.rect.width() / LED_PICTURE_COUNT;
    for (std::int32_t picture = 0; picture < LED_PICTURE_COUNT; ++picture) {
        // The flag also sits in both loop conditions, so a picture is dropped at its first
        // differing pixel. A place matching several pictures gives the lowest number.
        bool same = true;
        for (std::int32_t j = 0; j < digits.rect.height() && same; ++j)
            for (std::int32_t i = 0; i < w && same; ++i)
                same = read(source, px + i, py + j) ==
                       skin.pixelAt(digits.rect.left + picture * w + i, digits.rect.top + j);
        if (same)
            return picture;
    }
    return -1;
}

// Reader for ledPictureAt when the source is a surface. The cast is unchecked, so the pointer must
// really be a ui::Surface.
std::uint32_t surfacePixel(const void* s, std::int32_t x, std::int32_t y)
{
    return static_cast<const ui::Surface*>(s)->pixel(x, y);
}

// The same reader for the skin image, which lets one probe serve both targets.
std::uint32_t skinPixel(const void* s, std::int32_t x, std::int32_t y)
{
    return static_cast<const SkinImage*>(s)->pixelAt(x, y);
}

TEST_F(SkinDrawingTest, LedDigitsThroughTheHostServiceOnAContextAndOnTheSkin)
{
    MajorPluginRecord record{};
    shellPluginHooks().fillMajorHostFields(record);
    ASSERT_NE(record.host.drawLedNumber, nullptr);
    // The host table holds an untyped entry, so the cast has to name the exact signature the
    // service was stored with.
    const auto led = reinterpret_cast<HostDrawLedNumberFn>(record.host.drawLedNumber);
    SkinArea* tempo = ui.findArea(AREA_ID_TEMPO);  // 27 columns: three digits of 9
    const SkinArea* digits = ui.findArea(AREA_ID_LED_DIGITS);
    ASSERT_NE(tempo, nullptr);
    ASSERT_NE(digits, nullptr);
    ASSERT_EQ(tempo->rect.width(), 27);
    // Expected pictures are digit + 1: 125 gives 2, 3, 6. Leading places are blank (7 gives 0, 0,
    // 8), zero still shows one digit, and 1234 loses its highest digit in three places, leaving 2,
    // 3, 4.
    const struct {
        std::uint32_t value;
        std::int32_t pictures[3];
    } cases[] = {{125, {2, 3, 6}}, {7, {0, 0, 8}}, {0, {0, 0, 1}}, {1234, {3, 4, 5}}};
    ui::Surface s(800, 600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The first call draws on the surface. The second, with a null context, draws the same
        // number into the skin image, and both are probed below.
        led(&s, tempo, c.value);
        led(nullptr, tempo, c.value);
        for (std::int32_t place = 0; place < 3; ++place) {
            const std::int32_t x = tempo->rect.left + 9 * place;
            EXPECT_EQ(ledPictureAt(ui.skin, *digits, x, tempo->rect.top, surfacePixel, &s), c.pictures[place]);
            EXPECT_EQ(ledPictureAt(ui.skin, *digits, x, tempo->rect.top, skinPixel, &ui.skin), c.pictures[place]);
        }
    }
    led(&s, nullptr, 5);  // no target: nothing
    // A plug-in's area reaching far left ends at the surface's edge and shows the same digits.
    ui::Surface wide(800, 600);
    SkinArea farLeft;
    // Right minus INT_MIN does not fit in 32 bits, so the width of this area cannot be computed
    // there. The right edge is the tempo area's, which puts the digits at the same columns as
    // before.
    farLeft.rect = ui::Rect{INT_MIN, tempo->rect.top, tempo->rect.right, tempo->rect.bottom};
    led(&wide, &farLeft, 125);
    const std::int32_t pictures125[] = {2, 3, 6};
    for (std::int32_t place = 0; place < 3; ++place)
        EXPECT_EQ(ledPictureAt(ui.skin, *digits, tempo->rect.left + 9 * place, tempo->rect.top, surfacePixel, &wide),
                  pictures125[place]);
    // The place left of the three digits, still inside the wide area, must show the blank picture.
    EXPECT_EQ(ledPictureAt(ui.skin, *digits, tempo->rect.left - 9, tempo->rect.top, surfacePixel, &wide), 0);
    // One reaching far right shows only blank places on the surface.
    SkinArea farRight;
    farRight.rect = ui::Rect{0, 100, INT_MAX, 116};
    // The largest 32-bit value has ten digits. Counted from the right edge at INT_MAX, they all
    // lie far beyond the 800 columns.
    led(&wide, &farRight, 4294967295u);
    // Places count back in nines from INT_MAX, which leaves 1 when divided by 9. The probe is at
    // 792 - 0 - 9 + 1 = 784, a place that fits whole into the surface.
    EXPECT_EQ(ledPictureAt(ui.skin, *digits, 792 - 792 % 9 - 9 + (INT_MAX % 9), 100, surfacePixel, &wide), 0);
}

TEST_F(SkinDrawingTest, SkinCopiesGoToTheContextOrIntoTheSkinItself)
{
    ui::Surface s(100, 100);
    // A copy of 5 by 4 pixels to (10, 20). Its last pixel is (14, 23), taken from (201, 1392), and
    // column 15 must stay untouched.
    blitFromSkin(&s, 10, 20, 5, 4, 197, 1389);
    EXPECT_EQ(s.pixel(10, 20), ui.skin.pixelAt(197, 1389));
    EXPECT_EQ(s.pixel(14, 23), ui.skin.pixelAt(201, 1392));
    EXPECT_EQ(s.pixel(15, 20), 0u);
    // With a null context the skin is both source and target: (302, 311) is the last pixel of the
    // 3 by 2 copy.
    blitFromSkin(nullptr, 300, 310, 3, 2, 197, 1389);
    EXPECT_EQ(ui.skin.pixelAt(302, 311), ui.skin.pixelAt(199, 1390));
    // Sizes and positions a plug-in may pass: nothing outside, no fault.
    blitFromSkin(&s, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    blitFromSkin(&s, 0, 0, -5, 10, 0, 0);
}

TEST_F(SkinDrawingTest, ValueBoxesPrintByKindOnBlack)
{
    const double twoPointZero = 2.0;
    const float oneAndHalf = 1.5f;
    const std::int32_t minusThree = -3;
    // The kind tells how the untyped pointer is read: 1 as a 32-bit integer, 2 as a float, 3 as a
    // double. Kind 4 and a null value print no text, but the box is still blackened.
    const struct {
        const void* value;
        std::int32_t kind;
        const char* text;
    } cases[] = {{&twoPointZero, 3, "2.00"}, {&minusThree, 1, "-3"}, {&oneAndHalf, 2, "1.50"},
                 {&twoPointZero, 4, ""},      {nullptr, 3, ""}};
    const ui::Rect box{20, 10, 80, 20};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui::Surface mine(100, 30);
        // A grey ground shows a fill that misses part of the box or runs past it.
        mine.fillRect(mine.bounds(), 0x808080);
        drawValueBox(&mine, box, c.value, c.kind);
        ui::Surface expected(100, 30);
        expected.fillRect(expected.bounds(), 0x808080);
        expected.fillRect(box, 0);
        ui.font.drawText(PixelView{expected.pixels(), 100, 30, 100}, ui.skin.picture(), c.text,
                         SkinRect{box.left, box.top, box.right, box.bottom}, 0);
        int textPixels = 0;
        for (std::int32_t y = 0; y < 30; ++y)
            for (std::int32_t x = 0; x < 100; ++x) {
                // Comparing the whole surface also covers the pixels around the box. The assertion
                // ends the test at the first difference instead of reporting up to 3000.
                ASSERT_EQ(mine.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
                textPixels += box.contains({x, y}) && mine.pixel(x, y) != 0;
            }
        // Two equal pictures could both lack the text, so the lit pixels inside the box are
        // checked as well.
        EXPECT_EQ(textPixels > 0, c.text[0] != '\0') << "the text shows, or the box stays black";
    }
}

TEST_F(SkinDrawingTest, AreaLabelsStayInTheSkinAndMarkTheirArea)
{
    ui::Rect status;
    ASSERT_TRUE(ui.areaRect(16, status));
    drawAreaLabel("Loaded successfully", 16);
    // The reference starts black, so the label must have replaced the skin's own picture behind
    // its text.
    ui::Surface expected(800, 600);
    ui.font.drawText(PixelView{expected.pixels(), 800, 600, 800}, ui.skin.picture(), "Loaded successfully",
                     SkinRect{status.left, status.top, status.right, status.bottom}, 0);
    int textPixels = 0;
    for (std::int32_t y = status.top; y < status.bottom; ++y)
        for (std::int32_t x = status.left; x < status.right; ++x) {
            ASSERT_EQ(ui.skin.pixelAt(x, y), expected.pixel(x, y)) << x << "," << y;
            textPixels += expected.pixel(x, y) != 0;
        }
    EXPECT_GT(textPixels, 0);
    // Equality, not mere overlap: marking more than the label's area would fail too.
    EXPECT_TRUE(dirtyRegions()->pending().sameArea(ui::Region(status)));
}

}  // namespace
