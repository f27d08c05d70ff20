// The drawing primitives by pixel probes in surfaces the test owns: lines,
// fills, the dotted outline (phases, corners, clipping, walks that must end),
// the tempo grid at a known zoom, the main views' redraw, and the drawing
// host services called through the table as a plug-in calls them.
#include "DrawingFixture.h"

#include "core/Song.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/PngImage.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/hosts/DrawingServices.h"
#include "shell/hosts/ShellHosts.h"

#include <climits>
#include <memory>
#include <vector>

namespace {

using DrawingHelpersTest = DrawingFixture;

// ---- lines and fills

TEST_F(DrawingHelpersTest, StraightLinesCoverTheirStartAndNotTheirEndInEitherDirection)
{
    ui::Surface s(20, 20);
    drawLine(&s, 2, 5, 8, 5, 0x0000FF);  // red as a colour value
    EXPECT_EQ(s.pixel(2, 5), 0xFF0000u);
    EXPECT_EQ(s.pixel(7, 5), 0xFF0000u);
    EXPECT_EQ(s.pixel(8, 5), 0u);
    drawLine(&s, 10, 15, 10, 9, WHITE);  // upwards
    EXPECT_EQ(s.pixel(10, 15), WHITE);
    EXPECT_EQ(s.pixel(10, 10), WHITE);
    EXPECT_EQ(s.pixel(10, 9), 0u);
    drawLine(&s, 3, 3, 3, 3, WHITE);
    EXPECT_EQ(s.pixel(3, 3), 0u) << "a line to its own start draws nothing";
    drawLine(nullptr, 0, 0, 5, 5, WHITE);  // no device context: nothing, no crash
}

TEST_F(DrawingHelpersTest, SlantedLinesMatchTheSurfacesOwnLineAndFarEndsStayCheap)
{
    ui::Surface mine(40, 30);
    ui::Surface reference(40, 30);
    const std::int32_t lines[][4] = {{1, 1, 37, 20}, {35, 2, 3, 27}, {5, 28, 30, 0}, {-10, -4, 50, 40}};
    for (const auto& l : lines) {
        drawLine(&mine, l[0], l[1], l[2], l[3], WHITE);
        reference.drawLine(l[0], l[1], l[2], l[3], 0xFFFFFF);
    }
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(mine.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
    // A diagonal between the far corners of the coordinate range crosses the surface.
    ui::Surface far(30, 30);
    drawLine(&far, -2000000000, -2000000000, 2000000000, 2000000000, WHITE);
    drawLine(&far, INT_MIN, 7, INT_MAX, 7, WHITE);
    EXPECT_EQ(far.pixel(5, 5), WHITE);
    EXPECT_EQ(far.pixel(29, 29), WHITE);
    EXPECT_EQ(far.pixel(0, 7), WHITE);
    EXPECT_EQ(far.pixel(29, 7), WHITE);
    EXPECT_EQ(far.pixel(6, 5), 0u);
}

TEST_F(DrawingHelpersTest, FillsLandOnTheContextOrWithoutOneInTheSkinImage)
{
    ui::Surface s(10, 10);
    s.setClipRect({0, 0, 5, 10});
    fillRectColor(&s, {2, 2, 8, 4}, 0x00FF00);
    EXPECT_EQ(s.pixel(2, 2), 0x00FF00u);
    EXPECT_EQ(s.pixel(4, 3), 0x00FF00u);
    EXPECT_EQ(s.pixel(5, 3), 0u) << "the clip holds";
    fillRectColor(nullptr, {400, 300, 402, 301}, 0x0000FF);
    EXPECT_EQ(ui.skin.pixelAt(400, 300), 0xFF0000u);
    EXPECT_EQ(ui.skin.pixelAt(401, 300), 0xFF0000u);
    // The repaint copies the skin's window part as background: the fill shows.
    ui::Surface buffer(800, 600);
    const ui::Rect all{0, 0, 800, 600};
    ui.paint(buffer, ui::Region(all), all);
    EXPECT_EQ(buffer.pixel(400, 300), 0xFF0000u);
}

// ---- the dotted outline

// The outline as the pen walks it, for corners that need no walk reversal.
ui::Surface modelOutline(std::int32_t w, std::int32_t h, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                         std::int32_t y2, std::int32_t left, std::int32_t right, std::int32_t phase)
{
    ui::Surface s(w, h);
    bool clipped = false;
    if (x1 < left) {
        x1 = left;
        clipped = true;
    }
    if (x1 >= right) {
        x1 = right - 1;
        clipped = true;
    }
    // Only the first corner is clipped; from it the walk heads for x2.
    const std::int32_t sx = x2 >= x1 ? 1 : -1;
    const std::int32_t sy = y2 >= y1 ? 1 : -1;
    std::int32_t c = ((phase % 8) + 8) % 8;
    auto put = [&](std::int32_t x, std::int32_t y) {
        if (c < 4)
            s.setPixel(x, y, 0xFFFFFF);
        c = (c + 1) % 8;
    };
    for (std::int32_t x = x1; x != x2; x += sx)
        put(x, y1);
    for (std::int32_t y = y1; y != y2; y += sy)
        put(x2, y);
    for (std::int32_t x = x2; x != x1; x -= sx)
        put(x, y2);
    if (!clipped)
        for (std::int32_t y = y2; y != y1; y -= sy)
            put(x1, y);
    return s;
}

TEST_F(DrawingHelpersTest, DottedPhasesStartOnOrOffAndRunOnAroundTheCorners)
{
    ui::Surface s(64, 64);
    drawDottedRect(&s, 10, 10, 30, 20, 0, 64, 0);
    for (std::int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(s.pixel(10 + i, 10), i < 4 ? WHITE : 0u) << "phase 0, pixel " << i;
    ui::Surface gap(64, 64);
    drawDottedRect(&gap, 10, 10, 30, 20, 0, 64, 4);
    for (std::int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(gap.pixel(10 + i, 10), i < 4 ? 0u : WHITE) << "phase 4, pixel " << i;
    // 20 pixels of top edge leave the counter at 4: the right side starts with a gap.
    EXPECT_EQ(s.pixel(30, 10), 0u);
    EXPECT_EQ(s.pixel(30, 14), WHITE);

    const struct {
        std::int32_t x1, y1, x2, y2, left, right, phase;
    } cases[] = {
        {10, 10, 30, 20, 0, 64, 0},   {50, 40, 12, 3, 0, 64, 1},   {5, 60, 60, 5, 0, 64, 7},
        {40, 8, 20, 50, 0, 64, 3},    {2, 2, 61, 61, 10, 50, 6},   {20, 30, 70, 40, 0, 64, 2},
        {30, 5, -20, 25, 0, 64, 5},   {12, 12, 13, 13, 0, 64, 0},  {10, 10, 30, 20, 0, 64, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " phase "
                                        << c.phase);
        ui::Surface mine(64, 64);
        drawDottedRect(&mine, c.x1, c.y1, c.x2, c.y2, c.left, c.right, std::int8_t(c.phase));
        const ui::Surface model = modelOutline(64, 64, c.x1, c.y1, c.x2, c.y2, c.left, c.right, c.phase);
        for (std::int32_t y = 0; y < 64; ++y)
            for (std::int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(mine.pixel(x, y), model.pixel(x, y)) << x << "," << y;
        EXPECT_GT(litPixels(mine), 0);
    }
}

TEST_F(DrawingHelpersTest, AnOutlineReachingLeftOfTheColumnsDrawsThreeSidesFromTheFirstColumn)
{
    ui::Surface s(64, 64);
    drawDottedRect(&s, 3, 10, 40, 30, 10, 60, 0);
    EXPECT_EQ(s.pixel(10, 10), WHITE) << "the top edge starts at column left";
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(s.pixel(x, y), 0u) << "nothing left of the columns: " << x << "," << y;
    for (std::int32_t y = 11; y < 30; ++y)
        EXPECT_EQ(s.pixel(10, y), 0u) << "no fourth side, row " << y;
    EXPECT_GT(litPixels(s), 0);
    // The right side and the bottom edge are there.
    EXPECT_EQ(s.pixel(40, 14), WHITE);
    EXPECT_NE(s.pixel(39, 30) | s.pixel(35, 30) | s.pixel(31, 30), 0u);
}

// Only the first corner is clipped to the columns: the second corner, where
// the mouse is, is drawn where it lies.
TEST_F(DrawingHelpersTest, OnlyTheFirstCornerIsClippedToTheColumns)
{
    ui::Surface s(64, 64);
    drawDottedRect(&s, 20, 10, 60, 30, 10, 50, 0);
    // 40 pixels of top edge: the counter is back at 0 where the side starts.
    EXPECT_EQ(s.pixel(53, 10), WHITE) << "the top edge runs past the columns to x2";
    EXPECT_EQ(s.pixel(60, 10), WHITE) << "the side at x2 beyond the columns";
    EXPECT_EQ(s.pixel(60, 13), WHITE);
    EXPECT_EQ(s.pixel(60, 14), 0u);
    EXPECT_EQ(s.pixel(20, 16), WHITE) << "the first corner lies inside: its side is drawn";
}

TEST_F(DrawingHelpersTest, OutlinesWhoseClippedCornerLiesBeyondTheirOtherCornerEnd)
{
    // x1 outside the columns, x2 between x1 and the nearer bound: the walk
    // from the clipped corner turns towards x2, so it ends, and draws what
    // the model draws.
    const struct {
        std::int32_t x1, x2, left, right;
    } cases[] = {{5, 8, 10, 50}, {60, 55, 10, 50}, {-100, -50, 0, 64}, {INT_MIN, INT_MIN + 7, 0, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << " -> " << c.x2);
        ui::Surface s(64, 64);
        drawDottedRect(&s, c.x1, 10, c.x2, 30, c.left, c.right, 0);
        if (c.x2 < -1000)
            continue;  // the model walks every column; the corner lies far off the surface
        const ui::Surface model = modelOutline(64, 64, c.x1, 10, c.x2, 30, c.left, c.right, 0);
        for (std::int32_t y = 0; y < 64; ++y)
            for (std::int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(s.pixel(x, y), model.pixel(x, y)) << x << "," << y;
    }
    // The whole coordinate range in both directions ends at once.
    ui::Surface s(64, 64);
    drawDottedRect(&s, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, 3);
    drawDottedRect(&s, INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0, 64, 127);
    drawDottedRect(&s, -5, 20, 100, INT_MAX, 0, 64, -128);
    EXPECT_GT(litPixels(s), 0);
    drawDottedRect(nullptr, 0, 0, 10, 10, 0, 64, 0);
}

// ---- the tempo grid

class TempoGridTest : public DrawingHelpersTest {
protected:
    // 120 BPM (two beats a second); 0 to 8 s across 640 columns: a beat every 40 columns.
    void SetUp() override
    {
        DrawingHelpersTest::SetUp();
        song = std::make_unique<Song>();
        ASSERT_EQ(song->setBpm(120.0), 120.0);
        tracks.currentSong = song.get();
        view = TimelineView(40.0, 0, 640);
        ASSERT_TRUE(view.setVisibleRange(0.0, 8.0));
    }
    static std::uint32_t grey(std::uint32_t g) { return g << 16 | g << 8 | g; }
    std::unique_ptr<Song> song;
    TimelineView view;
    ui::Surface surface{660, 200};
};

TEST_F(TempoGridTest, WholeBeatsAreLinesAndBarsAreLighter)
{
    drawTempoGrid(&surface, &view, 100, 150, 4.0);
    for (std::int32_t beat = 0; beat < 16; ++beat) {
        SCOPED_TRACE(beat);
        const std::int32_t x = beat * 40;
        const std::uint32_t expected = beat == 0 ? grey(255) : beat % 8 == 0 ? grey(155) : grey(105);
        EXPECT_EQ(surface.pixel(x, 100), expected);
        EXPECT_EQ(surface.pixel(x, 149), expected);
        EXPECT_EQ(surface.pixel(x, 150), 0u) << "the line stops before its bottom";
        EXPECT_EQ(surface.pixel(x, 99), 0u);
        // Quarter-beat positions of the grid are not drawn.
        EXPECT_EQ(surface.pixel(x + 10, 120), 0u);
        EXPECT_EQ(surface.pixel(x + 20, 120), 0u);
    }
    EXPECT_EQ(litPixels(surface), 16 * 50);
}

TEST_F(TempoGridTest, EverySixtyFourthBeatIsLighterStill)
{
    // 0 to 40 s over 800 columns: a beat every 10 columns, beat 64 at 640.
    view = TimelineView(40.0, 0, 800);
    ASSERT_TRUE(view.setVisibleRange(0.0, 40.0));
    ui::Surface wide(800, 20);
    drawTempoGrid(&wide, &view, 0, 20, 1.0);
    EXPECT_EQ(wide.pixel(640, 5), grey(205));
    EXPECT_EQ(wide.pixel(560, 5), grey(155));
    EXPECT_EQ(wide.pixel(570, 5), grey(105));
    EXPECT_EQ(wide.pixel(0, 5), grey(255)) << "beat 0 passes every test: clamped to 255";
}

TEST_F(TempoGridTest, LinesDrawnUpwardsAndThroughAClipCoverTheSameRowsAsDrawLine)
{
    surface.setClipRegion([] {
        ui::Region r(ui::Rect{0, 0, 100, 200});
        r.add(ui::Rect{150, 0, 660, 120});
        return r;
    }());
    drawTempoGrid(&surface, &view, 150, 100, 4.0);
    ui::Surface reference(660, 200);
    reference.setClipRegion(surface.drawableRegion());
    for (std::int32_t beat = 0; beat < 16; ++beat)
        drawLine(&reference, beat * 40, 150, beat * 40, 100, beat == 0 ? 0xFFFFFF : beat == 8 ? 0x9B9B9B : 0x696969);
    for (std::int32_t y = 0; y < 200; ++y)
        for (std::int32_t x = 0; x < 660; ++x)
            ASSERT_EQ(surface.pixel(x, y), reference.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(surface.pixel(40, 150), grey(105)) << "upwards the start row is covered";
    EXPECT_EQ(surface.pixel(40, 100), 0u);
    EXPECT_EQ(surface.pixel(120, 130), 0u) << "outside the clip";
    EXPECT_EQ(surface.pixel(160, 110), grey(105));
    EXPECT_EQ(surface.pixel(160, 130), 0u);
}

TEST_F(TempoGridTest, TheTrackAreaWithGridAndBandIsKeptAsAPictureToLookAt)
{
    drawAreaLabel("Loaded successfully", 16);
    ui::Surface window(800, 600);
    const ui::Rect all{0, 0, 800, 600};
    ui.paint(window, ui::Region(all), all);
    ui::Rect tracksArea;
    ASSERT_TRUE(ui.areaRect(AREA_ID_TRACKS, tracksArea));
    // As the Song Editor paints its area: clipped to it, grid first, then a band.
    window.setClipRect(tracksArea);
    fillRectColor(&window, tracksArea, 0x202020);
    TimelineView trackView(60.0, tracksArea.left, tracksArea.right);
    ASSERT_TRUE(trackView.setVisibleRange(0.0, 20.0));
    // The editor sets the song's grid from the zoom before it paints.
    ASSERT_TRUE(song->setGrid(trackView.gridStep(song->bpm)));
    drawTempoGrid(&window, &trackView, tracksArea.top, tracksArea.bottom, 0.0);
    drawDottedRect(&window, tracksArea.left - 30, tracksArea.top + 40, tracksArea.left + 200, tracksArea.top + 120,
                   tracksArea.left, tracksArea.right, 0);
    window.clearClip();
    const double value = 127.5;
    drawValueBox(&window, ui::Rect{640, 20, 690, 30}, &value, VALUE_BOX_DOUBLE);
    std::vector<std::uint8_t> alpha(800 * 600, 255);
    const std::string path = std::string(MARVANE_TEST_BINARY_DIR) + "/drawing-helpers.png";
    EXPECT_EQ(writePngRgba(path, 800, 600, window.pixels(), alpha.data()), PngResult::ok);
}

TEST_F(TempoGridTest, AGridOfZeroTakesTheSongsGrid)
{
    ASSERT_TRUE(song->setGrid(0.25));  // a line every four beats
    drawTempoGrid(&surface, &view, 0, 10, 0.0);
    EXPECT_EQ(surface.pixel(160, 5), grey(105));
    EXPECT_EQ(surface.pixel(320, 5), grey(155));
    EXPECT_EQ(surface.pixel(40, 5), 0u);
    EXPECT_EQ(surface.pixel(80, 5), 0u);
}

TEST_F(TempoGridTest, WithoutASongOrAViewNothingIsDrawn)
{
    drawTempoGrid(&surface, nullptr, 0, 100, 4.0);
    tracks.currentSong = nullptr;
    drawTempoGrid(&surface, &view, 0, 100, 4.0);
    setTrackInterface(nullptr);
    drawTempoGrid(&surface, &view, 0, 100, 4.0);
    setTrackInterface(&tracks);
    drawTempoGrid(nullptr, &view, 0, 100, 4.0);
    EXPECT_EQ(litPixels(surface), 0);
}

TEST_F(DrawingHelpersTest, RedrawMainViewsMarksRulerTrackAreaAndOverview)
{
    redrawMainViews();
    ui::Region expected;
    for (const std::int32_t id : {3, 2, 6}) {
        ui::Rect r;
        ASSERT_TRUE(ui.areaRect(id, r));
        expected.add(r);
    }
    EXPECT_TRUE(dirtyRegions()->pending().sameArea(expected));
}

// ---- the host services as a plug-in calls them

TEST_F(DrawingHelpersTest, TheTableCarriesTheDrawingServices)
{
    MajorPluginRecord record{};
    shellPluginHooks().fillMajorHostFields(record);
    const HostServiceTable& host = record.host;
    ASSERT_NE(host.drawLine, nullptr);
    ASSERT_NE(host.fillRectColor, nullptr);
    ASSERT_NE(host.drawDottedRect, nullptr);
    ASSERT_NE(host.drawTempoGrid, nullptr);
    ui::Surface s(64, 64);
    void* hdc = &s;
    reinterpret_cast<HostDrawLineFn>(host.drawLine)(hdc, 0, 1, 10, 1, 0x00FF00);
    EXPECT_EQ(s.pixel(9, 1), 0x00FF00u);
    const PluginRect rect{20, 20, 22, 22};
    reinterpret_cast<HostFillRectColorFn>(host.fillRectColor)(hdc, &rect, 0xFF0000);  // blue
    EXPECT_EQ(s.pixel(21, 21), 0x0000FFu);
    reinterpret_cast<HostFillRectColorFn>(host.fillRectColor)(hdc, nullptr, 0xFF0000);
    reinterpret_cast<HostDrawDottedRectFn>(host.drawDottedRect)(hdc, 30, 30, 40, 40, 0, 64, 0);
    EXPECT_EQ(s.pixel(30, 30), WHITE);
    EXPECT_EQ(s.pixel(34, 30), 0u);
    // Service 20 without a current song draws nothing; with one it draws the beats.
    TimelineView view(40.0, 0, 64);
    ASSERT_TRUE(view.setVisibleRange(0.0, 2.0));  // 125 BPM: five beats, 0.48 s apart
    const auto grid = reinterpret_cast<HostDrawTempoGridFn>(host.drawTempoGrid);
    ui::Surface gridSurface(64, 10);
    grid(&gridSurface, &view, 0, 10, 0.0);
    EXPECT_EQ(litPixels(gridSurface), 0);
    Song song;
    tracks.currentSong = &song;
    grid(&gridSurface, &view, 0, 10, 0.0);
    EXPECT_EQ(gridSurface.pixel(0, 3), 0xFFFFFFu);
    EXPECT_EQ(gridSurface.pixel(15, 3), 0x696969u);  // trunc(0.48 / 2 x 64), grey 105
    EXPECT_EQ(gridSurface.pixel(61, 3), 0x696969u);
    EXPECT_EQ(litPixels(gridSurface), 5 * 10);
}

}  // namespace
