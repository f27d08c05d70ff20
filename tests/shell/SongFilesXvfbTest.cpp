// Songs saved and opened from the keyboard on an X display (run under
// xvfb-run, label "xvfb"; skips without a display): Ctrl+Shift+S with a new
// name typed into our save dialog writes the song on the song file thread,
// and Ctrl+O with that name typed into the open dialog reads it back through
// the song reader as the current song; Save As of a song opened from another
// folder starts in that folder, so a project saved from it lands beside it.
#include "XvfbFixture.h"

#include "core/CriticalSection.h"
#include "core/MusicalTime.h"
#include "core/Song.h"
#include "core/Thread.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/controls/SkinUi.h"
#include "shell/SongJobs.h"
#include "shell/dialogs/FileDialogs.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"

#include <chrono>
#include <cstdlib>

namespace {

class SongFilesXvfbTest : public XvfbFixture {
protected:
    // Serves the window until no song file thread works (at most 20 s).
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
    // A sox tone in the pool, boxed on the current song's third track at 1 s.
    void boxedTone()
    {
        const std::string tone = (folder / "tone.wav").string();
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone + "' synth 1.5 sine 330 gain -6").c_str()), 0);
        Sample* sample = openAnalysed(tone);
        ASSERT_NE(sample, nullptr);
        CriticalSectionLock guard(skinUi()->lock);
        Song* song = current();
        ASSERT_NE(song, nullptr);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        ASSERT_TRUE(at.setSeconds(1.0));
        ASSERT_NE(song->addBox(at, 2, sample), nullptr);
        song->updateLength();
    }
};

TEST_F(SongFilesXvfbTest, CtrlShiftSSavesUnderATypedNameAndCtrlOOpensIt)
{
    ASSERT_NO_FATAL_FAILURE(boxedTone());

    // The save dialog runs its own loop inside the key: the whole answer goes in one script.
    const std::string saved = (folder / "typed.vks").string();
    ASSERT_EQ(runServing("xdotool key ctrl+shift+s && sleep 1 && xdotool type --delay 15 '" + saved +
                         "' && sleep 0.3 && xdotool key Return"),
              0);
    ASSERT_TRUE(waitForJob());
    ASSERT_TRUE(std::filesystem::exists(saved)) << "the song was written under the typed name";
    EXPECT_EQ(current()->title, "typed.vks");
    EXPECT_TRUE(current()->hasFileName);
    const double savedBpm = current()->bpm;

    // As after New: another song is current.
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(new Song());
    }
    ASSERT_EQ(current()->boxCount(), 0);
    ASSERT_EQ(runServing("xdotool key ctrl+o && sleep 1 && xdotool type --delay 15 '" + saved +
                         "' && sleep 0.3 && xdotool key Return"),
              0);
    ASSERT_TRUE(waitForJob());
    settle(300);
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->title, "typed.vks") << "the reader made the opened song current";
    ASSERT_EQ(current()->boxCount(), 1);
    double start = -1.0;
    ASSERT_NE(current()->tracks[2].first(), nullptr) << "the box came back on its track";
    ASSERT_TRUE(current()->tracks[2].first()->start.seconds(start));
    EXPECT_NEAR(start, 1.0, 1e-9) << "and where it was; bpm " << current()->bpm << " saved at " << savedBpm;
}

TEST_F(SongFilesXvfbTest, SaveAsOfASongOpenedFromAnotherFolderStartsThereAndTheProjectLandsBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(boxedTone());
    const std::filesystem::path elsewhere = folder / "Songs elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string song = (elsewhere / "song.vks").string();
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(startSongSaveTo(0, std::uintptr_t(ui::toParam(app->mainWindow.handle)), current(), song));
    }
    ASSERT_TRUE(waitForJob());
    ASSERT_TRUE(std::filesystem::exists(song));
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(new Song());
    }
    // The dialogs were last left in the program folder; the song is opened
    // by its whole path typed into the open dialog.
    FileDialogs::startIn(folder.string());
    ASSERT_EQ(runServing("xdotool key ctrl+o && sleep 1 && xdotool type --delay 15 '" + song +
                         "' && sleep 0.3 && xdotool key Return"),
              0);
    ASSERT_TRUE(waitForJob());
    settle(300);
    ASSERT_NE(current(), nullptr);
    ASSERT_EQ(current()->title, "song.vks");
    ASSERT_EQ(current()->folder, elsewhere.string() + "/");

    // Save As, looked at while it is open, then the project type (the one
    // after the song type) and Save.
    const std::string shot = artifacts() + "/save-as-song-folder-screen.png";
    ASSERT_EQ(runServing("xdotool key ctrl+shift+s && sleep 1.2 && import -window root '" + shot +
                         "' && xdotool key --delay 150 Tab Down Return"),
              0);
    ASSERT_TRUE(waitForJob());
    settle(300);
    (void)std::system(("convert '" + shot + "' -crop " + windowCrop() + " +repage '" + artifacts() +
                       "/save-as-song-folder.png'").c_str());
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "song.vkp")) << "the project lies beside the song";
    EXPECT_FALSE(std::filesystem::exists(folder / "song.vkp")) << "not in the program folder";
    EXPECT_EQ(current()->title, "song.vkp");
    EXPECT_EQ(current()->folder, elsewhere.string() + "/");
}

}  // namespace
