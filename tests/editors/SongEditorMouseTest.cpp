// Gesture scripts in the track area against the real song model: moves with
// the drag threshold and snapping, edge drags, the rubber band and the
// arrow keys.
#include "SongEditorFixture.h"

#include <cmath>

using editortest::log;
using editortest::SongEditorFixture;

namespace {

constexpr int32_t PRESS = 1;
constexpr int32_t DRAG = 2;
constexpr int32_t RELEASE = 3;
constexpr uint32_t CTRL = 8;

class SongEditorMouseTest : public SongEditorFixture {
protected:
    void SetUp() override
    {
        SongEditorFixture::SetUp();
        ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
        ASSERT_TRUE(song->view.setVisibleRange(0.0, 10.0));
        song->grid = 8.0f;
        step = 60.0 / song->bpm / 8.0;
    }

    // A left drag from (x0, y0) to (x1, y1) in `steps` moves, then the release.
    void leftDrag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int steps = 4, uint32_t keys = 0)
    {
        SongEditor::onTrackAreaMouse(x0, y0, PRESS, keys);
        for (int i = 1; i <= steps; ++i)
            SongEditor::onTrackAreaMouse(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, DRAG, keys);
        SongEditor::onTrackAreaMouse(x1, y1, RELEASE, keys);
    }

    bool onGrid(double t) const { return std::fabs(t / step - std::round(t / step)) < 1e-6; }
    int32_t middleOf(const SampleBox* box) const { return (xAt(startOf(box)) + xAt(endOf(box))) / 2; }

    double step = 0.0;
};

TEST_F(SongEditorMouseTest, AMoveNeedsFourPixelsAndThenSnaps)
{
    Sample* sample = makeSample(2.0);
    SampleBox* box = addBox(sample, 1.01, 2);
    ASSERT_FALSE(onGrid(1.01));
    const int32_t x = middleOf(box);

    leftDrag(x, rowMiddle(2), x + 3, rowMiddle(2));
    EXPECT_DOUBLE_EQ(startOf(box), 1.01) << "3 pixels: not moved, not snapped";
    EXPECT_EQ(log().undoSaves, 0);
    EXPECT_EQ(SongEditor::state().moveArmed, 0);
    EXPECT_EQ(SongEditor::state().interacting, 0);

    const double moved = song->view.pixelToTime(x + 4) - song->view.pixelToTime(x);
    leftDrag(x, rowMiddle(2), x + 4, rowMiddle(2));
    EXPECT_TRUE(onGrid(startOf(box))) << startOf(box);
    EXPECT_NEAR(startOf(box), 1.01 + moved, step / 2 + 1e-9);
    EXPECT_NEAR(endOf(box) - startOf(box), 2.0, 1e-9);
    EXPECT_EQ(log().undoSaves, 1);
    EXPECT_EQ(song->tracks[2].count(), 1);
}

TEST_F(SongEditorMouseTest, TwoBoxesMoveTogetherAndOnlyTheLeadSnaps)
{
    Sample* sample = makeSample(1.0);
    SampleBox* lead = addBox(sample, 16 * step, 0);
    SampleBox* other = addBox(sample, 2.01, 3);
    lead->selected = true;
    other->selected = true;
    const double beats = 1.3 * 60.0 / song->bpm;
    const int32_t x = middleOf(lead);
    const int32_t dx = int32_t(std::lround(beats / (10.0 / 633.0)));
    leftDrag(x, rowMiddle(0), x + dx, rowMiddle(0), 7);
    EXPECT_TRUE(onGrid(startOf(lead))) << startOf(lead);
    EXPECT_NEAR(startOf(lead), 16 * step + beats, step / 2 + 1e-6);
    EXPECT_NEAR(startOf(other) - startOf(lead), 2.01 - 16 * step, 1e-9) << "the other keeps its distance";
    EXPECT_FALSE(onGrid(startOf(other)));
    EXPECT_EQ(song->tracks[0].count(), 1);
    EXPECT_EQ(song->tracks[3].count(), 1);
}

TEST_F(SongEditorMouseTest, ADragAcrossRowsMovesTheSelectionAcrossTracks)
{
    Sample* sample = makeSample(1.0);
    SampleBox* box = addBox(sample, 1.0, 1);
    const int32_t x = middleOf(box);
    leftDrag(x, rowMiddle(1), x, rowMiddle(4));
    EXPECT_EQ(song->tracks[1].count(), 0);
    EXPECT_EQ(song->tracks[4].count(), 1);
    leftDrag(x, rowMiddle(4), x, rowMiddle(1));
    EXPECT_EQ(song->tracks[1].count(), 1);
    // A drag that passed the threshold snaps at the release, even back home.
    EXPECT_TRUE(onGrid(startOf(box)));
    EXPECT_NEAR(startOf(box), 1.0, step / 2);
}

TEST_F(SongEditorMouseTest, EdgeDragsLoopStretchAndMoveTheStart)
{
    struct Case {
        const char* what;
        bool inMemory;
        int32_t zone;       // 1 loop end, 2 stretch end, 3 loop start
        double to;          // where the edge is dragged (seconds)
        double wantLength;  // before the release's snap
        double wantSpeed;   // 0: speed follows the length
    };
    const Case cases[] = {
        {"loop end", true, 1, 5.0, 4.0, 2.0},
        {"stretch streamed, longer: at most twice", false, 2, 7.0, 4.0, 0.0},
        {"stretch streamed, shorter: at least half", false, 2, 1.2, 1.0, 0.0},
        {"stretch in memory, shorter: at least an eighth", true, 2, 1.05, 0.25, 0.0},
        {"loop start", true, 3, 1.5, 1.5, 2.0},
    };
    for (const Case& c : cases) {
        song->clear();
        Sample* sample = makeSample(2.0, c.inMemory);
        SampleBox* box = addBox(sample, 1.0, 2);
        const Track& row = song->tracks[2];
        const int32_t x = c.zone == 3 ? xAt(1.0) + 1 : xAt(3.0) - 2;
        const int32_t y = c.zone == 1 ? row.rowTop + 1 : row.rowTop + row.rowHeight - 2;
        ASSERT_EQ(SongEditor::edgeZoneAt(box, x, y), c.zone) << c.what;
        const int32_t target = x + (xAt(c.to) - xAt(c.zone == 3 ? 1.0 : 3.0));
        SongEditor::onTrackAreaMouse(x, y, PRESS, 0);
        SongEditor::onTrackAreaMouse(target, y, DRAG, 0);
        EXPECT_NEAR(endOf(box) - startOf(box), c.wantLength, 2 * 10.0 / 633.0) << c.what;
        SongEditor::onTrackAreaMouse(target, y, RELEASE, 0);
        const double length = endOf(box) - startOf(box);
        EXPECT_NEAR(length, c.wantLength, step + 2 * 10.0 / 633.0) << c.what;
        if (c.zone == 3) {
            EXPECT_TRUE(onGrid(startOf(box))) << c.what;
            EXPECT_DOUBLE_EQ(endOf(box), 3.0) << c.what;
            // The sound stays where it was on the time line.
            EXPECT_NEAR(box->offset, startOf(box) - 1.0, 1e-9) << c.what;
        } else {
            EXPECT_TRUE(onGrid(endOf(box))) << c.what;
            EXPECT_DOUBLE_EQ(startOf(box), 1.0) << c.what;
        }
        if (c.wantSpeed > 0.0) {
            EXPECT_DOUBLE_EQ(box->speed, c.wantSpeed) << c.what;
            EXPECT_EQ(box->pitch, 0.0f) << c.what;
        } else {
            // The speed matches the length snapped to the grid, inside the limits.
            const double limit = c.inMemory ? 8.0 : 2.0;
            // (the release's snap of the end may take it one grid step further)
            EXPECT_GE(box->speed, 2.0 / limit - step - 1e-9) << c.what;
            EXPECT_LE(box->speed, 2.0 * limit + step + 1e-9) << c.what;
            EXPECT_NEAR(box->speed, length, 1e-9) << c.what;
            EXPECT_NEAR(box->pitch, -12.0 * std::log2(box->speed / 2.0), 1e-4) << c.what;
        }
        EXPECT_EQ(SongEditor::state().edgeBox, nullptr);
    }
}

TEST_F(SongEditorMouseTest, ALeftEdgeDraggedPastTheRightLeavesOneGridStep)
{
    Sample* sample = makeSample(2.0);
    SampleBox* box = addBox(sample, 1.0, 0);
    const int32_t y = rowMiddle(0);
    leftDrag(xAt(1.0) + 1, y, xAt(6.0), y);
    EXPECT_GE(startOf(box), 0.0);
    EXPECT_NEAR(endOf(box) - startOf(box), step, 1e-9);
    EXPECT_GE(box->offset, 0.0);
    EXPECT_LE(box->offset, 2.0);
    EXPECT_EQ(song->tracks[0].count(), 1);
}

// The song's length after an edge drag is the one the song's rule gives, so
// that the song opened again (which recomputes it) is the song saved.
TEST_F(SongEditorMouseTest, AnEdgeDragLeavesTheSongTheLengthOfItsBoxes)
{
    struct Case {
        const char* what;
        int32_t zone;  // 1 loop end, 2 stretch end, 3 loop start
        double to;     // where the edge is dragged (seconds)
    };
    const Case cases[] = {
        {"loop end shorter", 1, 2.0},
        {"loop end longer", 1, 9.0},
        {"stretch end shorter", 2, 2.5},
        {"loop start later", 3, 2.0},
    };
    for (const Case& c : cases) {
        song->clear();
        Sample* sample = makeSample(2.0);
        (void)addBox(sample, 0.0, 1);
        SampleBox* box = addBox(sample, 1.0, 2);  // the last box, 1 s to 3 s
        ASSERT_TRUE(song->view.setVisibleRange(song->view.lowerLimit, song->view.upperLimit));
        const Track& row = song->tracks[2];
        const int32_t x = c.zone == 3 ? xAt(1.0) + 1 : xAt(3.0) - 2;
        const int32_t y = c.zone == 1 ? row.rowTop + 1 : row.rowTop + row.rowHeight - 2;
        ASSERT_EQ(SongEditor::edgeZoneAt(box, x, y), c.zone) << c.what;
        const int32_t target = x + (xAt(c.to) - xAt(c.zone == 3 ? 1.0 : 3.0));
        const int updates = log().scrollBarUpdates;
        SongEditor::onTrackAreaMouse(x, y, PRESS, 0);
        SongEditor::onTrackAreaMouse(target, y, DRAG, 0);
        SongEditor::onTrackAreaMouse(target, y, RELEASE, 0);
        const TimelineView after = song->view;
        song->updateLength(SongEditor::songLength);
        EXPECT_EQ(after.upperLimit, song->view.upperLimit) << c.what;
        EXPECT_EQ(after.viewEnd, song->view.viewEnd) << c.what << ": the view lies within the song";
        EXPECT_GT(log().scrollBarUpdates, updates) << c.what << ": the scroll bars follow";
    }
}

TEST_F(SongEditorMouseTest, TheRubberBandSelectsAndWithCtrlInverts)
{
    Sample* sample = makeSample(1.0);
    SampleBox* a = addBox(sample, 1.0, 0);
    SampleBox* b = addBox(sample, 1.0, 2);
    // A plain band over the first box selects it alone.
    leftDrag(xAt(0.5), rowMiddle(0) - 5, xAt(1.5), rowMiddle(0) + 5);
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);

    b->selected = true;
    // With Ctrl, a band over one of two selected boxes deselects that one.
    leftDrag(xAt(0.5), rowMiddle(0) - 5, xAt(1.5), rowMiddle(0) + 5, 4, CTRL);
    EXPECT_FALSE(a->selected);
    EXPECT_TRUE(b->selected);
    EXPECT_EQ(SongEditor::state().selectionSnapshot, nullptr);
    EXPECT_EQ(SongEditor::state().bandActive, 0);
}

TEST_F(SongEditorMouseTest, ArrowsClampAtTheStartAndAtTheOuterTracks)
{
    Sample* sample = makeSample(1.0);
    SampleBox* first = addBox(sample, 0.0, 0);
    first->selected = true;
    SongEditor::onKey(37, 0, 0);  // left
    EXPECT_DOUBLE_EQ(startOf(first), 0.0);
    SongEditor::onKey(38, 0, 0);  // up
    EXPECT_EQ(song->tracks[0].count(), 1);
    SongEditor::onKey(39, 0, 0);  // right: 1/64 second, snapped to 1/64 beat
    EXPECT_GT(startOf(first), 0.0);
    const double fine = 60.0 / song->bpm / 64.0;
    EXPECT_NEAR(startOf(first), std::round(0.015625 / fine) * fine, 1e-9);
    first->selected = false;

    SampleBox* last = addBox(sample, 2.0, 15);
    last->selected = true;
    SongEditor::onKey(40, 0, 0);  // down
    EXPECT_EQ(song->tracks[15].count(), 1);
    SongEditor::onKey(38, 0, 0);
    EXPECT_EQ(song->tracks[14].count(), 1);
    EXPECT_EQ(log().undoSaves, 0) << "arrow moves save no undo state";
}

TEST_F(SongEditorMouseTest, ArrowsWithoutSelectionMoveTheVisibleTracks)
{
    song->firstVisibleTrack = 0;
    song->lastVisibleTrack = 8;
    SongEditor::layoutTrackRows();
    SongEditor::onKey(38, 0, 0);
    EXPECT_EQ(song->firstVisibleTrack, 0);
    EXPECT_EQ(log().buttonBuilds, 2) << "the buttons are rebuilt anyway";
    SongEditor::onKey(40, 0, 0);
    EXPECT_EQ(song->firstVisibleTrack, 1);
    EXPECT_EQ(song->lastVisibleTrack, 9);
    EXPECT_EQ(song->tracks[1].rowTop, 80);
}

TEST_F(SongEditorMouseTest, ARightClickOnABoxSelectsItAndOpensThePicker)
{
    Sample* sample = makeSample(1.0);
    SampleBox* a = addBox(sample, 1.0, 0);
    SampleBox* b = addBox(sample, 3.0, 0);
    b->selected = true;
    SongEditor::onTrackAreaMouse(middleOf(a), rowMiddle(0), 5, 0);
    SongEditor::onTrackAreaMouse(middleOf(a), rowMiddle(0), 7, 0);
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    EXPECT_EQ(log().pickerOpens, 1);

    // On an empty place: a view drag that does not move the view.
    SongEditor::onTrackAreaMouse(600, rowMiddle(5), 5, 0);
    EXPECT_EQ(SongEditor::state().viewDragActive, 1);
    SongEditor::onTrackAreaMouse(600, rowMiddle(5), 7, 0);
    EXPECT_EQ(SongEditor::state().viewDragActive, 0);
    EXPECT_DOUBLE_EQ(song->view.viewStart, 0.0);
}

TEST_F(SongEditorMouseTest, TheWheelZoomsAboutTheMouse)
{
    ASSERT_TRUE(song->view.setVisibleRange(20.0, 40.0));
    const int32_t x = 148 + 633 / 2;
    const double t = song->view.pixelToTime(x);
    SongEditor::onTrackAreaMouse(x, 200, 13, 0);
    EXPECT_NEAR(song->view.viewEnd - song->view.viewStart, 15.0, 1e-9);
    EXPECT_NEAR(song->view.pixelToTime(x), t, 0.05);
    SongEditor::onTrackAreaMouse(x, 200, 14, 0);
    EXPECT_NEAR(song->view.viewEnd - song->view.viewStart, 21.0, 1e-9);
}

}  // namespace
