// The play time reaches the Song Editor from the refresh timer's own tick
// under the UI lock, never from the stream's tick inside the listener lock:
// the program started in-process with the built-in editors on SDL's "disk"
// audio driver (a device at a real device's pace), Play and Stop on the UI
// thread while the timer ticks (no deadlock, no race under ThreadSanitizer),
// and the stop at the song's end posted to the main window, not made inside
// the tick.
#include "shell/AppTestSupport.h"

#include "core/Song.h"
#include "editors/BuiltinEditors.h"
#include "editors/SongEditor.h"
#include "engine/FrameTime.h"
#include "engine/Players.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TransportDisplay.h"
#include "shell/commands/UserCommand.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr std::uintptr_t PLAY = 1;
constexpr std::uintptr_t STOP = 2;

// What the wrapped playTime saw; written on the timer and UI threads.
std::atomic<std::uint32_t> uiThread{0};
std::atomic<int> timerDeliveries{0};
std::atomic<int> deliveriesWithoutUiLock{0};
std::atomic<int> endTicks{0};
std::atomic<int> endTicksThatStoppedInline{0};
std::atomic<double> songEnd{1e30};

void recordingPlayTime(double seconds)
{
    if (currentThreadId() != uiThread.load()) {
        ++timerDeliveries;
        if (skinUi() == nullptr || skinUi()->lock.heldLevels() == 0)
            ++deliveriesWithoutUiLock;
    }
    SongEditor::playTime(seconds);
    if (seconds >= songEnd.load() && currentThreadId() != uiThread.load()) {
        ++endTicks;
        if (!isPlaying())
            ++endTicksThatStoppedInline;
    }
}

class UiRefreshTimerPlayTime : public AppFixture {
protected:
    void SetUp() override
    {
        recording = (std::filesystem::temp_directory_path() /
                     ("marvane-playtime-" + std::to_string(::getpid()) + ".raw"))
                        .string();
        useDiskAudio(recording);
        ShellFixture::SetUp();
        uiThread.store(currentThreadId());
        timerDeliveries.store(0);
        deliveriesWithoutUiLock.store(0);
        endTicks.store(0);
        endTicksThatStoppedInline.store(0);
        songEnd.store(1e30);
        registerBuiltinEditors();
        ASSERT_TRUE(startApp(20, 2));
        editor = pluginSystem().currentMajor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor, SongEditor::record());
        song = trackInterface()->currentSong;
        ASSERT_EQ(song, static_cast<Song*>(editor->song));
        CriticalSectionLock guard(skinUi()->lock);
        editor->playTime = recordingPlayTime;
    }
    void TearDown() override
    {
        if (app) {
            if (isPlaying())
                control(STOP);
            app->exit();
            app.reset();
        }
        endDiskAudio(recording);
        ShellFixture::TearDown();
    }
    // The window served every 2 ms.
    static bool serve(const std::function<bool()>& done, int milliseconds)
    {
        return AppFixture::serve(done, milliseconds, 2);
    }
    // A transport button's command, as a click runs it (under the UI lock).
    static void control(std::uintptr_t id) { dispatchCommand(CMD_CONTROL, 0, id); }

    std::string recording;
    MajorPluginRecord* editor = nullptr;
    Song* song = nullptr;
};

TEST_F(UiRefreshTimerPlayTime, PlayAndStopOnTheUiThreadWhileTheTimerTicks)
{
    // Play and Stop hold the UI lock while they add and remove the stream's
    // listener; the timer's ticks keep coming in between.
    for (int round = 0; round < 25; ++round) {
        control(PLAY);
        ASSERT_TRUE(isPlaying()) << "round " << round;
        (void)serve([] { return false; }, 10 + (round % 4) * 25);
        control(STOP);
        ASSERT_FALSE(isPlaying()) << "round " << round;
        (void)serve([] { return false; }, round % 3);
    }
    // A longer run: the editor follows the audible time, from the timer
    // thread, always under the UI lock.
    control(STOP);  // stopped: back to 0
    const int before = timerDeliveries.load();
    control(PLAY);
    ASSERT_TRUE(serve([] { return playerPlayTime() >= 0.5; }, 10000));
    ASSERT_TRUE(serve([&] { return timerDeliveries.load() > before + 3; }, 2000));
    EXPECT_EQ(deliveriesWithoutUiLock.load(), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_GT(SongEditor::state().playSeconds, 0.3);
        EXPECT_LE(SongEditor::state().playSeconds, playerPlayTime() + 0.05);
    }
    EXPECT_GE(transportDisplay().playTime(), std::string("00:00:00:30")) << transportDisplay().playTime();
    control(STOP);
    EXPECT_FALSE(isPlaying());
}

TEST_F(UiRefreshTimerPlayTime, TheStopAtTheSongsEndArrivesPosted)
{
    double end = 0.0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        end = song->view.upperLimit;
        ASSERT_GT(end, 1.0);
        setPlayPosition(song, secondsToFrames(end - 0.3));
    }
    songEnd.store(end);
    control(PLAY);
    ASSERT_TRUE(isPlaying());
    // Without serving the window the posted stop waits in the queue: the
    // end's tick has come and gone, and the song still plays.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (endTicks.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(endTicks.load(), 0) << "the time reached the song's end";
    EXPECT_EQ(endTicksThatStoppedInline.load(), 0);
    EXPECT_TRUE(isPlaying());
    // The window's queue brings the stop; the song is back at its start.
    ASSERT_TRUE(serve([] { return !isPlaying(); }, 2000)) << "the posted stop arrives";
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(song->playPosition, 0);
    EXPECT_EQ(skinUi()->findControl(1)->state, 0) << "Play shows it stopped";
}

}  // namespace
