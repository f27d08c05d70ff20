// The window-side slots of an editor's host table on the default skin: the
// three area rectangles, controls found, hit at the mouse, copied and
// deleted, areas as rectangles.
#include "shell/SkinUiFixture.h"

#include "shell/hosts/MajorHostServices.h"
#include "shell/controls/SkinControl.h"

namespace {

// Calls the slots of a filled host table and compares their answers with what the fixture's own ui
// object reports for the same skin. The record is filled anew for each test, after the base
// fixture is set up, and mouse positions reach the table through the tracker.
class MajorHostWindowServices : public SkinUiFixture {
protected:
    void SetUp() override
    {
        SkinUiFixture::SetUp();
        // Writes the area rectangles and sizes as well as the slots; the first test reads them
        // with no further call.
        fillHostServiceTable(&record);
    }
    // The hit test slot takes only a control id, so the position it judges is the one last sent
    // here.
    void moveMouse(std::int32_t x, std::int32_t y)
    {
        (void)tracker.onMouseMessage(MOUSE_KIND_MOVE, x, y, 0, ui::Rect{0, 0, 800, 600}, 10);
    }
    MajorPluginRecord record{};
};

TEST_F(MajorHostWindowServices, AreaRectanglesComeWithTheTable)
{
    struct Case {
        std::int32_t area;
        const PluginRect& rect;
        std::int32_t width;
        std::int32_t height;
    } cases[] = {{2, record.mainRect, record.mainWidth, record.mainHeight},
                 {6, record.overviewRect, record.overviewWidth, record.overviewHeight},
                 {3, record.rulerRect, record.rulerWidth, record.rulerHeight}};
    for (const Case& c : cases) {
        ui::Rect expected;
        ASSERT_TRUE(ui.areaRect(c.area, expected)) << c.area;
        EXPECT_EQ(c.rect.left, expected.left) << c.area;
        EXPECT_EQ(c.rect.top, expected.top) << c.area;
        EXPECT_EQ(c.rect.right, expected.right) << c.area;
        EXPECT_EQ(c.rect.bottom, expected.bottom) << c.area;
        EXPECT_EQ(c.width, expected.width()) << c.area;
        EXPECT_EQ(c.height, expected.height()) << c.area;
        // Two empty rectangles would pass the comparisons above, so the width must also be
        // positive.
        EXPECT_GT(c.width, 0) << c.area;
    }
    using FindArea = SkinArea* (*)(std::int32_t);
    using AreaToRect = void (*)(const SkinArea*, PluginRect*);
    // The cast must name the slot's real signature, since calling a function through another type
    // is undefined.
    SkinArea* tracks = reinterpret_cast<FindArea>(record.host.findArea)(2);
    ASSERT_EQ(tracks, ui.findArea(2));
    PluginRect out{};
    reinterpret_cast<AreaToRect>(record.host.areaToRect)(tracks, &out);
    EXPECT_EQ(out.right - out.left, record.mainWidth);
}

TEST_F(MajorHostWindowServices, ControlsAtTheMouseCopiedAndDeleted)
{
    using FindControl = SkinControl* (*)(std::int32_t);
    SkinControl* play = reinterpret_cast<FindControl>(record.host.findControl)(1);
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(play, ui.findControl(1));
    PluginRect rect{};
    record.host.copyControlRect(play, &rect);
    EXPECT_EQ(rect.left, play->left);
    EXPECT_EQ(rect.top, play->top);
    EXPECT_EQ(rect.right, play->right);
    EXPECT_EQ(rect.bottom, play->bottom);

    std::int32_t x = 0;
    std::int32_t y = 0;
    // Passing true asks for a solid pixel, false for a transparent one; x and y receive it.
    ASSERT_TRUE(findPixel(ui, *play, true, x, y));
    moveMouse(x, y);
    EXPECT_EQ(record.host.hitTestControlAtMouse(1), 1);
    moveMouse(play->right + 40, play->bottom + 40);
    EXPECT_EQ(record.host.hitTestControlAtMouse(1), 0);
    // A picture without transparent pixels skips this check.
    if (findPixel(ui, *play, false, x, y)) {
        // A transparent pixel of the control's rectangle does not count.
        moveMouse(x, y);
        EXPECT_EQ(record.host.hitTestControlAtMouse(1), 0);
    }
    EXPECT_EQ(record.host.hitTestControlAtMouse(424242), 0);

    record.host.deleteControlById(1);
    EXPECT_EQ(ui.findControl(1), nullptr);
    // The id is already gone: a repeated delete must simply return.
    record.host.deleteControlById(1);
    record.host.refreshControlById(2);
}

}  // namespace
