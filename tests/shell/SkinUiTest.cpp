// The interface manager's set-up and skin loading, and the control and area
// registry: the tables as live lists, the fallback to the default skin for
// bad files made by ImageMagick, and a state without any skin.
#include "SkinUiFixture.h"

#include "platform/ProgramFolder.h"
#include "support/ImageFiles.h"

#include <filesystem>

namespace {

// Each test starts from the fixture's initialised interface and works directly on its public lists
// and skin. The first tests walk, extend and shrink the control and area lists, then count fired
// commands through the recorder. The loading tests write image files into a temporary folder and
// tell from the skin's file name which picture a load ended with. The program folder is
// process-wide state that decides where the fallback skin is found, so those tests set it before
// loading a bad file.
class SkinUiTest : public SkinUiFixture {};

TEST_F(SkinUiTest, TheTablesBecomeTheControlListInOrderAndTheAreaListReversed)
{
    std::size_t row = 0;
    const SkinControl* previous = nullptr;
    for (const SkinControl* c = ui.controls; c != nullptr; c = c->next, ++row) {
        // Fatal on purpose: a list longer than the table must stop here, before row indexes past
        // its end. A shorter list is caught by the count after the loop.
        ASSERT_LT(row, SKIN_CONTROL_COUNT);
        EXPECT_EQ(c->id, SKIN_CONTROL_TABLE[row].id);
        EXPECT_EQ(c->prev, previous);
        EXPECT_EQ(c->right, c->left + c->width);
        EXPECT_EQ(c->enabled, 1);
        previous = c;
    }
    EXPECT_EQ(row, SKIN_CONTROL_COUNT);
    EXPECT_EQ(ui.areaCount, std::int32_t(SKIN_AREA_COUNT));
    EXPECT_EQ(ui.areas->id, SKIN_AREA_TABLE.back().id) << "the last row is the head";
    const SkinArea* last = ui.areas;
    while (last->next != nullptr)
        last = last->next;
    EXPECT_EQ(last, ui.findArea(AREA_ID_WINDOW)) << "area 1 is the last of the list";
    EXPECT_EQ(ui.windowWidth, 800);
    EXPECT_EQ(ui.windowHeight, 600);
    const SkinControl* moveZoom = ui.findControl(CONTROL_ID_MOVE_ZOOM);
    EXPECT_EQ(moveZoom->state, 2);
    EXPECT_EQ(moveZoom->currentFrame, 2);
    EXPECT_EQ(ui.findControl(4242), nullptr);
    EXPECT_EQ(ui.findArea(4242), nullptr);
}

TEST_F(SkinUiTest, ControlsAndAreasMadeLaterAreListedAndGoAgain)
{
    SkinControl* made = ui.createControl();
    made->setup(SkinControlDesc{SKIN_CONTROL_SMALL, 777, 10, 10, 9, 9, 0, 1, 90, 1371, 9, 9, 2, 1, 0, "Made"});
    EXPECT_EQ(ui.findControl(777), made);
    EXPECT_EQ(made->prev->id, SKIN_CONTROL_TABLE.back().id) << "appended after the last";
    made->minimumX = 0;
    made->maximumX = 50;
    made->minimumY = 5;
    made->maximumY = 8;
    // Left 90 is above the maximum 50 and top 0 is below the minimum 5, so both limits are
    // exercised. The far edges must follow: 50 + 9 = 59 and 5 + 9 = 14.
    made->left = 90;
    made->top = 0;
    EXPECT_EQ(ui.clampControlPosition(777), made);
    EXPECT_EQ(made->left, 50);
    EXPECT_EQ(made->top, 5);
    EXPECT_EQ(made->right, 59);
    EXPECT_EQ(made->bottom, 14);
    ui.deleteControl(made);
    // The lookup goes by id because made no longer points to a live control.
    EXPECT_EQ(ui.findControl(777), nullptr);
    // A control that never was listed is only freed.
    ui.deleteControl(new SkinControl);

    // New areas go in at the head, unlike controls, so this one is first even though its id is set
    // afterwards.
    SkinArea* area = ui.createArea();
    area->id = 555;
    EXPECT_EQ(ui.areas, area);
    EXPECT_EQ(ui.findArea(555), area);
    SkinArea copy;
    SkinUi::copyAreaGeometry(copy, *ui.findArea(2));
    // The id is copied along with the rectangle.
    EXPECT_EQ(copy.id, 2);
    EXPECT_EQ(copy.rect, (ui::Rect{148, 80, 781, 480}));
    ui.deleteArea(area);
    EXPECT_EQ(ui.findArea(555), nullptr);
}

TEST_F(SkinUiTest, CompletedClicksRunOnceEach)
{
    ui.findControl(22)->clicked = 1;
    ui.findControl(23)->clicked = 1;
    ui.fireClickedControls();
    EXPECT_EQ(recorder.commands, 2);
    EXPECT_EQ(ui.findControl(22)->clicked, 0);
    // The first call cleared both flags, so the count stays at 2.
    ui.fireClickedControls();
    EXPECT_EQ(recorder.commands, 2);
}

class SkinLoadTest : public SkinUiFixture {
protected:
    // The arguments end in a format prefix such as PNG32: that joins directly onto the quoted
    // path, so the prefix and not the extension decides the format written.
    std::string make(const std::string& name, const std::string& arguments)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(imagetest::convert(arguments + "'" + path + "'")) << name;
        return path;
    }
    void TearDown() override
    {
        // Cleared so that later tests don't look for a skin in this test's temporary folder.
        setProgramFolder(std::string());
        SkinUiFixture::TearDown();
    }
    imagetest::TempDir dir;
};

TEST_F(SkinLoadTest, BadSkinFilesFallBackToTheDefaultSkin)
{
    const std::string programDir = dir.file("program");
    std::filesystem::create_directories(programDir);
    std::filesystem::copy_file(MARVANE_DEFAULT_SKIN, programDir + "/Kivo.png");
    setProgramFolder(programDir);
    const std::string good = make("good.png", "-size 800x1600 xc:'rgba(10,20,30,1)' PNG32:");
    const std::string cut = dir.file("truncated.png");
    {
        const auto bytes = imagetest::readBytes(make("noise.png", "-size 800x1600 -seed 3 plasma:fractal -alpha set PNG32:"));
        // Half the file keeps the PNG header but not all the pixel data, so checking only the
        // signature or size would not reject it.
        imagetest::writeBytes(cut, {bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)});
    }
    const std::string bad[] = {
        make("short.png", "-size 800x1599 xc:'rgba(1,2,3,1)' PNG32:"),
        cut,
        make("photo.png", "-size 800x1600 gradient:red-blue JPEG:"),
        dir.file("missing.png"),
    };
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        // Reloading the good skin each round changes the file name, so a fallback left from the
        // previous round can't pass as a new one.
        ASSERT_EQ(ui.loadSkin(0, good.c_str(), false), 1);
        ASSERT_EQ(ui.skin.fileName(), good);
        // The result is 1 although the requested file was rejected; only the file name shows the
        // fallback.
        EXPECT_EQ(ui.loadSkin(0, path.c_str(), false), 1);
        EXPECT_TRUE(ui.isReady());
        EXPECT_EQ(ui.skin.fileName(), programDir + "/Kivo.png");
    }
    EXPECT_EQ(ui.loadSkin(0, nullptr, false), 0);
}

TEST_F(SkinLoadTest, WithoutTheDefaultSkinABadFileKeepsThePreviousSkinOrNone)
{
    // This folder is never created, so no fallback skin can be found in it.
    setProgramFolder(dir.file("empty"));
    const std::string good = make("good.png", "-size 800x1600 xc:'rgba(10,20,30,1)' PNG32:");
    const std::string bad = make("short.png", "-size 800x1599 xc:'rgba(1,2,3,1)' PNG32:");
    ASSERT_EQ(ui.loadSkin(0, good.c_str(), false), 1);
    EXPECT_EQ(ui.loadSkin(0, bad.c_str(), false), 1);
    EXPECT_EQ(ui.skin.fileName(), good) << "the previous skin stays";
    // A fresh interface without any skin stays not ready: the program then ends.
    ui.shutdown();
    ASSERT_TRUE(ui.init());
    EXPECT_FALSE(ui.isReady());
    // Even with nothing loaded the result is 1, so isReady is what tells whether a skin exists.
    EXPECT_EQ(ui.loadSkin(0, bad.c_str(), false), 1);
    EXPECT_FALSE(ui.isReady());
}

}  // namespace
