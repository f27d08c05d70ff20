/*
 * Checks a time value that can hold seconds, a beat with a fraction, or both, and that converts
 * between them through its tempo. The tests anchor a time in one form and read the other; reading
 * seconds from a beat stores them and raises their valid flag, while the anchor stays with the
 * beat. The anchor decides what a plain tempo change preserves. Except where a test changes the
 * tempo, valid conversions run at 120 bpm, so one beat lasts 0.5 s.
 */
#include "core/MusicalTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

MusicalTime at(double bpm, double grid)
{
    MusicalTime t;
    // EXPECT rather than ASSERT: GoogleTest's fatal macros return without a value, so they do not
    // compile in a function that returns one.
    EXPECT_TRUE(t.setTempo(bpm, grid));
    return t;
}

} // namespace

TEST(MusicalTime, InitialState)
{
    const MusicalTime t;
    EXPECT_EQ(t.secondsValue, 0.0);
    EXPECT_EQ(t.wholeBeats, 0);
    EXPECT_EQ(t.numerator, 0);
    EXPECT_EQ(t.denominator, 2);
    EXPECT_FALSE(t.tempoValid);
    EXPECT_FALSE(t.secondsValid);
    EXPECT_FALSE(t.beatValid);
    EXPECT_TRUE(t.anchoredInSeconds);
    // The -1.0 is a marker: a refused read must leave the caller's variable as it was, not write a
    // default into it.
    double s = -1.0;
    EXPECT_FALSE(t.seconds(s));
    EXPECT_EQ(s, -1.0);
    std::int32_t b, n, d;
    EXPECT_FALSE(t.beat(b, n, d));
}

TEST(MusicalTime, QuantizeTable)
{
    struct Case {
        double bpm, grid, seconds;
        std::int32_t beats, num, den;
        double back;
    };
    const Case cases[] = {
        {120, 4, 1.3, 2, 2, 4, 1.25},     // 2/4 is nearer to 0.6 than 3/4
        {120, 4, 1.99, 4, 0, 4, 2.0},     // k = grid: up to the next beat
        {120, 1, 1.3, 3, 0, 1, 1.5},      // nearest beat: trunc(2.6 + 0.5)
        {120, 0.25, 1.3, 4, 0, 1, 2.0},   // groups of 4 beats: trunc(2.6 + 2) = 4
        {120, 4, 0.625 / 2, 0, 2, 4, 0.25}, // b = 0.625: tie between 2/4 and 3/4 goes to 2/4
        {120, 64, 1.26, 2, 33, 64, 2.515625 / 2},
        {120, 8, 0.0, 0, 0, 8, 0.0},
    };
    // Each row goes both ways. With grid 64, 1.26 s is 2.52 beats; 0.52 x 64 = 33.28 gives 33/64,
    // and 2.515625 beats read back as 1.2578125 s.
    for (const Case& c : cases) {
        MusicalTime t = at(c.bpm, c.grid);
        ASSERT_TRUE(t.setSecondsQuantized(c.seconds));
        EXPECT_TRUE(t.beatValid);
        EXPECT_FALSE(t.secondsValid);
        EXPECT_FALSE(t.anchoredInSeconds);
        std::int32_t b, n, d;
        ASSERT_TRUE(t.beat(b, n, d));
        EXPECT_EQ(b, c.beats) << c.seconds;
        EXPECT_EQ(n, c.num) << c.seconds;
        EXPECT_EQ(d, c.den) << c.seconds;
        double s;
        // Snapping leaves the seconds invalid, so this read has to derive them from the beat. That
        // is why 1.3 s comes back as 1.25 in the first row.
        ASSERT_TRUE(t.seconds(s));
        EXPECT_DOUBLE_EQ(s, c.back) << c.seconds;
        EXPECT_TRUE(t.secondsValid);
    }
}

TEST(MusicalTime, SetBeatAndConversions)
{
    MusicalTime t = at(120, 4);
    // A denominator of 0 is stored as 1, which keeps the fraction divisible when the beat is later
    // turned into seconds.
    t.setBeat(1, 0, 0);
    EXPECT_EQ(t.denominator, 1);
    t.setBeat(3, 1, 4);
    double s;
    ASSERT_TRUE(t.seconds(s));
    EXPECT_DOUBLE_EQ(s, 3.25 / 2.0);
    EXPECT_FALSE(t.anchoredInSeconds);

    // A beat can be set and read without a tempo; only the conversion to seconds needs one and is
    // refused.
    MusicalTime noTempo;
    noTempo.setBeat(2, 0, 1);
    EXPECT_FALSE(noTempo.seconds(s));
    std::int32_t b, n, d;
    EXPECT_TRUE(noTempo.beat(b, n, d));
    EXPECT_EQ(b, 2);
}

TEST(MusicalTime, TempoChangeKeepsBeatsOrSeconds)
{
    // Set in seconds, then a new bpm: no valid form is left.
    MusicalTime secs = at(120, 4);
    ASSERT_TRUE(secs.setSeconds(1.0));
    ASSERT_TRUE(secs.setTempo(60, 4));
    double s;
    EXPECT_FALSE(secs.seconds(s));

    // The same bpm keeps the seconds.
    MusicalTime same = at(120, 4);
    ASSERT_TRUE(same.setSeconds(1.0));
    // The grid alone changes here, from 4 to 8. Seconds depend on the bpm, so they must survive.
    ASSERT_TRUE(same.setTempo(120, 8));
    ASSERT_TRUE(same.seconds(s));
    EXPECT_EQ(s, 1.0);

    // Beat-anchored: setTempo keeps the beat, the seconds follow.
    MusicalTime beats = at(120, 4);
    beats.setBeat(6, 0, 4);
    ASSERT_TRUE(beats.seconds(s));
    EXPECT_DOUBLE_EQ(s, 3.0);
    // Halving the bpm doubles the beat's length: 6 beats go from 3 s to 6 s, so seconds cached at
    // the old tempo must not be returned.
    ASSERT_TRUE(beats.setTempo(60, 4));
    ASSERT_TRUE(beats.seconds(s));
    EXPECT_DOUBLE_EQ(s, 6.0);

    // setTempoQuantized keeps the position in seconds, snapped.
    MusicalTime q = at(120, 4);
    q.setBeat(6, 0, 4);
    ASSERT_TRUE(q.seconds(s));
    // Unlike setTempo on the same beat, this holds the 3.0 s and works out a new beat: at 60 bpm
    // they are 3 beats, not 6.
    ASSERT_TRUE(q.setTempoQuantized(60, 4));
    ASSERT_TRUE(q.seconds(s));
    EXPECT_DOUBLE_EQ(s, 3.0);
    EXPECT_EQ(q.wholeBeats, 3);
}

TEST(MusicalTime, RefusesBadTempoGridAndSeconds)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double bpm, grid;
    };
    const Case bad[] = {{nan, 4}, {120, nan}, {0, 4}, {-120, 4}, {120, 0}, {120, -1},
                        {inf, 4}, {120, inf}, {120, 1e9}, {120, 1e-9}};
    // NaN, infinite, zero and negative values are refused, and so are finite grids as extreme as
    // 1e9 and 1e-9. Starting from 100 and 8, which no row uses, shows that a refusal changes
    // neither field, even when the other argument was valid.
    for (const Case& c : bad) {
        MusicalTime t = at(100, 8);
        EXPECT_FALSE(t.setTempo(c.bpm, c.grid)) << c.bpm << " " << c.grid;
        EXPECT_FALSE(t.setTempoQuantized(c.bpm, c.grid));
        EXPECT_EQ(t.bpm, 100.0);
        EXPECT_EQ(t.grid, 8.0);
    }
    MusicalTime t = at(100, 8);
    ASSERT_TRUE(t.setSeconds(2.0));
    // A refused value must not disturb the seconds already held, whichever setter was called.
    EXPECT_FALSE(t.setSeconds(nan));
    EXPECT_FALSE(t.setSecondsQuantized(inf));
    double s;
    ASSERT_TRUE(t.seconds(s));
    EXPECT_EQ(s, 2.0);
    // Extreme but finite seconds saturate instead of overflowing.
    ASSERT_TRUE(t.setSecondsQuantized(1e300));
    EXPECT_EQ(t.wholeBeats, 2147483647);
}

TEST(MusicalTime, Comparisons)
{
    MusicalTime a = at(120, 4);
    MusicalTime b = at(120, 4);
    ASSERT_TRUE(a.setSeconds(1.0));
    b.setBeat(2, 0, 4);  // 1.0 s
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.lessThan(b));
    EXPECT_TRUE(a.greaterOrEqual(b));
    // 2 1/4 beats are 1.125 s, just past a's 1.0 s.
    b.setBeat(2, 1, 4);
    EXPECT_TRUE(a.lessThan(b));
    EXPECT_TRUE(b.greaterThan(a));
    EXPECT_TRUE(b.secondsValid);  // cached by the comparison

    EXPECT_TRUE(a.isBefore(1.5));
    EXPECT_FALSE(a.isAfter(1.5));
    EXPECT_TRUE(a.isAtOrBefore(1.0));
    EXPECT_FALSE(a.isAtOrBefore(0.5));

    // With no readable time both strict comparisons are false, yet isAtOrBefore is true: it
    // answers as the negation of isAfter, not as "before or equal".
    const MusicalTime none;
    EXPECT_FALSE(none.isBefore(3.0));
    EXPECT_FALSE(none.isAfter(3.0));
    EXPECT_TRUE(none.isAtOrBefore(3.0));
}

TEST(MusicalTime, AddSeconds)
{
    MusicalTime t = at(120, 4);
    t.setBeat(2, 0, 4);
    // The sum is made in seconds, 1.0 + 0.5, so the old beat becomes invalid although the time
    // stays anchored in beats.
    t.addSeconds(0.5);
    EXPECT_FALSE(t.beatValid);
    EXPECT_FALSE(t.anchoredInSeconds);
    double s;
    ASSERT_TRUE(t.seconds(s));
    EXPECT_DOUBLE_EQ(s, 1.5);
}

TEST(MusicalTime, Difference)
{
    MusicalTime a = at(120, 4);
    MusicalTime b = at(120, 4);
    // 3 1/4 less 1 3/4 needs a borrow: 1/4 - 3/4 is -2/4, so one whole beat is taken to leave 1
    // and 2/4. The fraction is not reduced to 1/2.
    a.setBeat(3, 1, 4);
    b.setBeat(1, 3, 4);
    double s;
    ASSERT_TRUE(a.seconds(s));  // caches this time's seconds
    const MusicalTime d = a.difference(b);
    EXPECT_EQ(d.wholeBeats, 1);
    EXPECT_EQ(d.numerator, 2);
    EXPECT_EQ(d.denominator, 4);
    EXPECT_FALSE(d.anchoredInSeconds);
    // Its seconds are those of the difference, not a's cached ones.
    ASSERT_TRUE(d.seconds(s));
    EXPECT_DOUBLE_EQ(s, 0.75);

    MusicalTime e = at(120, 4);
    MusicalTime f = at(120, 4);
    ASSERT_TRUE(e.setSeconds(5.0));
    f.setBeat(2, 0, 4);  // seconds not yet cached: 1.0
    std::int32_t wb, n, den;
    // Reading the beat gives e both forms, yet the difference must still follow its anchor: 5.0 s
    // - 1.0 s = 4.0 s, which is 8 beats.
    ASSERT_TRUE(e.beat(wb, n, den));
    const MusicalTime g = e.difference(f);
    EXPECT_TRUE(g.anchoredInSeconds);
    ASSERT_TRUE(g.seconds(s));
    EXPECT_DOUBLE_EQ(s, 4.0);
    ASSERT_TRUE(g.beat(wb, n, den));
    EXPECT_EQ(wb, 8);
}

TEST(MusicalTime, NonFiniteSumsAndRawNanAreContained)
{
    MusicalTime t = at(120, 4);
    ASSERT_TRUE(t.setSeconds(2.0));
    t.addSeconds(std::numeric_limits<double>::infinity());
    t.addSeconds(std::nan(""));
    t.addSeconds(1.7e308);
    // The first 1.7e308 still fits a double; adding it again would overflow to infinity, so this
    // addition is dropped and the earlier sum stays.
    t.addSeconds(1.7e308);
    double s;
    ASSERT_TRUE(t.seconds(s));
    EXPECT_EQ(s, 2.0 + 1.7e308);
    // A NaN written into the fields directly compares as 0.
    MusicalTime raw = at(120, 4);
    // Writing the fields skips the check in setSeconds, which would have refused the NaN.
    raw.secondsValue = std::nan("");
    raw.secondsValid = true;
    MusicalTime zero = at(120, 4);
    ASSERT_TRUE(zero.setSeconds(0.0));
    EXPECT_TRUE(raw.equals(zero));
    EXPECT_FALSE(raw.lessThan(zero));
}
