// Mouse dispatch of the skinned interface: hit tests against the skin mask,
// hover and press picking, buttons that run only on a completed click, knob
// drags over the window height, divider moves, hover fade entries.
#include "SkinUiFixture.h"

#include "platform/PngImage.h"
#include "platform/window/Surface.h"
#include "shell/commands/DirtyRegions.h"
#include "support/ImageFiles.h"

#include <algorithm>

namespace {

// Sends made-up mouse events into the interface and then reads back what they left in the
// controls, the tracker, the command recorder and the hover fade list. The first argument of
// mouse() is 0 for a move with no button held, 1 for a press, 2 for a move while pressed and 3 for
// a release, so a drag is 1, then 2, then 3. Between press and release the tracker holds the id of
// the pressed control as its hot control, with 0 for none. A control that a test creates is
// deleted again by the same test.
class SkinMouseTest : public SkinUiFixture {};

constexpr std::int32_t PLAY = 1;
constexpr std::int32_t COPY = 22;

TEST_F(SkinMouseTest, MaskValue100MissesAnd101Hits)
{
    // The default skin with two pixels of Play's resting picture set to 100 and 101.
    const SkinControl& play = *ui.findControl(PLAY);
    // A picture is asked for by frame number plus one, so this is the place in the skin image of
    // the frame shown now.
    const SkinPoint source = play.frameSource(play.currentFrame + 1);
    std::vector<std::uint32_t> colour = ui.skin.colourPixels();
    std::vector<std::uint8_t> alpha = ui.skin.mask();
    // The mask is one row of 800 values after another, so a pixel is found at y * 800 + x. The two
    // neighbours lie on either side of the hit threshold.
    alpha[std::size_t(source.y + 5) * 800 + std::size_t(source.x + 10)] = 100;
    alpha[std::size_t(source.y + 5) * 800 + std::size_t(source.x + 11)] = 101;
    imagetest::TempDir dir;
    const std::string path = dir.file("edge.png");
    ASSERT_EQ(writePngRgba(path, 800, 1600, colour.data(), alpha.data()), PngResult::ok);
    ASSERT_EQ(ui.loadSkin(0, path.c_str(), false), 1);
    ASSERT_EQ(ui.skin.fileName(), path);
    EXPECT_FALSE(play.hitTest(ui.skin, play.left + 10, play.top + 5));
    EXPECT_TRUE(play.hitTest(ui.skin, play.left + 11, play.top + 5));
    EXPECT_FALSE(play.hitTest(ui.skin, play.right, play.top + 5)) << "right edge is outside";
    // A press on the transparent pixel reaches what lies below: no hot control.
    mouse(1, play.left + 10, play.top + 5);
    EXPECT_EQ(tracker.hotControl(), 0);
    mouse(1, play.left + 11, play.top + 5);
    EXPECT_EQ(tracker.hotControl(), PLAY);
}

TEST_F(SkinMouseTest, PicturesOutsideTheImageAreTransparentAndStretchedControlsHitEverywhere)
{
    // The skin image is 800 by 1600, so a 20 by 20 picture at (790, 1595) has only 10 columns and
    // 5 rows inside it. The window point (319, 319) is offset 19 into the picture, which gives
    // (809, 1614), beyond both edges.
    SkinControlDesc desc{SKIN_CONTROL_BUTTON, 900, 300, 300, 20, 20, 0, 2, 790, 1595, 20, 20, 3, 1, 0, "Edge"};
    SkinControl* edge = ui.createControl();
    edge->setup(desc);
    // Picture partly beyond the image's right and bottom edges: those pixels never hit.
    EXPECT_FALSE(edge->hitTest(ui.skin, 319, 319));
    // Sources far off the image, negative in x and huge in y, must also count as transparent and
    // not be used as an index into the mask.
    desc.sourceX = -5000;
    desc.sourceY = 1 << 30;
    edge->setup(desc);
    for (std::int32_t y = 300; y < 320; ++y)
        EXPECT_FALSE(edge->hitTest(ui.skin, 300 + (y - 300), y));
    // At 40 wide against a picture of 20 the rectangle alone decides. The source still lies far
    // off the image, yet the corners hit. The right edge is excluded: 300 + 40 = 340 misses and
    // 339 hits.
    desc.width = 40;  // drawn at another size than its picture
    edge->setup(desc);
    EXPECT_TRUE(edge->hitTest(ui.skin, 300, 300));
    EXPECT_TRUE(edge->hitTest(ui.skin, 339, 319));
    EXPECT_FALSE(edge->hitTest(ui.skin, 340, 319));
    ui.deleteControl(edge);
}

const SkinTooltip* lowerTip(std::uintptr_t, std::int32_t, std::int32_t, std::int32_t)
{
    // Static, because the caller gets a pointer that has to outlive this call.
    static const SkinTooltip tip{"lower", 0};
    return &tip;
}
const SkinTooltip* upperTip(std::uintptr_t, std::int32_t, std::int32_t, std::int32_t)
{
    static const SkinTooltip tip{"upper", 0};
    return &tip;
}

// The two picks go opposite ways over one point: the hover finds the control created first, the
// press the one created last.
TEST_F(SkinMouseTest, HoverPicksTheLowestControlAndAPressTheTopmost)
{
    // Two copies of the Copy button's picture, stacked where no table control lies.
    SkinControlDesc desc = *findSkinControlDesc(COPY);
    desc.x = 400;
    desc.y = 300;
    SkinControl* lower = ui.createControl();
    desc.id = 901;
    lower->setup(desc);
    lower->tooltip = &lowerTip;
    SkinControl* upper = ui.createControl();
    desc.id = 902;
    upper->setup(desc);
    upper->tooltip = &upperTip;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Both controls have the same picture and the same place, so a pixel that hits the lower one
    // hits the upper one too.
    ASSERT_TRUE(findPixel(ui, *lower, true, x, y));
    mouse(0, x, y);
    ui::Surface buffer(800, 600);
    ui.paint(buffer, ui::Region(ui::Rect{0, 0, 800, 600}), ui::Rect{0, 0, 800, 600});
    EXPECT_STREQ(ui.ticker->text(), "lower") << "the information line shows the hovered control's tooltip";
    mouse(1, x, y);
    EXPECT_EQ(tracker.hotControl(), 902);
    // Release while the pressed control still exists, so that the tracker is not holding it when
    // it is deleted.
    mouse(3, x, y);
    ui.deleteControl(upper);
    ui.deleteControl(lower);
}

TEST_F(SkinMouseTest, OnlyAPressAndReleaseOnTheSameButtonRunItsCommand)
{
    SkinControl& copy = *ui.findControl(COPY);
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(findPixel(ui, copy, true, x, y));
    const std::int32_t outsideX = 700;
    const std::int32_t outsideY = 300;
    const struct {
        const char* label;
        std::int32_t pressX, pressY, releaseX, releaseY;
        int commands;
    } cases[] = {
        {"inside, then inside", x, y, x, y, 1},
        {"inside, then outside", x, y, outsideX, outsideY, 0},
        {"outside, then inside", outsideX, outsideY, x, y, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The recorder keeps adding up, so each case starts again from zero.
        recorder.commands = 0;
        mouse(1, c.pressX, c.pressY);
        // A held move halfway between the two points comes before the release, as in a real drag.
        mouse(2, (c.pressX + c.releaseX) / 2, (c.pressY + c.releaseY) / 2);
        mouse(3, c.releaseX, c.releaseY);
        EXPECT_EQ(recorder.commands, c.commands);
        EXPECT_EQ(copy.clicked, 0);
        EXPECT_EQ(copy.currentFrame, copy.state) << "no pressed picture stays behind";
    }
    // While pressed the button shows its pressed picture, off it its resting one.
    mouse(1, x, y);
    // The pressed picture is the one after the resting picture. It follows the pointer off the
    // button and back on while the press lasts.
    EXPECT_EQ(copy.currentFrame, copy.state + 1);
    mouse(2, outsideX, outsideY);
    EXPECT_EQ(copy.currentFrame, copy.state);
    mouse(2, x, y);
    EXPECT_EQ(copy.currentFrame, copy.state + 1);
    // Released outside, the press ends without running the command, as in the second case above.
    mouse(3, outsideX, outsideY);
}

// The expected state is (600 - y) * 480 / 600, with y first held to 0..600 and the result cut to a
// whole number. At y = 150 that is 450 * 480 / 600 = 360, and at 599 it is 0.8, cut to 0. Eight
// states share one picture, so 360 shows frame 45 and the top state 480 shows frame 60.
TEST_F(SkinMouseTest, AKnobDragMapsTheWindowHeightToItsRangeAndClamps)
{
    SkinControl& volume = *ui.findControl(CONTROL_ID_VOLUME);
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(findPixel(ui, volume, true, x, y));
    mouse(1, x, y);
    EXPECT_EQ(tracker.hotControl(), CONTROL_ID_VOLUME);
    EXPECT_TRUE(tracker.relativeDragRequested()) << "the knob asks for a relative drag";
    const struct {
        std::int32_t y;
        std::int32_t state;
    } cases[] = {{600, 0}, {0, 480}, {300, 240}, {150, 360}, {599, 0}, {-40, 480}, {-30000, 480}, {900, 0}, {32000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        mouse(2, x, c.y);
        EXPECT_EQ(volume.state, c.state);
        EXPECT_EQ(volume.currentFrame, c.state / 8);
        EXPECT_LE(volume.currentFrame, volume.frames) << "the picture stays in its strip";
    }
    mouse(3, x, 0);
}

TEST_F(SkinMouseTest, AKnobWithoutRangeNeitherDividesByZeroNorMoves)
{
    SkinControlDesc desc = *findSkinControlDesc(CONTROL_ID_GAIN);
    desc.id = 903;
    desc.x = 400;
    desc.y = 300;
    // First and last frame are equal, so the range a drag would be scaled by is zero. The state 56
    // set below is 7 * 8, the one value that fits frame 7.
    desc.initialFrame = 7;
    desc.frames = 7;
    SkinControl* knob = ui.createControl();
    knob->setup(desc);
    knob->state = 56;
    EXPECT_EQ(knob->knobFraction(), 0.0);
    mouse(1, 410, 310);
    ASSERT_EQ(tracker.hotControl(), 903);
    // Top, middle and bottom of the window would give different states on a knob with a range;
    // here all three must leave it alone.
    for (const std::int32_t y : {0, 300, 600})
        mouse(2, 410, y);
    EXPECT_EQ(knob->state, 56);
    EXPECT_EQ(knob->currentFrame, 7);
    mouse(3, 410, 310);
    ui.deleteControl(knob);
}

TEST_F(SkinMouseTest, TheDividerMovesVerticallyWithinItsLimits)
{
    SkinControl& divider = *ui.findControl(CONTROL_ID_TRAY_DIVIDER);
    const std::int32_t top = divider.top;
    // The divider is gripped 5 below its top and keeps that distance: with the pointer at top + 55
    // its top is at top + 50. previousTop then holds the place it left.
    mouse(1, divider.left + 20, divider.top + 5);
    EXPECT_EQ(tracker.hotControl(), CONTROL_ID_TRAY_DIVIDER);
    EXPECT_EQ(divider.currentFrame, divider.frames) << "highlighted while held";
    mouse(2, divider.left + 20, top + 5 + 50);
    EXPECT_EQ(divider.top, top + 50);
    EXPECT_EQ(divider.bottom, top + 50 + divider.height);
    EXPECT_EQ(divider.previousTop, top);
    // The pointer also goes 70 to the right here, which must not change left. The y far above the
    // window is held to minimumY, just as 4000 is held to maximumY below.
    mouse(2, divider.left + 90, -400);
    EXPECT_EQ(divider.top, divider.minimumY);
    EXPECT_EQ(divider.left, 6) << "it moves only vertically";
    mouse(2, divider.left + 20, 4000);
    EXPECT_EQ(divider.top, divider.maximumY);
    mouse(3, divider.left + 20, 4000);
    EXPECT_EQ(divider.currentFrame, divider.initialFrame);
}

TEST_F(SkinMouseTest, MovingTheDividerFiveDownRepaintsOneRectangleFromItsOldTopToItsNewBottom)
{
    // The regions are reached through dirtyRegions() and not through the fixture, so this test
    // creates and deletes them itself. The checks between are EXPECT, so a failing one still
    // reaches the deletion.
    createDirtyRegions();
    SkinControl& divider = *ui.findControl(CONTROL_ID_TRAY_DIVIDER);
    const ui::Rect before = divider.rect();
    // The press switches the divider to its held picture. The flush after it empties whatever that
    // queued, so that pending() below holds the move alone.
    mouse(1, divider.left + 20, divider.top + 5);
    (void)dirtyRegions()->flush();
    mouse(2, divider.left + 20, divider.top + 10);
    const ui::Region region = dirtyRegions()->pending();
    // One rectangle covers the old and the new place, with one extra pixel at the right and
    // bottom. A divider from 100 to 120 moved by 5 would give 100 to 126.
    EXPECT_TRUE(region.sameArea(ui::Region(ui::Rect{before.left, before.top, before.right + 1, before.bottom + 5 + 1})));
    mouse(3, divider.left + 20, divider.top + 5);
    dirtyRegions()->discard(0);
    deleteDirtyRegions();
}

TEST_F(SkinMouseTest, HoveringAButtonEntersItInTheFadeListAndLeavingFadesItBack)
{
    SkinControl& play = *ui.findControl(PLAY);
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(findPixel(ui, play, true, x, y));
    mouse(0, x, y);
    EXPECT_EQ(play.currentFrame, play.frames) << "the hover picture";
    // The direction is 1 while the hover picture fades in and -1 while it fades out; the entry in
    // the timer's list must agree with the control's field.
    EXPECT_EQ(play.hoverDirection, 1);
    EXPECT_EQ(play.hoverShown, 1);
    HoverFade entry{};
    ASSERT_TRUE(uiRefreshTimer().hoverFade(PLAY, &entry));
    EXPECT_EQ(entry.direction, 1);
    mouse(0, 700, 300);
    EXPECT_EQ(play.currentFrame, play.state);
    EXPECT_EQ(play.hoverDirection, -1);
    ASSERT_TRUE(uiRefreshTimer().hoverFade(PLAY, &entry));
    EXPECT_EQ(entry.direction, -1);
    // The fade's end clears the fields.
    ui.hoverFadeFinished(PLAY, true);
    EXPECT_EQ(play.hoverDirection, 0);
    EXPECT_EQ(play.hoverShown, 0);
    // A press takes the button out of the list.
    mouse(0, x, y);
    mouse(1, x, y);
    EXPECT_FALSE(uiRefreshTimer().hoverFade(PLAY, &entry));
    EXPECT_EQ(play.hoverShown, 0);
    mouse(3, 700, 300);
}

}  // namespace
