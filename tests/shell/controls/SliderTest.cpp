// Sliders, range sliders and scroll bars: the ends' gap and pushing, drags
// of the thumb and the caps, paging, arrow steps with the refresh timer's
// auto-repeat, equal bounds, and the part pictures copied from the skin.
#include "shell/controls/Slider.h"

#include "shell/commands/DirtyRegions.h"
#include "shell/controls/SkinTables.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/UiRefreshTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// The extra distance kept between the two ends on top of the minimum gap. It makes their
// difference strictly greater than the gap instead of equal to it.
constexpr double SEPARATION = 1e-8;

// Sliders, the dirty regions, the skin UI and the refresh timer are global, so the fixture sets
// them up and clears them around each test. The tests then call the mouse handler directly with 1
// for press, 2 for move and 3 for release, and read the slider's fields.
class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both must be there before a slider is created, because creation marks the owner's area
        // for redrawing.
        createDirtyRegions();
        setSkinUi(&skin);
    }
    void TearDown() override
    {
        // Sliders are found by area id in a global list and point to this fixture's areas, so they
        // go first, while the dirty regions and the skin UI still exist. Both areas are passed
        // even though most tests use one; an area without a slider is accepted.
        for (SkinArea* area : {&horizontal, &vertical})
            Slider::destroyForArea(area);
        // Zero means that no slider repeats. A test that stopped in the middle of a press would
        // otherwise leave its area id to the next one.
        uiRefreshTimer().repeatSliderArea.store(0);
        setSkinUi(nullptr);
        deleteDirtyRegions();
    }

    // Builds a horizontal slider with two movable ends on area 90. The part list is copied from
    // the skin table into the description, and the null callback means that changes are seen only
    // in the slider's fields.
    Slider* range(double min, double max, double gap, double v0, double v1)
    {
        SliderDesc desc;
        desc.kind = SLIDER_RANGE;
        std::copy(std::begin(SKIN_SLIDER_HORIZONTAL_RANGE.parts), std::end(SKIN_SLIDER_HORIZONTAL_RANGE.parts),
                  desc.parts);
        desc.owner = &horizontal;
        desc.minimum = min;
        desc.maximum = max;
        desc.minimumGap = gap;
        desc.value0 = v0;
        desc.value1 = v1;
        return Slider::create(desc, nullptr);
    }
    // Builds a vertical scroll bar on area 91. The minimum gap is not set here, so it keeps the
    // description's default.
    Slider* scrollBar(double min, double max, double v0, double v1)
    {
        SliderDesc desc;
        desc.orientation = SLIDER_VERTICAL;
        desc.kind = SLIDER_SCROLL_BAR;
        std::copy(std::begin(SKIN_SLIDER_SCROLL_BAR.parts), std::end(SKIN_SLIDER_SCROLL_BAR.parts), desc.parts);
        desc.owner = &vertical;
        desc.minimum = min;
        desc.maximum = max;
        desc.value0 = v0;
        desc.value1 = v1;
        return Slider::create(desc, nullptr);
    }

    // The areas are members because the sliders keep pointers to them; they must outlive every
    // slider, which TearDown ensures.
    SkinUi skin;
    // A horizontal track 300 pixels long and a vertical one 300 high.
    SkinArea horizontal{90, ui::Rect{100, 500, 400, 509}, 0, 0, 0};
    SkinArea vertical{91, ui::Rect{700, 100, 709, 400}, 0, 0, 0};
};

TEST_F(SliderTest, CreationPlacesTheTrackAndTakesTheOwner)
{
    Slider* s = range(0.0, 100.0, 0.0, 0.0, 100.0);
    EXPECT_EQ(Slider::findForArea(90), s);
    EXPECT_EQ(Slider::first(), s);
    EXPECT_EQ(horizontal.state, AREA_STATE_SLIDER);
    EXPECT_EQ(s->savedOwnerState, 0);
    EXPECT_EQ(s->trackX, 100);
    // The track runs from x 100 to 400. Without the two arrows, 109 to 391 remain for the thumb,
    // and values covering the full range fill that stretch.
    EXPECT_EQ(s->trackLength[0], 300);
    EXPECT_EQ(s->pixelStart, 109) << "after the 9-pixel start arrow";
    EXPECT_EQ(s->pixelEnd, 391) << "before the 9-pixel end arrow";
    EXPECT_EQ(s->pixel0, 109);
    EXPECT_EQ(s->pixel1, 391);
    EXPECT_TRUE(dirtyRegions()->pending().contains(ui::Point{250, 504})) << "the owner is redrawn";
    Slider::destroyForArea(&horizontal);
    EXPECT_EQ(Slider::findForArea(90), nullptr);
    EXPECT_EQ(horizontal.state, AREA_STATE_SLIDER) << "the owner's state stays";
}

TEST_F(SliderTest, RangeEndsKeepTheGapAndPushEachOther)
{
    Slider* s = range(0.0, 100.0, 5.0, 10.0, 50.0);
    // The end cap dragged onto the start stops gap + 1e-8 from it.
    const std::int32_t capX = s->pixel1 - 2;
    // pixel1 is the exclusive right edge of the end cap, so two pixels before it is inside the cap
    // and the press takes hold of that part.
    Slider::onMouse(s, 1, capX, 504);
    EXPECT_EQ(s->pressed[SLIDER_PART_END_CAP], 1u);
    Slider::onMouse(s, 2, s->pixel0 - 40, 504);
    EXPECT_DOUBLE_EQ(s->value1, 10.0 + 5.0 + SEPARATION);
    EXPECT_GT(s->value1 - s->value0, 5.0);
    Slider::onMouse(s, 3, 0, 0);
    EXPECT_EQ(s->active, 0u);

    // Clamped against the maximum, the moved end pushes the other one along.
    s->value0 = 97.0;
    s->value1 = 99.0;
    // With the start at 97 and a gap of 5, the end would have to lie above 102, beyond the
    // maximum. It stops at 100, and the start moves back to just under 95 to keep the gap.
    Slider::setThumbValue(s, 1, 20.0);
    EXPECT_DOUBLE_EQ(s->value1, 100.0);
    EXPECT_DOUBLE_EQ(s->value0, 100.0 - (5.0 + SEPARATION));
}

TEST_F(SliderTest, AScrollBarDraggedPastItsMaximumKeepsItsSpan)
{
    Slider* s = scrollBar(0.0, 10.0, 2.0, 5.0);
    // The middle of the thumb is used so that the press lands on the body and not on a cap, which
    // would move one end alone.
    const std::int32_t bodyY = (s->pixel0 + s->pixel1) / 2;
    Slider::onMouse(s, 1, 704, bodyY);
    EXPECT_EQ(s->pressed[SLIDER_PART_BODY], 1u);
    // The span is 5 - 2 = 3. At the maximum the thumb rests at 7 to 10 and at the minimum at 0 to
    // 3; clamping each end separately would have shrunk it.
    Slider::onMouse(s, 2, 704, bodyY + 1000);
    EXPECT_NEAR(s->value1, 10.0, 1e-9);
    EXPECT_NEAR(s->value0, 7.0, 1e-9);
    Slider::onMouse(s, 2, 704, bodyY - 2000);
    EXPECT_NEAR(s->value0, 0.0, 1e-9);
    EXPECT_NEAR(s->value1, 3.0, 1e-9);
    Slider::onMouse(s, 3, 704, 0);
}

TEST_F(SliderTest, AHeldEndArrowStepsAtThePressThenEveryTimerTick)
{
    Slider* s = scrollBar(0.0, 1.0, 0.0, 0.2);
    // The track ends at y 400, so 396 falls on the end arrow.
    Slider::onMouse(s, 1, 704, 396);
    EXPECT_EQ(s->pressed[SLIDER_PART_END_ARROW], 1u);
    EXPECT_NEAR(s->value0, 0.02, 1e-12);
    // The press makes the first step itself and then leaves its area id with the timer, whose
    // ticks make the following ones.
    EXPECT_EQ(uiRefreshTimer().repeatSliderArea.load(), 91);
    EXPECT_EQ(s->repeating, 1u);
    // tickNow runs a tick at once, so the test needs no waiting. Each tick adds 0.02 to both
    // values and the span stays 0.2.
    uiRefreshTimer().tickNow();
    EXPECT_NEAR(s->value0, 0.04, 1e-12);
    uiRefreshTimer().tickNow();
    EXPECT_NEAR(s->value0, 0.06, 1e-12);
    EXPECT_NEAR(s->value1 - s->value0, 0.2, 1e-12);
    Slider::onMouse(s, 3, 704, 396);
    EXPECT_EQ(uiRefreshTimer().repeatSliderArea.load(), 0);
    EXPECT_EQ(s->repeating, 0u);
    uiRefreshTimer().tickNow();
    EXPECT_NEAR(s->value0, 0.06, 1e-12) << "released: no more steps";
}

TEST_F(SliderTest, APressBeyondTheThumbPagesOnceAndAgainOnEachMoveUntilTheThumbArrives)
{
    Slider* s = range(0.0, 100.0, 0.0, 10.0, 20.0);
    const std::int32_t mouseX = 380;
    Slider::onMouse(s, 1, mouseX, 504);
    EXPECT_EQ(s->pressed[SLIDER_PART_TRACK_AFTER], 1u);
    // A page is as long as the thumb's span, here 10, so the thumb moves from 10-20 to 20-30.
    EXPECT_NEAR(s->value0, 20.0, 1e-9);
    EXPECT_NEAR(s->value1, 30.0, 1e-9);
    EXPECT_EQ(uiRefreshTimer().repeatSliderArea.load(), 0) << "the track does not auto-repeat";
    uiRefreshTimer().tickNow();
    EXPECT_NEAR(s->value0, 20.0, 1e-9);
    // Counting starts at 1 for the page made by the press. The 20 moves are more than the 7 still
    // needed, so the count also shows that paging stops once the thumb is there.
    int pages = 1;
    for (int i = 0; i < 20; ++i) {
        const double before = s->value0;
        Slider::onMouse(s, 2, mouseX, 504);
        pages += s->value0 != before ? 1 : 0;
    }
    // With value1 at 100 the thumb ends at pixel 391, to the right of the mouse at 380, and
    // further moves find nothing left to page.
    EXPECT_GT(s->pixel1, mouseX) << "the thumb reached the mouse";
    EXPECT_EQ(pages, 8) << "from 10-20 one page at a time to 90-100";
    EXPECT_NEAR(s->value1, 100.0, 1e-9);
    Slider::onMouse(s, 3, mouseX, 504);
}

TEST_F(SliderTest, ASingleThumbFollowsTheMouseByItsPressOffset)
{
    SliderDesc desc;
    desc.kind = SLIDER_SINGLE;
    std::copy(std::begin(SKIN_SLIDER_HORIZONTAL_RANGE.parts), std::end(SKIN_SLIDER_HORIZONTAL_RANGE.parts), desc.parts);
    desc.owner = &horizontal;
    desc.minimum = 0.0;
    // The maximum is chosen to make one pixel equal one unit: the thumb's start can travel from
    // 109 to 391 - 30 = 361, which is 252 pixels.
    desc.maximum = 252.0;
    desc.value0 = 0.0;
    std::vector<std::int32_t> events;
    // The callback is a lambda without captures, so it reaches the test's event list through a
    // static pointer.
    static std::vector<std::int32_t>* seen = nullptr;
    seen = &events;
    Slider* s = Slider::create(desc, [](Slider*, std::int32_t event) { seen->push_back(event); });
    EXPECT_EQ(s->pixelEnd, 391 - 30) << "the thumb keeps its body's size";
    Slider::onMouse(s, 1, s->pixel0 + 5, 504);
    EXPECT_EQ(s->pressed[SLIDER_PART_BODY], 1u);
    // The thumb was held 5 pixels from its start, and that offset is kept: the mouse at 240 puts
    // the start at 235, which is 126 above 109.
    Slider::onMouse(s, 2, 109 + 5 + 126, 504);
    EXPECT_NEAR(s->value0, 126.0, 1e-9);
    EXPECT_EQ(s->pixel0, 109 + 126);
    Slider::onMouse(s, 2, 2000, 504);
    EXPECT_NEAR(s->value0, 252.0, 1e-9) << "clamped";
    Slider::onMouse(s, 3, 2000, 504);
    EXPECT_EQ(events, (std::vector<std::int32_t>{1, 2, 2, 3}));
}

TEST_F(SliderTest, EqualBoundsAndTracksWithoutRoomDoNotDivideByZero)
{
    // Equal bounds are replaced by 0 to 1 and the values by the full range, so a value's share of
    // the range can still be computed.
    Slider* s = range(5.0, 5.0, 1.0, 5.0, 5.0);
    EXPECT_DOUBLE_EQ(s->minimum, 0.0);
    EXPECT_DOUBLE_EQ(s->maximum, 1.0);
    EXPECT_DOUBLE_EQ(s->value0, 0.0);
    EXPECT_DOUBLE_EQ(s->value1, 1.0);
    EXPECT_EQ(s->pixel0, s->pixelStart) << "the whole range is shown";
    EXPECT_EQ(s->pixel1, s->pixelEnd);

    // Bounds from the user that become equal later.
    double bound = 3.0;
    // Both sources point to the same variable, so the two bounds are equal whatever it holds.
    s->minimumSource = &bound;
    s->maximumSource = &bound;
    Slider::setThumbValue(s, 0, 7.0);
    EXPECT_EQ(s->pixel0, s->pixelStart);
    EXPECT_TRUE(std::isfinite(s->value0));

    // A track no longer than its arrows.
    SkinArea tiny{92, ui::Rect{0, 0, 18, 9}, 0, 0, 0};
    SliderDesc desc;
    desc.kind = SLIDER_SCROLL_BAR;
    std::copy(std::begin(SKIN_SLIDER_HORIZONTAL_RANGE.parts), std::end(SKIN_SLIDER_HORIZONTAL_RANGE.parts), desc.parts);
    desc.owner = &tiny;
    desc.minimum = 0.0;
    desc.maximum = 1.0;
    desc.value1 = 0.5;
    Slider* t = Slider::create(desc, nullptr);
    EXPECT_EQ(t->pixelStart, t->pixelEnd);
    // The press is set by hand so that the following move runs the drag calculation on a track of
    // zero length, where a plain division would give infinity or NaN.
    t->pressed[SLIDER_PART_BODY] = 1;
    Slider::onMouse(t, 2, 50, 4);
    EXPECT_TRUE(std::isfinite(t->value0));
    EXPECT_TRUE(std::isfinite(t->value1));
    Slider::onMouse(t, 3, 50, 4);
    // This area is local and TearDown does not know it, so its slider must go before the area
    // does.
    Slider::destroyForArea(&tiny);
}

// A skin whose colour at (x, y) is x << 12 | y, so a copied pixel names its source.
TEST_F(SliderTest, DrawCopiesThePartsAndStretchesTheBody)
{
    std::vector<std::uint32_t> colour(std::size_t(SKIN_IMAGE_WIDTH) * SKIN_IMAGE_HEIGHT);
    for (std::int32_t y = 0; y < SKIN_IMAGE_HEIGHT; ++y)
        for (std::int32_t x = 0; x < SKIN_IMAGE_WIDTH; ++x)
            colour[std::size_t(y) * SKIN_IMAGE_WIDTH + std::size_t(x)] = std::uint32_t(x) << 12 | std::uint32_t(y);
    const SkinPicture picture{colour.data(), nullptr, SKIN_IMAGE_WIDTH, SKIN_IMAGE_HEIGHT};
    // The fill value cannot be mistaken for a copied pixel: its low 12 bits would name row 3757,
    // far below the last row of the skin.
    std::vector<std::uint32_t> back(800 * 600, 0xDEAD);
    const PixelView dest{back.data(), 800, 600, 800};
    auto at = [&](std::int32_t x, std::int32_t y) { return back[std::size_t(y) * 800 + std::size_t(x)]; };
    auto source = [](std::int32_t x, std::int32_t y) { return std::uint32_t(x) << 12 | std::uint32_t(y); };

    Slider* s = range(0.0, 100.0, 0.0, 25.0, 75.0);
    s->pressed[SLIDER_PART_START_ARROW] = 1;
    Slider::draw(dest, picture, *s);
    // Start arrow pressed: area 50 (18, 1380) one width to the right.
    EXPECT_EQ(at(100, 500), source(18 + 9, 1380));
    // End arrow at the far end: area 51 (36, 1380).
    EXPECT_EQ(at(391, 500), source(36, 1380));
    // The last pixel of the arrow is checked as well as the first, which fixes its size at 9 by 9
    // and shows that it is copied without scaling.
    EXPECT_EQ(at(399, 508), source(36 + 8, 1380 + 8));
    // Start cap at pixel0 (area 54), end cap ending at pixel1 (area 55).
    EXPECT_EQ(at(s->pixel0, 502), source(18, 1371 + 2));
    EXPECT_EQ(at(s->pixel1 - 1, 502), source(36 + 8, 1371 + 2));
    // The body (area 58, 30 wide) between the caps: first and last column kept.
    const std::int32_t bodyLeft = s->pixel0 + 9;
    const std::int32_t bodyRight = s->pixel1 - 9 - 1;
    EXPECT_EQ(at(bodyLeft, 503), source(117, 1383));
    EXPECT_EQ(at(bodyRight, 503), source(117 + 29, 1383));
    for (std::int32_t x = bodyLeft + 1; x < bodyRight; ++x) {
        // Shifting the row bits out leaves the source column. Inner pixels must come from columns
        // 118 to 145, so the border columns 117 and 146 are not repeated by the stretching.
        const std::uint32_t column = at(x, 503) >> 12;
        ASSERT_GE(column, 118u);
        ASSERT_LE(column, 117u + 28u);
    }
    // This is one pixel left of the start cap. With the start at 25 there is free track before it,
    // and draw must not paint there.
    EXPECT_EQ(at(bodyLeft - 10, 503), 0xDEADu) << "the track between arrow and cap is left alone";
}

// Offsets after the first pointer depend on the platform's pointer size, so those fields are
// compared by order; just the leading 32-bit fields have fixed offsets.
TEST(SliderRecord, FieldsKeepTheirOrderAndPointersArePointerWide)
{
    EXPECT_EQ(offsetof(Slider, orientation), 0u);
    EXPECT_EQ(offsetof(Slider, kind), 4u);
    EXPECT_EQ(offsetof(Slider, parts), 8u);
    const std::size_t order[] = {
        offsetof(Slider, owner), offsetof(Slider, minimum), offsetof(Slider, maximum), offsetof(Slider, minimumGap),
        offsetof(Slider, minimumGapSource), offsetof(Slider, minimumSource), offsetof(Slider, maximumSource),
        offsetof(Slider, value0), offsetof(Slider, value1), offsetof(Slider, value0Source),
        offsetof(Slider, value1Source), offsetof(Slider, pressed), offsetof(Slider, pixel0),
        offsetof(Slider, pressOffsetX), offsetof(Slider, pixelStart), offsetof(Slider, active),
        offsetof(Slider, trackX), offsetof(Slider, trackLength), offsetof(Slider, repeating),
        offsetof(Slider, savedOwnerState), offsetof(Slider, onChange), offsetof(Slider, next)};
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]) << i;
    EXPECT_EQ(sizeof(Slider::owner), sizeof(void*));
    // The last pressed entry is 4 bytes long and pixel0 follows it directly, so the array has
    // seven entries and no padding after it.
    EXPECT_EQ(offsetof(Slider, pressed[6]) + 4, offsetof(Slider, pixel0));
}

}  // namespace
