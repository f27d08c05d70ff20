// LoopMaker in the running program: strokes with the mouse, the grid's size
// rules, a grid change that keeps each cell's settings and effects (and adds
// no second "Volume / Panning"), New, refused song loads, a replaced song,
// long sample names and the layout on the standard skin.
#include "LoopMakerFixture.h"

#include "engine/plugins/EffectInstance.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/tracks/SongEditGuard.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/commands/UserCommand.h"

#include <fstream>

namespace {

// Drives the running editor in two ways, with queued mouse and drop events that serve() pumps and
// with direct LoopMaker calls made under skinUi()->lock. Results are then compared across the cell
// state, the skin controls and the song's tracks, which have to agree after a change. Tests give
// the lock back before they call serve(), so the program can work through its events. The
// fixture's dropOnRow, setOn and centreOf take the lock themselves and some tests call them with
// it already held, so it has to be re-entrant.
class LoopMakerTest : public LoopMakerFixture {};

// Pins the layout to literal pixel positions, so moving a control or changing the skin's areas
// means changing these numbers too. It relies on the 4 x 4 grid that LoopMaker starts with.
TEST_F(LoopMakerTest, ControlsSitWhereTheStandardSkinPutsThem)
{
    CriticalSectionLock guard(skinUi()->lock);
    struct Expected {
        int id, x, y;
    };
    for (const Expected& e : {Expected{LOOP_CONTROL_RESET_VOL, 306, 456}, Expected{LOOP_CONTROL_RESET_PAN, 376, 456},
                              Expected{LOOP_CONTROL_RESET_PITCH, 446, 456}, Expected{LOOP_CONTROL_MAKE_LOOP, 690, 456},
                              Expected{LOOP_CONTROL_VOLUME, 190, 448}, Expected{LOOP_CONTROL_PANNING, 264, 448}}) {
        const SkinControl* c = skinUi()->findControl(e.id);
        ASSERT_NE(c, nullptr) << e.id;
        EXPECT_EQ(c->left, e.x) << e.id;
        EXPECT_EQ(c->top, e.y) << e.id;
        // Group 6 marks LoopMaker's controls and state 6 its areas. The test that switches editors
        // looks for the same number to prove that they are gone.
        EXPECT_EQ(c->group, 6);
    }
    for (const Expected& e : {Expected{LOOP_AREA_VOL, 158, 460}, Expected{LOOP_AREA_PAN, 232, 460},
                              Expected{LOOP_AREA_BEATS, 578, 450}, Expected{LOOP_AREA_HITS, 578, 464}}) {
        const SkinArea* a = skinUi()->findArea(e.id);
        ASSERT_NE(a, nullptr) << e.id;
        EXPECT_EQ(a->rect.left, e.x) << e.id;
        EXPECT_EQ(a->rect.top, e.y) << e.id;
        EXPECT_EQ(a->rect.width(), 28);
        EXPECT_EQ(a->rect.height(), 13);
        EXPECT_EQ(a->state, 6);
    }
    // 4 x 4: the first cell 107 pixels into area 2, 16 rows of 16 cells.
    const SkinControl* first = skinUi()->findControl(LOOP_CELL_BASE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->left, 148 + 107);
    // The 13 pixel cell is centred in a 22 pixel row with integer division: 9 / 2 is 4, so the
    // first cell's top is 80 + 5 + 4 = 89.
    EXPECT_EQ(first->top, 80 + 5 + (22 - 13) / 2);
    // Cell ids run on row by row without gaps, so 16 rows of 16 end at base + 255 and base + 256
    // must not exist.
    EXPECT_NE(skinUi()->findControl(LOOP_CELL_BASE + 16 * 16 - 1), nullptr);
    EXPECT_EQ(skinUi()->findControl(LOOP_CELL_BASE + 16 * 16), nullptr);
    const SkinControl* tag = skinUi()->findControl(LOOP_ROW_TAG_BASE + 15);
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->name, "---");
    EXPECT_LT(tag->top + tag->height, 480 - 32);
    // The own song loops over the grid's beats.
    const Song* song = LoopMaker::song();
    EXPECT_TRUE(song->loopOn);
    int b = 0, n = 0, d = 0;
    // beat() splits a marker into whole beats b and a fraction n / d. Four beats exactly means b
    // is 4 and n is 0.
    ASSERT_TRUE(song->rightMarker.beat(b, n, d));
    EXPECT_EQ(b, 4);
    EXPECT_EQ(n, 0);
}

// Plays whole strokes through the event queue. A press starts painting, moves carry it over cells,
// and the release ends it even outside the grid. leftPaint and rightPaint are the flags that must
// be back at 0 afterwards, or later moves without a button would go on painting.
TEST_F(LoopMakerTest, LeftStrokesPaintOnRightStrokesOffAndAReleaseAnywhereEndsThem)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 0);
    dropOnRow(click, 1);
    // Left press on (0, 0), drag over (0, 1), (0, 2) and (1, 2), release below the grid.
    ASSERT_TRUE(ui::pushMouseMove(centreOf(cellId(0, 0))));
    // Events are only queued by the push calls. Serving after a move lets the program handle that
    // position before the next one is queued.
    serve(10);
    ASSERT_TRUE(ui::pushMouseButton(centreOf(cellId(0, 0)), 1, true));
    for (ui::Point p : {centreOf(cellId(0, 1)), centreOf(cellId(0, 2)), centreOf(cellId(1, 2))}) {
        ASSERT_TRUE(ui::pushMouseMove(p));
        serve(10);
    }
    // The point (700, 590) lies below the last row, so no cell is there to receive the release.
    // The stroke has to end all the same.
    ASSERT_TRUE(ui::pushMouseMove({700, 590}));
    ASSERT_TRUE(ui::pushMouseButton({700, 590}, 1, false));
    serve(30);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(state().leftPaint, 0);
        for (auto [r, c] : {std::pair{0, 0}, {0, 1}, {0, 2}, {1, 2}}) {
            EXPECT_EQ(cell(r, c).on, 1) << r << "," << c;
            EXPECT_NE(cell(r, c).box, nullptr) << r << "," << c;
            EXPECT_EQ(skinUi()->findControl(cellId(r, c))->currentFrame, 1);
        }
        EXPECT_EQ(cell(0, 3).on, 0);
        // The track counts follow from the path: three cells of row 0 and one of row 1 were
        // crossed, each giving one box on its row's track.
        EXPECT_EQ(LoopMaker::song()->tracks[0].count(), 3);
        EXPECT_EQ(LoopMaker::song()->tracks[1].count(), 1);
    }
    // Moving over another cell with no button held paints nothing.
    ASSERT_TRUE(ui::pushMouseMove(centreOf(cellId(0, 3))));
    serve(20);
    EXPECT_EQ(cell(0, 3).on, 0);
    // A right stroke from (0, 1) over (0, 2) switches them off.
    ASSERT_TRUE(ui::pushMouseMove(centreOf(cellId(0, 1))));
    serve(10);
    // Button 3 is the right one, button 1 the left. The stroke removes two of row 0's three boxes,
    // which leaves the count of 1 checked below.
    ASSERT_TRUE(ui::pushMouseButton(centreOf(cellId(0, 1)), 3, true));
    ASSERT_TRUE(ui::pushMouseMove(centreOf(cellId(0, 2))));
    serve(10);
    ASSERT_TRUE(ui::pushMouseButton(centreOf(cellId(0, 2)), 3, false));
    serve(30);
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(state().rightPaint, 0);
    EXPECT_EQ(cell(0, 0).on, 1);
    EXPECT_EQ(cell(0, 1).on, 0);
    EXPECT_EQ(cell(0, 2).on, 0);
    EXPECT_EQ(cell(0, 1).box, nullptr);
    EXPECT_EQ(LoopMaker::song()->tracks[0].count(), 1);
    // A click on an empty row's cell switches nothing on but moves the highlight.
    EXPECT_EQ(LoopMaker::setCell(cellId(5, 0), true), 0);
    EXPECT_EQ(state().highlight.kind, 2);
    EXPECT_EQ(state().highlight.cellId, cellId(5, 0));
}

// Beats win over hits when both do not fit. Beats are raised to at least 1 and hits held to at
// most 16, then hits are cut to 36 / beats rounded down: 16 beats leave 2, 10 leave 3 and 5 leave
// 7. 4 x 9 is exactly 36 and stays, and -3 x 100 becomes 1 x 16 because the limit of 16 applies
// first.
TEST_F(LoopMakerTest, GridSizesAreClampedToAtMostThirtySixCells)
{
    struct Case {
        int beats, hits, wantBeats, wantHits;
    };
    CriticalSectionLock guard(skinUi()->lock);
    for (const Case& c : {Case{16, 16, 16, 2}, Case{0, 5, 1, 5}, Case{4, 9, 4, 9}, Case{10, 4, 10, 3},
                          Case{5, 8, 5, 7}, Case{-3, 100, 1, 16}, Case{4, 4, 4, 4}}) {
        LoopMaker::setGrid(c.beats, c.hits);
        EXPECT_EQ(state().beats, c.wantBeats) << c.beats << " x " << c.hits;
        EXPECT_EQ(state().hitsPerBeat, c.wantHits) << c.beats << " x " << c.hits;
        const int perRow = c.wantBeats * c.wantHits;
        EXPECT_LE(perRow, 36);
        // The number of ids follows the clamped size, so 5 x 7 ends at base + 559. The cases run
        // in one program, going up and down in size, so the second check also catches controls
        // left over from a larger grid before.
        EXPECT_NE(skinUi()->findControl(LOOP_CELL_BASE + 16 * perRow - 1), nullptr);
        EXPECT_EQ(skinUi()->findControl(LOOP_CELL_BASE + 16 * perRow), nullptr);
        int b = 0, n = 0, d = 0;
        ASSERT_TRUE(LoopMaker::song()->rightMarker.beat(b, n, d));
        EXPECT_EQ(b, c.wantBeats);
    }
}

// A cell is kept by its row and column, not by its time. Column 5 therefore stands at beat 5 / 4
// with 4 hits and at 5 / 8 with 8 hits, while its volume, pan, pitch and added effects travel with
// it.
TEST_F(LoopMakerTest, GrowingTheGridMovesACellAndKeepsItsSettingsAndEffects)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 2);
    setOn(2, 5);
    {
        CriticalSectionLock guard(skinUi()->lock);
        LoopMaker::selectItem(cellId(2, 5), 2);
        LoopMaker::setSelectionVolume(40.0);
        LoopMaker::setSelectionPan(-30.0);
        LoopMaker::stepPitch(1);
        LoopMaker::stepPitch(1);
        EffectRecord* echo = pluginSystem().findEffectByName("Echo");
        ASSERT_NE(echo, nullptr);
        // The effect chain is changed under a SongEditGuard as well as the UI lock. The block ends
        // both before the grid is changed.
        SongEditGuard edit;
        ASSERT_NE(createEffectInstance(echo, &cell(2, 5).box->effectChain), nullptr);
    }
    CriticalSectionLock guard(skinUi()->lock);
    // Beat 1 + 1/4 on 4 x 4 ...
    int b = 0, n = 0, d = 0;
    ASSERT_TRUE(cell(2, 5).box->start.beat(b, n, d));
    // The cast matters: n / d in integers would drop the fraction and give 1 here instead of 1.25.
    EXPECT_DOUBLE_EQ(b + double(n) / d, 1.25);
    // The sequence grows and shrinks repeatedly, so an effect added once per change would show up
    // in the counts. 8 x 4 has the same 32 columns as 4 x 8 but other beat positions, which covers
    // a change of timing alone. It must end on 4 x 8 for the 5 / 8 check and for column 20 below.
    for (auto [beats, hits] : {std::pair{4, 8}, {4, 4}, {4, 8}, {8, 4}, {4, 8}}) {
        LoopMaker::setGrid(beats, hits);
        // The box is fetched again after each change, because setGrid may take a cell's box away
        // and give it another; a pointer from an earlier round must not be used.
        SampleBox* box = cell(2, 5).box;
        ASSERT_NE(box, nullptr) << beats << " x " << hits;
        // ... exactly one "Volume / Panning", with the cell's values, and the echo.
        EXPECT_EQ(countNamed(box->effectChain, "Volume / Panning"), 1) << beats << " x " << hits;
        EXPECT_EQ(countNamed(box->effectChain, "Echo"), 1) << beats << " x " << hits;
        // savedChain holds the effects only while the cell has no box. Once a box is there again
        // the chain belongs to it, and the saved pointer must be null so that there are not two
        // holders.
        EXPECT_EQ(cell(2, 5).savedChain, nullptr);
        EffectInstance* vp = box->effectChain;
        while (vp != nullptr && std::strcmp(vp->effect->name, "Volume / Panning") != 0)
            vp = vp->next;
        ASSERT_NE(vp, nullptr);
        // Envelope 0 of this effect is the volume and envelope 1 the pan.
        EXPECT_FLOAT_EQ(vp->envelopes[0].value, 40.0f);
        EXPECT_FLOAT_EQ(vp->envelopes[1].value, -30.0f);
        EXPECT_FLOAT_EQ(box->pitch, 2.0f);
        EXPECT_EQ(cell(2, 5).pitch, 2);
        EXPECT_EQ(LoopMaker::song()->tracks[2].count(), 1);
    }
    // ... 4 x 8: beat 0 + 5/8.
    ASSERT_TRUE(cell(2, 5).box->start.beat(b, n, d));
    EXPECT_DOUBLE_EQ(b + double(n) / d, 5.0 / 8.0);
    // Shrinking hides the cell's box; growing again brings it back with its echo.
    setOn(2, 20);
    {
        SongEditGuard edit;
        ASSERT_NE(createEffectInstance(pluginSystem().findEffectByName("Echo"), &cell(2, 20).box->effectChain),
                  nullptr);
    }
    // With 16 columns, column 20 falls outside the grid. It loses its box but stays on and parks
    // its effects in savedChain, so the track's single remaining box is the one of column 5.
    LoopMaker::setGrid(4, 4);
    EXPECT_EQ(cell(2, 20).box, nullptr);
    EXPECT_EQ(cell(2, 20).on, 1);
    EXPECT_NE(cell(2, 20).savedChain, nullptr);
    EXPECT_EQ(LoopMaker::song()->tracks[2].count(), 1);
    LoopMaker::setGrid(4, 8);
    ASSERT_NE(cell(2, 20).box, nullptr);
    EXPECT_EQ(countNamed(cell(2, 20).box->effectChain, "Echo"), 1);
    EXPECT_EQ(countNamed(cell(2, 20).box->effectChain, "Volume / Panning"), 1);
}

TEST_F(LoopMakerTest, NewEmptiesTheGridAndRestartsTheLoopNames)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 0);
    setOn(0, 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        LoopMaker::makeLoop();
        EXPECT_STREQ(state().loopName, "looper00");
        LoopMaker::makeLoop();
        EXPECT_STREQ(state().loopName, "looper01");
    }
    // New asks first; the responder says OK.
    dispatchCommand(CMD_CONTROL, 0, 9);
    // The command is sent without the lock held and then served, so that the question and the
    // emptying behind it are done before the state is read.
    serve(20);
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(state().rows[0].sample, nullptr);
    EXPECT_STREQ(state().rows[0].label, "---");
    EXPECT_EQ(cell(0, 0).on, 0);
    EXPECT_EQ(LoopMaker::song()->tracks[0].count(), 0);
    EXPECT_STREQ(skinUi()->findControl(LOOP_ROW_TAG_BASE)->name, "---");
    // The name counter had passed looper01, so getting looper00 again shows that New reset it
    // along with the grid.
    LoopMaker::makeLoop();
    EXPECT_STREQ(state().loopName, "looper00");
}

// Tries two routes to a song load, a direct openPath and a file drop through the event queue. Both
// must leave LoopMaker's song, its box and the track view's current song as they were.
TEST_F(LoopMakerTest, SongsAreNotLoadedWhileLoopMakerIsCurrent)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 0);
    setOn(0, 0);
    const Song* own = LoopMaker::song();
    const std::string path = (folder / "song.vks").string();
    std::ofstream(path) << "not really a song";
    // Opened (as the command line or the open dialog would) and dropped.
    {
        CriticalSectionLock guard(skinUi()->lock);
        skinUi()->openPath(0, 0, path);
    }
    const std::string paths[] = {path};
    ASSERT_TRUE(ui::pushDropFiles(paths));
    // The drop is only queued so far. This gives it time to be handled before the checks that
    // nothing was loaded and that no song file thread is busy.
    serve(200);
    EXPECT_TRUE(trace.has("song load refused"));
    EXPECT_TRUE(isSongFileThreadIdle());
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(LoopMaker::song(), own);
    EXPECT_EQ(trackInterface()->currentSong, own);
    ASSERT_NE(cell(0, 0).box, nullptr);
    EXPECT_EQ(LoopMaker::song()->tracks[0].count(), 1);
}

TEST_F(LoopMakerTest, AReplacedSongLeavesNoPointerIntoTheOldOne)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 0);
    setOn(0, 0);
    setOn(0, 3);
    CriticalSectionLock guard(skinUi()->lock);
    Song* replacement = new Song();
    // The host installs it as LoopMaker's song and frees the old one.
    setCurrentSong(replacement);
    ASSERT_EQ(LoopMaker::song(), replacement);
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(state().rows[r].track, &replacement->tracks[std::size_t(r)]);
        // All 36 possible columns are checked, not just the 16 shown, since a cell beyond the grid
        // could keep a stale box pointer too.
        for (int c = 0; c < 36; ++c)
            EXPECT_EQ(cell(r, c).box, nullptr);
    }
    // The grid works on the new song (under ASan: nothing freed is touched).
    dropOnRow(click, 0);
    setOn(0, 1);
    LoopMaker::setGrid(4, 8);
    LoopMaker::selectItem(LOOP_ROW_TAG_BASE, 1);
    LoopMaker::setSelectionVolume(50.0);
    // One box, not three: cells (0, 0) and (0, 3), lit on the old song, do not come back on the
    // new one through the drop or the grid change.
    EXPECT_EQ(replacement->tracks[0].count(), 1);
}

TEST_F(LoopMakerTest, LongSampleNamesAreCutToTheLabel)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    CriticalSectionLock guard(skinUi()->lock);
    click->name = std::string(200, 'n');
    LoopMaker::onSampleNameChanged(click);
    const SkinControl* tag = skinUi()->findControl(LOOP_ROW_TAG_BASE + 3);
    LoopMaker::onDropSample(click, tag->left + 1, tag->top + 1);
    // A label takes at most 126 characters and the tag shows the same cut text. 200 characters
    // test a far overrun, and the 127 below are just one too many.
    EXPECT_EQ(std::strlen(state().rows[3].label), 126u);
    EXPECT_EQ(std::strlen(tag->name), 126u);
    click->name = std::string(127, 'm');
    // The name was written straight into the sample, so LoopMaker has to be told; the call copies
    // it, cut, to the rows that hold this sample.
    LoopMaker::onSampleNameChanged(click);
    EXPECT_EQ(std::string(state().rows[3].label), std::string(126, 'm'));
    EXPECT_EQ(LoopMaker::usesSample(click), 1);
    // A drop of the row's own sample only changes the caption.
    click->name = "again.wav";
    LoopMaker::onDropSample(click, tag->left + 1, tag->top + 1);
    EXPECT_STREQ(tag->name, "again.wav");
}

TEST_F(LoopMakerTest, ANewSampleOnARowMovesItsBoxesAndARenameFollowsTheRow)
{
    Sample* first = clickSample("first.wav");
    Sample* second = clickSample("second.wav", 0.2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    dropOnRow(first, 2);
    dropOnRow(first, 3);
    setOn(2, 1);
    dropOnRow(second, 2);
    CriticalSectionLock guard(skinUi()->lock);
    // The row's existing box must play the new sample as well. The cast is there because the box
    // declares its sample with another pointer type.
    EXPECT_EQ(reinterpret_cast<Sample*>(cell(2, 1).box->sample), second);
    EXPECT_EQ(state().rows[2].sample, second);
    // The host reports a box whose sample was replaced: the row takes it too.
    LoopMaker::onSampleReplaced(cell(2, 1).box, second, first);
    EXPECT_EQ(state().rows[2].sample, first);
    first->name = "renamed.wav";
    LoopMaker::onSampleNameChanged(first);
    // The captions have to survive a grid change too. Clearing row 3 then must not touch row 2,
    // though both held the same sample, so first still counts as used while second is held by no
    // row.
    LoopMaker::setGrid(4, 8);
    LoopMaker::clearRow(3, true);
    EXPECT_STREQ(skinUi()->findControl(LOOP_ROW_TAG_BASE + 2)->name, "renamed.wav");
    EXPECT_STREQ(skinUi()->findControl(LOOP_ROW_TAG_BASE + 3)->name, "---");
    EXPECT_EQ(LoopMaker::usesSample(first), 1);
    EXPECT_EQ(LoopMaker::usesSample(second), 0);
}

TEST_F(LoopMakerTest, SwitchingAwayTakesTheGridAwayAndSwitchingBackRebuildsIt)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 7);
    setOn(7, 9);
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(skinUi()->findControl(10)->enabled, 0);  // LoopMaker opens no songs
    pluginSystem().cycleMajorPlugin();
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "Song Editor");
    EXPECT_EQ(skinUi()->findControl(10)->enabled, 1);
    // The whole list is walked rather than looking up single ids, so a control or area left behind
    // under any id is noticed.
    for (const SkinControl* c = skinUi()->controls; c != nullptr; c = c->next)
        EXPECT_NE(c->group, 6) << c->id;
    for (const SkinArea* a = skinUi()->areas; a != nullptr; a = a->next)
        EXPECT_NE(a->state, 6) << a->id;
    pluginSystem().cycleMajorPlugin();
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "LoopMaker");
    // The cell kept its box; its control shows it on, the row tag its sample.
    ASSERT_NE(cell(7, 9).box, nullptr);
    EXPECT_EQ(LoopMaker::song()->tracks[7].count(), 1);
    EXPECT_EQ(skinUi()->findControl(cellId(7, 9))->currentFrame, 1);
    EXPECT_STREQ(skinUi()->findControl(LOOP_ROW_TAG_BASE + 7)->name, "click.wav");
    int fields = 0;
    // Counting is needed because findArea returns one match and would hide a second copy of the
    // field, added by activating the editor twice.
    for (const SkinArea* a = skinUi()->areas; a != nullptr; a = a->next)
        fields += a->id == LOOP_AREA_VOL ? 1 : 0;
    EXPECT_EQ(fields, 1);
}

// Switching editors: the player stops, the panel lets go of the old song's
// box, and an empty song takes the tempo of the arrangement left behind.
TEST_F(LoopMakerTest, SwitchingToAnEmptySongCarriesTheTempoAndClosesTheEffect)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 0);
    setOn(0, 0);
    CriticalSectionLock guard(skinUi()->lock);
    // This first trip only fetches the Song Editor's song and confirms that it is empty, since the
    // tempo is carried over only to a song without boxes.
    pluginSystem().cycleMajorPlugin();
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "Song Editor");
    auto* editorSong = static_cast<Song*>(pluginSystem().currentMajor()->song);
    ASSERT_NE(editorSong, nullptr);
    ASSERT_EQ(editorSong->boxCount(), 0);
    // Back in LoopMaker with boxes at 140 BPM; the Song Editor's song is empty.
    pluginSystem().cycleMajorPlugin();
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "LoopMaker");
    ASSERT_GT(LoopMaker::song()->boxCount(), 0);
    (void)LoopMaker::song()->setBpm(140.0);
    pluginSystem().setCurrentEffect(findEffectByName("Echo"));
    ASSERT_NE(pluginSystem().currentEffect(), nullptr);
    // Points the open effect at a LoopMaker box by hand, as if the panel were editing it. The
    // switch must clear the pointer, because that box belongs to the song being left.
    pluginSystem().currentEffect()->object = cell(0, 0).box;
    pluginSystem().cycleMajorPlugin();
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "Song Editor");
    EXPECT_DOUBLE_EQ(editorSong->bpm, 140.0);
    EXPECT_EQ(pluginSystem().currentEffect()->object, nullptr) << "the panel let go of LoopMaker's box";
    // A song with boxes keeps its own tempo.
    (void)LoopMaker::song()->setBpm(100.0);
    // The Song Editor's song still runs at 140 from the switch before, so a tempo of 100 after
    // this one shows that nothing was carried into a song that has boxes.
    pluginSystem().cycleMajorPlugin();
    EXPECT_DOUBLE_EQ(LoopMaker::song()->bpm, 100.0);
}

// Column 20 exists at 32 columns but not at 16. Emptying the row while that column is hidden must
// switch it off too, or growing the grid again would show a lit cell with no sample behind it.
TEST_F(LoopMakerTest, ARowThatLosesItsSampleSwitchesOffItsCellsBeyondTheGridToo)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    {
        CriticalSectionLock guard(skinUi()->lock);
        LoopMaker::setGrid(4, 8);
    }
    dropOnRow(click, 2);
    setOn(2, 1);
    setOn(2, 20);
    {
        CriticalSectionLock guard(skinUi()->lock);
        LoopMaker::setGrid(4, 4);
        ASSERT_EQ(cell(2, 20).on, 1) << "the cell beyond the grid waits for it to grow";
        ASSERT_EQ(cell(2, 20).box, nullptr);
    }
    // A right click on the row tag empties the row.
    const ui::Point tag = centreOf(LOOP_ROW_TAG_BASE + 2);
    ASSERT_TRUE(ui::pushMouseMove(tag));
    serve(10);
    ASSERT_TRUE(ui::pushMouseButton(tag, 3, true));
    serve(10);
    ASSERT_TRUE(ui::pushMouseButton(tag, 3, false));
    serve(30);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(state().rows[2].sample, nullptr) << "the right click emptied the row";
        LoopMaker::setGrid(4, 8);
        // perRow() is 32 again here, so the loop reaches column 20, the one that was out of sight
        // when the row was emptied.
        for (int c = 0; c < LoopMaker::perRow(); ++c) {
            EXPECT_EQ(cell(2, c).on, 0) << "cell " << c;
            EXPECT_EQ(skinUi()->findControl(cellId(2, c))->currentFrame, 0) << "cell " << c << " shows off";
        }
    }
    // A new sound on the row: no cell is lit without its box.
    dropOnRow(click, 2);
    CriticalSectionLock guard(skinUi()->lock);
    // The rule is that on and box go together for cells inside the grid. With all cells off, the
    // new sample must create no boxes, hence the empty track below.
    for (int c = 0; c < LoopMaker::perRow(); ++c)
        EXPECT_EQ(cell(2, c).on != 0, cell(2, c).box != nullptr) << "cell " << c;
    EXPECT_EQ(LoopMaker::song()->tracks[2].count(), 0);
}

}  // namespace
