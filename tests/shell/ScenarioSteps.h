/*
 * Plays a user's session against the running program: SetUp points SDL at the display and a sound
 * file and starts it, and later steps build on the boxes and sounds of earlier ones. screen,
 * clickAt and dragFromTo only build text for xdotool; runServing carries it out. A typical step
 * copies positions under the skin lock, lets the lock go, sends the input, then locks again to
 * check the song. A fatal assertion leaves only the helper it stands in, so the test body wraps
 * such calls in ASSERT_NO_FATAL_FAILURE.
 */
#pragma once
// The steps of the scripted session (ScenarioXvfbTest): each acts only
// through xdotool or the window layer's drop path and waits while the window
// is served; the positions it aims at come from the layout the window shows.
// UI thread only; the fixture owns the Application, restarts it in place and
// keeps the played audio (SDL's disk driver) and the screenshots among the
// build artifacts.
#include "XvfbFixture.h"

#include "core/CriticalSection.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/Thread.h"
#include "editors/BuiltinEditors.h"
#include "editors/LoopMaker.h"
#include "editors/SampleEditorState.h"
#include "editors/SongEditor.h"
#include "engine/Players.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/window/SyntheticInput.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EffectPicker.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/OptionsDialog.h"
#include "shell/controls/SkinTables.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/commands/UserCommand.h"
#include "PoolAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// What the Song Editor shows of a song: per box its track, sound, start,
// length and pitch, and the effect on it.
struct Arrangement {
    std::vector<std::string> boxes;
    // One string for the whole song, so that a failed comparison after a restart prints both
    // arrangements in full.
    [[nodiscard]] std::string describe() const
    {
        std::string all;
        for (const std::string& b : boxes)
            all += b + "\n";
        return all;
    }
};

class ScenarioXvfbTest : public XvfbFixture {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the body does not run, but TearDown still does, with
        // no program started and played empty.
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        registerBuiltinEditors();
        setenv("SDL_VIDEODRIVER", "x11", 1);
        // What plays is written to a file, as a listener's recording.
        played = artifacts() + "/scenario-played.raw";
        std::filesystem::remove(played);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // Set before startProgram, because SDL reads its driver and file variables when it starts
        // video and audio.
        setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
        ShellFixture::SetUp();
        startProgram("");
    }
    void TearDown() override
    {
        waitForAnalyses();
        XvfbFixture::TearDown();
        setBuiltinMajorPlugins(nullptr, nullptr);
        // The variable belongs to the process, so a later test would otherwise still write to this
        // recording.
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }

    void startProgram(const std::string& commandTail)
    {
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, commandTail.c_str(), ui::SW_SHOWDEFAULT)) << "the program starts";
        settle(600);
    }
    // A song's path as commandTail opens that song; an empty one starts without a file.
    void restart(const std::string& commandTail)
    {
        std::fprintf(stderr, "restart '%s'\n", commandTail.c_str());
        waitForAnalyses();
        app->exit();
        // The old program must go first: the assignment in startProgram builds the new Application
        // before it would destroy the old one.
        app.reset();
        startProgram(commandTail);
    }

    // The window kept as artifacts/scenario-NN-name.png.
    void step(const std::string& name)
    {
        std::fprintf(stderr, "step %s\n", name.c_str());
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        settle(300);
        (void)windowScreenshot("scenario-" + name + "-screen.png", "scenario-" + name + ".png");
    }

    // synth ends the sox command line, so it may carry effects too, as in "0.25 noise fade q 0.002
    // 0.25 0.2 gain -8". The path comes back even if sox failed, since a fatal assertion needs a
    // void function.
    std::string sound(const std::string& name, const std::string& synth)
    {
        const std::string path = (folder / name).string();
        EXPECT_EQ(std::system(("sox -q -n -r 44100 -c 2 -b 16 '" + path + "' synth " + synth + " 2>/dev/null").c_str()), 0)
            << "sox made " << name;
        return path;
    }
    // A file that cannot be opened reads as empty, so callers comparing files check for that
    // first.
    static std::string fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Counts from the outer window's corner, read anew each time: with the window at 100, 50, the
    // point 400, 300 becomes "500 350".
    std::string screen(std::int32_t x, std::int32_t y) const
    {
        const ui::Rect outer = windowOnScreen();
        return std::to_string(outer.left + x) + " " + std::to_string(outer.top + y);
    }
    std::string clickAt(std::int32_t x, std::int32_t y) const
    {
        return "xdotool mousemove --sync " + screen(x, y) + " sleep 0.2 click 1 sleep 0.3";
    }
    // A press, moves in a few steps, and a release: as a hand drags.
    std::string dragFromTo(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) const
    {
        // Multiplying before dividing makes the sixth move land exactly on the target: from 100 to
        // 160 the stops are 110, 120 and so on to 160.
        std::string script = "xdotool mousemove --sync " + screen(x0, y0) + " sleep 0.2 mousedown 1 sleep 0.2";
        for (int i = 1; i <= 6; ++i)
            script += " mousemove --sync " + screen(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6) + " sleep 0.1";
        return script + " sleep 0.2 mouseup 1 sleep 0.3";
    }

    static bool analysing() { return poolAnalysing(); }
    void waitForAnalyses()
    {
        // Gives up without a failure after 400 rounds; a stuck analysis then shows only in later
        // checks.
        for (int i = 0; i < 400 && analysing(); ++i)
            settle(25);
    }
    // Returns after one settle if the thread is already idle, so call it only once the job has
    // been started.
    void waitForSongFileThread()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!isSongFileThreadIdle()) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the song file job did not end";
            settle(50);
        }
        settle(300);
    }

    static Song* current() { return trackInterface() != nullptr ? trackInterface()->currentSong : nullptr; }
    static std::vector<std::string> poolNames()
    {
        std::vector<std::string> names;
        const SamplePool* pool = SamplePool::instance();
        for (Sample* s = pool != nullptr ? pool->firstSample() : nullptr; s != nullptr; s = s->next)
            names.emplace_back(s->name);
        return names;
    }

    // The wheel over the tray scrolls it until the sound's row shows whole.
    void showInTray(const std::string& prefix)
    {
        constexpr std::int32_t trayArea = 32;
        for (int turns = 0; turns < 16; ++turns) {
            ui::Rect tray;
            {
                // Held for this block only, so that the lock is free while the window is served
                // during the wheel turn.
                CriticalSectionLock guard(skinUi()->lock);
                ASSERT_TRUE(skinUi()->areaRect(trayArea, tray));
                const SkinControl* row = trayRowOf(prefix);
                if (row != nullptr && row->rect().top >= tray.top && row->rect().bottom <= tray.bottom)
                    return;
            }
            // Button 5 is the wheel turned down, so the search runs one way through the tray.
            ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(tray.left + tray.width() / 2, tray.top + 2) +
                                 " sleep 0.1 click 5 sleep 0.2"),
                      0);
        }
        FAIL() << "the wheel did not bring " << prefix << " into the tray";
    }
    // The rectangle is copied under the lock, and the control is not touched after it.
    void clickControl(std::int32_t id)
    {
        ui::Rect r;
        {
            CriticalSectionLock guard(skinUi()->lock);
            const SkinControl* c = skinUi()->findControl(id);
            ASSERT_NE(c, nullptr) << "control " << id << " shows";
            r = c->rect();
        }
        ASSERT_EQ(runServing(clickAt(r.left + r.width() / 2, r.top + r.height() / 2)), 0);
    }
    static std::string currentMajorName()
    {
        const MajorPluginRecord* major = pluginSystem().currentMajor();
        return major != nullptr ? major->name : "";
    }

    // The track area as the screen shows it (RGB bytes, row by row), kept as
    // artifacts/scenario-name.png; empty when the screenshot failed.
    std::string trackAreaPixels(const std::string& name)
    {
        dispatchCommand(CMD_REDRAW_ALL, 0, 0);
        settle(300);
        const std::string rgb = windowScreenshot("scenario-" + name + "-screen.png", "scenario-" + name + ".png");
        // The shot must hold width * height * 3 bytes, or the offsets below would cut the wrong
        // pixels.
        const ui::Rect outer = windowOnScreen();
        const TrackInterface* tracks = trackInterface();
        std::string area;
        if (rgb.size() != std::size_t(outer.width()) * std::size_t(outer.height()) * 3 || tracks == nullptr)
            return area;
        // With a window 800 wide and the area from 10 to 110, row 2 starts at byte (2 * 800 + 10)
        // * 3 = 4830 and gives 300 bytes.
        for (std::int32_t y = tracks->trackAreaTop; y < tracks->trackAreaBottom; ++y)
            area.append(rgb, (std::size_t(y) * std::size_t(outer.width()) + std::size_t(tracks->trackAreaLeft)) * 3,
                        std::size_t(tracks->trackAreaRight - tracks->trackAreaLeft) * 3);
        return area;
    }

    void dropFiles(const std::vector<std::string>& paths);
    void pickEffect(const std::string& name, const std::string& screenshot = "");
    // Leaves LoopMaker up; switch back before any step on the Song Editor.
    void makeLoop(const std::string& sound);
    // sound is matched as a prefix of the name, and track counts from 0. The check looks at the
    // track's first box, so the track should be empty before.
    void placeTrayRow(const std::string& sound, std::int32_t track, double seconds);
    void reverseRange(std::int32_t track);
    void placeTrayRowsOnTracks(std::int32_t count);
    [[nodiscard]] std::vector<std::string> arrangementNames();
    [[nodiscard]] Arrangement arrangement();
    [[nodiscard]] bool boxCentre(std::int32_t track, std::int32_t& x, std::int32_t& y);
    void selectBox(std::int32_t track);
    // The box must grow by more than a fifth, so pixels has to suit its width: over 40 or so for a
    // box 200 wide.
    void stretchBox(std::int32_t track, std::int32_t pixels);
    void pitchBox(std::int32_t track, std::int32_t semitones);
    void addEchoWithDelayPoint(std::int32_t track);
    // Clicks Loop once and leaves it toggled, so the song is saved with that setting.
    void playLoopStop();
    // typeKeys are key names parted by spaces, pressed in the file type list: "Home Down Down"
    // picks the third entry. Empty leaves the type as it is.
    void saveAs(const std::string& path, const std::string& typeKeys = "", bool askedForCompression = false);
    void changeBufferInConfig();
    void checkBufferKept();

    std::string played;
};
