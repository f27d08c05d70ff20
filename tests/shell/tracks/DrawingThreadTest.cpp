// A song load thread writes its status labels into the skin image while the
// UI thread repaints from it: the label takes the UI lock the repaint holds,
// so every repaint sees either the old label or the new one, whole.
#include "DrawingFixture.h"

#include "shell/tracks/DrawingHelpers.h"

#include <atomic>
#include <thread>

namespace {

using DrawingThreadTest = DrawingFixture;

TEST_F(DrawingThreadTest, LabelsFromAWorkerAndRepaintsOnTheUiThreadDoNotMeetHalfWay)
{
    ui::Rect status;
    ASSERT_TRUE(ui.areaRect(16, status));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            drawAreaLabel(i % 2 == 0 ? "Loading.." : "Loaded successfully", 16);
        done = true;
    });
    ui::Surface buffer(800, 600);
    const ui::Rect all{0, 0, 800, 600};
    int repaints = 0;
    while (!done || repaints == 0) {
        CriticalSectionLock guard(ui.lock);
        ui.paint(buffer, ui::Region(status), status);
        ++repaints;
    }
    worker.join();
    // The last label stays in the skin and shows on the next repaint.
    ui.paint(buffer, ui::Region(all), all);
    ui::Surface expected(800, 600);
    ui.font.drawText(PixelView{expected.pixels(), 800, 600, 800}, ui.skin.picture(), "Loaded successfully",
                     SkinRect{status.left, status.top, status.right, status.bottom}, 0);
    for (std::int32_t y = status.top; y < status.bottom; ++y)
        for (std::int32_t x = status.left; x < status.right; ++x)
            ASSERT_EQ(buffer.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    EXPECT_GT(repaints, 0);
}

}  // namespace
