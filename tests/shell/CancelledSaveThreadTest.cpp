// A save cancelled in its progress box leaves the song's name as it was: the
// program on SDL's dummy driver with the real Song Editor, song jobs and
// song file thread, Save As through the window's keys, a long sox-made sound
// whose MP3 compression keeps the save thread busy, and the progress box's
// Cancel pressed with the mouse while the thread runs. The file is not
// written; the title area goes on naming the song as before (a song never
// saved stays untitled, so Save still asks for a name), and nothing on the
// status line says it was saved.
#include "StudioFixture.h"

#include "core/Song.h"
#include "platform/window/FileDialog.h"
#include "platform/window/Surface.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/tracks/ProgressBox.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace effects_e2e;

constexpr std::int32_t AREA_SONG_TITLE = 86;

// Answers each save dialog with the next of `saves` (none left: Cancel).
class Dialogs final : public ui::FileDialogResponder {
public:
    std::vector<std::string> saves;
    int saveRequests = 0;
    int answer(ui::FileDialogRequest& request) override
    {
        if (!request.save)
            return 0;
        ++saveRequests;
        if (saves.empty())
            return 0;
        const std::string name = saves.front();
        saves.erase(saves.begin());
        return answerSaveWith(request, name);
    }
};

class CancelledSave : public StudioFixture {
protected:
    void SetUp() override
    {
        StudioFixture::SetUp();
        ui::setFileDialogResponder(&dialogs);
    }
    void TearDown() override
    {
        ui::setFileDialogResponder(nullptr);
        StudioFixture::TearDown();
    }
    static bool waitForThread()
    {
        const bool ended = serve([] { return isSongFileThreadIdle(); }, 300000);
        songFileThreads().joinFinished();
        idle(100);
        return ended;
    }
    static void saveAsKeys()
    {
        (void)ui::pushKey(ui::VK_CONTROL, true, false, true);
        (void)ui::pushKey(ui::VK_SHIFT, true, false, true, true);
        (void)ui::pushKey('S', true, false, true, true);
        (void)ui::pushKey('S', false, false, true, true);
        (void)ui::pushKey(ui::VK_SHIFT, false, false, true);
        (void)ui::pushKey(ui::VK_CONTROL, false, false);
    }
    // Save As to `path` with its samples MP3-compressed, and Cancel pressed
    // in the progress box while the save thread compresses.
    void saveAsCancelled(const std::string& path)
    {
        dialogs.saves = {path};
        responder.push(ui::IDYES);  // "MP3 compress all samples?"
        saveAsKeys();
        ASSERT_TRUE(serve([] { return trackInterface()->progressVisible.load() != 0; }, 20000));
        ASSERT_FALSE(isSongFileThreadIdle());
        ui::Point cancel;
        {
            CriticalSectionLock guard(skinUi()->lock);
            cancel = controlMiddle(CONTROL_ID_PROGRESS_CANCEL);
        }
        click(cancel);
        ASSERT_EQ(trackInterface()->cancelPressed.load(), 1) << "Cancel was pressed";
        ASSERT_FALSE(isSongFileThreadIdle()) << "while the save thread ran";
        ASSERT_TRUE(waitForThread());
    }
    struct Name {
        std::string folder;
        std::string title;
        bool hasFileName = false;
        bool operator==(const Name&) const = default;
    };
    static Name songName()
    {
        CriticalSectionLock guard(skinUi()->lock);
        return {current()->folder, current()->title, current()->hasFileName};
    }
    // The title area as the window's back buffer holds it after a repaint
    // of the whole window.
    std::vector<std::uint32_t> titleAreaRepainted()
    {
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        idle(150);
        ui::Rect r;
        EXPECT_TRUE(skinUi()->areaRect(AREA_SONG_TITLE, r));
        const ui::Surface* buffer = app->mainWindow.backBuffer();
        std::vector<std::uint32_t> out;
        if (buffer == nullptr)
            return out;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x)
                out.push_back(buffer->pixel(x, y) & 0x00FFFFFFu);
        return out;
    }

    Dialogs dialogs;
};

TEST_F(CancelledSave, ACancelledSaveAsLeavesTheSongsNameAsItWas)
{
    if (SamplePool::instance()->hasMp3Encoder() == 0)
        GTEST_SKIP() << "no MP3 encoder in this build";
    Sample* sound = makeSound("long.wav", "200 sine 220 gain -6");
    ASSERT_NE(sound, nullptr);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Point middle;
        ASSERT_NE(placeBox(*current(), 1, sound, &middle), nullptr);
    }
    const std::string big = (folder / "big6.vks").string();

    // A song never saved stays untitled, and Save asks for a name again.
    const Name untitled = songName();
    ASSERT_FALSE(untitled.hasFileName);
    const std::vector<std::uint32_t> untitledTitle = titleAreaRepainted();
    ASSERT_NO_FATAL_FAILURE(saveAsCancelled(big));
    EXPECT_FALSE(std::filesystem::exists(big)) << "the file was not written";
    EXPECT_TRUE(songName() == untitled) << "title " << songName().title;
    EXPECT_TRUE(titleAreaRepainted() == untitledTitle) << "the title area names the song as before";

    // A song saved under a name keeps it; "Saved successfully" of that save
    // does not stay to tell of this one.
    const std::string before = (folder / "before.vks").string();
    dialogs.saves = {before};
    responder.push(ui::IDNO);  // "MP3 compress all samples?"
    saveAsKeys();
    ASSERT_TRUE(waitForThread());
    ASSERT_TRUE(std::filesystem::exists(before));
    const Name saved = songName();
    ASSERT_EQ(saved.folder + saved.title, before);
    ASSERT_TRUE(saved.hasFileName);
    const std::vector<std::uint32_t> savedTitle = titleAreaRepainted();
    ASSERT_FALSE(savedTitle == untitledTitle);
    {
        const std::vector<std::uint32_t> status = statusPixels();
        ASSERT_TRUE(status == statusWith("Saved successfully"));
    }
    const std::vector<std::uint8_t> beforeImage = readWhole(before);

    ASSERT_NO_FATAL_FAILURE(saveAsCancelled(big));
    EXPECT_FALSE(std::filesystem::exists(big)) << "the file was not written";
    EXPECT_TRUE(songName() == saved) << "title " << songName().title;
    EXPECT_TRUE(titleAreaRepainted() == savedTitle) << "the title area names the song as before";
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_FALSE(status == statusWith("Saved successfully")) << "nothing says it was saved";
    EXPECT_TRUE(status == statusWith("")) << "the status line is empty";
    EXPECT_EQ(readWhole(before), beforeImage) << "the song's own file is as it was";
    const std::vector<std::string> boxes = responder.shown();
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Marvane Alert: Unable to open file for writing"), 0);
}

}  // namespace
