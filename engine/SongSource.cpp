/*
 * Passes the calls of an AudioSource on to the mixer and links it to the stream. When the mixer
 * wraps at the loop end, its onLoopWrap comes back through pushMarker, which queues the position
 * on the stream, if one is set. The song's playPosition is shared with rendering, so it is read
 * and written under the RenderLock.
 */
#include "engine/SongSource.h"

#include "core/Song.h"
#include "engine/FrameTime.h"
#include "engine/PlaybackStream.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"

#include <mutex>

SongSource::SongSource(std::uint32_t frames) : mixer(frames, *this) {}

void SongSource::render(std::uint32_t frames)
{
    mixer.render(frames);
}

void SongSource::pushMarker(std::uint32_t written, std::int64_t songPos)
{
    if (stream)
        stream->pushMarkerAt(static_cast<std::int32_t>(written), songPos);
}

void SongSource::setPosition(std::int64_t frames)
{
    mixer.setPosition(frames);
}

void SongSource::stop()
{
    mixer.stop();
}

std::int64_t SongSource::position()
{
    Song* current = mixer.attachedSong();
    if (!current)
        return 0;
    std::scoped_lock guard(RenderLock::instance());
    return current->playPosition;
}

void SongSource::seek(std::int64_t frames)
{
    Song* current = mixer.attachedSong();
    if (!current)
        return;
    {
        // Position and marker under one lock: no block is rendered between them.
        std::scoped_lock guard(RenderLock::instance());
        current->playPosition = frames;
        if (stream)
            stream->pushMarker(frames);
    }
    // Outside the locked scope, so that rendering need not wait for the display; frame 66150
    // becomes 1.5 seconds.
    updatePlayTimeDisplay(framesToSeconds(frames));
}

std::int64_t SongSource::markerSamples(std::int32_t i)
{
    return mixer.markerSamples(i);
}

bool SongSource::setMarkerSamples(std::int32_t i, std::int64_t frames)
{
    return mixer.setMarkerSamples(i, frames);
}

void SongSource::resize(std::uint32_t frames)
{
    // A resize frees the old blocks before it allocates new ones, so no render may be using them.
    std::scoped_lock guard(RenderLock::instance());
    (void)mixer.resize(frames);
}

void SongSource::setLoop(bool on)
{
    mixer.loop = on ? 1 : 0;
}

bool SongSource::isLoop()
{
    return mixer.loop != 0;
}

AudioBuffer* SongSource::buffer()
{
    return &mixer;
}

void SongSource::attach(Song* song)
{
    std::scoped_lock guard(RenderLock::instance());
    mixer.attach(song);
}
