#pragma once
// The box preview's playback stream: plays a BoxPreviewSource on its own
// output at time-critical priority, tells the window when it stops and moves
// the envelope panel's one-pixel cursor along what is heard.
//
// Threads: made, started, stopped and deleted on the UI thread; onTick and
// moveCursor on the refresh timer thread, inside the timer's listener lock
// (so they never wait for the UI lock: the cursor columns go to the timer
// thread's dirty region).
//
// Ownership: the source is not owned and outlives the player.

#include "engine/PlaybackStream.h"

#include <cstdint>

class BoxPreviewSource;

class BoxPreviewPlayer : public PlaybackStream {
public:
    // UI thread. chunkFrames 0: the output's default chunk of 4410 frames.
    BoxPreviewPlayer(std::uint32_t chunkFrames, BoxPreviewSource* source);
    ~BoxPreviewPlayer() override;

    // Refresh timer thread (or UI thread). The preview is heard at `seconds`:
    // the last cursor column is erased and the new one drawn when it lies on
    // the envelope panel.
    void moveCursor(double seconds);

protected:
    void onPlay() override {}
    // mPlay and mStop released, the cursor removed.
    void onStop() override;
    void onTick() override;
};
