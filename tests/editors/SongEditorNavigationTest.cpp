// The overview, the ruler's loop markers and the song scroll bars.
#include "SongEditorFixture.h"

#include "shell/tracks/TrackScrollBars.h"
#include "shell/controls/Slider.h"

#include <algorithm>
#include <cmath>
#include <random>

using editortest::log;
using editortest::SongEditorFixture;

namespace {

class SongEditorNavigationTest : public SongEditorFixture {
protected:
    void SetUp() override
    {
        SongEditorFixture::SetUp();
        timeArea.id = SONG_EDITOR_AREA_TIME_BAR;
        trackArea.id = SONG_EDITOR_AREA_TRACK_BAR;
        ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
        ASSERT_TRUE(song->view.setVisibleRange(0.0, 10.0));
    }

    // The host's conversion of a view to the time bar's thumbs.
    static void setScrollRange(Slider& slider, const TimelineView& view) { ::setScrollRange(&slider, &view); }

    Slider timeBar(double range, double gap)
    {
        Slider slider;
        slider.owner = &timeArea;
        slider.minimum = 0.0;
        slider.maximum = range;
        slider.minimumGap = gap;
        return slider;
    }

    SkinArea timeArea;
    SkinArea trackArea;
};

TEST_F(SongEditorNavigationTest, TheTimeBarGivesBackTheRangeItWasSetFrom)
{
    std::mt19937 random(20261219);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        const double length = 1.0 + unit(random) * 600.0;
        const double least = std::min(0.2, length);
        const double width = least + unit(random) * (length - least);
        const double start = unit(random) * (length - width);
        ASSERT_TRUE(song->view.setLimits(0.0, length));
        song->view.minWidth = least;
        ASSERT_TRUE(song->view.setVisibleRange(start, start + width));
        const TimelineView before = song->view;
        Slider slider = timeBar(50.0 + unit(random) * 550.0, 1.0 + unit(random) * 30.0);
        setScrollRange(slider, before);
        SongEditor::onScrollBar(&slider, 2);
        const double tolerance = 1e-9 * length;
        EXPECT_NEAR(song->view.viewStart, before.viewStart, tolerance) << "case " << i;
        EXPECT_NEAR(song->view.viewEnd, before.viewEnd, tolerance) << "case " << i;
    }
}

TEST_F(SongEditorNavigationTest, ARangeBarWithItsOwnMinimumGivesTheRangeBackToo)
{
    // Thumbs that keep a gap and a bar that does not start at 0: the view is
    // still what comes back, wherever the thumbs were before.
    std::mt19937 random(1612);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Slider slider = timeBar(1.0, 0.5);
    slider.kind = SLIDER_RANGE;
    for (int i = 0; i < 500; ++i) {
        slider.minimum = -20.0 + 40.0 * unit(random);
        slider.maximum = slider.minimum + 5.0 + 100.0 * unit(random);
        const double length = 20.0 + unit(random) * 600.0;
        const double width = 0.5 + unit(random) * (length - 0.5);
        const double start = unit(random) * (length - width);
        ASSERT_TRUE(song->view.setLimits(0.0, length));
        song->view.minWidth = 0.2;
        ASSERT_TRUE(song->view.setVisibleRange(start, start + width));
        const TimelineView before = song->view;
        setScrollRange(slider, before);
        EXPECT_GE(Slider::thumbValue(&slider, 0), slider.minimum - 1e-9) << "case " << i;
        EXPECT_LE(Slider::thumbValue(&slider, 1), slider.maximum + 1e-9) << "case " << i;
        SongEditor::onScrollBar(&slider, 2);
        EXPECT_NEAR(song->view.viewStart, before.viewStart, 1e-9 * length) << "case " << i;
        EXPECT_NEAR(song->view.viewEnd, before.viewEnd, 1e-9 * length) << "case " << i;
    }
}

TEST_F(SongEditorNavigationTest, TheTimeBarsDivisionsAreGuarded)
{
    // A bar no longer than its smallest thumb: the whole song.
    Slider cramped = timeBar(10.0, 10.0);
    cramped.value0 = 0.0;
    cramped.value1 = 10.0;
    SongEditor::onScrollBar(&cramped, 2);
    EXPECT_DOUBLE_EQ(song->view.viewStart, 0.0);
    EXPECT_DOUBLE_EQ(song->view.viewEnd, 100.0);

    // Thumbs spanning the whole bar: from the start.
    Slider whole = timeBar(100.0, 5.0);
    whole.value0 = 0.0;
    whole.value1 = 100.0;
    SongEditor::onScrollBar(&whole, 2);
    EXPECT_TRUE(std::isfinite(song->view.viewStart));
    EXPECT_DOUBLE_EQ(song->view.viewStart, 0.0);
    EXPECT_DOUBLE_EQ(song->view.viewEnd, 100.0);
}

TEST_F(SongEditorNavigationTest, ATimeBarPressMarksNavigationUntilTheRelease)
{
    SongEditor::state().fasterNavigationOn = 1;
    Slider slider = timeBar(100.0, 5.0);
    setScrollRange(slider, song->view);
    SongEditor::onScrollBar(&slider, 1);
    EXPECT_EQ(SongEditor::state().interacting, 1);
    EXPECT_EQ(SongEditor::state().fastDraw, 1);
    SongEditor::onScrollBar(&slider, 3);
    EXPECT_EQ(SongEditor::state().interacting, 0);
    EXPECT_EQ(SongEditor::state().fastDraw, 0);
}

TEST_F(SongEditorNavigationTest, TheTrackBarChoosesTheVisibleTracks)
{
    Slider slider;
    slider.owner = &trackArea;
    slider.maximum = 16.0;
    slider.value0 = 3.0;
    slider.value1 = 7.2;  // 4.2 tracks apart: 4 tracks
    SongEditor::onScrollBar(&slider, 2);
    EXPECT_EQ(song->firstVisibleTrack, 3);
    EXPECT_EQ(song->lastVisibleTrack, 7);
    EXPECT_EQ(song->tracks[3].rowTop, 80);
    EXPECT_EQ(song->tracks[3].rowHeight, 100);
    EXPECT_EQ(log().buttonBuilds, 2);
    // The same range again rebuilds nothing.
    SongEditor::onScrollBar(&slider, 2);
    EXPECT_EQ(log().buttonBuilds, 2);
}

TEST_F(SongEditorNavigationTest, AnOverviewClickCentresTheViewAndPicksTheTracks)
{
    song->firstVisibleTrack = 0;
    song->lastVisibleTrack = 8;
    SongEditor::layoutTrackRows();
    const int32_t band = record.overviewHeight / 16;
    struct Case {
        int32_t track;
        int32_t first;
    };
    for (const Case c : {Case{12, 8}, Case{14, 8}, Case{1, 0}, Case{6, 2}}) {
        SongEditor::onOverviewMouse(700, record.overviewRect.top + c.track * band + 1, 1);
        SongEditor::onOverviewMouse(700, record.overviewRect.top + c.track * band + 1, 3);
        EXPECT_EQ(song->firstVisibleTrack, c.first) << c.track;
        EXPECT_EQ(song->lastVisibleTrack, c.first + 8) << c.track;
        EXPECT_EQ(song->tracks[std::size_t(c.first)].rowTop, 80);
        EXPECT_EQ(song->tracks[std::size_t(c.first)].rowHeight, 50);
    }
    // The horizontal middle of the overview is the middle of the song.
    const int32_t middle = record.overviewRect.left + record.overviewWidth / 2;
    SongEditor::onOverviewMouse(middle, record.overviewRect.top, 1);
    const double centre = (song->view.viewStart + song->view.viewEnd) / 2;
    EXPECT_NEAR(centre, 100.0 * (record.overviewWidth / 2) / record.overviewWidth, 1e-9);
    EXPECT_EQ(SongEditor::state().interacting, 1);
    SongEditor::onOverviewMouse(middle, record.overviewRect.top, 3);
    EXPECT_EQ(SongEditor::state().interacting, 0);
}

TEST_F(SongEditorNavigationTest, AnOverviewClickWithAllTracksShownMovesOnlyTheTime)
{
    const int builds = log().buttonBuilds;
    SongEditor::onOverviewMouse(record.overviewRect.left + 10, record.overviewRect.top + 40, 1);
    EXPECT_EQ(song->firstVisibleTrack, 0);
    EXPECT_EQ(song->lastVisibleTrack, 16);
    EXPECT_EQ(log().buttonBuilds, builds);
    EXPECT_NEAR(song->view.viewEnd - song->view.viewStart, 10.0, 1e-12);
}

TEST_F(SongEditorNavigationTest, ARightDragInTheOverviewZoomsAboutThePressedTime)
{
    SongEditor::onOverviewMouse(700, 30, 5);
    SongEditor::onOverviewMouse(700, 20, 6);  // 10 pixels up: 10 % narrower
    EXPECT_NEAR(song->view.viewEnd - song->view.viewStart, 9.0, 1e-9);
    SongEditor::onOverviewMouse(700, 20, 7);
    EXPECT_EQ(SongEditor::state().fastDraw, 0);
}

TEST_F(SongEditorNavigationTest, RulerClicksPutTheMarkersOnTheNearestGridLine)
{
    song->grid = 8.0f;
    const double step = 60.0 / song->bpm / 8.0;
    const int32_t x = 171;
    const double t = song->view.pixelToTime(x);
    const double nearest = std::round(t / step) * step;
    ASSERT_GT(std::fabs(t - nearest), 1e-6) << "the column should lie between two grid lines";

    SongEditor::onRulerMouse(x, 70, 1);
    EXPECT_EQ(SongEditor::state().rulerDragActive, 1);
    double left = 0.0;
    ASSERT_TRUE(song->leftMarker.seconds(left));
    EXPECT_NEAR(left, nearest, 1e-9);
    EXPECT_EQ(log().textAt[271], "Adjust loop start");
    // The time under the mouse, unsnapped.
    char exact[12] = {};
    formatPlayTime(t, exact);
    EXPECT_EQ(log().textAt[381], exact);

    SongEditor::onRulerMouse(x, 70, 3);
    EXPECT_EQ(SongEditor::state().rulerDragActive, 0);
    EXPECT_EQ(log().textAt[381], "");
    EXPECT_EQ(log().textAt[271], "Adjust loop start");

    // The stop may lie left of the start; x is kept inside the ruler.
    SongEditor::onRulerMouse(10, 70, 5);
    EXPECT_EQ(log().textAt[271], "Adjust loop stop");
    double right = 1.0;
    ASSERT_TRUE(song->rightMarker.seconds(right));
    EXPECT_DOUBLE_EQ(right, 0.0);
    SongEditor::onRulerMouse(10, 70, 7);
    EXPECT_LT(right, left);
}

}  // namespace
