// Track rows, drops from the tray and the view settings a song file brings.
#include "SongEditorFixture.h"

#include <cmath>
#include <limits>

using editortest::log;
using editortest::SongEditorFixture;

namespace {

class SongEditorLayoutTest : public SongEditorFixture {
protected:
    // The value last is one past the final visible track. The layout may correct both numbers, so
    // the song can hold others than those passed in.
    void show(int32_t first, int32_t last)
    {
        song->firstVisibleTrack = first;
        song->lastVisibleTrack = last;
        SongEditor::layoutTrackRows();
    }
};

TEST_F(SongEditorLayoutTest, RowsTileTheAreaWithTheRoundingCarried)
{
    struct Case {
        int32_t visible;
        int32_t minHeight;
        int32_t maxHeight;
        int32_t lastBottom;
    };
    // The area is 400 pixels high from y 80. Six rows come to 66.67 each, so heights are 66 or 67
    // and the last row ends at 479; dropping the fraction in each row would end at 80 + 6 * 66 =
    // 476. Seven rows of 57 make 399 and also end at 479.
    const Case cases[] = {{16, 25, 25, 480}, {6, 66, 67, 479}, {7, 57, 57, 479}, {4, 100, 100, 480}};
    for (const Case& c : cases) {
        show(0, c.visible);
        int32_t expectedTop = 80;
        for (int32_t i = 0; i < c.visible; ++i) {
            const Track& t = song->tracks[std::size_t(i)];
            // Each top must equal the bottom of the row before, so there is neither a gap nor an
            // overlap for a mouse position to fall into.
            EXPECT_EQ(t.rowTop, expectedTop) << c.visible << " rows, row " << i;
            EXPECT_GE(t.rowHeight, c.minHeight) << c.visible << " rows, row " << i;
            EXPECT_LE(t.rowHeight, c.maxHeight) << c.visible << " rows, row " << i;
            expectedTop = t.rowTop + t.rowHeight;
        }
        EXPECT_EQ(expectedTop, c.lastBottom) << c.visible << " rows";
    }
}

TEST_F(SongEditorLayoutTest, HiddenTracksKeepTheirLastRows)
{
    show(0, 16);
    // Eight visible rows are 50 high. Tracks 0 to 3 and 12 to 15 are now hidden and keep the
    // 25-pixel rows of the first layout, so a row's position means something only while its track
    // is visible.
    show(4, 12);
    EXPECT_EQ(song->tracks[4].rowTop, 80);
    EXPECT_EQ(song->tracks[4].rowHeight, 50);
    for (int32_t i : {0, 3, 12, 15}) {
        EXPECT_EQ(song->tracks[std::size_t(i)].rowTop, 80 + 25 * i) << i;
        EXPECT_EQ(song->tracks[std::size_t(i)].rowHeight, 25) << i;
    }
}

TEST_F(SongEditorLayoutTest, StoredViewSettingsAreBroughtIntoRange)
{
    struct Case {
        int32_t first;
        int32_t last;
        int32_t wantFirst;
        int32_t wantLast;
    };
    // A range keeps its width where it can: -3 to 2 is five tracks and moves to 0 to 5. Fewer than
    // four tracks are widened to four, and more than 16 are cut to the song. In the last case the
    // width does not fit in 32 bits, so a plain subtraction would overflow.
    const Case cases[] = {
        {14, 15, 12, 16},  // one track: widened to four, inside the song
        {-3, 2, 0, 5},
        {-3, -1, 0, 4},
        {0, 40, 0, 16},
        {10, 5, 10, 14},   // inverted
        {3, 9, 3, 9},      // already fine
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 16},
    };
    for (const Case& c : cases) {
        show(c.first, c.last);
        EXPECT_EQ(song->firstVisibleTrack, c.wantFirst) << c.first << ".." << c.last;
        EXPECT_EQ(song->lastVisibleTrack, c.wantLast) << c.first << ".." << c.last;
        // Rows are never higher than a quarter of the area (the waveform buffer's bound).
        for (int32_t i = song->firstVisibleTrack; i < song->lastVisibleTrack; ++i)
            EXPECT_LE(song->tracks[std::size_t(i)].rowHeight, record.mainHeight / 4 + 1);
    }
    // Each pair is the stored grid and the one wanted. 0.25 and 16 are kept, while 3, zero, a
    // negative number, NaN and 4096 fall back to 8.
    const float grids[][2] = {{3.0f, 8.0f}, {0.0f, 8.0f}, {-4.0f, 8.0f}, {0.25f, 0.25f}, {16.0f, 16.0f},
                              {std::numeric_limits<float>::quiet_NaN(), 8.0f}, {4096.0f, 8.0f}};
    for (const auto& g : grids) {
        song->grid = g[0];
        // snapGrid is asked before sanitizeSong has corrected the song, so snapping must already
        // use the fallback with the bad value still stored.
        EXPECT_EQ(SongEditor::snapGrid(*song), double(g[1])) << g[0];
        (void)SongEditor::sanitizeSong(*song);
        EXPECT_EQ(song->grid, g[1]) << g[0];
    }
    song->view.viewStart = std::numeric_limits<double>::quiet_NaN();
    song->view.upperLimit = std::numeric_limits<double>::infinity();
    // The result tells whether anything had to be changed: true for the NaN start and the infinite
    // limit, then false for the second call, which finds the song already in range.
    EXPECT_TRUE(SongEditor::sanitizeSong(*song));
    EXPECT_TRUE(std::isfinite(song->view.upperLimit));
    EXPECT_LE(song->view.viewStart, song->view.viewEnd);
    EXPECT_FALSE(SongEditor::sanitizeSong(*song));
}

TEST_F(SongEditorLayoutTest, ADropStartsOnTheNearerGridLine)
{
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    ASSERT_TRUE(song->view.setVisibleRange(0.0, 10.0));
    song->grid = 8.0f;
    // Grid 8 puts eight lines in a beat; at 120 beats a minute they would be 0.0625 s apart.
    const double step = 60.0 / song->bpm / 8.0;
    for (int32_t x : {150, 171, 172, 200, 333, 612, 780}) {
        const double t = song->view.pixelToTime(x);
        const double nearest = std::round(t / step) * step;
        // Halfway between two lines either one would be nearest, and the expected start would hang
        // on rounding, so such a column may not be used here.
        ASSERT_NE(std::fabs(t - nearest), step / 2) << "a column exactly between two lines";
        Sample* sample = makeSample(1.0);
        ASSERT_EQ(SongEditor::dropSampleAt(sample, x, rowMiddle(2)), 1);
        const SampleBox* box = song->firstSelectedBox();
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(startOf(box), nearest, 1e-9) << "x " << x << " time " << t;
        EXPECT_NEAR(endOf(box) - startOf(box), 1.0, 1e-9);
        EXPECT_DOUBLE_EQ(box->speed, 1.0);
        // The new box is moving already, with the press at the drop point.
        EXPECT_EQ(SongEditor::state().moveArmed, 1);
        EXPECT_EQ(SongEditor::state().moveStarted, 1);
        EXPECT_EQ(SongEditor::state().pressX, x);
    }
    // The seven drops all stay on the track although their 1-second boxes overlap, and only the
    // newest is selected, which is why firstSelectedBox finds it in the loop.
    EXPECT_EQ(song->tracks[2].count(), 7);
    EXPECT_EQ(song->selectedBoxCount(), 1);
}

TEST_F(SongEditorLayoutTest, DropsSnapToTheGridThePaintingLastSet)
{
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    struct Case {
        double width;  // visible seconds
    };
    for (const Case c : {Case{2.0}, Case{10.0}, Case{60.0}}) {
        ASSERT_TRUE(song->view.setVisibleRange(0.0, c.width));
        // A known value goes in first; painting must replace it with the grid that fits the
        // visible width, even with null passed for both arguments.
        song->grid = 1.0f;
        SongEditor::paintTrackArea(nullptr, nullptr);
        const double grid = song->view.gridStep(song->bpm);
        EXPECT_EQ(double(song->grid), grid) << c.width;
        // Both forms give the same length. A grid of 8 means lines an eighth of a beat apart, and
        // 0.25 means one line every four beats.
        const double step = grid >= 1.0 ? 60.0 / song->bpm / grid : 60.0 / song->bpm * (1.0 / grid);
        const double t = song->view.pixelToTime(377);
        Sample* sample = makeSample(0.5);
        ASSERT_EQ(SongEditor::dropSampleAt(sample, 377, 90), 1);
        EXPECT_NEAR(startOf(song->firstSelectedBox()), std::round(t / step) * step, 1e-9) << c.width;
        song->clear();
    }
}

TEST_F(SongEditorLayoutTest, ADropLandsOnTheRowUnderIt)
{
    struct Case {
        int32_t first;
        int32_t last;
        int32_t y;
        int32_t track;
    };
    // Seven rows end at 80 + 7 * 57 = 479, so y 479 is already past them and goes to the last one.
    // With sixteen rows of 25 the first covers 80 to 104, and with eight rows of 50 starting at
    // track 8, y 130 is the first pixel of track 9.
    const Case cases[] = {
        {0, 7, 479, 6},    // the last pixel row of seven rows of 57
        {0, 7, 80, 0},
        {0, 16, 104, 0},
        {0, 16, 105, 1},
        {8, 16, 479, 15},
        {8, 16, 130, 9},
    };
    for (const Case& c : cases) {
        show(c.first, c.last);
        Sample* sample = makeSample(1.0);
        ASSERT_EQ(SongEditor::dropSampleAt(sample, 300, c.y), 1);
        const SampleBox* box = song->firstSelectedBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(song->tracks[std::size_t(c.track)].count(), 1) << c.y;
        song->clear();
    }
}

TEST_F(SongEditorLayoutTest, TheFirstDropHandsTheSamplesTempoToTheSong)
{
    // Analysed: at once.
    Sample* analysed = makeSample(2.0, true, 100.0, true);
    ASSERT_EQ(SongEditor::dropSampleAt(analysed, 300, 90), 1);
    EXPECT_DOUBLE_EQ(song->bpm, 100.0);
    EXPECT_EQ(analysed->firstTempo, 0);

    // A drop into a song that holds boxes sets nothing.
    Sample* second = makeSample(2.0, true, 150.0, false);
    // The sample knows a tempo of 150, yet the song keeps 100 because it already holds a box, and
    // the sample is not marked to hand its tempo over later.
    ASSERT_EQ(SongEditor::dropSampleAt(second, 400, 90), 1);
    EXPECT_DOUBLE_EQ(song->bpm, 100.0);
    EXPECT_EQ(second->firstTempo, 0);

    // Not analysed yet: the analysis hands it over when it ends.
    song->clear();
    // Clearing the song removes its boxes but keeps the tempo of 100, so this drop counts as a
    // first one again. Without an analysis there is no tempo to take yet, and firstTempo marks the
    // sample for later.
    Sample* fresh = makeSample(2.0, true, 0.0, false);
    ASSERT_EQ(SongEditor::dropSampleAt(fresh, 300, 90), 1);
    EXPECT_DOUBLE_EQ(song->bpm, 100.0);
    EXPECT_EQ(fresh->firstTempo, 1);
}

TEST_F(SongEditorLayoutTest, ADroppedBoxFollowsTheMouseUntilTheRelease)
{
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    ASSERT_TRUE(song->view.setVisibleRange(0.0, 10.0));
    song->grid = 8.0f;
    const double step = 60.0 / song->bpm / 8.0;
    Sample* sample = makeSample(1.0);
    ASSERT_EQ(SongEditor::dropSampleAt(sample, 300, rowMiddle(1)), 1);
    SampleBox* box = song->firstSelectedBox();
    ASSERT_NE(box, nullptr);
    // The drop snapped the start to the grid, so it need not match the mouse column. The drag
    // keeps that distance: the box moves by the time between the columns, not to the time under
    // the mouse.
    const double dropped = startOf(box);
    // One pixel already moves it: the threshold is behind a drop.
    SongEditor::onTrackAreaMouse(301, rowMiddle(1), 2, 0);
    EXPECT_NEAR(startOf(box), dropped + song->view.pixelToTime(301) - song->view.pixelToTime(300), 1e-9);
    SongEditor::onTrackAreaMouse(360, rowMiddle(3), 2, 0);
    SongEditor::onTrackAreaMouse(360, rowMiddle(3), 3, 0);
    EXPECT_EQ(song->tracks[1].count(), 0);
    EXPECT_EQ(song->tracks[3].count(), 1);
    const double moved = dropped + song->view.pixelToTime(360) - song->view.pixelToTime(300);
    // The start follows the mouse freely during the drag and snaps to the grid on release, when
    // the box has also moved to track 3. The box object stays the same, so the pointer still
    // holds.
    EXPECT_NEAR(startOf(box), std::round(moved / step) * step, 1e-9);
    EXPECT_EQ(log().undoSaves, 0) << "no further undo state for a drop's drag";
    EXPECT_EQ(SongEditor::state().moveArmed, 0);
}

TEST_F(SongEditorLayoutTest, ADropTheHostRefusesIsNotTaken)
{
    // The entry is cleared after init, so the drop must look at the record's table when it
    // happens. A refused drop returns 0 and may not leave a drag armed, as there is no box to
    // move.
    record.host.addBoxToCurrentSong = nullptr;
    Sample* sample = makeSample(1.0);
    EXPECT_EQ(SongEditor::dropSampleAt(sample, 300, 90), 0);
    EXPECT_EQ(SongEditor::dropSampleAt(nullptr, 300, 90), 0);
    EXPECT_EQ(SongEditor::state().moveArmed, 0);
    EXPECT_EQ(song->boxCount(), 0);
}

}  // namespace
