// The grid a saved song holds is the one the Song Editor's view shows, and
// the window that paints while the save thread writes leaves it alone: the
// program on SDL's dummy driver with the built-in editors, the input sent to
// the main window's own message handler, and real song save and load threads.
#include "StudioFixture.h"

#include "core/CriticalSection.h"
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "shell/SongJobs.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace effects_e2e;

class SongGrid : public StudioFixture {
protected:
    ui::WindowHandle handle() const { return app->mainWindow.handle; }
    std::uintptr_t window() const { return std::uintptr_t(ui::toParam(handle())); }

    // A sound boxed on the first track; the song then has no unused sample
    // to ask about.
    void boxedSound(const std::string& synth)
    {
        Sample* sound = makeSound("sound.wav", synth);
        ASSERT_NE(sound, nullptr);
        CriticalSectionLock guard(skinUi()->lock);
        ui::Point middle;
        ASSERT_NE(placeBox(*current(), 0, sound, &middle), nullptr);
    }

    // A click and wheel notches handed to the main window's message handler
    // at once: nothing is served, so nothing is painted, in between.
    void clickNow(ui::Point at) const
    {
        (void)ui::sendMessage(handle(), ui::WM_MOUSEMOVE, 0, ui::packPoint(at.x, at.y));
        (void)ui::sendMessage(handle(), ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::packPoint(at.x, at.y));
        (void)ui::sendMessage(handle(), ui::WM_LBUTTONUP, 0, ui::packPoint(at.x, at.y));
    }
    void wheelNow(ui::Point at, int notches) const
    {
        (void)ui::sendMessage(handle(), ui::WM_MOUSEMOVE, 0, ui::packPoint(at.x, at.y));
        const ui::Point screen = ui::clientToScreen(handle(), at);
        const int step = notches > 0 ? 1 : -1;
        for (int i = 0; i != notches; i += step)
            (void)ui::sendMessage(handle(), ui::WM_MOUSEWHEEL,
                                  ui::MessageParam(std::uint32_t(std::uint16_t(std::int16_t(120 * step))) << 16),
                                  ui::packPoint(screen.x, screen.y));
    }
    // A right-button drag from `from` straight up by `up` pixels.
    void rightDragNow(ui::Point from, int up) const
    {
        (void)ui::sendMessage(handle(), ui::WM_MOUSEMOVE, 0, ui::packPoint(from.x, from.y));
        (void)ui::sendMessage(handle(), ui::WM_RBUTTONDOWN, ui::MK_RBUTTON, ui::packPoint(from.x, from.y));
        for (int step = 1; step <= 4; ++step)
            (void)ui::sendMessage(handle(), ui::WM_MOUSEMOVE, ui::MK_RBUTTON,
                                  ui::packPoint(from.x, from.y - up * step / 4));
        (void)ui::sendMessage(handle(), ui::WM_RBUTTONUP, 0, ui::packPoint(from.x, from.y - up));
    }
    // A zoom button pressed `times` times, each press a little to the side
    // of the last (no double click).
    void zoomButton(std::int32_t id, int times) const
    {
        ui::Point at;
        {
            CriticalSectionLock guard(skinUi()->lock);
            at = controlMiddle(id);
        }
        for (int i = 0; i < times; ++i)
            clickNow({at.x + (i % 2 == 0 ? -1 : 2), at.y});
    }

    bool startSave(const std::filesystem::path& path)
    {
        CriticalSectionLock guard(skinUi()->lock);
        return startSongSaveTo(0, window(), current(), path.string());
    }
    // Waits for the song file thread and joins it without serving the
    // window (the save and load threads need nothing of it): nothing is
    // painted meanwhile.
    static bool waitUnserved()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!isSongFileThreadIdle() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const bool ended = isSongFileThreadIdle();
        songFileThreads().joinFinished();
        return ended;
    }

    // The grid field of a song file's "SONG" chunk.
    static float savedGrid(const std::filesystem::path& path)
    {
        const std::vector<std::uint8_t> file = readWhole(path.string());
        const auto u32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < 4; ++i)
                v |= std::uint32_t(file.at(at + i)) << (8 * i);
            return v;
        };
        for (std::size_t at = 8; at + 8 <= file.size(); at += 8 + u32(at + 4)) {
            if (std::memcmp(&file[at], "SONG", 4) != 0)
                continue;
            const std::size_t tracks = u32(at + 8);
            // trackCount, bpm, the first-box table, the view, the markers,
            // loopOn, the visible tracks: then the grid.
            const std::size_t grid = at + 8 + 4 + 8 + 4 * tracks + 6 * 8 + 3 * 4;
            const std::uint32_t bits = u32(grid);
            float value = 0.0f;
            std::memcpy(&value, &bits, 4);
            return value;
        }
        ADD_FAILURE() << "no SONG chunk in " << path;
        return 0.0f;
    }
    // Overwrites the grid field of a song file.
    static void patchGrid(const std::filesystem::path& path, float grid)
    {
        std::vector<std::uint8_t> file = readWhole(path.string());
        ASSERT_GT(file.size(), 200u);
        ASSERT_EQ(std::memcmp(&file[24], "SONG", 4), 0);
        const std::size_t tracks = file[32];
        std::memcpy(&file[32 + 4 + 8 + 4 * tracks + 6 * 8 + 3 * 4], &grid, 4);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        ASSERT_EQ(savedGrid(path), grid) << "the patch sits on the grid field";
    }

    static double viewGrid()
    {
        CriticalSectionLock guard(skinUi()->lock);
        return SongEditor::viewGrid(*current());
    }
    static float songGrid()
    {
        CriticalSectionLock guard(skinUi()->lock);
        return current()->grid;
    }
};

// What changes the view's grid, and a save started before the window paints
// again: the file holds the grid of the view as it is now, the one the track
// area and the ruler then show (the song's grid after a paint).
TEST_F(SongGrid, TheGridSavedIsTheOneTheViewShows)
{
    ASSERT_NO_FATAL_FAILURE(boxedSound("20 sine 220 gain -6"));
    idle(100);
    const ui::Point tracks = areaMiddle(AREA_ID_TRACKS);
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Plus1 pressed eight times", [&] { zoomButton(SONG_EDITOR_CONTROL_PLUS1, 8); }},
        {"the wheel turned up over the tracks", [&] { wheelNow(tracks, 3); }},
        {"Minus1 pressed eight times", [&] { zoomButton(SONG_EDITOR_CONTROL_MINUS1, 8); }},
        {"the wheel turned down over the tracks", [&] { wheelNow(tracks, -2); }},
        {"a right drag up in the overview", [&] { rightDragNow(areaMiddle(SONG_EDITOR_AREA_OVERVIEW), 30); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double before = viewGrid();
        ASSERT_EQ(double(songGrid()), before) << "the window was painted since the last change";
        c.act();
        ASSERT_NE(viewGrid(), before) << "the input changed the grid the view shows";
        const std::filesystem::path file = folder / ("grid" + std::to_string(++n) + ".vks");
        ASSERT_TRUE(startSave(file));
        ASSERT_TRUE(waitUnserved());
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(double(savedGrid(file)), viewGrid()) << "the file has the view's grid";
        idle(100);
        EXPECT_EQ(songGrid(), savedGrid(file)) << "what the view shows once painted";
    }

    // A song whose file holds another grid than its view's: opened, it takes
    // its view's grid, and that is what saving it again writes.
    const std::filesystem::path stored = folder / "grid1.vks";
    const float saved = savedGrid(stored);
    const float other = saved == 0.25f ? 0.5f : 0.25f;
    ASSERT_NO_FATAL_FAILURE(patchGrid(stored, other));
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(startSongLoad(0, window(), stored.string()));
    }
    ASSERT_TRUE(waitUnserved());
    ASSERT_NE(double(other), viewGrid()) << "the file's grid is not its view's";
    const std::filesystem::path again = folder / "again.vks";
    ASSERT_TRUE(startSave(again));
    ASSERT_TRUE(waitUnserved());
    EXPECT_EQ(double(savedGrid(again)), viewGrid()) << "the opened song's view gives the grid";
    EXPECT_EQ(savedGrid(again), saved) << "the view the song was saved with";
    idle(100);
    EXPECT_EQ(songGrid(), savedGrid(again)) << "what the view shows once painted";
}

// The window painting while a save thread writes the song: a view changed
// just before the save (its grid not painted yet) must not have its grid
// stored by the paint under the writer, which ThreadSanitizer reports. Each
// round zooms, starts the save, waits for its progress box without serving
// the window, then paints while the writer works.
TEST_F(SongGrid, PaintingDuringASaveLeavesTheGridToTheWriter)
{
    ASSERT_NO_FATAL_FAILURE(boxedSound("60 sine 220 gain -6"));
    idle(100);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const double before = viewGrid();
        zoomButton(round % 2 == 0 ? SONG_EDITOR_CONTROL_PLUS1 : SONG_EDITOR_CONTROL_MINUS1, 8);
        const double shown = viewGrid();
        ASSERT_NE(shown, before) << "the zoom changed the view's grid";
        const std::filesystem::path file = folder / ("paint" + std::to_string(round) + ".vks");
        ASSERT_TRUE(startSave(file));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (trackInterface()->progressVisible.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Painted while the writer works.
        ASSERT_TRUE(serve([] { return isSongFileThreadIdle(); }, 120000, 1));
        songFileThreads().joinFinished();
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(double(savedGrid(file)), shown) << "the file has the view's grid";
        idle(50);
    }
}

}  // namespace
