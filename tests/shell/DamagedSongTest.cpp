// Damaged song files opened in the running program through its keys and
// dialogs, with the real Song Editor, song jobs and song file thread:
// - a song whose box data is damaged stays loaded with what was read, the
//   status line names the damage instead of "Loaded successfully", and
//   Ctrl+S asks for a name, so the damaged file stays as it is unless the
//   user picks it;
// - a file cut inside its sample chunk is refused and leaves no
//   "Loading.." on the status line.
#include "StudioFixture.h"

#include "core/Song.h"
#include "platform/window/FileDialog.h"
#include "resources/StringTable.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/DrawingHelpers.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

using namespace effects_e2e;

constexpr std::int32_t AREA_STATUS = 16;

// Answers the open dialog with `open` and the save dialog with the names of
// `saves` in turn (with the filter of their type; none left: Cancel).
class Dialogs final : public ui::FileDialogResponder {
public:
    std::string open;
    std::vector<std::string> saves;
    int saveRequests = 0;
    int answer(ui::FileDialogRequest& request) override
    {
        if (!request.save) {
            request.name = open;
            return open.empty() ? 0 : 1;
        }
        ++saveRequests;
        if (saves.empty())
            return 0;
        const std::string name = saves.front();
        saves.erase(saves.begin());
        return answerSaveWith(request, name);
    }
};

class DamagedSong : public StudioFixture {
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
    // The status line as the skin image holds it.
    static std::vector<std::uint32_t> statusPixels()
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Rect r;
        EXPECT_TRUE(skinUi()->areaRect(AREA_STATUS, r));
        std::vector<std::uint32_t> out;
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x)
                out.push_back(skinUi()->skin.pixelAt(x, y));
        return out;
    }
    // The status line as it looks with `text` on it (drawn the way the
    // program draws it); the line is left so.
    static std::vector<std::uint32_t> statusWith(const std::string& text)
    {
        drawAreaLabel(text.c_str(), AREA_STATUS);
        return statusPixels();
    }
    void waitForJobs()
    {
        idle(100);
        ASSERT_TRUE(serve([] { return isSongFileThreadIdle(); }, 30000));
        idle(100);
    }
    [[nodiscard]] bool shown(const std::string& box)
    {
        const std::vector<std::string> boxes = responder.shown();
        return std::find(boxes.begin(), boxes.end(), box) != boxes.end();
    }
    // A song of one box saved as `name` in the program folder through Save
    // (which asks for a name the first time).
    void saveSongOfOneBox(const std::string& path)
    {
        Sample* tone = makeSound("tone.wav", "1 sine 330 gain -6");
        ASSERT_NE(tone, nullptr);
        {
            CriticalSectionLock guard(skinUi()->lock);
            ui::Point middle;
            ASSERT_NE(placeBox(*current(), 1, tone, &middle), nullptr);
        }
        dialogs.saves = {path};
        tap('S', true);
        waitForJobs();
        ASSERT_TRUE(std::filesystem::exists(path));
    }
    void openWithKeys(const std::string& path)
    {
        dialogs.open = path;
        tap('O', true);
        waitForJobs();
    }

    Dialogs dialogs;
};

TEST_F(DamagedSong, DamagedBoxDataIsNamedOnTheStatusLineAndSaveAsksForAName)
{
    const std::string path = (folder / "song.vks").string();
    saveSongOfOneBox(path);
    // The box chunk's tag damaged: the samples read, the boxes not.
    std::vector<std::uint8_t> image = readWhole(path);
    const std::string tag = "BOXD";
    const auto at = std::search(image.begin(), image.end(), tag.begin(), tag.end());
    ASSERT_NE(at, image.end());
    *(at + 3) = 'X';
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(image.data()),
                                                                  std::streamsize(image.size()));
    Song* before = current();
    openWithKeys(path);
    ASSERT_NE(current(), before) << "the damaged song is loaded";
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(current()->boxCount(), 0);
        EXPECT_EQ(current()->title, "song.vks");
    }
    EXPECT_TRUE(shown("Marvane Alert: Song file was corrupted (SBox Chunk)"));
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_FALSE(status == statusWith("Loaded successfully"));
    EXPECT_TRUE(status == statusWith(std::string(loadString(STR_CORRUPT_SBOX_CHUNK))))
        << "the status line names the damage";

    // Save asks for a name first, as for a song never saved; the damaged
    // file stays as it is.
    const std::string elsewhere = (folder / "mended.vks").string();
    dialogs.saves = {elsewhere};
    tap('S', true);
    waitForJobs();
    EXPECT_EQ(dialogs.saveRequests, 2) << "the save dialog asked for a name";
    EXPECT_FALSE(shown("Marvane Request: Overwrite existing file?"));
    EXPECT_EQ(readWhole(path), image) << "the damaged file is as it was";
    ASSERT_TRUE(std::filesystem::exists(elsewhere));
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_TRUE(current()->hasFileName);
        EXPECT_EQ(current()->folder + current()->title, elsewhere);
    }
}

TEST_F(DamagedSong, AFileCutInsideItsSamplesLeavesNoLoadingBehind)
{
    const std::string path = (folder / "song.vks").string();
    saveSongOfOneBox(path);
    const std::vector<std::uint8_t> image = readWhole(path);
    const std::string tag = "SMPS";
    const auto at = std::search(image.begin(), image.end(), tag.begin(), tag.end());
    ASSERT_NE(at, image.end());
    const std::string cut = (folder / "cut.vks").string();
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                               std::streamsize(at - image.begin() + 200));
    Song* before = current();
    openWithKeys(cut);
    EXPECT_EQ(current(), before) << "no song comes of it";
    EXPECT_TRUE(shown("Marvane Alert: Song file was corrupted (Sample Chunk)"));
    const std::vector<std::uint32_t> status = statusPixels();
    EXPECT_FALSE(status == statusWith("Loading.."));
    EXPECT_TRUE(status == statusWith("")) << "the status line is empty";
}

}  // namespace
