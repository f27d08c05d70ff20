// LoopMaker's play cursor follows the song player: the loop played on SDL's
// "disk" driver (a device at a real device's pace), playTime delivered from
// the refresh timer's tick, and LoopMaker's lookups of its cell controls
// made under the UI lock while the UI thread starts and stops playback (run
// under ThreadSanitizer too).
#include "LoopMakerFixture.h"

#include "engine/Players.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/UserCommand.h"

#include <unistd.h>

namespace {

// Played by the song player on SDL's "disk" driver (a device at a real
// device's pace): the refresh timer's ticks move LoopMaker's play cursor.
class LoopMakerPlayTest : public LoopMakerFixture {
protected:
    void SetUp() override
    {
        recording = (std::filesystem::temp_directory_path() /
                     ("marvane-loopmaker-" + std::to_string(::getpid()) + ".raw"))
                        .string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
        LoopMakerFixture::SetUp();
    }
    void TearDown() override
    {
        if (app && isPlaying())
            dispatchCommand(CMD_CONTROL, 0, 2);
        LoopMakerFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove(recording, ignored);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    std::string recording;
};

TEST_F(LoopMakerPlayTest, TheTimerMovesThePlayCursorWhileTheLoopPlays)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 0);
    setOn(0, 0);
    // Starts and stops while the timer ticks; then a longer run.
    for (int round = 0; round < 10; ++round) {
        dispatchCommand(CMD_CONTROL, 0, 1);
        serve(15 + 10 * (round % 3));
        dispatchCommand(CMD_CONTROL, 0, 2);
    }
    dispatchCommand(CMD_CONTROL, 0, 2);
    dispatchCommand(CMD_CONTROL, 0, 1);
    ASSERT_TRUE(isPlaying());
    // The step is LoopMaker's, written under the UI lock on the timer thread.
    serve(4000, [] {
        CriticalSectionLock guard(skinUi()->lock);
        return LoopMaker::state()->playStep >= 2;
    });
    dispatchCommand(CMD_CONTROL, 0, 2);
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_GE(state().playStep, 2);
    EXPECT_GT(state().playCursorX, 148);
}

}  // namespace
