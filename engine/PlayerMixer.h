#pragma once
// The renderer of the song player: renders blocks from the song's play
// position on, advancing it, wraps at the right marker when the song's loop
// switch is on (telling its owner through onLoopWrap at the exact frame of
// each wrap), and mixes a second list of temporary preview boxes (a tray
// sample laid on the song's beat grid) into the song, without gain and
// without a track chain.
//
// Threads: render runs on the song player's output thread and holds the
// RenderLock for the block; the preview list is changed on the UI thread
// under the same lock. setPosition/stop as in SongRenderer.
//
// Ownership: owns the preview list and every box in it.

#include "engine/SongRenderer.h"

#include <cstdint>

class PlayerMixer : public SongRenderer {
public:
    PlayerMixer(std::uint32_t frames, Song* song);
    ~PlayerMixer() override;

    void setPosition(std::int64_t frames) override;
    void stop() override;
    // Output thread, after each wrap: `written` frames of this block lie
    // before the wrap, the song continues at loopStart. Empty here.
    virtual void onLoopWrap(std::uint32_t written, std::int64_t loopStart);

    // Output thread. Renders `frames` frames (cut to the capacity) from the
    // song's play position and advances it; the output's frame count becomes
    // the frames written, fewer than asked when equal loop markers end the
    // block at the marker. Without a song the block is empty.
    void render(std::uint32_t frames);

    // The list of temporary preview boxes; edit it under the RenderLock.
    [[nodiscard]] TimeList* previewList() const { return previewBoxes; }

    TimeList* previewBoxes = nullptr;
    // Stored and reported by the song source; rendering follows the song's
    // own loop switch.
    std::uint8_t loop = 0;
};
