/*
 * Renders the song between its two markers, block by block, into one 16-bit stereo buffer and
 * makes a pool sample from it. A null result means that the renderer had no capacity, the range
 * was empty, negative or too long, or memory or the sample could not be had.
 */
#include "engine/SongBounce.h"

#include "engine/Players.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/PluginInterface.h"

#include "core/AudioSpan.h"
#include "core/Song.h"
#include "samples/Sample.h"
#include "samples/SampleFormatHeader.h"
#include "samples/SamplePool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

// Without a song player there is no player block length: a tenth of a second.
constexpr std::uint32_t BLOCK_FRAMES_WITHOUT_PLAYER = 4410;
constexpr std::uint32_t BYTES_PER_FRAME = 4;  // 16-bit stereo

} // namespace

Sample* bounceRangeToSample(SamplePool& pool, Song& song, std::string_view name)
{
    // Keeps the song player from rendering the same song during the bounce.
    stopPlayback();
    std::uint32_t block = playerBufferFrames();
    if (block == 0) block = BLOCK_FRAMES_WITHOUT_PLAYER;

    SongRenderer renderer(block, &song);
    if (renderer.capacity() == 0) return nullptr;
    const std::int64_t start = renderer.markerSamples(0);
    const std::int64_t end = renderer.markerSamples(1);
    // The sample's size travels in 32 bits of bytes.
    if (start < 0 || end <= start ||
        end - start > std::int64_t(std::numeric_limits<std::uint32_t>::max() / BYTES_PER_FRAME))
        return nullptr;
    // The check above allows at most 1073741823 frames, so this cast and the later byte count both
    // fit 32 bits.
    const auto frames = static_cast<std::uint32_t>(end - start);

    auto* pcm = static_cast<std::int16_t*>(std::malloc(std::size_t(frames) * BYTES_PER_FRAME));
    if (pcm == nullptr) return nullptr;
    renderer.setPosition(start);
    // A range of 20000 frames with blocks of 8820 is rendered as 8820, 8820 and 2360.
    for (std::int64_t pos = start; pos < end;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(block, end - pos));
        // Each block is mixed at offset 0 of the renderer's buffer; only the place in pcm moves
        // on.
        renderer.mixTracks(pos, 0, static_cast<std::int32_t>(n), AUDIO_BLOCK_OFFLINE);
        AudioSpan target(2, 2, 44100, n);
        (void)renderer.convertRange(0, n, pcm + std::size_t(pos - start) * 2, target);
        pos += n;
    }

    SampleFormatHeader header;
    header.rate = 44100;
    header.bitsPerSample = 16;
    header.channels = 2;
    header.frames = frames;
    header.dataType = SAMPLE_DATA_PCM;
    Sample* sample = pool.createSampleFromData(name, header, pcm, nullptr, frames * BYTES_PER_FRAME, true, false, 0, 0);
    // The buffer stays this function's own and is freed whether or not a sample was made.
    std::free(pcm);
    if (sample == nullptr) return nullptr;

    std::int32_t beats = 0, numerator = 0, denominator = 1;
    if (song.rightMarker.beat(beats, numerator, denominator)) sample->functions.setBeats(sample, beats);
    sample->functions.setBpm(sample, song.bpm);
    return sample;
}
