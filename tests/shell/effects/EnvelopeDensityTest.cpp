// The overview density picture of the envelope panel on synthetic
// overviews: weights, strides, wrapping, the zoom below one point per
// column and full-scale values; and the painted panel itself.
#include "EnvelopeFixture.h"

#include "platform/PngImage.h"
#include "platform/window/Surface.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

constexpr std::int32_t H = 8;

std::uint32_t green(std::uint32_t pixel) { return (pixel >> 8) & 0xFFu; }

// Column c of a width-wide picture, top row first, as green levels.
std::vector<std::uint32_t> column(const std::vector<std::uint32_t>& image, std::int32_t width, std::int32_t c)
{
    std::vector<std::uint32_t> out;
    for (std::int32_t r = 0; r < std::int32_t(image.size()) / width; ++r)
        out.push_back(green(image[std::size_t(r) * std::size_t(width) + std::size_t(c)]));
    return out;
}

TEST(EnvelopeDensityTest, EachPointWeighsOverTheRowsBetweenTheCentreAndItsRow)
{
    // 100 points over 10 columns: 10 points a column, weight 512 / 10 = 51.
    std::vector<std::int32_t> points(100, 0);
    for (int i = 0; i < 10; ++i)
        points[std::size_t(i)] = 16384;  // a quarter of full scale: row 4 + 2
    for (int i = 10; i < 20; ++i)
        points[std::size_t(i)] = -16384;  // row 4 - 2
    for (int i = 20; i < 30; ++i)
        points[std::size_t(i)] = i < 22 ? 16384 : 0;  // two of ten
    for (int i = 30; i < 40; ++i)
        points[std::size_t(i)] = i < 35 ? 16384 : -16384;  // five and five: 5 x 51 = 255
    std::vector<std::uint32_t> image(10 * H, 0xFFFFFFFFu);
    drawOverviewDensity(image.data(), 10, H, OverviewSource{points.data(), nullptr, 100}, 0.0, 1.0, 0, 10);
    EXPECT_EQ(column(image, 10, 0), (std::vector<std::uint32_t>{0, 0, 0, 0, 255, 255, 0, 0}));
    EXPECT_EQ(column(image, 10, 1), (std::vector<std::uint32_t>{0, 0, 255, 255, 0, 0, 0, 0}));
    EXPECT_EQ(column(image, 10, 2), (std::vector<std::uint32_t>{0, 0, 0, 0, 102, 102, 0, 0}));
    EXPECT_EQ(column(image, 10, 3), (std::vector<std::uint32_t>{0, 0, 255, 255, 255, 255, 0, 0}));
    EXPECT_EQ(column(image, 10, 9), (std::vector<std::uint32_t>(H, 0)));
    // Only green is ever set.
    for (const std::uint32_t pixel : image)
        EXPECT_EQ(pixel & 0xFFFF00FFu, 0u);
}

TEST(EnvelopeDensityTest, LongColumnsTakeEveryStrideThPoint)
{
    // 2000 points a column: stride 20, 100 points of weight 5.
    std::vector<std::int32_t> points(4000, 0);
    for (int i = 0; i < 2000; i += 20)
        points[std::size_t(i)] = 32767;  // the points taken: row 4 + 3
    std::vector<std::uint32_t> image(2 * H, 0);
    drawOverviewDensity(image.data(), 2, H, OverviewSource{points.data(), nullptr, 4000}, 0.0, 1.0, 0, 2);
    EXPECT_EQ(column(image, 2, 0), (std::vector<std::uint32_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(column(image, 2, 1), (std::vector<std::uint32_t>(H, 0)));
    // 1000 points a column: stride 10, 100 points of weight 5, half of them raised.
    std::vector<std::uint32_t> half(2 * H, 0);
    std::fill(points.begin(), points.end(), 0);
    for (int i = 0; i < 1000; i += 20)
        points[std::size_t(i)] = 8192;  // row 4 + 1
    drawOverviewDensity(half.data(), 2, H, OverviewSource{points.data(), nullptr, 4000}, 0.0, 0.5, 0, 2);
    EXPECT_EQ(column(half, 2, 0), (std::vector<std::uint32_t>{0, 0, 0, 0, 250, 0, 0, 0}));
}

TEST(EnvelopeDensityTest, ZoomedInBelowOnePointAColumnEachColumnTakesItsPoint)
{
    // 10 points over 100 columns: a column spans a tenth of a point (n1 = n0).
    std::vector<std::int32_t> points(10, 0);
    points[3] = 16384;
    points[4] = -32768;
    std::vector<std::uint32_t> image(100 * H, 0);
    drawOverviewDensity(image.data(), 100, H, OverviewSource{points.data(), nullptr, 10}, 0.0, 1.0, 0, 100);
    for (std::int32_t c = 30; c < 40; ++c)
        EXPECT_EQ(column(image, 100, c), (std::vector<std::uint32_t>{0, 0, 0, 0, 255, 255, 0, 0})) << c;
    for (std::int32_t c = 41; c < 50; ++c)
        EXPECT_EQ(column(image, 100, c), (std::vector<std::uint32_t>{255, 255, 255, 255, 0, 0, 0, 0})) << c;
    EXPECT_EQ(column(image, 100, 0), (std::vector<std::uint32_t>(H, 0)));
}

TEST(EnvelopeDensityTest, EightBitPointsFullScaleValuesAndWrapping)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> wide;
        std::vector<std::int8_t> narrow;
        double f0, f1;
        std::int32_t height;
        std::vector<std::uint32_t> expected;
    };
    std::vector<std::uint32_t> fullScale(73, 0);
    for (int r = 36; r < 72; ++r)
        fullScale[std::size_t(r)] = 255;  // the row of INT32_MAX x 73 is cut to 72
    const std::vector<Case> cases = {
        {"8-bit points shift by 8", {}, {64}, 0.0, 1.0, H, {0, 0, 0, 0, 255, 255, 0, 0}},
        {"negative 8-bit points", {}, {-128}, 0.0, 1.0, H, {255, 255, 255, 255, 0, 0, 0, 0}},
        {"products in 64 bits", {INT32_MAX}, {}, 0.0, 1.0, 73, fullScale},
        {"past the end the overview wraps", {0, 0, 16384, 0}, {}, 2.5, 2.75, H, {0, 0, 0, 0, 255, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> image(std::size_t(c.height), 7);
        const OverviewSource source{c.wide.empty() ? nullptr : c.wide.data(), c.narrow.empty() ? nullptr : c.narrow.data(),
                                    std::int64_t(c.wide.empty() ? c.narrow.size() : c.wide.size())};
        drawOverviewDensity(image.data(), 1, c.height, source, c.f0, c.f1, 0, 1);
        EXPECT_EQ(column(image, 1, 0), c.expected);
    }
    // No source: black; a column range outside the picture: nothing.
    std::vector<std::uint32_t> image(3 * H, 7);
    drawOverviewDensity(image.data(), 3, H, OverviewSource{}, 0.0, 1.0, 0, 1);
    EXPECT_EQ(column(image, 3, 0), (std::vector<std::uint32_t>(H, 0)));
    drawOverviewDensity(image.data(), 3, H, OverviewSource{}, 0.0, 1.0, 5, 9);
    EXPECT_EQ(image[1], 7u);
}

class EnvelopePanelPaintTest : public EnvelopeFixture {
protected:
    // The whole window painted as the repaint does.
    ui::Surface paintWindow()
    {
        ui::Surface window(SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT);
        ui::Region everything(ui::Rect{0, 0, SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT});
        ui.paint(window, everything, everything.bounds());
        return window;
    }
};

TEST_F(EnvelopePanelPaintTest, ThePanelShowsTheProcessedOverviewTheNodesAndTheirLines)
{
    setPoints(0, 20.0f, {{2.5, 80.0f}, {7.5, 50.0f}});
    node(0, 1)->selected = 1;
    setPoints(1, 2.0f, {});
    ui::Surface window = paintWindow();
    const std::uint32_t nodePixel = ui::pixelFromColour(0xC0C0FF);
    // The selected node is filled, the others are outlined.
    const std::int32_t x1 = ruler().timeToPixel(2.5);
    const std::int32_t y1 = nodeDrawY(area, instance->knobRanges[0], 80.0f);
    EXPECT_EQ(window.pixel(x1, y1), nodePixel);
    EXPECT_EQ(window.pixel(x1 + 3, y1 + 3), nodePixel);
    const std::int32_t x2 = ruler().timeToPixel(7.5);
    const std::int32_t y2 = nodeDrawY(area, instance->knobRanges[0], 50.0f);
    EXPECT_EQ(window.pixel(x2 - 3, y2), nodePixel);
    EXPECT_NE(window.pixel(x2, y2), nodePixel);
    // After the last node the line runs level to the right edge.
    EXPECT_EQ(window.pixel(area.right - 1, y2), ui::pixelFromColour(0x808080));
    // The picture is green: the overview's swell, halved by the effect.
    std::int32_t greenPixels = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        for (std::int32_t x = area.left; x < area.right; ++x)
            if ((window.pixel(x, y) & 0xFF00FFu) == 0 && green(window.pixel(x, y)) > 0)
                ++greenPixels;
    EXPECT_GT(greenPixels, area.width() * 2);
    // A halved swell stays within the middle half of the rows.
    for (std::int32_t x = area.left + 5; x < area.right - 5; x += 7)
        EXPECT_EQ(green(window.pixel(x, area.top + 2)), 0u) << x;

    if (const char* shots = std::getenv("MARVANE_SCREENSHOTS")) {
        std::vector<std::uint8_t> alpha(std::size_t(SKIN_WINDOW_WIDTH) * SKIN_WINDOW_HEIGHT, 255);
        EXPECT_EQ(writePngRgba(std::string(shots) + "/envelope-panel.png", SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT,
                               window.pixels(), alpha.data()),
                  PngResult::ok);
    }
}

TEST_F(EnvelopePanelPaintTest, TheRubberBandIsADottedOutlineThatCrawls)
{
    setPoints(0, 20.0f, {});
    setPoints(1, 2.0f, {});
    const std::int32_t x0 = area.left + 100;
    const std::int32_t y0 = area.top + 10;
    const std::int32_t x1 = area.left + 200;
    const std::int32_t y1 = area.top + 50;
    onEffectChainMouse(1, x0, y0);
    onEffectChainMouse(2, x1, y1);
    const auto topEdge = [&](const ui::Surface& window) {
        std::vector<bool> white;
        for (std::int32_t x = x0; x < x1; ++x)
            white.push_back(window.pixel(x, y0) == 0xFFFFFFu);
        return white;
    };
    const std::vector<bool> first = topEdge(paintWindow());
    const std::vector<bool> second = topEdge(paintWindow());
    // Four on, four off along the edge.
    const auto lit = std::count(first.begin(), first.end(), true);
    EXPECT_GE(lit, 48);
    EXPECT_LE(lit, 52);
    EXPECT_NE(first, second) << "the dots move on by one each paint";
    onEffectChainMouse(3, x1, y1);
    const std::vector<bool> after = topEdge(paintWindow());
    EXPECT_EQ(std::count(after.begin(), after.end(), true), 0) << "gone at the release";
}

TEST_F(EnvelopePanelPaintTest, AnUnboundPanelPaintsNothing)
{
    setPoints(0, 20.0f, {{2.5, 80.0f}});
    const ui::Surface bound = paintWindow();
    pluginSystem().setCurrentEffect(nullptr);
    const ui::Surface empty = paintWindow();
    pluginSystem().setCurrentEffect(effect);
    effect->object = nullptr;
    const ui::Surface unbound = paintWindow();
    std::int32_t differences = 0;
    for (std::int32_t y = area.top; y < area.bottom; ++y)
        for (std::int32_t x = area.left; x < area.right; ++x) {
            EXPECT_EQ(unbound.pixel(x, y), empty.pixel(x, y));
            differences += bound.pixel(x, y) != empty.pixel(x, y) ? 1 : 0;
        }
    EXPECT_GT(differences, 0);
}

}  // namespace
