// LoopMaker's highlight, knobs and pitch in the running program: the arrow
// walk between the row tags and the cells, a row's volume going to its
// track (not to the cells' boxes), pitch steps on rows and cells, the play
// cursor at the nearest column and its arrow in the ruler, and the text
// colour picked from the brightness under the grid.
#include "LoopMakerFixture.h"

#include "platform/window/Surface.h"
#include "shell/tracks/InPlaceEditor.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"

namespace {

class LoopMakerSelectionTest : public LoopMakerFixture {};

float volumeOf(EffectInstance* chain)
{
    for (EffectInstance* i = chain; i != nullptr; i = i->next)
        if (i->effect != nullptr && std::strcmp(i->effect->name, "Volume / Panning") == 0)
            return i->envelopes[0].value;
    return -1.0f;
}

TEST_F(LoopMakerSelectionTest, ArrowsWalkBetweenRowTagsAndCells)
{
    CriticalSectionLock guard(skinUi()->lock);
    struct Step {
        int direction, kind, row, cell;
    };
    // From no highlight to the first cell, left onto the row tag, up stays in
    // row 0, down to row 1, right onto its first cell, right, left, left.
    for (const Step& s : {Step{2, 2, 0, LOOP_CELL_BASE}, Step{1, 1, 0, 0}, Step{3, 1, 0, 0}, Step{4, 1, 1, 0},
                          Step{2, 2, 0, LOOP_CELL_BASE + 16}, Step{2, 2, 0, LOOP_CELL_BASE + 17},
                          Step{1, 2, 0, LOOP_CELL_BASE + 16}, Step{1, 1, 1, 0}}) {
        LoopMaker::moveSelection(s.direction);
        EXPECT_EQ(state().highlight.kind, s.kind) << s.direction;
        EXPECT_EQ(state().highlight.row, s.row) << s.direction;
        EXPECT_EQ(state().highlight.cellId, s.cell) << s.direction;
    }
    // The knobs are bound to the highlighted row's values.
    EXPECT_EQ(state().volumeTarget, &state().rows[1].volume);
    EXPECT_EQ(state().panTarget, &state().rows[1].pan);
}

TEST_F(LoopMakerSelectionTest, ARowsVolumeGoesToItsTrackAndPitchStepsGoToItsBoxes)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 4);
    CriticalSectionLock guard(skinUi()->lock);
    // Pitch Up on a row whose cells are all off changes nothing.
    LoopMaker::selectItem(LOOP_ROW_TAG_BASE + 4, 1);
    dispatchCommand(CMD_CONTROL, 0, 16);
    EXPECT_EQ(cell(4, 0).pitch, 0);
    ASSERT_EQ(LoopMaker::setCell(cellId(4, 0), true), 1);
    ASSERT_EQ(LoopMaker::setCell(cellId(4, 8), true), 1);
    LoopMaker::selectItem(LOOP_ROW_TAG_BASE + 4, 1);
    LoopMaker::setSelectionVolume(250.0);  // clamped
    EXPECT_FLOAT_EQ(state().rows[4].volume, 100.0f);
    LoopMaker::setSelectionVolume(30.0);
    EXPECT_FLOAT_EQ(volumeOf(LoopMaker::song()->tracks[4].effectChain), 30.0f);
    EXPECT_FLOAT_EQ(volumeOf(cell(4, 0).box->effectChain), 100.0f);
    // Pitch Up twice on the row: both boxes; Reset Pitch: back to 0.
    LoopMaker::stepPitch(1);
    LoopMaker::stepPitch(1);
    EXPECT_EQ(cell(4, 0).pitch, 2);
    EXPECT_EQ(cell(4, 8).pitch, 2);
    EXPECT_FLOAT_EQ(cell(4, 8).box->pitch, 2.0f);
    LoopMaker::setSelectionPitch(0);
    EXPECT_EQ(cell(4, 8).pitch, 0);
    EXPECT_FLOAT_EQ(cell(4, 8).box->pitch, 0.0f);
    // A cell: Pitch Down once; its pan goes to its own box.
    LoopMaker::selectItem(cellId(4, 8), 2);
    LoopMaker::stepPitch(-1);
    EXPECT_EQ(cell(4, 8).pitch, -1);
    EXPECT_EQ(cell(4, 0).pitch, 0);
    LoopMaker::setSelectionPan(-500.0);
    EXPECT_FLOAT_EQ(cell(4, 8).pan, -100.0f);
    // Switching a cell off resets its settings.
    EXPECT_EQ(LoopMaker::setCell(cellId(4, 8), false), 0);
    EXPECT_EQ(cell(4, 8).pitch, 0);
    EXPECT_FLOAT_EQ(cell(4, 8).pan, 0.0f);
}

TEST_F(LoopMakerSelectionTest, ThePlayCursorStandsOverTheNearestColumn)
{
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_DOUBLE_EQ(setBpm(120.0), 120.0);
    const SkinControl* column0 = skinUi()->findControl(LOOP_CELL_BASE);
    ASSERT_NE(column0, nullptr);
    struct Case {
        double seconds;
        int step;
    };
    // 120 BPM, 4 hits: a column every 0.125 s; the end of a pass rounds up to 16.
    for (const Case& c : {Case{0.0, 0}, Case{0.06, 0}, Case{0.07, 1}, Case{0.5, 4}, Case{1.3, 10}, Case{1.99, 16}}) {
        LoopMaker::onPlayTime(c.seconds);
        EXPECT_EQ(state().playStep, c.step) << c.seconds;
        const SkinControl* under = skinUi()->findControl(LOOP_CELL_BASE + c.step);
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(state().playCursorX, under->left) << c.seconds;
    }
    EXPECT_EQ(state().playCursorX, column0->left);
    // The arrow: white at the column's middle in the ruler, its tip at the ruler's middle.
    ui::Surface surface(800, 600);
    LoopMaker::paintRuler(&surface, nullptr);
    const int xm = (2 * column0->left + column0->width) / 2;
    const int ym = (2 * 67 + column0->height) / 2;
    EXPECT_EQ(surface.pixels()[ym * surface.pitch() + xm] & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(surface.pixels()[(ym - 4) * surface.pitch() + xm] & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(surface.pixels()[ym * surface.pitch() + xm + 3] & 0xFFFFFFu, 0u);
}

TEST_F(LoopMakerSelectionTest, TheTextColourFollowsTheBrightnessUnderTheGrid)
{
    CriticalSectionLock guard(skinUi()->lock);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t* pixels = LoopMaker::record()->host.uiDrawState(&width, &height);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, 800);
    for (std::uint32_t fill : {0xF0F0F0u, 0x101010u}) {
        for (int y = 80; y < 480; ++y)
            for (int x = 148; x < 781; ++x)
                pixels[y * width + x] = fill;
        LoopMaker::onSkinLoaded();
        EXPECT_EQ(state().textColour, fill == 0xF0F0F0u ? 0x000000u : 0xFFFFFFu);
        EXPECT_EQ(state().labelColour, 0xFFFFFFu);
    }
}

TEST_F(LoopMakerSelectionTest, TheKnobsTheFieldsAndTheRowTagsRightRelease)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 6);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(LoopMaker::setCell(cellId(6, 2), true), 1);
        // A drag of the Volume knob edits the highlighted cell (the last one switched on).
        SkinControl* knob = skinUi()->findControl(LOOP_CONTROL_VOLUME);
        ASSERT_NE(knob, nullptr);
        (void)knob->setKnobValue(0.0, 100.0, 25.0);
        LoopMaker::onControlEvent(knob, 2);
        EXPECT_NEAR(cell(6, 2).volume, 25.0f, 1.0f);
        EXPECT_NEAR(volumeOf(cell(6, 2).box->effectChain), 25.0f, 1.0f);
        // "Beats" typed in: 10 beats with 4 hits gives 10 x 3.
        LoopMaker::editValueField(LOOP_AREA_BEATS);
    }
    serve(100);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_NE(skinUi()->editBox, 0u);
    }
    commitInPlaceEdit(10.0);
    serve(50);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(state().beats, 10);
        EXPECT_EQ(state().hitsPerBeat, 3);
        ASSERT_NE(cell(6, 2).box, nullptr);
        // A right release on the row tag empties the row, wherever the mouse is.
        SkinControl* tag = skinUi()->findControl(LOOP_ROW_TAG_BASE + 6);
        ASSERT_NE(tag, nullptr);
        LoopMaker::onControlEvent(tag, 7);
        EXPECT_EQ(state().rows[6].sample, nullptr);
        EXPECT_STREQ(tag->name, "---");
        EXPECT_EQ(cell(6, 2).box, nullptr);
        EXPECT_EQ(LoopMaker::song()->tracks[6].count(), 0);
    }
}

}  // namespace
