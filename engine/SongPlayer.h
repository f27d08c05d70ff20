#pragma once
// The one stream that plays songs: a PlaybackStream at time-critical
// priority that shows "Playing..." and "Stopped" in the status label, puts
// the transport back when it stops and, every 30 ms of the UI refresh timer
// while it plays, shows the audible play time and notes it for the major
// plug-in (delivered by the timer's own tick).
//
// Threads: as PlaybackStream; onTick on the refresh timer thread without the
// UI lock.

#include "engine/PlaybackStream.h"

class SongPlayer : public PlaybackStream {
public:
    SongPlayer(std::uint32_t chunkFrames, AudioSource* source);
    ~SongPlayer() override;

protected:
    void onPlay() override;
    void onStop() override;
    void onTick() override;
};
