// The progress box over the generated default skin: where it lies, how much
// of the bar a fraction fills (pixel probes in a picture the test owns), the
// clamping of fractions that are not in [0, 1], the title in the window's
// text font, and its Cancel button clicked as a person would.
#include "shell/SkinUiFixture.h"

#include "platform/PngImage.h"
#include "platform/window/Font.h"
#include "platform/window/Surface.h"
#include "shell/controls/FontFinder.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/tracks/TrackInterface.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Pixels are 0xRRGGBB. FACE is the grey of the box and of the unfilled part of the bar; DARK is
// the shadow side of a frame, which is the left of the sunken bar and the right of the raised box.
constexpr std::uint32_t RED = 0xFF0000;
constexpr std::uint32_t FACE = 0x909090;
constexpr std::uint32_t DARK = 0x606060;

// Places the track area at (40, 120), from which the tests expect the box at (140, 180), that is
// 100 to the right and 60 down. The box is then drawn into a picture in memory and probed pixel by
// pixel.
class ProgressBoxTest : public SkinUiFixture {
protected:
    void SetUp() override
    {
        SkinUiFixture::SetUp();
        tracks.trackAreaLeft = 40;
        tracks.trackAreaTop = 120;
        setTrackInterface(&tracks);
    }
    void TearDown() override
    {
        // The interface is registered by address and is a member of this fixture, so it is taken
        // out before the fixture is destroyed.
        setTrackInterface(nullptr);
        SkinUiFixture::TearDown();
    }
    // The box as the repaint draws it, into a black picture of the window's size.
    void paintBox()
    {
        // Starts from black each time, so nothing from an earlier paint can pass for part of this
        // one, and a pixel that is still 0 was not drawn.
        picture.assign(std::size_t(SKIN_WINDOW_WIDTH) * SKIN_WINDOW_HEIGHT, 0);
        PixelView view{picture.data(), SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT, SKIN_WINDOW_WIDTH};
        // The skin's lock is held while drawing, as it is around the window's own repaint further
        // down.
        CriticalSectionLock guard(ui.lock);
        drawProgressBox(view);
    }
    // Rows lie one after another without padding. There is no bounds check, so x and y must lie
    // inside the window.
    [[nodiscard]] std::uint32_t at(std::int32_t x, std::int32_t y) const
    {
        return picture[std::size_t(y) * SKIN_WINDOW_WIDTH + std::size_t(x)];
    }
    // Red pixels along the middle row of the bar.
    [[nodiscard]] std::int32_t redInBar(const ui::Rect& box) const
    {
        // Scans the full width of the box, not just the bar, so red that spilled out of the bar
        // would be counted too. Row 32 lies below the title strip (rows 10 to 23) and above the
        // Cancel button (from row 50).
        std::int32_t red = 0;
        for (std::int32_t x = box.left; x < box.right; ++x)
            red += at(x, box.top + 32) == RED ? 1 : 0;
        return red;
    }

    TrackInterface tracks;
    std::vector<std::uint32_t> picture;
};

TEST_F(ProgressBoxTest, TheBoxLiesOverTheTrackAreaAndHalfFillsHalfTheBar)
{
    // Without a Cancel button the box is 120 by 50; with one it grows to a height of 75.
    showProgress("Saving song", false);
    const SkinArea* area = ui.findArea(AREA_ID_PROGRESS);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->rect, (ui::Rect{140, 180, 260, 230}));
    EXPECT_EQ(ui.findControl(CONTROL_ID_PROGRESS_CANCEL), nullptr);
    EXPECT_TRUE(progressShown());
    EXPECT_STREQ(tracks.progressTitle, "Saving song");

    // The return value tells whether Cancel was pressed, not whether the fraction was taken.
    EXPECT_FALSE(setProgress(0.5f));
    paintBox();
    // A copy, since the area is removed from the skin by hideProgress.
    const ui::Rect box = area->rect;
    // The bar runs from 10 px inside the left edge for 100 px; its sunken
    // frame takes the first column, the red reaches 50 px in.
    const std::int32_t bx0 = box.left + 10;
    const std::int32_t y = box.top + 32;
    EXPECT_EQ(at(bx0, y), DARK) << "the bar's frame";
    // With the box at x 140 the bar covers 150 to 249. Half of its 100 columns reaches up to 199,
    // and the frame hides column 150, so 151 to 199 are red and 200 to 249 keep the face colour.
    for (std::int32_t x = bx0 + 1; x < bx0 + 50; ++x)
        EXPECT_EQ(at(x, y), RED) << "x " << x;
    for (std::int32_t x = bx0 + 50; x < bx0 + 100; ++x)
        EXPECT_EQ(at(x, y), FACE) << "x " << x;
    EXPECT_EQ(at(box.left + 3, box.top + 3), FACE) << "the box's face";
    EXPECT_EQ(at(box.left, box.top + 3), 0xC0C0C0u) << "raised frame, left";
    EXPECT_EQ(at(box.right - 1, box.top + 3), DARK) << "raised frame, right";
    EXPECT_EQ(at(box.left - 1, box.top + 3), 0u) << "nothing outside the box";
    // The title is written inside its strip.
    bool titleDrawn = false;
    // Any pixel in the strip that differs from the face colour counts as text; which font drew it
    // is checked by the next test.
    for (std::int32_t yy = box.top + 10; yy < box.top + 24; ++yy)
        for (std::int32_t x = box.left + 10; x < box.right - 10; ++x)
            titleDrawn = titleDrawn || at(x, yy) != FACE;
    EXPECT_TRUE(titleDrawn);

    hideProgress();
    EXPECT_EQ(ui.findArea(AREA_ID_PROGRESS), nullptr);
    EXPECT_FALSE(progressShown());
}

TEST_F(ProgressBoxTest, TheTitleIsWrittenInTheWindowsTextFont)
{
    const ui::Font* font = interfaceFont().get();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->pixelSize(), 9);
    showProgress("Saving song", false);
    const SkinArea* area = ui.findArea(AREA_ID_PROGRESS);
    ASSERT_NE(area, nullptr);
    const ui::Rect box = area->rect;
    paintBox();
    // Has to be a copy, as the next paintBox overwrites picture.
    const std::vector<std::uint32_t> shown = picture;
    // The same box without a title, and the title written over it in that font.
    tracks.progressTitle[0] = '\0';
    paintBox();
    // The surface is a view onto the same pixels, so the title is drawn straight into picture.
    // Rectangle, colour and alignment must match those used by the box, because the two pictures
    // are compared whole.
    ui::Surface surface = ui::Surface::view(picture.data(), SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT, SKIN_WINDOW_WIDTH);
    (void)font->draw(surface, "Saving song", ui::Rect{box.left + 10, box.top + 10, box.right - 10, box.top + 24},
                     0x1F1F1F, ui::TEXT_LEFT | ui::TEXT_VCENTRE | ui::TEXT_SINGLELINE);
    EXPECT_EQ(shown, picture);
    hideProgress();
}

// The red counts are the filled columns less the one under the frame: 0.25 of 100 is 25, which
// leaves 24, and a full bar shows 99. NaN needs a case of its own because every ordering
// comparison with it is false, so a simple clamp can let it through; it has to end up as 0.
TEST_F(ProgressBoxTest, FractionsOutsideTheRangeAreClamped)
{
    struct Case {
        float fraction;
        float stored;
        std::int32_t red;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 0.0f, 0},
        {0.25f, 0.25f, 24},
        {1.0f, 1.0f, 99},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
        {inf, 1.0f, 99},
        {-inf, 0.0f, 0},
        {2.5f, 1.0f, 99},
        {-0.5f, 0.0f, 0},
    };
    showProgress("Opening song", true);
    const ui::Rect box = ui.findArea(AREA_ID_PROGRESS)->rect;
    for (const Case& c : cases) {
        (void)setProgress(c.fraction);
        EXPECT_EQ(tracks.progressFraction.load(), c.stored) << c.fraction;
        paintBox();
        EXPECT_EQ(redInBar(box), c.red) << c.fraction;
    }
    // A fraction written by someone else unclamped is still drawn within the bar.
    tracks.progressFraction.store(std::numeric_limits<float>::quiet_NaN());
    paintBox();
    EXPECT_EQ(redInBar(box), 0);
    hideProgress();
}

TEST_F(ProgressBoxTest, CancelFromTheButtonReachesTheJobAndANewBoxClearsIt)
{
    // The title goes into a fixed buffer in the track interface, so 300 characters are cut to the
    // limit.
    showProgress(std::string(300, 'x'), true);
    EXPECT_EQ(std::string(tracks.progressTitle).size(), PROGRESS_TITLE_LIMIT);
    const SkinArea* area = ui.findArea(AREA_ID_PROGRESS);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->rect.height(), 75);
    const SkinControl* cancel = ui.findControl(CONTROL_ID_PROGRESS_CANCEL);
    ASSERT_NE(cancel, nullptr);
    // The button is 100 by 16 and sits in the 25 rows that the box gains when it can be cancelled.
    EXPECT_EQ(cancel->rect(), (ui::Rect{area->rect.left + 10, area->rect.top + 50, area->rect.left + 110,
                                        area->rect.top + 66}));
    EXPECT_STREQ(cancel->name, "Cancel");
    EXPECT_EQ(cancel->onTop, 1u);
    EXPECT_EQ(cancel->showLabel, 1u);
    EXPECT_FALSE(setProgress(0.1f));

    // Press and release on the button, as the mouse command runs them.
    const std::int32_t x = cancel->left + 50;
    const std::int32_t y = cancel->top + 8;
    mouse(0, x, y);
    mouse(1, x, y);
    mouse(3, x, y);
    // Reading the flag does not clear it, so a job that misses one result still learns of the
    // Cancel at its next report. Hiding the box leaves the flag set too; only showing a new box
    // resets it.
    EXPECT_TRUE(setProgress(0.2f)) << "the job sees the Cancel at its next report";
    EXPECT_TRUE(setProgress(0.3f)) << "and keeps seeing it";

    hideProgress();
    EXPECT_EQ(ui.findControl(CONTROL_ID_PROGRESS_CANCEL), nullptr);
    EXPECT_TRUE(setProgress(0.4f)) << "without a box the flag of the last box stays";
    showProgress("Saving song", false);
    EXPECT_FALSE(setProgress(0.5f)) << "a new box starts without Cancel pressed";
    hideProgress();
}

TEST_F(ProgressBoxTest, TheCancelButtonIsDrawnOnTopOfTheBox)
{
    showProgress("Opening song", true);
    picture.assign(std::size_t(SKIN_WINDOW_WIDTH) * SKIN_WINDOW_HEIGHT, 0);
    PixelView view{picture.data(), SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT, SKIN_WINDOW_WIDTH};
    SkinControl* cancel = ui.findControl(CONTROL_ID_PROGRESS_CANCEL);
    ASSERT_NE(cancel, nullptr);
    {
        CriticalSectionLock guard(ui.lock);
        // The order matters: the box fills its whole rectangle and would cover a button drawn
        // before it.
        drawProgressBox(view);
        ui.drawControl(view, *cancel, 1);
    }
    // The face comes from the skin's button column, not the box's grey.
    std::int32_t painted = 0;
    // Leaves out two columns at each end for the button's frame, which makes 96 probes. More than
    // 80 of them must differ from the box's grey.
    for (std::int32_t x = cancel->left + 2; x < cancel->right - 2; ++x)
        painted += at(x, cancel->top + 3) != FACE ? 1 : 0;
    EXPECT_GT(painted, 80);
    hideProgress();
}

// Unlike the test before, this one draws neither box nor button itself: the window's ordinary
// paint has to bring both, in the right order.
TEST_F(ProgressBoxTest, TheWindowsRepaintDrawsTheBoxAndItsButtonOnTop)
{
    showProgress("Opening song", true);
    (void)setProgress(0.5f);
    ui::Surface buffer{SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT};
    const ui::Rect all{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT};
    {
        CriticalSectionLock guard(ui.lock);
        ui.paint(buffer, ui::Region(all), all);
    }
    const ui::Rect box = ui.findArea(AREA_ID_PROGRESS)->rect;
    const SkinControl* cancel = ui.findControl(CONTROL_ID_PROGRESS_CANCEL);
    ASSERT_NE(cancel, nullptr);
    // Steps rows by the surface's pitch, which need not equal its width.
    auto pixel = [&](std::int32_t x, std::int32_t y) { return buffer.pixels()[y * buffer.pitch() + x]; };
    // At one half the fill ends 50 columns into the bar. The bar starts 10 columns inside the box,
    // so these two probes lie at columns 20 and 70 of it, one on each side of that edge.
    EXPECT_EQ(pixel(box.left + 30, box.top + 32), RED);
    EXPECT_EQ(pixel(box.left + 80, box.top + 32), FACE);
    EXPECT_NE(pixel(cancel->left + 5, cancel->top + 4), FACE) << "the button lies over the box";
    // MARVANE_SHOT_DIR keeps the picture to look at.
    if (const char* shots = std::getenv("MARVANE_SHOT_DIR")) {
        // The alpha values are a separate plane with one byte per pixel; 255 throughout makes the
        // saved picture opaque.
        std::vector<std::uint8_t> alpha(std::size_t(SKIN_WINDOW_WIDTH) * SKIN_WINDOW_HEIGHT, 255);
        EXPECT_EQ(writePngRgba(std::string(shots) + "/progress-box.png", SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT,
                               buffer.pixels(), alpha.data()),
                  PngResult::ok);
    }
    hideProgress();
}

// With no interface there is nowhere to keep title, fraction or flag, so each call must return
// without effect. setProgress answers false, which lets a job run on as if nobody had cancelled
// it.
TEST_F(ProgressBoxTest, WithoutATrackInterfaceNothingHappens)
{
    setTrackInterface(nullptr);
    showProgress("Saving song", true);
    EXPECT_EQ(ui.findArea(AREA_ID_PROGRESS), nullptr);
    EXPECT_FALSE(setProgress(0.5f));
    hideProgress();
    EXPECT_FALSE(progressShown());
}

}  // namespace
