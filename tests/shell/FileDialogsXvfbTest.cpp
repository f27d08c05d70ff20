// The open and save dialogs and the in-place editor on an X display (run under
// xvfb-run, label "xvfb"; skips without a display), driven by xdotool as a
// person would: screenshots of each are kept as build artifacts.
#include "XvfbFixture.h"

#include "shell/FileDialogs.h"
#include "shell/InPlaceEditor.h"
#include "shell/TrackInterface.h"

#include <fstream>

namespace {

class FileDialogsXvfbTest : public XvfbFixture {
protected:
    // The crop of the window, as a file, from a screenshot taken by a helper thread.
    std::string screenshotCommand(const std::string& name) const
    {
        // Both pictures share this base path, so a test's name gives name-screen.png for the whole
        // screen and name.png for the window alone.
        const std::string shot = artifacts() + "/" + name;
        // The whole screen is saved first and the window is cut from that file, so && stops the
        // command when the first step fails and its exit status covers both. The single quotes
        // keep a folder with spaces as one word, and +repage drops the offset that a crop leaves
        // in the PNG.
        return "import -window root '" + shot + "-screen.png' && convert '" + shot + "-screen.png' -crop " +
               windowCrop() + " +repage '" + shot + ".png'";
    }
};

TEST_F(FileDialogsXvfbTest, TheOpenDialogShowsTheFolderAndTakesATypedPath)
{
    namespace fs = std::filesystem;
    const fs::path songs = folder / "Songs";
    fs::create_directories(songs / "Drum loops");
    fs::create_directories(songs / "Vocals");
    // Each file holds a single letter: the test checks the path that comes back, not the contents.
    for (const char* name : {"Bassline 120.wav", "break.WAV", "Chorus take 2.mp3", "demo.vks", "demo project.vkp",
                             "Kivo blue.png", "readme.txt"})
        std::ofstream(songs / name) << "x";
    const std::string target = (songs / "demo.vks").string();

    // The dialog runs on this thread; a helper looks at it and types as a person would.
    std::atomic<int> helperResult{-1};
    // Built before the helper starts, so the helper only runs a finished string and calls nothing
    // on the fixture.
    const std::string shoot = screenshotCommand("file-dialog-open");
    std::thread helper([&] {
        const std::string script = "sleep 1.5 && " + shoot + " && xdotool type --delay 15 '" + target +
                                   "' && sleep 0.3 && xdotool key Return";
        // The steps are chained with &&, so 0 means that the screenshot, the typing and the Return
        // all succeeded; -1 stays if the helper never got this far.
        helperResult = std::system(script.c_str());
    });
    (void)FileDialogs::initSongOpen(0, ui::toParam(app->mainWindow.handle));
    // The name goes in without its extension. Typed text that was added to it, instead of
    // replacing it, would fail the comparison with target.
    std::string name = (songs / "demo").string();
    const bool chosen = FileDialogs::openFile(ui::toParam(app->mainWindow.handle), name, "Open");
    // Joined before the result is read, and before the locals that the lambda holds by reference
    // go away.
    helper.join();
    EXPECT_EQ(helperResult.load(), 0);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(name, target);
    EXPECT_TRUE(fs::exists(artifacts() + "/file-dialog-open.png"));
}

TEST_F(FileDialogsXvfbTest, ADoubleClickOnTheTempoOpensTheEditorAndEnterSetsIt)
{
    SkinUi* skin = skinUi();
    ASSERT_NE(skin, nullptr);
    ui::Rect tempo;
    ASSERT_TRUE(skin->areaRect(AREA_ID_TEMPO, tempo));
    const ui::Rect outer = windowOnScreen();
    // The area is measured from the window's corner, so the window's place on screen is added to
    // its middle: a window at 50 with an area from 100 to 140 gives 50 + 120 = 170.
    const std::int32_t x = outer.left + (tempo.left + tempo.right) / 2;
    const std::int32_t y = outer.top + (tempo.top + tempo.bottom) / 2;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                         " sleep 0.2 click --repeat 2 --delay 80 1"),
              0);
    settle(300);
    // Stops the test here, as without the box the typed digits would go elsewhere.
    ASSERT_NE(skin->editBox, 0u) << "the box is open";
    ASSERT_EQ(runServing(screenshotCommand("tempo-editor")), 0);
    ASSERT_EQ(runServing("xdotool type --delay 40 120 && sleep 0.2 && xdotool key Return"), 0);
    EXPECT_EQ(skin->editBox, 0u);
    EXPECT_DOUBLE_EQ(currentBpm(), 120.0);
}

}  // namespace

namespace {

class SaveDialogXvfbTest : public XvfbFixture {};

TEST_F(SaveDialogXvfbTest, TheSaveDialogListsItsTypesAndEscLeavesTheNameAlone)
{
    namespace fs = std::filesystem;
    std::ofstream(folder / "first song.vks") << "x";
    const std::string shot = artifacts() + "/file-dialog-save";
    std::atomic<int> helperResult{-1};
    const std::string crop = windowCrop();
    std::thread helper([&] {
        // The picture is taken before Escape is sent, while the dialog is still open; the first
        // sleep gives it time to appear.
        const std::string script = "sleep 1.5 && import -window root '" + shot + "-screen.png' && convert '" + shot +
                                   "-screen.png' -crop " + crop + " +repage '" + shot +
                                   ".png' && xdotool key Escape";
        helperResult = std::system(script.c_str());
    });
    (void)FileDialogs::initSave(0, ui::toParam(app->mainWindow.handle));
    std::string name = (folder / "first song.vks").string();
    const bool chosen = FileDialogs::fixExtension(ui::toParam(app->mainWindow.handle), name, "Save song as");
    helper.join();
    EXPECT_EQ(helperResult.load(), 0);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(name, (folder / "first song.vks").string());
    // Only the picture's existence is checked; what the dialog lists is there for a person to look
    // at.
    EXPECT_TRUE(fs::exists(shot + ".png"));
}

}  // namespace
