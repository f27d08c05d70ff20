// Editing envelopes in the envelope panel: presses, drags and their bounds,
// rubber bands, mAdd and mDel, knob drags, the collapse of equal values,
// the wheel's zoom steps and the tooltip.
#include "EnvelopeFixture.h"

#include "shell/commands/ControlActions.h"

#include <cmath>
#include <string>

namespace {

// Drives the envelope panel by two routes and reads back the nodes, the selection, the current
// point and the ruler. Mouse messages go to onEffectChainMouse, where 1 presses, 2 moves, 3
// releases and 13 and 14 turn the wheel; other tests begin, move and end a drag by direct calls.
// The fixture starts each test with a view of 0 to 10 s and envelopes holding just a header, 50
// for Depth and 5 for Rate. Node 0 is the header at time 0, so the first pair given to setPoints
// is node 1.
constexpr int DEPTH = 0;
constexpr int RATE = 1;

class EnvelopeEditorTest : public EnvelopeFixture {};

TEST_F(EnvelopeEditorTest, TheRulerSpansTheBoxOnThePanelColumns)
{
    EXPECT_DOUBLE_EQ(ruler().lowerLimit, 0.0);
    EXPECT_DOUBLE_EQ(ruler().upperLimit, 10.0);
    EXPECT_DOUBLE_EQ(ruler().viewStart, 0.0);
    EXPECT_DOUBLE_EQ(ruler().viewEnd, 10.0);
    EXPECT_EQ(ruler().leftPx, area.left);
    EXPECT_EQ(ruler().rightPx, area.right);
    Slider* slider = Slider::findForArea(AREA_ID_EFFECT_RULER);
    ASSERT_NE(slider, nullptr);
    EXPECT_NEAR(slider->minimumGap, 0.85 * 0.02 + 0.15, 1e-12);
    EXPECT_NEAR(Slider::thumbValue(slider, 0), 0.0, 1e-6);
    EXPECT_NEAR(Slider::thumbValue(slider, 1), 1.0, 1e-6);
}

TEST_F(EnvelopeEditorTest, APressOnAPointDragsItUpToItsNeighboursLessTheMargin)
{
    setPoints(DEPTH, 50.0f, {{2.0, 50.0f}, {4.0, 80.0f}, {6.0, 20.0f}});
    const std::int32_t x = nodeX(DEPTH, 2);
    const std::int32_t y = nodeY(DEPTH, 2);
    onEffectChainMouse(1, x, y);
    ASSERT_TRUE(pointDragActive());
    EXPECT_EQ(node(DEPTH, 2)->selected, 1);
    EXPECT_EQ(countSelectedAutomationPoints(instance), 1);
    // The pixel pressed rarely falls on exactly 4.0 s, so the small move below is measured from
    // the time of the pressed pixel, not from the node's own time.
    const double pressTime = ruler().pixelToTime(x);
    double low = 0.0;
    double high = 0.0;
    pointDragBounds(low, high);
    // Bounds are offsets from the pressed position, not times: -2 s to the node at 2 s and +2 s to
    // the one at 6 s. They leave out the 0.001 s margin, which shows in the moved times below.
    EXPECT_DOUBLE_EQ(low, 2.0 - 4.0);
    EXPECT_DOUBLE_EQ(high, 6.0 - 4.0);
    // Far to the left (beyond the panel): stops 0.001 s after the unselected neighbour.
    onEffectChainMouse(2, area.left - 50, y);
    EXPECT_NEAR(node(DEPTH, 2)->time, 2.001, 1e-9);
    EXPECT_FLOAT_EQ(node(DEPTH, 2)->value, 80.0f);
    onEffectChainMouse(2, area.right + 50, y);
    EXPECT_NEAR(node(DEPTH, 2)->time, 5.999, 1e-9);
    // A small move goes by the pointer's time.
    onEffectChainMouse(2, x + 10, y);
    // Each move counts from the press. The two clamped moves before it leave no trace, and the
    // node lands at 4 s plus the pointer's travel.
    EXPECT_NEAR(node(DEPTH, 2)->time, 4.0 + ruler().pixelToTime(x + 10) - pressTime, 1e-9);
    onEffectChainMouse(3, x + 10, y);
    EXPECT_FALSE(pointDragActive());
    EXPECT_EQ(times(DEPTH).size(), 4u);
}

TEST_F(EnvelopeEditorTest, ASelectionWithAHeaderMovesValuesOnly)
{
    setPoints(DEPTH, 50.0f, {{2.0, 60.0f}, {4.0, 70.0f}});
    node(DEPTH, 0)->selected = 1;
    node(DEPTH, 1)->selected = 1;
    const std::int32_t x = nodeX(DEPTH, 1);
    const std::int32_t y = nodeY(DEPTH, 1);
    onEffectChainMouse(1, x, y);
    // Both start at 1 so that the zeros below prove the call wrote them.
    double low = 1.0;
    double high = 1.0;
    pointDragBounds(low, high);
    // A header has to stay at time 0, so one header in the selection pins the time of every
    // selected node.
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.0);
    // 40 pixels right and 10 rows up: values rise by 10 / (h - 4) of the range.
    onEffectChainMouse(2, x + 40, y - 10);
    // Rows count downwards, so y - 10 is a rise. The press on an already selected node kept the
    // header selected too, which is why both go up by the same amount.
    const double rise = 100.0 * 10.0 / double(area.height() - 4);
    EXPECT_EQ(times(DEPTH), (std::vector<double>{0.0, 2.0, 4.0}));
    EXPECT_NEAR(node(DEPTH, 0)->value, 50.0 + rise, 1e-3);
    EXPECT_NEAR(node(DEPTH, 1)->value, 60.0 + rise, 1e-3);
    EXPECT_FLOAT_EQ(node(DEPTH, 2)->value, 70.0f);
    onEffectChainMouse(3, x + 40, y - 10);
}

// Within a run of equal values only the first and last node shape the line, so ending a drag
// removes those between. In the first case 80 drops to 50, giving 10, 50, 50, 50, 90, and the
// middle 50 goes. In the second the run starts at the header, so the header and the last node
// remain.
TEST_F(EnvelopeEditorTest, AfterADragEqualMiddleValuesCollapse)
{
    struct Case {
        const char* what;
        float header;
        std::vector<std::pair<double, float>> points;
        int dragged;  // node index
        float to;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {"three equal values become two", 10.0f, {{2.0, 50.0f}, {4.0, 80.0f}, {6.0, 50.0f}, {8.0, 90.0f}}, 2, 50.0f,
         {10.0f, 50.0f, 50.0f, 90.0f}},
        {"a run from the header keeps the header", 50.0f, {{2.0, 50.0f}, {4.0, 80.0f}, {6.0, 50.0f}}, 2, 50.0f,
         {50.0f, 50.0f}},
        {"different values stay", 10.0f, {{2.0, 50.0f}, {4.0, 80.0f}, {6.0, 50.0f}}, 2, 70.0f,
         {10.0f, 50.0f, 70.0f, 50.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPoints(DEPTH, c.header, c.points);
        node(DEPTH, c.dragged)->selected = 1;
        beginPointDrag(instance);
        // The last argument is a fraction of the knob's range, positive downwards: from 80 to 50
        // it is 0.3, which lowers the value by 30.
        movePointDrag(instance, 0.0, (double(node(DEPTH, c.dragged)->value) - c.to) / 100.0);
        endPointDrag(instance);
        EXPECT_EQ(values(DEPTH), c.expected);
        clearEnvelopeSelection(instance);
    }
}

TEST_F(EnvelopeEditorTest, DeleteKeepsHeadersAndSelectsTheFollowingPoint)
{
    setPoints(DEPTH, 50.0f, {{2.0, 60.0f}, {4.0, 70.0f}, {6.0, 80.0f}});
    // Rate has just its header, so this puts a selected header in the way of the delete; it must
    // survive and stay selected.
    selectWholeEnvelope(instance, RATE);
    node(DEPTH, 2)->selected = 1;
    effectPanelActions().deleteSelectedEnvelopePoints();
    EXPECT_EQ(values(DEPTH), (std::vector<float>{50.0f, 60.0f, 80.0f}));
    EXPECT_EQ(values(RATE), (std::vector<float>{5.0f}));
    EXPECT_EQ(node(RATE, 0)->selected, 1);
    // The point after the deleted one is selected and current.
    EXPECT_EQ(node(DEPTH, 2)->selected, 1);
    EXPECT_EQ(instance->currentPoint[DEPTH], node(DEPTH, 2));
    // Everything selected: only the headers stay.
    selectWholeEnvelope(instance, DEPTH);
    effectPanelActions().deleteSelectedEnvelopePoints();
    EXPECT_EQ(values(DEPTH), (std::vector<float>{50.0f}));
    // With no point left to follow the deleted ones, the header becomes the current point.
    EXPECT_EQ(instance->currentPoint[DEPTH], node(DEPTH, 0));
}

TEST_F(EnvelopeEditorTest, TheWheelZoomsByTwentyFiveAndMinusForty)
{
    ASSERT_TRUE(ruler().setVisibleRange(0.0, 4.0));
    const std::int32_t x = ruler().timeToPixel(2.0);
    const double t = ruler().pixelToTime(x);
    onEffectChainMouse(13, x, area.top + 10);
    // Zooming in keeps three quarters of the span: 4 s becomes 3 s.
    EXPECT_NEAR(ruler().viewEnd - ruler().viewStart, 3.0, 1e-9);
    // The time under the pointer keeps its relative place. At t = 2 it stays in the middle, so the
    // view starts at 0.5 s.
    EXPECT_NEAR((t - ruler().viewStart) / 3.0, t / 4.0, 1e-9);
    Slider* slider = Slider::findForArea(AREA_ID_EFFECT_RULER);
    ASSERT_NE(slider, nullptr);
    const double narrow = Slider::thumbValue(slider, 1) - Slider::thumbValue(slider, 0);
    onEffectChainMouse(14, x, area.top + 10);
    // Zooming out takes 1.4 times the span, 3 s to 4.2 s, so one step each way does not return to
    // the 4 s it began with.
    EXPECT_NEAR(ruler().viewEnd - ruler().viewStart, 4.2, 1e-9);
    EXPECT_GT(Slider::thumbValue(slider, 1) - Slider::thumbValue(slider, 0), narrow);
}

TEST_F(EnvelopeEditorTest, TheSliderAndTheViewMapBackAndForth)
{
    for (const auto& [start, end] : {std::pair{0.0, 10.0}, {2.5, 3.0}, {0.0, 0.2}, {9.8, 10.0}, {1.0, 7.0}}) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(ruler().setVisibleRange(start, end));
        placeRulerSlider();
        Slider* slider = Slider::findForArea(AREA_ID_EFFECT_RULER);
        ASSERT_NE(slider, nullptr);
        // Setting the range leaves the slider's thumbs where they are. Widening the view here
        // means the range checked below can only have come back from the thumbs.
        ASSERT_TRUE(ruler().setVisibleRange(0.0, 10.0));
        rulerSliderChanged(slider);
        EXPECT_NEAR(ruler().viewStart, start, 1e-6);
        EXPECT_NEAR(ruler().viewEnd, end, 1e-6);
    }
}

TEST_F(EnvelopeEditorTest, RulerLimitsMoveTheViewInside)
{
    ASSERT_TRUE(ruler().setVisibleRange(6.0, 9.0));
    setRulerLimits(0.0, 8.0);
    // The view keeps its 3 s and slides left until its end meets the limit.
    EXPECT_DOUBLE_EQ(ruler().viewStart, 5.0);
    EXPECT_DOUBLE_EQ(ruler().viewEnd, 8.0);
    setRulerLimits(0.0, 2.0);
    EXPECT_DOUBLE_EQ(ruler().viewStart, 0.0);
    // Limits narrower than the view shrink it to fit.
    EXPECT_DOUBLE_EQ(ruler().viewEnd, 2.0);
    setRulerLimits(3.0, 20.0);
    EXPECT_DOUBLE_EQ(ruler().viewStart, 3.0);
    // The span stays at the 2 s it was cut to; wider limits do not bring back the earlier 3 s.
    EXPECT_DOUBLE_EQ(ruler().viewEnd, 5.0);
}

TEST_F(EnvelopeEditorTest, APressOnEmptySpaceClearsTheSelectionAndStartsARubberBand)
{
    setPoints(DEPTH, 50.0f, {{2.0, 60.0f}, {4.0, 70.0f}, {8.0, 90.0f}});
    node(DEPTH, 3)->selected = 1;
    // Below every node, left of the first point after the header.
    const std::int32_t x = ruler().timeToPixel(1.0);
    const std::int32_t y = area.bottom - 2;
    onEffectChainMouse(1, x, y);
    EXPECT_EQ(countSelectedAutomationPoints(instance), 0);
    EXPECT_FALSE(pointDragActive());
    // The band from there to above the node at 4 s takes the nodes at 2 s and 4 s.
    onEffectChainMouse(2, ruler().timeToPixel(5.0), area.top);
    // The header at 0 s lies left of the band's start at 1 s, and node 3 at 8 s lies beyond its
    // end at 5 s.
    EXPECT_EQ(node(DEPTH, 0)->selected, 0);
    EXPECT_EQ(node(DEPTH, 1)->selected, 1);
    EXPECT_EQ(node(DEPTH, 2)->selected, 1);
    EXPECT_EQ(node(DEPTH, 3)->selected, 0);
    EXPECT_EQ(instance->currentPoint[DEPTH], node(DEPTH, 1));
    EXPECT_EQ(selectedKnob(), DEPTH);
    // Narrowing the band unselects again.
    onEffectChainMouse(2, ruler().timeToPixel(3.0), area.top);
    // The band is taken afresh from the press to the pointer, so the node at 4 s drops out when
    // the edge returns to 3 s.
    EXPECT_EQ(node(DEPTH, 2)->selected, 0);
    onEffectChainMouse(3, ruler().timeToPixel(3.0), area.top);
    EXPECT_EQ(node(DEPTH, 1)->selected, 1);
}

TEST_F(EnvelopeEditorTest, APressWithMAddArmedAddsThePointAndDragsIt)
{
    // The new point goes into the selected knob's envelope, so Rate has to be chosen before the
    // press.
    setSelectedKnob(RATE);
    effectPanelActions().armEnvelopePointAdd();
    EXPECT_TRUE(pointAddArmed());
    const std::int32_t x = ruler().timeToPixel(5.0) + 1;
    const std::int32_t rows = area.height() - 4;
    const std::int32_t y = area.top + rows - rows / 4;  // a quarter up the range
    onEffectChainMouse(1, x, y);
    EXPECT_FALSE(pointAddArmed());
    ASSERT_EQ(values(RATE).size(), 2u);
    AutomationPoint* added = node(RATE, 1);
    EXPECT_DOUBLE_EQ(added->time, ruler().pixelToTime(x));
    // The integer rows / 4 matches the row pressed, so the value is close to 2.5 but need not
    // equal it.
    EXPECT_NEAR(added->value, 10.0 * double(rows / 4) / rows, 1e-5);
    EXPECT_EQ(added->selected, 1);
    EXPECT_EQ(countSelectedAutomationPoints(instance), 1);
    EXPECT_EQ(instance->currentPoint[RATE], added);
    EXPECT_TRUE(pointDragActive());
    onEffectChainMouse(2, x + 20, y);
    // The press that adds the point also starts its drag, so a move needs no second press.
    EXPECT_NEAR(added->time, ruler().pixelToTime(x + 20), 1e-9);
    onEffectChainMouse(3, x + 20, y);
    // Without the arming, a press adds nothing.
    onEffectChainMouse(1, ruler().timeToPixel(8.0), area.top + 2);
    onEffectChainMouse(3, ruler().timeToPixel(8.0), area.top + 2);
    EXPECT_EQ(values(RATE).size(), 2u);
}

TEST_F(EnvelopeEditorTest, AKnobDragWithNoSelectionMovesTheWholeEnvelope)
{
    setPoints(DEPTH, 50.0f, {{2.0, 60.0f}, {4.0, 95.0f}});
    node(RATE, 0)->selected = 1;  // another envelope's selection does not count
    beginKnobDrag(instance, DEPTH);
    // The three Depth nodes plus the Rate header selected above.
    EXPECT_EQ(countSelectedAutomationPoints(instance), 4);
    EXPECT_EQ(instance->currentPoint[DEPTH], node(DEPTH, 0));
    EXPECT_EQ(selectedKnob(), DEPTH);
    // The knob went from 50 to 60: every point rises by 10, within the range.
    movePointDrag(instance, 0.0, (50.0 - 60.0) / 100.0);
    // Each value is cut to the range by itself: 95 would reach 105 and stops at 100, while the
    // others rise the full 10.
    EXPECT_EQ(values(DEPTH), (std::vector<float>{60.0f, 70.0f, 100.0f}));
    EXPECT_EQ(times(DEPTH), (std::vector<double>{0.0, 2.0, 4.0}));
    // Although still selected, the Rate header is left alone, since the drag belongs to Depth.
    EXPECT_FLOAT_EQ(node(RATE, 0)->value, 5.0f);
    endPointDrag(instance);
    EXPECT_FALSE(pointDragActive());
}

TEST_F(EnvelopeEditorTest, TheTooltipNamesTheKnobOfTheNodeUnderThePointer)
{
    setPoints(RATE, 5.0f, {{5.0, 2.0f}});
    const SkinTooltip* tip = effectPanelTooltip(0, AREA_ID_ENVELOPE_PANEL, nodeX(RATE, 1), nodeY(RATE, 1));
    ASSERT_NE(tip, nullptr);
    // The Rate knob has no name of its own; the text comes from the readout linked to it.
    EXPECT_EQ(std::string(tip->text), "Adjust Rate\n");
    EXPECT_EQ(tip->cursorKind, TOOLTIP_KIND_POINT);
    // Depth at 50 of 100 and Rate at 5 of 10 would put both headers on the same spot. At 30 the
    // Depth header can be hit alone.
    setPoints(DEPTH, 30.0f, {});
    tip = effectPanelTooltip(0, AREA_ID_ENVELOPE_PANEL, nodeX(DEPTH, 0), nodeY(DEPTH, 0));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(std::string(tip->text), "Adjust Depth\n");
    EXPECT_EQ(tip->cursorKind, TOOLTIP_KIND_HEADER);
    EXPECT_EQ(effectPanelTooltip(0, AREA_ID_ENVELOPE_PANEL, ruler().timeToPixel(8.0), area.top + 1), nullptr);
}

TEST_F(EnvelopeEditorTest, TheWindowRoutesPanelPressesAndTheRulerSlider)
{
    setPoints(DEPTH, 50.0f, {{2.0, 60.0f}, {4.0, 70.0f}});
    // These presses enter through the window, so they also test that it finds the panel under the
    // pointer.
    mouse(1, nodeX(DEPTH, 2), nodeY(DEPTH, 2));
    EXPECT_EQ(node(DEPTH, 2)->selected, 1);
    EXPECT_TRUE(pointDragActive());
    mouse(3, nodeX(DEPTH, 2), nodeY(DEPTH, 2));
    EXPECT_FALSE(pointDragActive());
    // The slider's end arrow scrolls a zoomed view.
    ASSERT_TRUE(ruler().setVisibleRange(0.0, 2.0));
    // The thumbs do not follow setVisibleRange by themselves; without this call the arrow would
    // scroll from the old full-width position.
    placeRulerSlider();
    ui::Rect bar;
    ASSERT_TRUE(ui.areaRect(AREA_ID_EFFECT_RULER, bar));
    mouse(1, bar.right - 2, bar.top + 4);
    mouse(3, bar.right - 2, bar.top + 4);
    EXPECT_GT(ruler().viewStart, 0.0);
    EXPECT_NEAR(ruler().viewEnd - ruler().viewStart, 2.0, 0.05);
}

}  // namespace
