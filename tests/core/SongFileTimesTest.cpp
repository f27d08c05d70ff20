// The times a song file holds: what the writer stores is what reading it
// back gives, for markers and box times set the ways the editors set them.
#include "core/SongFileTimes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

double secondsOf(const MusicalTime& t) {
    double s = -1.0;
    EXPECT_TRUE(t.seconds(s));
    return s;
}

MusicalTime at(double bpm, double grid) {
    MusicalTime t;
    EXPECT_TRUE(t.setTempo(bpm, grid));
    return t;
}

// The marker reading `stored` gives, at `bpm`.
MusicalTime loadedMarker(double bpm, double stored) {
    MusicalTime m;
    EXPECT_TRUE(loadMarkerTime(m, bpm, stored));
    return m;
}

bool sameRecord(const TimeRecord& a, const TimeRecord& b) {
    return a.wholeBeats == b.wholeBeats && a.numerator == b.numerator && a.denominator == b.denominator &&
           std::bit_cast<std::uint64_t>(a.seconds) == std::bit_cast<std::uint64_t>(b.seconds);
}

}  // namespace

TEST(SongFileTimes, LoadedMarkersSnapToA64thBeatAnchoredInBeats) {
    MusicalTime m;
    ASSERT_TRUE(loadMarkerTime(m, 120.0, 1.26));   // 2.52 beats: 2 + 33/64
    EXPECT_FALSE(m.anchoredInSeconds);
    std::int32_t b = 0, n = 0, d = 0;
    ASSERT_TRUE(m.beat(b, n, d));
    EXPECT_EQ(b, 2);
    EXPECT_EQ(n, 33);
    EXPECT_EQ(d, 64);
    EXPECT_EQ(secondsOf(m), (2.0 + 33.0 / 64.0) / (120.0 * 0.016666666666666666));
    // A damaged time leaves the marker's place, at the file's tempo.
    MusicalTime kept = at(125.0, 8.0);
    ASSERT_TRUE(kept.setSecondsQuantized(3.0));
    const double before = secondsOf(kept);
    for (double bad : {-1.0, std::nan(""), HUGE_VAL}) {
        MusicalTime k = kept;
        EXPECT_FALSE(loadMarkerTime(k, 125.0, bad));
        EXPECT_EQ(secondsOf(k), before);
    }
}

TEST(SongFileTimes, StoredMarkerSecondsAreThoseReadBack) {
    struct Case {
        const char* what;
        double bpm;
        MusicalTime marker;
    };
    std::vector<Case> cases;
    {
        MusicalTime m = at(125.0, 8.0);   // a new song's right marker
        EXPECT_TRUE(m.setSecondsQuantized(7.68));
        cases.push_back({"new song", 125.0, m});
    }
    {
        // Dragged on the ruler (set in seconds, snapped to the song grid),
        // then the tempo fell: it moves with the time scale, off the grid.
        MusicalTime m = at(125.0, 8.0);
        EXPECT_TRUE(m.setSeconds(2.345));
        EXPECT_TRUE(m.setTempoQuantized(125.0, 8.0));
        const double s = secondsOf(m);
        EXPECT_TRUE(m.setTempo(97.0, 8.0));
        EXPECT_TRUE(m.setSeconds(s * (125.0 / 97.0)));
        cases.push_back({"dragged, then a tempo change", 97.0, m});
    }
    {
        MusicalTime m = at(133.0, 8.0);   // set from a frame position
        EXPECT_TRUE(m.setSeconds(123457.0 / 44100.0));
        cases.push_back({"frames", 133.0, m});
    }
    {
        MusicalTime m = at(90.0, 8.0);   // whole beats, as a loop's end
        m.setBeat(4, 0, 1);
        cases.push_back({"whole beats", 90.0, m});
    }
    cases.push_back({"left marker at 0", 125.0, at(125.0, 8.0)});
    EXPECT_TRUE(cases.back().marker.setSecondsQuantized(0.0));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double stored = storedMarkerSeconds(c.marker, c.bpm);
        EXPECT_NEAR(stored, secondsOf(c.marker), 60.0 / c.bpm / 128.0) << "within half a 64th of a beat";
        const MusicalTime loaded = loadedMarker(c.bpm, stored);
        EXPECT_EQ(secondsOf(loaded), stored) << "read back as stored";
        EXPECT_EQ(storedMarkerSeconds(loaded, c.bpm), stored) << "stored again the same";
    }
}

TEST(SongFileTimes, MarkersOnTheGridKeepTheirSecondsAndAnySnapIsStable) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> tempo(50.0, 200.0);
    std::uniform_int_distribution<std::int32_t> beats(0, 5000);
    std::uniform_int_distribution<std::int32_t> sixtyFourths(0, 63);
    std::uniform_real_distribution<double> seconds(0.0, 3000.0);
    for (int i = 0; i < 20000; ++i) {
        const double bpm = i % 4 == 0 ? 125.0 : tempo(random);
        // On the 1/64-beat grid (every power-of-two grid of the editors is):
        // the seconds are stored untouched.
        MusicalTime onGrid = at(bpm, 64.0);
        onGrid.setBeat(beats(random), sixtyFourths(random), 64);
        const double own = secondsOf(onGrid);
        ASSERT_EQ(storedMarkerSeconds(onGrid, bpm), own) << "bpm " << bpm;
        // Anywhere: one snap, then the stored value reads back as itself.
        MusicalTime anywhere = at(bpm, 8.0);
        ASSERT_TRUE(anywhere.setSeconds(seconds(random)));
        const double stored = storedMarkerSeconds(anywhere, bpm);
        ASSERT_EQ(secondsOf(loadedMarker(bpm, stored)), stored) << "bpm " << bpm;
    }
}

TEST(SongFileTimes, StoredBoxTimesAreTheBoxesOwnForms) {
    constexpr double BPM = 125.0;
    constexpr double GRID = 8.0;
    struct Case {
        const char* what;
        MusicalTime time;
        std::int32_t wholeBeats, numerator, denominator;   // expected record
    };
    std::vector<Case> cases;
    {
        MusicalTime t = at(BPM, GRID);   // dropped on the song grid: 2 + 3/8 beats
        EXPECT_TRUE(t.setSecondsQuantized(2.375 * 60.0 / BPM));
        cases.push_back({"dropped on the grid", t, 2, 3, 8});
    }
    {
        MusicalTime t = at(BPM, GRID);   // moved on the fine grid: 2 + 5/64
        EXPECT_TRUE(t.setSeconds(1.0));
        EXPECT_TRUE(t.setTempoQuantized(BPM, 64.0));
        cases.push_back({"fine move", t, 2, 5, 64});
    }
    {
        MusicalTime t = at(BPM, 32.0);   // placed while the view showed 1/32
        EXPECT_TRUE(t.setSecondsQuantized(3.0 / 32.0 * 60.0 / BPM));
        cases.push_back({"placed on a finer view grid", t, 0, 3, 32});
    }
    {
        MusicalTime t = at(BPM, GRID);   // an end set in seconds
        EXPECT_TRUE(t.setSeconds(1.5));
        cases.push_back({"end in seconds", t, 3, 1, 8});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double own = secondsOf(c.time);
        const TimeRecord stored = storedBoxTime(c.time);
        EXPECT_EQ(stored.seconds, own) << "the position is stored as it is";
        EXPECT_EQ(stored.wholeBeats, c.wholeBeats);
        EXPECT_EQ(stored.numerator, c.numerator);
        EXPECT_EQ(stored.denominator, c.denominator);
        MusicalTime loaded;
        ASSERT_TRUE(loadBoxTime(loaded, BPM, GRID, stored.seconds));
        EXPECT_TRUE(loaded.anchoredInSeconds);
        // Read back, the box is on the song's grid; from there on every save is the same.
        const TimeRecord again = storedBoxTime(loaded);
        EXPECT_EQ(again.seconds, stored.seconds);
        MusicalTime reloaded;
        ASSERT_TRUE(loadBoxTime(reloaded, BPM, GRID, again.seconds));
        EXPECT_TRUE(sameRecord(storedBoxTime(reloaded), again)) << "stored again the same";
    }
}

TEST(SongFileTimes, ATimeWithoutSecondsIsStoredAsItIs) {
    MusicalTime none;   // no valid form, no tempo
    none.wholeBeats = 3;
    none.numerator = 1;
    const TimeRecord r = storedBoxTime(none);
    EXPECT_EQ(r.seconds, 0.0);
    EXPECT_EQ(r.wholeBeats, 3);
    EXPECT_EQ(r.numerator, 1);
    EXPECT_EQ(r.denominator, 2);
    EXPECT_EQ(storedMarkerSeconds(none, 125.0), 0.0);
    // A refused tempo still takes the seconds, as the reader always did.
    MusicalTime t;
    EXPECT_FALSE(loadBoxTime(t, 0.0, 8.0, 2.0));
    EXPECT_EQ(t.secondsValue, 2.0);
    EXPECT_TRUE(t.anchoredInSeconds);
}
