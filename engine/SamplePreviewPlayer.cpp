/*
 * Loops one sample on its own output, filling each chunk in a member buffer and then copying it to
 * the one or two parts the device offers. The constructor opens the device but does not start it.
 * The play position lives in an atomic, so position() can be read while the output thread mixes.
 */
#include "engine/SamplePreviewPlayer.h"

#include "core/Saturate.h"
#include "engine/PlayerHost.h"
#include "samples/Sample.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t FRAME_BYTES = 4;  // 2 channels of 16 bits
constexpr double DEFAULT_TEMPO = 125.0;

}  // namespace

SamplePreviewPlayer::SamplePreviewPlayer(Sample* sample) : DirectSoundOutput(true), sample(sample)
{
    if (!sample || !sample->functions.getSampleRate || !sample->functions.getFrameCount)
        return;
    const std::int32_t rate = sample->functions.getSampleRate(sample);
    if (rate <= 0)
        return;
    block.assign(std::size_t{CHUNK_FRAMES} * 2, 0);
    // Sized again after opening, because the chunk length in force is the one chunkFrames reports.
    if (open(CHUNK_FRAMES, 2, static_cast<std::uint32_t>(rate), 16, DEFAULT_DEVICE, 0))
        block.assign(std::size_t{chunkFrames()} * 2, 0);
}

SamplePreviewPlayer::~SamplePreviewPlayer()
{
    // Must come first: the output thread calls mix, which uses the block and the position that are
    // destroyed right after this body.
    stop();
}

void SamplePreviewPlayer::mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2)
{
    if (!part2)
        frames2 = 0;
    // Silence is written up front, so each early return below leaves clean parts and not old data.
    if (part1)
        std::memset(part1, 0, std::size_t{frames1} * FRAME_BYTES);
    if (part2)
        std::memset(part2, 0, std::size_t{frames2} * FRAME_BYTES);
    if (!sample || !sample->functions.readFrames)
        return;
    const std::uint32_t total = frames1 + frames2;
    // The block counts single 16-bit values, two per frame.
    if (std::size_t{total} * 2 > block.size())
        return;  // never asked for more than a chunk

    const std::int64_t n = std::max(0, sample->functions.getFrameCount(sample));
    const std::int32_t rate = sample->functions.getSampleRate(sample);
    double tempo = DEFAULT_TEMPO;
    if (PlayerHost* host = playerHost())
        tempo = host->songTempo();
    // Written as negations so that NaN also falls back to the default.
    if (!(tempo > 0.0) || !(tempo < 1e6))
        tempo = DEFAULT_TEMPO;
    // The sample, then silence up to a beat; never a period of 0, which
    // would never leave the loop.
    const std::int64_t period = std::max<std::int64_t>({n, saturateToInt<std::int64_t>(rate * 60.0 / tempo), 1});
    std::int64_t pos = playPosition.load();
    std::int64_t rest = total;
    std::int16_t* at = block.data();
    // At 44100 Hz and 120 beats a minute a 10000-frame sample has a period of 22050. From position
    // 20000, a chunk of 8820 is 2050 frames of silence, a wrap to 0, then 6770 frames of sample.
    while (rest > 0) {
        std::int64_t piece = rest;
        if (pos < n && pos + rest > n)
            piece = n - pos;
        if (pos < period && pos + piece > period)
            piece = period - pos;
        piece = std::max<std::int64_t>(piece, 0);
        if (piece > 0) {
            bool read = false;
            if (pos < n) {
                SampleReadRequest request;
                request.data = at;
                request.frames = static_cast<std::int32_t>(piece);
                request.rate = rate;
                request.channels = 2;
                request.bits = 16;
                request.source = SAMPLE_READ_SECONDARY;
                read = sample->functions.readFrames(sample, static_cast<std::int32_t>(pos),
                                                    static_cast<std::int32_t>(pos + piece), &request) != 0;
            }
            // The block still holds the previous chunk, so the gap after the sample, or a failed
            // read, has to be cleared.
            if (!read)
                std::memset(at, 0, std::size_t(piece) * FRAME_BYTES);
        }
        pos += piece;
        rest -= piece;
        at += 2 * piece;
        while (pos >= period)
            pos -= period;
        if (piece == 0)
            break;  // cannot happen with a period of at least 1; never spin
    }
    playPosition.store(pos);
    if (part1)
        std::memcpy(part1, block.data(), std::size_t{frames1} * FRAME_BYTES);
    // The second part continues where the first ended in the block.
    if (part2)
        std::memcpy(part2, block.data() + 2 * std::size_t{frames1}, std::size_t{frames2} * FRAME_BYTES);
}
