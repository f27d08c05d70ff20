// Undo, redo, paste and pitch edits of the song a renderer is rendering on
// another thread: every edit takes the UI lock, then the render lock, so the
// renderer sees whole edits only (ThreadSanitizer checks the rest).
#include "shell/SongEditFixture.h"

#include "core/SongUndo.h"
#include "engine/RampSample.h"
#include "engine/SongRenderer.h"
#include "shell/hosts/MajorBoxServices.h"

#include <atomic>
#include <thread>

namespace {

class UndoWhileRendering : public songedit::SongEditFixture {};

TEST_F(UndoWhileRendering, EditsExcludeTheRenderer)
{
    RampSample ramp(4000, 44100, 1);
    ramp.logReads = false;
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 3; ++i)
            put(song, t, 0.05 * i, 0.05 * i + 0.04, true, &ramp);
    song.view.upperLimit = 10.0;

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread renderer([&] {
        SongRenderer r(256, &song);
        std::int64_t pos = 0;
        while (!stop.load()) {
            r.mixTracks(pos, 0, 256, AUDIO_BLOCK_PLAYBACK);
            pos = (pos + 256) % 8000;
            blocks.fetch_add(1);
        }
    });

    for (int round = 0; round < 30; ++round) {
        (void)song.selectAll();
        song.deleteSelection();
        EXPECT_EQ(song.boxCount(), 0);
        EXPECT_FALSE(undoLastEdit());
        EXPECT_FALSE(redoLastEdit());
        EXPECT_FALSE(undoLastEdit());
        ASSERT_EQ(song.boxCount(), 12);
        (void)song.selectAll();
        saveUndoState(song, UndoKind::Move);
        hostservices::pitchSelectedBoxesUp();
        EXPECT_FALSE(undoLastEdit());
        EXPECT_FALSE(redoLastEdit());
        EXPECT_FALSE(undoLastEdit());
        (void)copySelectionToClipboard();
        pasteClipboard();
        ASSERT_EQ(song.boxCount(), 24);
        // Back to the twelve boxes of the first round.
        song.deleteSelection();
        ASSERT_EQ(song.boxCount(), 12);
    }
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop.store(true);
    renderer.join();
}

}  // namespace
