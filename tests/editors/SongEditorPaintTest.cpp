// The Song Editor's painting, probed in surfaces the test owns: the label
// texts, the width thresholds of a box, its waveform and plain fills, the
// ruler's ticks, the play cursor, the overview and the dirty region.
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "platform/window/Region.h"
#include "platform/window/Surface.h"
#include "tests/editors/SongEditorFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using editortest::SongEditorFixture;

constexpr uint32_t BOX_COLOUR = 0x204060;  // 0x00BBGGRR
constexpr uint32_t BOX_LIGHT = 0x4080C0;
constexpr uint32_t WHITE_PIXEL = 0xFFFFFF;

uint32_t px(uint32_t colour) { return ui::pixelFromColour(colour); }

class SongEditorPaintTest : public SongEditorFixture {
protected:
    void SetUp() override
    {
        SongEditorFixture::SetUp();
        setView();
        surface.fillRect(surface.bounds(), 0x000000);
        moveMarkersAway();
    }

    // 633 columns over 63.3 s: 10 pixels a second from column 148. Adding a
    // box sets the song's length, so tests set the view again after that.
    void setView()
    {
        ASSERT_TRUE(song->view.setLimits(0.0, 1000.0));
        ASSERT_TRUE(song->view.setVisibleRange(0.0, 63.3));
    }

    void moveMarkersAway()
    {
        for (MusicalTime* m : {&song->leftMarker, &song->rightMarker}) {
            (void)m->setTempo(song->bpm, song->grid);
            (void)m->setSeconds(900.0);
        }
    }

    SampleBox* boxOf(double seconds, int32_t track, uint32_t colour = BOX_COLOUR)
    {
        Sample* s = makeSample(seconds);
        s->colour = colour;
        return addBox(s, 1.0, track);
    }

    static void giveOverview(Sample* s, int32_t length, int8_t value)
    {
        s->overview = static_cast<std::uint8_t*>(std::malloc(std::size_t(length)));
        std::memset(s->overview, static_cast<unsigned char>(value), std::size_t(length));
        s->overviewLength = length;
    }

    int32_t top(int32_t track) const { return song->tracks[std::size_t(track)].rowTop; }
    int32_t height(int32_t track) const { return song->tracks[std::size_t(track)].rowHeight; }

    // White pixels in the column, from the ruler's bottom row upward.
    int32_t tickAt(int32_t x) const
    {
        int32_t n = 0;
        for (int32_t y = record.rulerRect.bottom - 1; y >= record.rulerRect.top; --y, ++n)
            if (surface.pixel(x, y) != WHITE_PIXEL)
                break;
        return n;
    }

    bool anyWhite(const ui::Rect& r) const
    {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (surface.pixel(x, y) == WHITE_PIXEL)
                    return true;
        return false;
    }

    ui::Surface surface{800, 600};
};

TEST_F(SongEditorPaintTest, PitchLabelsRoundToTheNearestStepAndKeepTheCents)
{
    const struct {
        float pitch;
        const char* text;
    } cases[] = {
        {1.75f, "+2 [Pitchsteps] -25 [cents]"},
        {-0.25f, "0 [Pitchsteps] -25 [cents]"},
        {0.0f, ""},
        {3.0f, "+3 [Pitchsteps]"},
        {-1.5f, "-2 [Pitchsteps] +50 [cents]"},
        {0.5f, "+1 [Pitchsteps] -50 [cents]"},
        {-12.0f, "-12 [Pitchsteps]"},
    };
    for (const auto& c : cases) {
        char text[256];
        SongEditor::pitchLabel(c.pitch, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.pitch;
    }
    char small[8];
    SongEditor::pitchLabel(1.75f, small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u);
}

TEST_F(SongEditorPaintTest, NameLabelIsCutToItsText)
{
    Sample* s = makeSample(1.0);
    s->name = std::string(300, 'n');
    char text[256];
    SongEditor::nameLabel(s, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 255u);
    s->name = "kick.wav";
    SongEditor::nameLabel(s, text, sizeof text);
    EXPECT_STREQ(text, "kick.wav");
}

TEST_F(SongEditorPaintTest, WidthThresholdsDecideOutlineHandlesAndLabel)
{
    SampleBox* box = boxOf(2.0, 1);
    const int32_t t = top(1);
    const int32_t h = height(1);
    const int32_t x1 = 300;
    const struct {
        int32_t width;
        bool outline, handle, label;
    } cases[] = {
        {2, false, false, false}, {3, true, false, false}, {4, true, false, false}, {12, true, false, false},
        {13, true, true, false},  {15, true, true, false}, {80, true, true, true},
    };
    for (const auto& c : cases) {
        surface.fillRect(surface.bounds(), 0x000000);
        SongEditor::drawSampleBox(&surface, box, 1, x1, x1 + c.width, x1, x1 + c.width, BOX_COLOUR);
        // Left outline: light; without it the body's colour reaches the edge.
        EXPECT_EQ(surface.pixel(x1, t + h / 2 + 2), px(c.outline ? BOX_LIGHT : BOX_COLOUR)) << c.width;
        EXPECT_EQ(surface.pixel(x1 + 1, t + 3) == px(0x00FF00), c.handle) << c.width;
        EXPECT_EQ(anyWhite(ui::Rect{x1 + 8, t, x1 + c.width, t + h / 2}), c.label) << c.width;
        EXPECT_EQ(surface.pixel(x1 + c.width, t + 3), 0u) << c.width;
    }
}

TEST_F(SongEditorPaintTest, MissingOverviewZeroDurationOrSpeedGivePlainFills)
{
    SampleBox* none = boxOf(2.0, 0);
    SampleBox* zeroSpeed = boxOf(2.0, 1);
    giveOverview(zeroSpeed->sample, 400, 100);
    zeroSpeed->speed = 0.0;
    SampleBox* zeroLength = boxOf(2.0, 2);
    giveOverview(zeroLength->sample, 400, 100);
    zeroLength->sample->readState->frames = 0;
    int32_t track = 0;
    for (SampleBox* box : {none, zeroSpeed, zeroLength}) {
        SongEditor::drawSampleBox(&surface, box, track, 200, 400, 200, 400, BOX_COLOUR);
        for (int32_t y = top(track) + 2; y < top(track) + height(track) - 2; y += 3)
            EXPECT_EQ(surface.pixel(300, y), px(BOX_COLOUR)) << track << " " << y;
        ++track;
    }
}

TEST_F(SongEditorPaintTest, WaveformBrightensTheRowsItsPeaksCover)
{
    SampleBox* box = boxOf(2.0, 3);
    // Every point at the top of the range: bars from the middle downwards.
    giveOverview(box->sample, 2000, 127);
    const int32_t x1 = song->view.timeToPixel(1.0);
    const int32_t x2 = song->view.timeToPixel(3.0);
    SongEditor::drawSampleBox(&surface, box, 3, x1, x2, x1, x2, BOX_COLOUR);
    const int32_t t = top(3);
    const int32_t h = height(3);
    const uint32_t upper = surface.pixel(x1 + 10, t + 3);
    const uint32_t lower = surface.pixel(x1 + 10, t + h - 4);
    EXPECT_EQ(upper, px(BOX_COLOUR));
    EXPECT_NE(lower, px(BOX_COLOUR));
    EXPECT_GT(lower & 0xFF, upper & 0xFF);
    // A waveform of the columns beyond the buffer's row length is refused
    // (plain fill), not written past it.
    surface.fillRect(surface.bounds(), 0x000000);
    SongEditor::drawSampleBox(&surface, box, 3, x1, x1 + 700, x1, x1 + 700, BOX_COLOUR);
}

TEST_F(SongEditorPaintTest, RulerTicksAreLongerOnBeatsAndOnEveryEighthBeat)
{
    const double beat = 60.0 / song->bpm;
    const struct {
        double start;
        double beats;
        int32_t length;
    } cases[] = {{0.0, 3.0, 6}, {0.0, 3.5, 3}, {14.0 * beat, 16.0, 8}};
    for (const auto& c : cases) {
        ASSERT_TRUE(song->view.setVisibleRange(c.start, c.start + 4.0 * beat));
        surface.fillRect(surface.bounds(), 0x000000);
        SongEditor::paintRuler(&surface, nullptr);
        EXPECT_EQ(tickAt(song->view.timeToPixel(c.beats * beat)), c.length) << c.beats;
    }
}

TEST_F(SongEditorPaintTest, TrackAreaShowsBoxesCursorAndSelection)
{
    SampleBox* plain = boxOf(2.0, 2);
    SampleBox* chosen = boxOf(2.0, 5);
    chosen->selected = true;
    setView();
    SongEditor::state().playSeconds = 20.0;
    SongEditor::paintTrackArea(&surface, nullptr);
    const int32_t middle = song->view.timeToPixel(2.0);
    EXPECT_EQ(surface.pixel(middle + 3, top(2) + 3), px(BOX_COLOUR));
    EXPECT_EQ(surface.pixel(middle + 3, top(5) + 3), px(0x00A0B0));
    const int32_t cursor = song->view.timeToPixel(20.0);
    EXPECT_EQ(SongEditor::state().cursorX, cursor);
    for (int32_t y = record.mainRect.top + 1; y < record.mainRect.bottom; y += 37)
        EXPECT_EQ(surface.pixel(cursor, y), WHITE_PIXEL) << y;
    EXPECT_EQ(surface.pixel(middle + 3, top(9) + 3), 0u);
    (void)plain;
}

TEST_F(SongEditorPaintTest, BoxesOutsideTheDirtyRegionAreLeftAlone)
{
    boxOf(2.0, 2);
    boxOf(2.0, 6);
    setView();
    ui::Region dirty;
    dirty.set(ui::Rect{148, top(6), 781, top(6) + height(6)});
    surface.setClipRegion(dirty);
    SongEditor::paintTrackArea(&surface, &dirty);
    const int32_t middle = song->view.timeToPixel(2.0);
    EXPECT_EQ(surface.pixel(middle, top(6) + 3), px(BOX_COLOUR));
    EXPECT_EQ(surface.pixel(middle, top(2) + 3), 0u);
}

TEST_F(SongEditorPaintTest, OverviewFillsEachTrackBandAndFramesTheView)
{
    SampleBox* box = boxOf(100.0, 3);
    setView();
    SongEditor::paintOverview(&surface, nullptr);
    const PluginRect& o = record.overviewRect;
    const int32_t band = (o.bottom - o.top) / 16;
    const int32_t x = o.left + int32_t(50.0 / 1000.0 * (o.right - o.left));
    EXPECT_EQ(surface.pixel(x, o.top + 3 * band + 1), px(BOX_COLOUR));
    EXPECT_EQ(surface.pixel(x, o.top + 5 * band + 1), 0u);
    // The frame's left edge at the view start, in red.
    EXPECT_EQ(surface.pixel(o.left, o.top + 20), px(0x0000FF));
    (void)box;
}

}  // namespace
