// On a real X display: the song saved as proj.vkp with Ctrl+S typed by
// xdotool, then New with Ctrl+N: the title area on the screen shows
// "Untitled" as soon as the new song is there, not the last song's name.
// Screenshots of the title area before and after are kept as build
// artifacts (song-title-saved.png, song-title-after-new.png).
#include "shell/XvfbFixture.h"

#include "StudioFixture.h"
#include "core/Song.h"
#include "platform/window/FileDialog.h"
#include "platform/window/Surface.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"

namespace {

constexpr std::int32_t AREA_SONG_TITLE = 86;

class SaveName final : public ui::FileDialogResponder {
public:
    std::string name;
    int answer(ui::FileDialogRequest& request) override
    {
        return request.save && !name.empty() ? answerSaveWith(request, name) : 0;
    }
};

class SongTitleXvfbTest : public XvfbEditorsFixture {
protected:
    void SetUp() override
    {
        XvfbEditorsFixture::SetUp();
        ui::setFileDialogResponder(&dialog);
    }
    void TearDown() override
    {
        ui::setFileDialogResponder(nullptr);
        XvfbEditorsFixture::TearDown();
    }
    void keys(const std::string& which)
    {
        ASSERT_EQ(runServing("xdotool key --delay 80 " + which + " sleep 0.3"), 0);
        for (int i = 0; i < 600 && !isSongFileThreadIdle(); ++i)
            settle(50);
        settle(300);
    }
    [[nodiscard]] ui::Rect titleRect() const
    {
        ui::Rect r;
        EXPECT_TRUE(skinUi()->areaRect(AREA_SONG_TITLE, r));
        return r;
    }
    // The title area of the screen, kept as artifacts()/name, as 0x00RRGGBB pixels.
    std::vector<std::uint32_t> titleOnScreen(const std::string& name)
    {
        const std::string rgb = windowScreenshot("song-title-screen.png", "song-title-window.png");
        const ui::Rect r = titleRect();
        const std::int32_t width = windowOnScreen().width();
        (void)std::system(("convert '" + artifacts() + "/song-title-window.png' -crop " + std::to_string(r.width()) +
                           "x" + std::to_string(r.height()) + "+" + std::to_string(r.left) + "+" +
                           std::to_string(r.top) + " +repage -scale 400% '" + artifacts() + "/" + name + "'")
                              .c_str());
        std::vector<std::uint32_t> out;
        if (rgb.size() < std::size_t(width) * std::size_t(r.bottom) * 3)
            return out;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x)
                out.push_back(rgbPixel(rgb, width, x, y));
        return out;
    }
    // The title area as a whole repaint of the window draws it now.
    std::vector<std::uint32_t> titleRepainted()
    {
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        settle(300);
        const ui::Rect r = titleRect();
        const ui::Surface* buffer = app->mainWindow.backBuffer();
        std::vector<std::uint32_t> out;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x)
                out.push_back(buffer->pixel(x, y) & 0x00FFFFFFu);
        return out;
    }

    SaveName dialog;
};

TEST_F(SongTitleXvfbTest, AfterNewTheTitleAreaShowsUntitled)
{
    const std::string path = (folder / "proj.vkp").string();
    dialog.name = path;
    keys("ctrl+s");
    ASSERT_TRUE(std::filesystem::exists(path)) << "Ctrl+S saved the song";
    const std::vector<std::uint32_t> saved = titleOnScreen("song-title-saved.png");
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(saved == titleRepainted()) << "the screen shows proj.vkp";

    keys("ctrl+n");
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(trackInterface()->currentSong->title, "Untitled");
    }
    const std::vector<std::uint32_t> afterNew = titleOnScreen("song-title-after-new.png");
    ASSERT_FALSE(afterNew.empty());
    EXPECT_TRUE(afterNew != saved) << "the last song's name is gone";
    EXPECT_TRUE(afterNew == titleRepainted()) << "the screen shows Untitled";
}

}  // namespace
