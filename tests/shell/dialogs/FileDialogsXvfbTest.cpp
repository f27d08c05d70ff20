// The open and save dialogs and the in-place editor on an X display (run under
// xvfb-run, label "xvfb"; skips without a display), driven by xdotool as a
// person would: screenshots of each are kept as build artifacts.
#include "shell/XvfbFixture.h"

#include "shell/dialogs/FileDialogs.h"
#include "shell/tracks/InPlaceEditor.h"
#include "shell/tracks/TrackInterface.h"

#include <fstream>

namespace {

class FileDialogsXvfbTest : public XvfbFixture {
protected:
    // The crop of the window, as a file, from a screenshot taken by a helper thread.
    std::string screenshotCommand(const std::string& name) const
    {
        const std::string shot = artifacts() + "/" + name;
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
    for (const char* name : {"Bassline 120.wav", "break.WAV", "Chorus take 2.mp3", "demo.vks", "demo project.vkp",
                             "Kivo blue.png", "readme.txt"})
        std::ofstream(songs / name) << "x";
    const std::string target = (songs / "demo.vks").string();

    // The dialog runs on this thread; a helper looks at it and types as a person would.
    std::atomic<int> helperResult{-1};
    const std::string shoot = screenshotCommand("file-dialog-open");
    std::thread helper([&] {
        const std::string script = "sleep 1.5 && " + shoot + " && xdotool type --delay 15 '" + target +
                                   "' && sleep 0.3 && xdotool key Return";
        helperResult = std::system(script.c_str());
    });
    (void)FileDialogs::initSongOpen(0, ui::toParam(app->mainWindow.handle));
    std::string name = (songs / "demo").string();
    const bool chosen = FileDialogs::openFile(ui::toParam(app->mainWindow.handle), name, "Open");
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
    const std::int32_t x = outer.left + (tempo.left + tempo.right) / 2;
    const std::int32_t y = outer.top + (tempo.top + tempo.bottom) / 2;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                         " sleep 0.2 click --repeat 2 --delay 80 1"),
              0);
    settle(300);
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
    EXPECT_TRUE(fs::exists(shot + ".png"));
}

}  // namespace

namespace {

// The open and save dialogs as a person at the keyboard uses them: the
// lists scroll, Tab reaches them, the arrows and Enter choose in them, and
// each dialog starts in the folder the last one was left in.
class FileDialogKeyboardXvfbTest : public XvfbFixture {
protected:
    // Runs the dialog while a helper presses `keys` (xdotool key names),
    // optionally takes a screenshot, then presses `after`; what the dialog answered.
    bool runWithKeys(bool save, std::string& name, const std::string& keys, const std::string& shot = "",
                     const std::string& after = "")
    {
        std::atomic<int> helperResult{-1};
        std::string script = "sleep 1.2 && xdotool key --delay 150 " + keys;
        if (!shot.empty())
            script += " && sleep 0.4 && import -window root '" + artifacts() + "/" + shot + "'";
        if (!after.empty())
            script += " && xdotool key --delay 150 " + after;
        std::thread helper([&] { helperResult = std::system(script.c_str()); });
        const std::uintptr_t owner = ui::toParam(app->mainWindow.handle);
        bool chosen = false;
        if (save) {
            (void)FileDialogs::initSave(0, owner);
            chosen = FileDialogs::fixExtension(owner, name, "Save As");
        } else {
            (void)FileDialogs::initSongOpen(0, owner);
            chosen = FileDialogs::openFile(owner, name, "Open");
        }
        helper.join();
        EXPECT_EQ(helperResult.load(), 0) << script;
        return chosen;
    }
};

TEST_F(FileDialogKeyboardXvfbTest, ListsScrollTabReachesThemAndEachDialogStartsWhereTheLastWasLeft)
{
    namespace fs = std::filesystem;
    const fs::path songs = folder / "Songs";
    fs::create_directories(songs / "Drum loops");
    for (int i = 1; i <= 60; ++i)
        std::ofstream(songs / ("take " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".wav")) << "x";
    for (const char* name : {"kick.wav", "snare.wav"})
        std::ofstream(songs / "Drum loops" / name) << "x";

    // From the name field: the type list, Open, Cancel, then the folders and the files.
    std::string name = (songs / "take 01.wav").string();
    ASSERT_TRUE(runWithKeys(false, name, "Tab Tab Tab Tab", "file-dialog-lists-screen.png",
                            "Down Down Return Tab Down Return"));
    EXPECT_EQ(name, (songs / "Drum loops" / "kick.wav").string()) << "a folder and a file chosen with the keys";
    (void)std::system(("convert '" + artifacts() + "/file-dialog-lists-screen.png' -crop " + windowCrop() +
                       " +repage '" + artifacts() + "/file-dialog-lists.png'").c_str());
    // The file list of 60 takes has a scroll bar along its right edge (its track's pale grey).
    const std::string rgb = commandOutput("convert '" + artifacts() + "/file-dialog-lists.png' -depth 8 rgb:-");
    const ui::Rect outer = windowOnScreen();
    ASSERT_EQ(rgb.size(), std::size_t(outer.width()) * std::size_t(outer.height()) * 3);
    const std::int32_t filesRight = (outer.width() - 560) / 2 + 548;
    std::int32_t track = 0;
    for (std::int32_t y = 0; y < outer.height(); ++y)
        track += rgbPixel(rgb, outer.width(), filesRight - 8, y) == 0xF0F0F0 ? 1 : 0;
    EXPECT_GT(track, 40) << "the files list shows a scroll bar";

    // The next dialog starts in that folder.
    name.clear();
    ASSERT_TRUE(runWithKeys(false, name, "Tab Tab Tab Tab Tab Down Down Return"));
    EXPECT_EQ(name, (songs / "Drum loops" / "snare.wav").string());

    // A dialog left with Esc keeps the folder it was left in: up from the drum loops.
    name.clear();
    EXPECT_FALSE(runWithKeys(false, name, "Tab Tab Tab Tab Down Return Escape"));
    name.clear();
    ASSERT_TRUE(runWithKeys(false, name, "Tab Tab Tab Tab Tab End", "file-dialog-end-screen.png", "Return"));
    (void)std::system(("convert '" + artifacts() + "/file-dialog-end-screen.png' -crop " + windowCrop() +
                       " +repage '" + artifacts() + "/file-dialog-end.png'").c_str());
    EXPECT_EQ(name, (songs / "take 60.wav").string()) << "End reaches the last row";

    // A letter typed in a list goes to the next row that begins with it.
    fs::create_directories(songs / "Vocals");
    std::ofstream(songs / "Vocals" / "lead.wav") << "x";
    name.clear();
    ASSERT_TRUE(runWithKeys(false, name, "Tab Tab Tab Tab v Return Tab Down Return"));
    EXPECT_EQ(name, (songs / "Vocals" / "lead.wav").string());

    // A new song's name in the program folder is only a name: the save dialog starts where the last was left.
    name = (folder / "Untitled").string();
    ASSERT_TRUE(runWithKeys(true, name, "ctrl+a n e w Return"));
    EXPECT_EQ(name, (songs / "Vocals" / "new.vks").string());
}

}  // namespace
