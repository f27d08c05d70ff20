// The window's text font on an X display (run under xvfb-run, label "xvfb";
// skips without a display): the labels of the tray rows and of the editors'
// buttons, the progress box's title and a value being typed in the in-place
// editor, each as the screen shows it. The screenshots are kept among the
// build artifacts (font-labels.png, font-progress.png, font-typing.png) for
// a person to look at; the labels and the box show what the back buffer
// holds, and the typed value is taken.
#include "shell/XvfbFixture.h"

#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "platform/window/Font.h"
#include "platform/window/LayerState.h"
#include "samples/SamplePool.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/SkinUi.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/tracks/InPlaceEditor.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"

#include <cstdlib>
#include <filesystem>

namespace {

constexpr std::int32_t AREA_ID_TEMPO_DISPLAY = 5;

class FontFinderXvfbTest : public XvfbEditorsFixture {
protected:
    // Pixels of the screenshot that differ from the back buffer inside rect.
    std::int64_t differingIn(const std::string& rgb, const ui::Rect& rect)
    {
        ui::Surface* buffer = app->mainWindow.backBuffer();
        EXPECT_NE(buffer, nullptr);
        std::int64_t differing = 0;
        for (std::int32_t y = rect.top; buffer != nullptr && y < rect.bottom; ++y)
            for (std::int32_t x = rect.left; x < rect.right; ++x)
                differing += rgbPixel(rgb, 800, x, y) != (buffer->pixel(x, y) & 0x00FFFFFFu);
        return differing;
    }
    std::string screen(std::int32_t x, std::int32_t y) const
    {
        const ui::Rect outer = windowOnScreen();
        return std::to_string(outer.left + x) + " " + std::to_string(outer.top + y);
    }
};

TEST_F(FontFinderXvfbTest, LabelsTheProgressBoxAndATypedValueShowInTheWindowsTextFont)
{
    ASSERT_NE(interfaceFont(), nullptr);
    ASSERT_EQ(interfaceFont()->pixelSize(), 9);

    // Sounds with the names a musician gives them, in the tray.
    SkinUi* skin = skinUi();
    ASSERT_NE(skin, nullptr);
    SamplePool* pool = SamplePool::instance();
    ASSERT_NE(pool, nullptr);
    {
        CriticalSectionLock guard(skin->lock);
        for (const char* name : {"Kick 808.wav", "Snare tight.wav", "Hat open.wav", "Bass line C minor.wav"}) {
            const std::string path = (folder / name).string();
            ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth 0.2 sine 110 2>/dev/null").c_str()),
                      0);
            std::int32_t error = -1;
            ASSERT_NE(pool->openSample(path, true, &error, false), nullptr) << name;
        }
        relayoutTrays();
    }
    settle(1500);  // the analysis threads finish, their redraws arrive
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle(500);
    std::string rgb = windowScreenshot("font-labels-screen.png", "font-labels.png");
    ASSERT_EQ(rgb.size(), std::size_t(800 * 600 * 3));
    // The tray and browser column, and the effect panel below the tracks (the
    // information line scrolls on meanwhile).
    EXPECT_EQ(differingIn(rgb, ui::Rect{0, 0, 120, 500}), 0);
    EXPECT_EQ(differingIn(rgb, ui::Rect{0, 495, 800, 600}), 0);

    // The progress box with its Cancel button, as a long job shows it.
    showProgress("Saving song", true);
    (void)setProgress(0.4f);
    settle(500);
    ui::Rect box;
    {
        CriticalSectionLock guard(skin->lock);
        ASSERT_TRUE(skin->areaRect(AREA_ID_PROGRESS, box));
    }
    rgb = windowScreenshot("font-progress-screen.png", "font-progress.png");
    ASSERT_EQ(rgb.size(), std::size_t(800 * 600 * 3));
    EXPECT_EQ(differingIn(rgb, box), 0);
    hideProgress();
    settle(300);

    // A double click on the tempo and a new value typed, as by hand.
    ui::Rect tempo;
    ASSERT_TRUE(skin->areaRect(AREA_ID_TEMPO_DISPLAY, tempo));
    const std::int32_t x = (tempo.left + tempo.right) / 2;
    const std::int32_t y = (tempo.top + tempo.bottom) / 2;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(x, y) + " sleep 0.2 click --repeat 2 --delay 80 1 sleep 0.4"),
              0);
    ASSERT_NE(skin->editBox, 0u) << "the double click opened the editor";
    const ui::WindowHandle edit = ui::dialogItem(ui::windowFromParam(skin->editBox), IN_PLACE_EDIT_ID);
    EXPECT_EQ(ui::detail::dialogFont(edit), interfaceFont().get());
    ASSERT_EQ(runServing("xdotool type --delay 60 '132.5'"), 0);
    settle(300);
    EXPECT_EQ(ui::windowText(edit), "132.5");
    (void)windowScreenshot("font-typing-screen.png", "font-typing.png");
    ASSERT_EQ(runServing("xdotool key Return"), 0);
    settle(300);
    EXPECT_EQ(skin->editBox, 0u);
    ASSERT_NE(trackInterface(), nullptr);
    ASSERT_NE(trackInterface()->currentSong, nullptr);
    EXPECT_DOUBLE_EQ(trackInterface()->currentSong->bpm, 132.5);
}

}  // namespace
