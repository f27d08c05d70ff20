// The tray and the browser on an X display (run under xvfb-run, label
// "xvfb"; skips without a display): with sox-made sounds in the pool and a
// folder of sounds and sub-folders in the browser, the screenshot equals the
// back buffer, every row shows the light plate of its kind with its name in
// dark letters on it, and the rows of each list are stacked without gaps.
// The screenshot is kept as trays-window.png among the build artifacts.
#include "shell/XvfbFixture.h"

#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/Trays.h"
#include "shell/commands/UserCommand.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// The path goes to the shell in single quotes, so names with spaces such as "Kick 808.wav" work,
// but a path must not contain a single quote itself. synth is left unquoted so that it splits into
// sox arguments: "0.3 sine 60" becomes length, waveform and frequency. The result is false when
// sox is missing or fails, and its error text is dropped.
bool soxWave(const std::string& path, const std::string& synth)
{
    return std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth " + synth + " 2>/dev/null").c_str()) == 0;
}

// Smallest of the three colour bytes; the top byte is ignored. A lower limit on it binds all three
// channels at once: 0xC8B090 gives 0x90 and just passes as a light plate, while pure red gives 0
// and fails.
std::int32_t channelMin(std::uint32_t rgb)
{
    return std::min({std::int32_t((rgb >> 16) & 0xFF), std::int32_t((rgb >> 8) & 0xFF), std::int32_t(rgb & 0xFF)});
}
// Counterpart for dark colours: an upper limit on the largest byte means that no channel is
// bright. 0x5F1020 gives 0x5F and counts as ink below 0x60, while pure red gives 0xFF and does
// not.
std::int32_t channelMax(std::uint32_t rgb)
{
    return std::max({std::int32_t((rgb >> 16) & 0xFF), std::int32_t((rgb >> 8) & 0xFF), std::int32_t(rgb & 0xFF)});
}

class TraysXvfbTest : public XvfbFixture {};

TEST_F(TraysXvfbTest, TheTrayAndTheBrowserShowReadableRowsOnLightPlates)
{
    const std::filesystem::path sounds = folder / "Sounds";
    std::filesystem::create_directories(sounds / "Drums");
    std::filesystem::create_directories(sounds / "Loops");
    ASSERT_TRUE(soxWave((sounds / "Kick 808.wav").string(), "0.3 sine 60"));
    ASSERT_TRUE(soxWave((sounds / "snare.wav").string(), "0.2 noise"));
    ASSERT_TRUE(soxWave((sounds / "Hat open.wav").string(), "0.1 noise"));
    ASSERT_TRUE(soxWave((sounds / "pad.wav").string(), "0.5 sine 220"));
    // The mp3 is encoded from pad.wav, so that file has to exist first. pad.wav stays in the
    // folder and later gets a browser row, but no tray row because it is never opened in the pool.
    ASSERT_EQ(std::system(("lame --quiet '" + (sounds / "pad.wav").string() + "' '" + (sounds / "Bass line.mp3").string() +
                           "'").c_str()),
              0);
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the folder is scanned. Its name is absent from the expected browser rows.
    std::ofstream(sounds / "notes.txt") << "not listed";

    SkinUi* skin = skinUi();
    ASSERT_NE(skin, nullptr);
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    {
        // The lock covers loading, scanning and layout together, and the block ends before
        // settle() so that the wait does not hold it.
        CriticalSectionLock guard(skin->lock);
        // The opening order matters: the tray is expected to list the samples in exactly this
        // order, not sorted.
        for (const char* name : {"Kick 808.wav", "snare.wav", "Hat open.wav", "Bass line.mp3"}) {
            std::int32_t error = -1;
            ASSERT_NE(pool->openSample((sounds / name).string(), true, &error, false), nullptr) << name;
        }
        scanBrowserFolder(sounds.string());
        relayoutTrays();
    }
    settle(1500);  // the analysis threads finish, their redraws arrive
    // The full redraw comes after the first wait, so the picture holds the state the late redraws
    // left. The second wait lets it reach the window before the screenshot.
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle(500);
    const std::string rgb = windowScreenshot("trays-screen.png", "trays-window.png");
    ASSERT_EQ(rgb.size(), std::size_t(800 * 600 * 3));

    // The screen shows what was painted.
    ui::Surface* buffer = app->mainWindow.backBuffer();
    ASSERT_NE(buffer, nullptr);
    std::int64_t differing = 0;
    // Each comparison adds 0 or 1. The mask removes the buffer's top byte, leaving only colour to
    // compare, and not a single pixel may differ.
    for (std::int32_t y = 0; y < 600; ++y)
        for (std::int32_t x = 0; x < 800; ++x)
            differing += rgbPixel(rgb, 800, x, y) != (buffer->pixel(x, y) & 0x00FFFFFFu);
    EXPECT_EQ(differing, 0);

    // Copies of what the checks need, taken under the lock, so the later loops need not touch the
    // live controls. labelled is false for the ".." row, which is spared the ink check.
    struct Shown {
        std::string name;
        ui::Rect rect;
        bool labelled;
    };
    std::vector<Shown> trayRows;
    std::vector<Shown> browserRows;
    {
        CriticalSectionLock guard(skin->lock);
        // Rows are collected in the order of the control list, so the name comparisons below also
        // check that order.
        for (const SkinControl* c = skin->controls; c != nullptr; c = c->next) {
            if (isSampleTrayRowId(c->id))
                trayRows.push_back({c->name, c->rect(), true});
            else if (isBrowserRowId(c->id))
                browserRows.push_back({c->name, c->rect(), std::string(c->name) != ".."});
        }
    }
    const std::vector<std::string> trayNames{"Kick 808.wav", "snare.wav", "Hat open.wav", "Bass line.mp3"};
    // The parent entry comes first, then the folders, then the files by name, unlike the tray with
    // its opening order.
    const std::vector<std::string> browserNames{"..", "Drums", "Loops", "Bass line.mp3", "Hat open.wav",
                                                "Kick 808.wav", "pad.wav", "snare.wav"};
    std::vector<std::string> seen;
    for (const Shown& row : trayRows)
        seen.push_back(row.name);
    EXPECT_EQ(seen, trayNames);
    seen.clear();
    for (const Shown& row : browserRows)
        seen.push_back(row.name);
    EXPECT_EQ(seen, browserNames);

    for (const std::vector<Shown>* list : {&trayRows, &browserRows}) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Shown& row = (*list)[i];
            // The first row has no predecessor to touch. With the fixed height of 16, row 3
            // therefore starts 48 pixels below row 0.
            if (i > 0) {
                EXPECT_EQ(row.rect.top, (*list)[i - 1].rect.bottom) << row.name << ": stacked without a gap";
            }
            EXPECT_EQ(row.rect.height(), 16) << row.name;
            // The plate: light along its right part, where no text reaches for these short names.
            const std::uint32_t plate = rgbPixel(rgb, 800, row.rect.right - 14, row.rect.top + 8);
            EXPECT_GE(channelMin(plate), 0x90) << row.name << " plate " << std::hex << plate;
            // The name: dark letters on the plate, clear of the listen zone.
            std::int32_t ink = 0;
            // The margins keep the plate's border out of the count: a 16-pixel row leaves 12
            // lines, and 12 columns are skipped at either side.
            for (std::int32_t y = row.rect.top + 2; y < row.rect.bottom - 2; ++y)
                for (std::int32_t x = row.rect.left + 12; x < row.rect.right - 12; ++x)
                    ink += channelMax(rgbPixel(rgb, 800, x, y)) < 0x60;
            if (row.labelled) {
                EXPECT_GT(ink, 12) << row.name << ": its name is written";
            }
        }
    }
}

TEST_F(TraysXvfbTest, ASoundDraggedFromTheBrowserOntoTheTrayJoinsThePool)
{
    const std::filesystem::path sounds = folder / "Sounds";
    std::filesystem::create_directories(sounds);
    ASSERT_TRUE(soxWave((sounds / "clap.wav").string(), "0.2 noise"));
    SkinUi* skin = skinUi();
    ASSERT_NE(skin, nullptr);
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    // Stays at its default if no row matches; the height check after the locked block turns that
    // into a failure.
    ui::Rect row;
    ui::Rect tray;
    {
        CriticalSectionLock guard(skin->lock);
        scanBrowserFolder(sounds.string());
        relayoutTrays();
        for (const SkinControl* c = skin->controls; c != nullptr; c = c->next)
            if (isBrowserRowId(c->id) && std::string(c->name) == "clap.wav")
                row = c->rect();
        ASSERT_TRUE(skin->areaRect(AREA_ID_TRAY, tray));
    }
    ASSERT_GT(row.height(), 0) << "the browser shows the file";
    // The sound must be unknown to the pool before the drag, or finding it at the end would prove
    // nothing.
    EXPECT_EQ(pool->findByName("clap.wav"), nullptr);
    settle(300);

    const ui::Rect outer = windowOnScreen();
    // Row and tray rectangles are relative to the window, whereas xdotool needs screen positions,
    // hence the window's corner is added. The press lands halfway down the 16-pixel row.
    const std::int32_t fromX = outer.left + row.left + 50;
    const std::int32_t fromY = outer.top + row.top + 8;
    const std::int32_t toY = outer.top + tray.top + 30;
    std::string down = "xdotool mousemove --sync " + std::to_string(fromX) + " " + std::to_string(fromY) +
                       " sleep 0.2 mousedown 1 sleep 0.2";
    // The pointer climbs in steps of 8 and the last move lands exactly on toY: from 400 to 380 it
    // visits 392, 384 and then 380. This expects the tray above the browser row. The button stays
    // pressed when the command ends, so the drag can be inspected.
    for (std::int32_t y = fromY - 8; y > toY; y -= 8)
        down += " mousemove " + std::to_string(fromX) + " " + std::to_string(y) + " sleep 0.03";
    down += " mousemove " + std::to_string(fromX) + " " + std::to_string(toY) + " sleep 0.3";
    ASSERT_EQ(runServing(down), 0);
    {
        CriticalSectionLock guard(skin->lock);
        const SkinControl* copy = skin->findControl(CONTROL_ID_DRAG_COPY);
        ASSERT_NE(copy, nullptr) << "the row is being dragged";
        EXPECT_STREQ(copy->name, "clap.wav");
        // The row was gripped 8 pixels below its top and the mouse is 30 below the tray's top, so
        // the copy's top lies 22 below it.
        EXPECT_EQ(copy->top, tray.top + 30 - 8) << "under the mouse where it was pressed";
    }
    (void)windowScreenshot("trays-drag-screen.png", "trays-drag-window.png");
    // Releasing is a command of its own, which leaves time to look at the drag copy before it
    // disappears.
    ASSERT_EQ(runServing("xdotool mouseup 1 sleep 0.2"), 0);
    settle(300);

    CriticalSectionLock guard(skin->lock);
    EXPECT_EQ(skin->findControl(CONTROL_ID_DRAG_COPY), nullptr);
    Sample* clap = pool->findByName("clap.wav");
    ASSERT_NE(clap, nullptr) << "the sound joined the pool";
    bool shown = false;
    // Rows are matched by sample pointer rather than by name, so the row must refer to the very
    // sample the pool returned.
    for (const SkinControl* c = skin->controls; c != nullptr; c = c->next)
        shown = shown || (isSampleTrayRowId(c->id) && c->sample == clap);
    EXPECT_TRUE(shown) << "the tray shows it";
}

}  // namespace
