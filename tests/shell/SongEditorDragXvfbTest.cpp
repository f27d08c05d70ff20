// A box dragged with the real pointer on an X display (run under xvfb-run,
// label "xvfb"; skips without a display): the program runs with the Song
// Editor as its current editor, a box is placed on a track, xdotool presses
// on it, moves past the drag threshold and on to 2 beats further right and
// releases; a screenshot of the window is kept as a build artifact
// (song-editor-drag.png); Ctrl+Shift+S saves the song under a typed name, and
// the song reader finds the box 2 beats later in the file. A second test
// paints a small arrangement (wide and narrow boxes, a looped box, pitch
// labels, a selection) and keeps its screenshot (song-editor-arrangement.png).
#include "XvfbFixture.h"

#include "core/CriticalSection.h"
#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongFileReader.h"
#include "core/Thread.h"
#include "core/TimeList.h"
#include "editors/BuiltinEditors.h"
#include "editors/SongEditor.h"
#include "engine/plugins/EffectSongRecords.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/controls/SkinUi.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/commands/UserCommand.h"

#include <chrono>
#include <cstdlib>

namespace {

constexpr std::int32_t TRACK = 1;

class SongEditorDragXvfbTest : public XvfbEditorsFixture {
protected:
    bool waitForJob()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            settle(50);
            if (isSongFileThreadIdle())
                return true;
        }
        return false;
    }
    static Song* current() { return trackInterface() != nullptr ? trackInterface()->currentSong : nullptr; }
};

TEST_F(SongEditorDragXvfbTest, ABoxDraggedTwoBeatsRightIsSavedTwoBeatsLater)
{
    ASSERT_NE(SongEditor::record(), nullptr);
    ASSERT_EQ(pluginSystem().currentMajor(), SongEditor::record()) << "the Song Editor is current";
    const std::string tone = (folder / "tone.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 1.5 sine 330 gain -6").c_str()), 0);
    Sample* sample = openAnalysed(tone);
    ASSERT_NE(sample, nullptr);

    double beat = 0.0;
    double startBefore = 0.0;
    std::int32_t pressX = 0;
    std::int32_t pressY = 0;
    std::int32_t releaseX = 0;
    SampleBox* box = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = current();
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song, static_cast<Song*>(SongEditor::record()->song));
        beat = 60.0 / song->bpm;
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        at.setBeat(2, 0, 1);
        box = song->addBox(at, TRACK, sample);
        ASSERT_NE(box, nullptr);
        song->updateLength(SongEditor::record()->songLength);
        ASSERT_TRUE(box->start.seconds(startBefore));
        SongEditor::layoutTrackRows();
        PluginRect r{};
        SongEditor::boxRect(box, TRACK, &r);
        const PluginRect& area = SongEditor::record()->mainRect;
        ASSERT_GT(r.right - r.left, 4 * SongEditor::HANDLE_WIDTH) << "a body to press on";
        pressX = r.left + (r.right - r.left) / 2;
        pressY = r.top + (r.bottom - r.top) / 2;
        ASSERT_TRUE(SongEditor::isInBoxBody(box, pressX, pressY));
        releaseX = pressX + (song->view.timeToPixel(startBefore + 2.0 * beat) - song->view.timeToPixel(startBefore));
        ASSERT_GT(releaseX - pressX, 2 * SongEditor::DRAG_THRESHOLD);
        ASSERT_LT(releaseX, area.right) << "the drop point is inside the track area";
    }

    const ui::Rect outer = windowOnScreen();
    const auto at = [&](std::int32_t x) {
        return std::to_string(outer.left + x) + " " + std::to_string(outer.top + pressY);
    };
    // Past the threshold first, then to the target: the move starts where
    // the press was, so the box follows the pointer's whole way.
    ASSERT_EQ(runServing("xdotool mousemove --sync " + at(pressX) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove --sync " +
                         at(pressX + SongEditor::DRAG_THRESHOLD + 2) + " sleep 0.2 mousemove --sync " + at(releaseX) +
                         " sleep 0.2 mouseup 1"),
              0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(current()->tracks[TRACK].first(), box) << "the box stayed on its track";
        double moved = 0.0;
        ASSERT_TRUE(box->start.seconds(moved));
        EXPECT_NEAR(moved, startBefore + 2.0 * beat, 1e-9) << "moved and snapped 2 beats right";
    }
    // The window as the drag left it, kept with the build to be looked at.
    settle(200);
    (void)windowScreenshot("song-editor-drag-screen.png", "song-editor-drag.png");

    const std::string saved = (folder / "dragged.vks").string();
    ASSERT_EQ(runServing("xdotool key ctrl+shift+s && sleep 1 && xdotool type --delay 15 '" + saved +
                         "' && sleep 0.3 && xdotool key Return"),
              0);
    ASSERT_TRUE(waitForJob());
    ASSERT_TRUE(std::filesystem::exists(saved)) << "the song was written under the typed name";

    Song loaded;
    SampleSongRecords samples(*SamplePool::instance(), shellSongFileReport());
    EffectSongRecords effects;
    SongFileReader reader(samples, effects, shellSongFileReport());
    const int version = readSongFileVersion(saved, shellSongFileReport());
    ASSERT_GT(version, 0);
    ASSERT_TRUE(reader.read(saved, version, loaded));
    ASSERT_EQ(loaded.boxCount(), 1);
    const TimedItem* read = loaded.tracks[TRACK].first();
    ASSERT_NE(read, nullptr) << "the box is on its track in the file";
    double start = -1.0;
    ASSERT_TRUE(read->start.seconds(start));
    EXPECT_NEAR(start, startBefore + 2.0 * beat, 1e-9) << "bpm " << loaded.bpm;
}

TEST_F(SongEditorDragXvfbTest, AnArrangementIsPaintedOnScreen)
{
    ASSERT_EQ(pluginSystem().currentMajor(), SongEditor::record());
    const std::string tone = (folder / "tone.wav").string();
    const std::string hit = (folder / "hit.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 1.5 sine 330 gain -6").c_str()), 0);
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + hit + "' synth 0.4 pinknoise fade q 0.002 0.4 0.38 "
                           "repeat 3 gain -3")
                              .c_str()),
              0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        for (const std::string& path : {tone, hit})
            skinUi()->openPath(0, std::uintptr_t(ui::toParam(app->mainWindow.handle)), path);
    }
    Sample* toneSample = SamplePool::instance()->findByName("tone.wav");
    Sample* hitSample = SamplePool::instance()->findByName("hit.wav");
    ASSERT_NE(toneSample, nullptr);
    ASSERT_NE(hitSample, nullptr);
    for (Sample* sample : {toneSample, hitSample})
        for (int i = 0; i < 400 && sample->analysisThread && sample->analysisThread->isRunning(); ++i)
            settle(50);
    settle(200);

    PluginRect looped{};
    PluginRect narrow{};
    std::int32_t loopedTrack = 0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = current();
        ASSERT_NE(song, nullptr);
        const double beat = 60.0 / song->bpm;
        const auto place = [&](Sample* sample, double beats, std::int32_t track) {
            MusicalTime at;
            EXPECT_TRUE(at.setTempo(song->bpm, song->grid));
            EXPECT_TRUE(at.setSeconds(beats * beat));
            return song->addBox(at, track, sample);
        };
        SampleBox* a = place(hitSample, 0.0, 0);
        SampleBox* b = place(hitSample, 8.0, 0);
        SampleBox* c = place(toneSample, 2.0, 2);
        SampleBox* d = place(hitSample, 4.0, 3);
        SampleBox* e = place(toneSample, 12.0, 5);
        ASSERT_TRUE(a && b && c && d && e);
        ASSERT_TRUE(d->setLength(3.0 * d->lengthSeconds()));
        c->pitch = 1.75f;
        e->pitch = -0.25f;
        b->selected = true;
        song->updateLength(SongEditor::record()->songLength);
        ASSERT_TRUE(song->view.setVisibleRange(0.0, 24.0 * beat));
        SongEditor::layoutTrackRows();
        SongEditor::boxRect(d, 3, &looped);
        loopedTrack = 3;
        // A box a few pixels wide: a plain rectangle with an outline.
        SampleBox* f = place(toneSample, 20.0, 7);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->setLength(0.03));
        SongEditor::boxRect(f, 7, &narrow);
    }
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    settle(300);
    const std::string rgb = windowScreenshot("song-editor-arrangement-screen.png", "song-editor-arrangement.png");
    ASSERT_FALSE(rgb.empty());
    ASSERT_GT(looped.right - looped.left, 40) << "the looped box is wide enough for its handles";
    // The loop handle at the looped box's left edge is green on screen.
    EXPECT_EQ(rgbPixel(rgb, 800, looped.left + 1, looped.top + 3), 0x00FF00u);
    EXPECT_EQ(rgbPixel(rgb, 800, looped.right - 3, looped.top + 2), 0x00FF00u) << "loop handle";
    EXPECT_EQ(rgbPixel(rgb, 800, looped.right - 3, looped.bottom - 3), 0xFF0000u) << "stretch handle";
    EXPECT_LT(narrow.right - narrow.left, 13) << "no handles on the narrow box";
    (void)loopedTrack;
}

}  // namespace
