// The song's name through Save, Save As and the title area, in the running
// program with the real Song Editor, song jobs and song file thread, and the
// real save dialog inside the window (answered from the keyboard):
// - a cancelled Save As, also the one that follows "Overwrite existing
//   file?" answered No, leaves the song's title as it was, so the next
//   Ctrl+S saves the song;
// - Save As offers the song's folder and whole title, cut only at the
//   system's path limit and never inside a UTF-8 character;
// - a sound dropped from a folder deeper than 2047 bytes is opened;
// - the title area shows the name of the song that is there after New, a
//   song opened and an editor switch.
#include "StudioFixture.h"

#include "core/Song.h"
#include "platform/window/FileDialog.h"
#include "platform/window/Surface.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/dialogs/SongFileThreads.h"

#include <climits>
#include <deque>
#include <functional>
#include <vector>

namespace {

constexpr std::int32_t AREA_TRACKS = 2;
constexpr std::int32_t AREA_SONG_TITLE = 86;
constexpr std::int32_t CONTROL_SWITCH_PLUGIN = 48;
constexpr std::int32_t TYPE_PROJECT = 2;
const std::string NO_EXTENSION_BOX = "Marvane Alert: You did not type a file extension for saving";
const std::string OVERWRITE_BOX = "Marvane Request: Overwrite existing file?";

// Whether text is whole UTF-8: no sequence cut short.
bool wholeUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// What the user does in each save dialog, in turn: answer with a name (the
// type its extension names), or, in the real dialog, press Escape or press
// Return on the name offered with the project type picked. The open dialog
// is answered with `open`. Every save dialog's offered name is recorded.
class Dialogs final : public ui::FileDialogResponder {
public:
    enum class Act { name, escape, accept };
    struct Step {
        Act act;
        std::string name;
    };
    std::deque<Step> steps;
    std::vector<std::string> offered;
    std::string open;

    int answer(ui::FileDialogRequest& request) override
    {
        if (!request.save) {
            request.name = open;
            return open.empty() ? 0 : 1;
        }
        offered.push_back(request.name);
        if (steps.empty())
            return 0;
        const Step step = steps.front();
        steps.pop_front();
        switch (step.act) {
        case Act::name: return answerSaveWith(request, step.name);
        case Act::escape: key(ui::VK_ESCAPE); return -1;
        case Act::accept:
            request.filterIndex = TYPE_PROJECT;
            key(ui::VK_RETURN);
            return -1;
        }
        return 0;
    }

private:
    // Queued now, read by the dialog once it shows.
    static void key(std::uint32_t vk)
    {
        (void)ui::pushKey(vk, true, false);
        (void)ui::pushKey(vk, false, false);
    }
};

class SongName : public StudioFixture {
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
    void waitForJobs()
    {
        idle(100);
        ASSERT_TRUE(serve([] { return isSongFileThreadIdle(); }, 30000));
        idle(100);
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
    void save()
    {
        tap('S', true);
        waitForJobs();
    }
    void saveAs()
    {
        saveAsKeys();
        waitForJobs();
    }
    [[nodiscard]] std::size_t count(const std::string& box)
    {
        const std::vector<std::string> boxes = responder.shown();
        return std::size_t(std::count(boxes.begin(), boxes.end(), box));
    }
    // The song's folder and title, read under the UI lock.
    static std::string songPath()
    {
        CriticalSectionLock guard(skinUi()->lock);
        return current()->folder + current()->title;
    }
    // The title area as the window's back buffer holds it.
    std::vector<std::uint32_t> titleArea()
    {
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
    // The title area after the whole window was painted again.
    std::vector<std::uint32_t> titleAreaRepainted()
    {
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        idle(150);
        return titleArea();
    }

    Dialogs dialogs;
};

TEST_F(SongName, ACancelledSaveAsLeavesTheTitleSoSaveSavesTheSong)
{
    struct Case {
        const char* what;
        // Ctrl+S first, answering "Overwrite existing file?" with No, which
        // opens Save As; otherwise Ctrl+Shift+S.
        bool throughOverwriteNo;
    };
    const Case cases[] = {{"Save As cancelled", false}, {"Overwrite answered No, then Save As cancelled", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder / "proj.vkp").string();
        std::filesystem::remove(path);
        tap('N', true);
        dialogs.steps = {{Dialogs::Act::name, path}};
        save();
        ASSERT_TRUE(std::filesystem::exists(path));
        ASSERT_EQ(songPath(), path);

        const std::size_t offeredBefore = dialogs.offered.size();
        dialogs.steps = {{Dialogs::Act::escape, ""}};
        if (c.throughOverwriteNo) {
            responder.push(ui::IDNO);
            save();
        } else {
            saveAs();
        }
        ASSERT_EQ(dialogs.offered.size(), offeredBefore + 1) << "the save dialog was shown";
        EXPECT_EQ(dialogs.offered.back(), (folder / "proj").string()) << "offered without the extension";
        EXPECT_TRUE(dialogs.steps.empty()) << "the real dialog was cancelled";
        {
            CriticalSectionLock guard(skinUi()->lock);
            EXPECT_EQ(current()->title, "proj.vkp") << "the cancelled dialog left the title";
            EXPECT_TRUE(current()->hasFileName);
        }

        // Save saves the song under its name again.
        std::filesystem::remove(path);
        save();
        EXPECT_EQ(count(NO_EXTENSION_BOX), 0u);
        EXPECT_TRUE(std::filesystem::exists(path)) << "Save saved the song";
        EXPECT_EQ(dialogs.offered.size(), offeredBefore + 1) << "Save asked for no name";
    }
}

TEST_F(SongName, SaveAsOffersTheWholeNameAndCutsOnlyAtTheSystemsLimit)
{
    // A folder whose path, with the trailing '/', is `bytes` long (the
    // fixture's own folder is too long to begin it).
    const std::filesystem::path top = std::filesystem::temp_directory_path() / ("mv-" + std::to_string(::getpid()));
    std::filesystem::remove_all(top);
    struct Removal {
        std::filesystem::path path;
        ~Removal()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removal{top};
    const auto folderOf = [&](std::size_t bytes) {
        const std::string base = top.string() + "/";
        EXPECT_LT(base.size() + 2, bytes) << "the test's folder is too long for the case";
        const std::string made = base + std::string(bytes - base.size() - 1, 'd');
        std::filesystem::create_directories(made);
        return made + "/";
    };
    std::string twoByte;
    for (int i = 0; i < 125; ++i)
        twoByte += "\xC3\xA9";  // é
    struct Case {
        const char* what;
        std::size_t folderBytes;
        std::string name;
    };
    const Case cases[] = {
        {"a 250-byte name in a 79-byte folder", 79, std::string(246, 'n') + ".vkp"},
        {"a 255-byte name of two-byte characters", 80, twoByte + "a.vkp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string where = folderOf(c.folderBytes);
        ASSERT_EQ(where.size(), c.folderBytes);
        const std::string path = where + c.name;
        const std::string stem = c.name.substr(0, c.name.find('.'));
        tap('N', true);
        dialogs.steps = {{Dialogs::Act::name, path}};
        save();
        ASSERT_TRUE(std::filesystem::exists(path));
        ASSERT_EQ(songPath(), path);

        // Save As, and Save pressed on the name offered, as the project type.
        const std::size_t overwrites = count(OVERWRITE_BOX);
        responder.push(ui::IDYES);
        dialogs.steps = {{Dialogs::Act::accept, ""}};
        saveAs();
        EXPECT_TRUE(dialogs.steps.empty()) << "the real dialog was answered";
        EXPECT_EQ(dialogs.offered.back(), where + stem) << "the folder and the whole title are offered";
        EXPECT_EQ(count(OVERWRITE_BOX), overwrites + 1) << "the song's own file was chosen again";
        EXPECT_EQ(songPath(), path);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(where))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{c.name}) << "no file of another name was written";
    }

    // A folder and title beyond the system's path limit (a song in memory
    // only) are cut there, at a character boundary.
    // Made in place: g++ 12 at -O3 warns falsely of an overlap in "/" + std::string.
    std::string longFolder(3900, 'f');
    longFolder.front() = '/';
    longFolder.back() = '/';
    {
        CriticalSectionLock guard(skinUi()->lock);
        current()->folder = longFolder;
        current()->title = twoByte + "a.vkp";
    }
    dialogs.steps = {{Dialogs::Act::escape, ""}};
    saveAs();
    const std::string offered = dialogs.offered.back();
    EXPECT_EQ(offered.size(), std::size_t(PATH_MAX - 2)) << "cut before the character that does not fit";
    EXPECT_TRUE(wholeUtf8(offered));
    EXPECT_EQ(offered, longFolder + twoByte.substr(0, 194));
}

// A dropped name is cut only where no path can be longer: a sound in a
// folder more than 2047 bytes deep joins the pool.
TEST_F(SongName, ASoundDroppedFromADeepFolderJoinsThePool)
{
    const std::filesystem::path top = std::filesystem::temp_directory_path() / ("mv-" + std::to_string(::getpid()));
    std::filesystem::path deep = top;
    for (int i = 0; i < 10; ++i)
        deep /= std::string(250, char('a' + i));
    std::filesystem::create_directories(deep);
    const std::string wav = (deep / "deep.wav").string();
    ASSERT_GT(wav.size(), 2500u);
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 0.5 sine 440 2>/dev/null").c_str()), 0);
    const std::vector<std::string> drop{wav};
    move(areaMiddle(AREA_TRACKS));  // dropped over the window
    ASSERT_TRUE(ui::pushDropFiles(drop));
    EXPECT_TRUE(serve([] { return SamplePool::instance()->findByName("deep.wav") != nullptr; }, 5000))
        << "the sound joined the pool";
    (void)serve([] { return !analysing(); }, 8000);
    std::error_code ignored;
    std::filesystem::remove_all(top, ignored);
}

TEST_F(SongName, TheTitleAreaShowsTheSongThatIsThere)
{
    const std::string path = (folder / "proj.vkp").string();
    const std::string other = (folder / "other.vkp").string();
    struct Case {
        const char* what;
        std::function<void()> replace;
        const char* title;
    };
    const Case cases[] = {
        {"New", [] { tap('N', true); }, "Untitled"},
        {"a song opened",
         [&] {
             dialogs.open = other;
             tap('O', true);
             waitForJobs();
         },
         "other.vkp"},
        {"another editor",
         [] {
             ui::Rect r;
             {
                 CriticalSectionLock guard(skinUi()->lock);
                 const SkinControl* button = skinUi()->findControl(CONTROL_SWITCH_PLUGIN);
                 ASSERT_NE(button, nullptr);
                 r = button->rect();
             }
             click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
         },
         "Untitled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The Song Editor's song, new and saved as proj.vkp.
        tap('N', true);
        std::filesystem::remove(path);
        dialogs.steps = {{Dialogs::Act::name, path}};
        save();
        ASSERT_TRUE(std::filesystem::exists(path));
        std::filesystem::copy_file(path, other, std::filesystem::copy_options::overwrite_existing);
        const std::vector<std::uint32_t> named = titleAreaRepainted();
        ASSERT_FALSE(named.empty());

        c.replace();
        idle(150);
        {
            CriticalSectionLock guard(skinUi()->lock);
            ASSERT_EQ(current()->title, c.title);
        }
        const std::vector<std::uint32_t> shown = titleArea();
        EXPECT_TRUE(shown != named) << "the title area no longer shows proj.vkp";
        EXPECT_TRUE(shown == titleAreaRepainted()) << "it shows the song that is there";
    }
}

}  // namespace
