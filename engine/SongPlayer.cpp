#include "engine/SongPlayer.h"

#include "engine/PlayerHost.h"
#include "engine/Players.h"

SongPlayer::SongPlayer(std::uint32_t chunkFrames, AudioSource* source) : PlaybackStream(chunkFrames, source) {}

SongPlayer::~SongPlayer()
{
    // onTick and the output's virtual calls must not outlive this class.
    endThreads();
}

void SongPlayer::onPlay()
{
    if (PlayerHost* host = playerHost())
        host->setStatusText("Playing...");
}

void SongPlayer::onStop()
{
    // The source's stop has already ended the effect tails of its song.
    if (PlayerHost* host = playerHost()) {
        host->setStatusText("Stopped");
        host->songPlaybackStopped();
    }
}

void SongPlayer::onTick()
{
    // Inside the timer's listener lock: the plug-in gets the time later, from
    // the timer's own tick under the UI lock.
    noteTickedPlayTime(playTime());
}
