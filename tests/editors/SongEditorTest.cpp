// The Song Editor's record, commands, status texts, song-length rule and
// reaction to the play position.
#include "SongEditorFixture.h"

#include <cstring>

using editortest::log;
using editortest::SongEditorFixture;

namespace {

// Calls the Song Editor's static entry points and checks what they change. A test prepares the
// song's view, its boxes or SongEditor::state(), calls an entry point such as onCommand,
// statusText or playTime, then reads the song, the returned record or log(). The log gathers what
// the editor asks of its surroundings, such as stops, scroll bar updates and invalidated
// rectangles, so a test can also show that nothing was asked for. Tests that need exact positions
// set the view's limits first and then its visible range, since the expected seconds and pixels
// follow from that range.
class SongEditorRecordTest : public SongEditorFixture {};

// Comparing function addresses catches a callback stored in the wrong slot, which a mere null
// check would let through.
TEST_F(SongEditorRecordTest, InitFillsTheRecordAndTheFlags)
{
    EXPECT_STREQ(record.name, "Song Editor");
    EXPECT_EQ(record.activate, &SongEditor::activate);
    EXPECT_EQ(record.destroy, &SongEditor::shutdown);
    EXPECT_EQ(record.mouseMain, &SongEditor::onTrackAreaMouse);
    EXPECT_EQ(record.dropOnMain, &SongEditor::dropSampleAt);
    EXPECT_EQ(record.songLength, &SongEditor::songLength);
    // It lays out the rows too, after ending a gesture on boxes that changed.
    EXPECT_EQ(record.songChanged, &SongEditor::songChanged);
    EXPECT_EQ(record.onScroll, &SongEditor::onScrollBar);
    EXPECT_EQ(record.playTime, &SongEditor::playTime);
    EXPECT_EQ(record.wantsSong, 1u);
    EXPECT_EQ(record.tempoGridInPanel, 1u);
    EXPECT_EQ(record.undoSupport, 1u);
    EXPECT_EQ(record.openUsesDialog, 1u);
    // The host skips what the editor does not do.
    EXPECT_EQ(record.usesSample, nullptr);
    EXPECT_EQ(record.dropOnTray, nullptr);
    EXPECT_EQ(record.onArea, nullptr);
    EXPECT_EQ(record.skinLoaded, nullptr);
    EXPECT_EQ(record.processChain, nullptr);
    EXPECT_NE(SongEditor::state().waveformBuffer, nullptr);
    // Without a record to fill, init reports 0.
    EXPECT_EQ(SongEditor::init(nullptr), 0);
}

TEST_F(SongEditorRecordTest, SongLengthIsThirtyTwoBeatsPastTheLastEndOnTheGrid)
{
    // The tempo goes in before the call because the length is read back in beats, and beats depend
    // on it.
    MusicalTime length;
    ASSERT_TRUE(length.setTempo(120.0, 8.0));
    SongEditor::songLength(10.0, &length);
    int32_t whole = 0, numerator = 0, denominator = 0;
    ASSERT_TRUE(length.beat(whole, numerator, denominator));
    // 10 seconds at 120 BPM are 20 beats, and the 32 beats of room after the last end make 52. The
    // numerator of 0 shows that the length falls exactly on a beat.
    EXPECT_EQ(whole, 52);
    EXPECT_EQ(numerator, 0);

    // An empty song is 32 beats long.
    song->updateLength(SongEditor::songLength);
    // The limit is in seconds while the rule counts beats, hence the factor 60 / bpm: at 120 BPM,
    // 32 beats would be 16 seconds.
    EXPECT_DOUBLE_EQ(song->view.upperLimit, 32.0 * 60.0 / song->bpm);
}

TEST_F(SongEditorRecordTest, ZoomButtonsNarrowAndWidenAboutTheMiddle)
{
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    ASSERT_TRUE(song->view.setVisibleRange(10.0, 20.0));
    SongEditor::onCommand(SONG_EDITOR_CONTROL_PLUS1);
    // The range of 10 seconds shrinks by a tenth to 9, and its middle stays at 15: 15 - 4.5 = 10.5
    // and 15 + 4.5 = 19.5.
    EXPECT_DOUBLE_EQ(song->view.viewStart, 10.5);
    EXPECT_DOUBLE_EQ(song->view.viewEnd, 19.5);
    SongEditor::onCommand(SONG_EDITOR_CONTROL_MINUS2);
    // Widening multiplies the current width, so 9 becomes 9.9 and not the original 10: a zoom in
    // followed by a zoom out does not restore the view. The tolerance absorbs the rounding of that
    // product.
    EXPECT_NEAR(song->view.viewEnd - song->view.viewStart, 9.0 * 1.1, 1e-12);
    EXPECT_EQ(log().scrollBarUpdates, 2);
    // Track area, overview and ruler, in this order.
    ASSERT_GE(log().invalidated.size(), 3u);
    EXPECT_EQ(log().invalidated[0].left, record.mainRect.left);
    EXPECT_EQ(log().invalidated[1].left, record.overviewRect.left);
    EXPECT_EQ(log().invalidated[2].top, record.rulerRect.top);
}

TEST_F(SongEditorRecordTest, CommandsItDoesNotHandleChangeNothing)
{
    Sample* sample = makeSample(2.0);
    addBox(sample, 1.0, 3);
    // A copy, not a reference, so that the comparison below would notice a change.
    const TimelineView before = song->view;
    SongEditor::onCommand(24);
    EXPECT_EQ(song->boxCount(), 1);
    EXPECT_EQ(song->view.viewStart, before.viewStart);
    EXPECT_EQ(song->view.viewEnd, before.viewEnd);
    EXPECT_TRUE(log().invalidated.empty());
    EXPECT_EQ(log().scrollBarUpdates, 0);
}

TEST_F(SongEditorRecordTest, NewShowsAllTracksAndRebuildsTheButtons)
{
    Sample* sample = makeSample(2.0);
    addBox(sample, 1.0, 5);
    // Only part of the tracks is shown at first, so the reset to the full range 0 to 16 can be
    // seen. The last visible track is an end bound: the last row is track 15.
    song->firstVisibleTrack = 4;
    song->lastVisibleTrack = 8;
    SongEditor::layoutTrackRows();
    SongEditor::onCommand(SONG_EDITOR_CONTROL_NEW);
    EXPECT_EQ(song->boxCount(), 0);
    EXPECT_EQ(song->firstVisibleTrack, 0);
    EXPECT_EQ(song->lastVisibleTrack, 16);
    // With 25 pixels for every row, the 15 rows above take 375, which puts the first row at 80 and
    // the end of the last one at 480.
    EXPECT_EQ(song->tracks[15].rowTop, 455);
    EXPECT_EQ(song->tracks[15].rowHeight, 25);
    EXPECT_EQ(log().buttonRemovals, 2);
    EXPECT_EQ(log().buttonBuilds, 2);
    EXPECT_EQ(log().stops, 1);
}

// The redraw does not depend on anything having been erased: all three areas are invalidated and
// the scroll bar is updated once, even though the box stays.
TEST_F(SongEditorRecordTest, EraseWithoutSelectionKeepsTheSongButRedraws)
{
    Sample* sample = makeSample(2.0);
    addBox(sample, 1.0, 0);
    SongEditor::onCommand(SONG_EDITOR_CONTROL_ERASE);
    EXPECT_EQ(song->boxCount(), 1);
    EXPECT_EQ(log().invalidated.size(), 3u);
    EXPECT_EQ(log().scrollBarUpdates, 1);
}

TEST_F(SongEditorRecordTest, LoopCommandFlipsTheSwitch)
{
    SongEditor::onCommand(SONG_EDITOR_CONTROL_LOOP);
    EXPECT_TRUE(song->loopOn);
    SongEditor::onCommand(SONG_EDITOR_CONTROL_LOOP);
    EXPECT_FALSE(song->loopOn);
    // Flipping the switch asks for no redraw, unlike the zoom and erase commands.
    EXPECT_TRUE(log().invalidated.empty());
}

TEST_F(SongEditorRecordTest, StatusTextsFollowWhatIsUnderTheMouse)
{
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    ASSERT_TRUE(song->view.setVisibleRange(0.0, 10.0));
    Sample* sample = makeSample(2.0);
    SampleBox* box = addBox(sample, 2.0, 1);
    ASSERT_NE(box, nullptr);
    // The cursor's pixel and the play time are set independently here. The hit test uses cursorX
    // and the text uses playSeconds, so 1.5 seconds reads 00:00:01:50, the last field being
    // hundredths.
    SongEditor::state().cursorX = 150;
    SongEditor::state().playSeconds = 1.5;
    // The sample lasts 2 seconds and its box starts at 2.0, so the box ends at 4.0. The cases are
    // placed relative to these two edges.
    const int32_t x1 = xAt(2.0);
    const int32_t x2 = xAt(4.0);
    const Track& row = song->tracks[1];
    struct Case {
        int32_t x;
        int32_t y;
        const char* text;
        int32_t kind;
    };
    // The order of the checks matters where zones overlap: the play cursor wins over a box, and a
    // box edge wins over the box body. At the right edge the height decides, with looping in the
    // upper half and stretching in the lower; the left edge loops even at middle height. An empty
    // row gives the hint about moving the track.
    const Case cases[] = {
        {151, rowMiddle(1), "Play at 00:00:01:50", 1},   // within 2 pixels of the cursor, even over a box
        {(x1 + x2) / 2, rowMiddle(1), "loop0.wav", 0},   // the box body
        {x2 - 2, row.rowTop + 1, "Loop sound", 1},        // upper half of the right zone
        {x2 - 2, row.rowTop + row.rowHeight - 2, "Stretch sound", 1},
        {x1 + 1, rowMiddle(1), "Loop sound", 1},          // left zone
        {(x1 + x2) / 2, rowMiddle(5), "Right click to move track", 0},
    };
    for (const Case& c : cases) {
        const TooltipRecord* status = SongEditor::statusText(SONG_EDITOR_AREA_TRACKS, c.x, c.y);
        ASSERT_NE(status, nullptr);
        EXPECT_STREQ(status->text, c.text) << c.x << "," << c.y;
        EXPECT_EQ(status->kind, c.kind) << c.text;
    }
    const TooltipRecord* ruler = SongEditor::statusText(SONG_EDITOR_AREA_RULER, 200, 70);
    ASSERT_NE(ruler, nullptr);
    EXPECT_EQ(ruler->kind, 1);
    EXPECT_STREQ(ruler->text, "Use right mouse button to set loop start, or left mouse button to set loop stop.");
    // An area number that the editor does not know yields no record at all, so callers must check
    // for null.
    EXPECT_EQ(SongEditor::statusText(7, 0, 0), nullptr);
}

TEST_F(SongEditorRecordTest, StatusCutsALongSampleNameToTheBuffer)
{
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    ASSERT_TRUE(song->view.setVisibleRange(0.0, 10.0));
    Sample* sample = makeSample(2.0);
    sample->name = std::string(300, 'n');
    addBox(sample, 2.0, 0);
    const TooltipRecord* status = SongEditor::statusText(SONG_EDITOR_AREA_TRACKS, xAt(3.0), rowMiddle(0));
    ASSERT_NE(status, nullptr);
    // 127 characters and the terminating zero fill 128 bytes; the rest of the 300 characters is
    // dropped.
    EXPECT_EQ(std::strlen(status->text), 127u);
}

TEST_F(SongEditorRecordTest, PlayFollowPagesWithFasterNavigationAndCentresWithout)
{
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    ASSERT_TRUE(song->view.setVisibleRange(0.0, 10.0));
    SongEditorState& st = SongEditor::state();
    st.playFollowOn = 1;
    st.fasterNavigationOn = 1;
    // 5.0 lies inside the visible 0 to 10, so paging has nothing to do and the scroll bar is not
    // touched.
    SongEditor::playTime(5.0);
    EXPECT_DOUBLE_EQ(song->view.viewStart, 0.0);
    EXPECT_EQ(log().scrollBarUpdates, 0);
    SongEditor::playTime(12.0);
    // 12.0 is past the right edge, so the view moves on by its own width, from 0..10 to 10..20,
    // rather than starting at the play position.
    EXPECT_DOUBLE_EQ(song->view.viewStart, 10.0);
    EXPECT_DOUBLE_EQ(song->view.viewEnd, 20.0);
    EXPECT_EQ(log().scrollBarUpdates, 1);

    // Held presses leave the view alone.
    st.interacting = 1;
    // 35.0 is outside 10..20 and would move the view, so only the interacting flag can be holding
    // it still.
    SongEditor::playTime(35.0);
    EXPECT_DOUBLE_EQ(song->view.viewStart, 10.0);
    st.interacting = 0;

    st.fasterNavigationOn = 0;
    SongEditor::playTime(42.0);
    // Half the width of 10 goes on either side of the position: 42 - 5 = 37 and 42 + 5 = 47.
    EXPECT_DOUBLE_EQ(song->view.viewStart, 37.0);
    EXPECT_DOUBLE_EQ(song->view.viewEnd, 47.0);
}

TEST_F(SongEditorRecordTest, PlayingPastTheSongsLengthStopsAndReturnsToTheStart)
{
    // Any nonzero position will do; it makes the return to 0 visible.
    song->playPosition = 12345;
    SongEditor::playTime(song->view.upperLimit - 0.1);
    EXPECT_EQ(log().stops, 0);
    // The limit itself already counts as past the end, while a tenth of a second before it does
    // not.
    SongEditor::playTime(song->view.upperLimit);
    EXPECT_EQ(log().stops, 1);
    EXPECT_EQ(song->playPosition, 0);
}

}  // namespace
