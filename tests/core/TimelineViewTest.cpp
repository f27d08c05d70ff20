#include "core/TimelineView.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

TimelineView view(double lower, double upper, double start, double end, int left = 100, int right = 600)
{
    TimelineView v(upper, left, right);
    EXPECT_TRUE(v.setLimits(lower, upper));
    EXPECT_TRUE(v.setVisibleRange(start, end));
    v.minWidth = 0.2;
    return v;
}

} // namespace

TEST(TimelineView, Construction)
{
    const TimelineView empty(0.0, 5, 0);
    EXPECT_EQ(empty.lowerLimit, 0.0);
    EXPECT_EQ(empty.upperLimit, 1.0);
    EXPECT_EQ(empty.leftPx, 5);
    EXPECT_EQ(empty.rightPx, 1);
    EXPECT_EQ(TimelineView(std::nan(""), 0, 10).upperLimit, 1.0);
    EXPECT_EQ(TimelineView(-3.0, 0, 10).upperLimit, 1.0);
    EXPECT_EQ(TimelineView(30.0, 0, 10).upperLimit, 30.0);
}

TEST(TimelineView, Mapping)
{
    const TimelineView v = view(0, 60, 10, 20);
    EXPECT_EQ(v.timeToPixel(15.0), 350);
    EXPECT_EQ(v.pixelToTime(100), 10.0);
    EXPECT_EQ(v.timeToPixel(10.0), 100);
    EXPECT_EQ(v.timeToPixel(20.0), 600);
    EXPECT_DOUBLE_EQ(v.pixelToTime(600), 20.0);
    EXPECT_EQ(v.timeToPixel(1e300), std::numeric_limits<std::int32_t>::max());
}

TEST(TimelineView, ZoomTable)
{
    struct Case {
        double start, end;
        int percent;
        double t, wantStart, wantEnd;
    };
    const Case cases[] = {
        {10, 20, 50, 15, 12.5, 17.5},
        {10, 20, 100, 15, 14.9, 15.1},    // stops at the minimum width
        {10, 20, 100, 12.5, 12.45, 12.65}, // t keeps its relative place (1/4)
        {10, 20, -100, 15, 5, 25},
        {10, 20, -1000, 15, 0, 60},        // wider than the limits
        {0, 0, 50, 0, 0, 0.2},             // an empty range widens to the minimum
    };
    for (const Case& c : cases) {
        TimelineView v = view(0, 60, c.start, c.end);
        v.zoomAt(c.percent, c.t);
        EXPECT_NEAR(v.viewStart, c.wantStart, 1e-9) << c.percent << " " << c.t;
        EXPECT_NEAR(v.viewEnd, c.wantEnd, 1e-9) << c.percent << " " << c.t;
    }
}

TEST(TimelineView, ClampTable)
{
    struct Case {
        double start, end, wantStart, wantEnd;
    };
    const Case cases[] = {
        {-2, 3, 0, 5}, {-10, 70, 0, 60}, {0, 80, 0, 60}, {58, 63, 55, 60}, {10, 20, 10, 20},
    };
    for (const Case& c : cases) {
        TimelineView v = view(0, 60, c.start, c.end);
        EXPECT_EQ(v.isOutsideLimits(), c.start < 0 || c.end > 60);
        v.clamp();
        EXPECT_DOUBLE_EQ(v.viewStart, c.wantStart);
        EXPECT_DOUBLE_EQ(v.viewEnd, c.wantEnd);
        EXPECT_FALSE(v.isOutsideLimits());
    }
}

TEST(TimelineView, ScrollAndCentre)
{
    TimelineView v = view(0, 60, 10, 42);
    v.scrollStep(1);
    EXPECT_DOUBLE_EQ(v.viewStart, 9.0);
    v.scrollStep(2);
    EXPECT_DOUBLE_EQ(v.viewStart, 10.0);
    v.scrollBy(-20.0);
    EXPECT_DOUBLE_EQ(v.viewStart, -10.0);
    v.scrollStep(7);  // any other direction only clamps
    EXPECT_DOUBLE_EQ(v.viewStart, 0.0);
    EXPECT_DOUBLE_EQ(v.viewEnd, 32.0);
    v.scrollPixels(250);  // half the columns: 16 s
    EXPECT_DOUBLE_EQ(v.viewStart, 16.0);
    v.centerOn(59.0);
    EXPECT_DOUBLE_EQ(v.viewStart, 28.0);
    EXPECT_DOUBLE_EQ(v.viewEnd, 60.0);
    EXPECT_DOUBLE_EQ(v.ratio(0), 28.0 / 60.0);
    EXPECT_DOUBLE_EQ(v.ratio(1), 1.0);
}

TEST(TimelineView, RefusesBadValues)
{
    TimelineView v = view(0, 60, 10, 20);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(v.setLimits(nan, 10));
    EXPECT_FALSE(v.setLimits(0, inf));
    EXPECT_FALSE(v.setLimits(10, 5));
    EXPECT_FALSE(v.setVisibleRange(20, 10));
    EXPECT_FALSE(v.setVisibleRange(nan, 10));
    EXPECT_EQ(v.upperLimit, 60.0);
    EXPECT_EQ(v.viewStart, 10.0);
    // An empty visible range maps everything to the left column.
    TimelineView flat = view(0, 0, 0, 0);
    EXPECT_EQ(flat.timeToPixel(3.0), 100);
    EXPECT_EQ(flat.ratio(0), 0.0);
    std::array<std::int32_t, 200> px{};
    std::array<MusicalTime, 200> times{};
    EXPECT_EQ(flat.gridLines(4.0, px, times, 120.0), 0);
    EXPECT_EQ(v.gridLines(4.0, px, times, nan), 0);
    EXPECT_EQ(v.gridLines(0.0, px, times, 120.0), 0);
    EXPECT_EQ(v.gridLines(-2.0, px, times, 120.0), 0);
    EXPECT_EQ(v.gridStep(nan), 1.0);
    EXPECT_EQ(v.gridStep(0.0), 1.0);
}

TEST(TimelineView, GridLines)
{
    // 120 bpm: a beat is 0.5 s. View 10..20 s on 500 columns, grid 1: lines
    // at every beat from 10.0 s, 25 px apart.
    const TimelineView v = view(0, 60, 10, 20);
    std::array<std::int32_t, 200> px{};
    std::array<MusicalTime, 200> times{};
    const std::int32_t n = v.gridLines(1.0, px, times, 120.0);
    ASSERT_EQ(n, 20);
    EXPECT_EQ(px[0], 100);
    EXPECT_EQ(px[1], 125);
    EXPECT_EQ(px[19], 575);
    EXPECT_TRUE(times[3].beatValid);
    EXPECT_EQ(times[3].wholeBeats, 23);
    // Quarter beats from a start between lines: the first stored line is the
    // first at or after the left column.
    const TimelineView w = view(0, 60, 10.01, 11.0);
    const std::int32_t m = w.gridLines(4.0, px, times, 120.0);
    ASSERT_GT(m, 0);
    EXPECT_GE(px[0], 100);
    EXPECT_EQ(times[0].wholeBeats * 4 + times[0].numerator, 20 * 4 + 1);
    // Groups of 4 beats.
    const std::int32_t g = v.gridLines(0.25, px, times, 120.0);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(px[1] - px[0], 100);
    // Never more than 200, and never more than the room given.
    const TimelineView wide = view(0, 100000, 0, 100000);
    EXPECT_EQ(wide.gridLines(64.0, px, times, 200.0), 200);
    std::array<std::int32_t, 7> fewPx{};
    EXPECT_EQ(wide.gridLines(64.0, fewPx, times, 200.0), 7);
}

TEST(TimelineView, GridStep)
{
    // 120 bpm on 10 s over 500 columns: 50 px a second, 25 px a beat. s / 8
    // beats reach 64 px at s = 32 (4 beats = 100 px; 2 beats = 50 px).
    const TimelineView v = view(0, 60, 10, 20);
    EXPECT_EQ(v.gridStep(120.0), 2.0);
    const TimelineView close = view(0, 60, 10, 10.5);  // 1000 px a second
    EXPECT_EQ(close.gridStep(120.0), 64.0 / 2.0);      // 1/4 beat = 125 px at s = 2
}
