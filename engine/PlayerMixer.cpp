#include "engine/PlayerMixer.h"

#include "core/Song.h"
#include "core/TimeList.h"
#include "engine/DenormalGuard.h"
#include "engine/RenderLock.h"

#include <algorithm>
#include <mutex>

PlayerMixer::PlayerMixer(std::uint32_t frameCount, Song* song)
    : SongRenderer(frameCount, song), previewBoxes(new TimeList)
{
}

PlayerMixer::~PlayerMixer()
{
    delete previewBoxes;  // the list deletes its boxes
}

void PlayerMixer::setPosition(std::int64_t position)
{
    SongRenderer::setPosition(position);
}

void PlayerMixer::stop()
{
    SongRenderer::stop();
}

void PlayerMixer::onLoopWrap(std::uint32_t, std::int64_t) {}

void PlayerMixer::render(std::uint32_t frameCount)
{
    bytesPerSample = 4;
    if (!song || frameCount == 0 || !scratch) {
        frames = 0;
        return;
    }
    frameCount = std::min(frameCount, scratchFrames);
    std::scoped_lock guard(RenderLock::instance());
    DenormalGuard denormals;

    const std::int64_t loopStart = markerSamples(0);
    const std::int64_t loopEnd = markerSamples(1);
    std::int64_t rest = frameCount;
    std::uint32_t written = 0;
    bool last = false;
    while (rest > 0 && !last) {
        std::int64_t piece = rest;
        // Each piece asks afresh whether it reaches the loop end, so that a
        // right marker before the left one never wraps twice in one block.
        bool wrapped = false;
        if (song->loopOn) {
            const std::int64_t pos = song->playPosition;
            if (pos < loopEnd && pos + rest >= loopEnd) {
                piece = loopEnd - pos;
                wrapped = true;
            }
            piece = std::max<std::int64_t>(piece, 0);
            // Equal markers: the block ends at the marker (shorter than
            // asked); the next one plays on from there in full.
            if (loopStart == loopEnd)
                last = true;
        }
        if (piece > 0) {
            const std::int64_t pos = song->playPosition;
            mixTracks(pos, written, static_cast<std::int32_t>(piece), 2);
            if (previewBoxes && previewBoxes->count() > 0) {
                renderTrackBoxes(previewBoxes, pos, static_cast<std::int32_t>(piece), 2, scratch);
                addFrames(static_cast<std::int32_t*>(data) + 2 * std::size_t{written}, scratch,
                          static_cast<std::uint32_t>(piece));
            }
        }
        rest -= piece;
        written += static_cast<std::uint32_t>(piece);
        song->playPosition += piece;
        if (wrapped && song->playPosition >= loopEnd) {
            onLoopWrap(written, loopStart);
            song->playPosition = loopStart;
        }
    }
    frames = written;
}
