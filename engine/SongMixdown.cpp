/*
 * Renders a song's marker range offline, block by block, into a WAV file or the MP3 encoder. Both
 * exports take the range from mixdownRange, position the renderer at its start, then loop: mix a
 * block as 32-bit stereo, clip it to 16 bits in the same memory, hand it on and ask the progress
 * callback whether to stop. The output is written under FileReplace's temporary name, and commit
 * comes last, once the writer has closed without error.
 */
#include "engine/SongMixdown.h"

#include "core/AudioFormat.h"
#include "core/FileReplace.h"
#include "core/Song.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/PluginInterface.h"
#include "samples/Mp3EncoderSystem.h"
#include "samples/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t MIX_RATE = 44100;
constexpr std::uint32_t DEFAULT_BLOCK_FRAMES = 4410;
// A WAV file states its sample count in 32 bits.
constexpr std::int64_t WAV_FRAME_LIMIT = std::numeric_limits<std::int32_t>::max() / 2;

const AudioFormat SIXTEEN_BIT_STEREO{2, 2, MIX_RATE};

// An empty callback counts as "go on", so a mixdown without one cannot be cancelled.
bool report(const MixdownProgress& progress, float fraction) { return progress && progress(fraction); }

float partDone(std::int64_t pos, std::int64_t start, std::int64_t end)
{
    return end > start ? float(double(pos - start) / double(end - start)) : 1.0f;
}

}  // namespace

// Markers at 88200 and 44100 give [44100, 88200); a negative position is raised to 0, and a marker
// that cannot be read already comes back as 0. The renderer is made with 0 frames, so it allocates
// no blocks, and the const_cast holds because only markers are read through it.
void mixdownRange(const Song& song, std::int64_t& start, std::int64_t& end)
{
    const SongRenderer markers(0, const_cast<Song*>(&song));
    const std::int64_t a = markers.markerSamples(0);
    const std::int64_t b = markers.markerSamples(1);
    start = std::max<std::int64_t>(0, std::min(a, b));
    end = std::max<std::int64_t>(start, std::max(a, b));
}

MixdownResult exportSongWav(Song& song, const std::string& path, std::uint32_t blockFrames,
                            const MixdownProgress& progress)
{
    const std::uint32_t block = blockFrames != 0 ? blockFrames : DEFAULT_BLOCK_FRAMES;
    SongRenderer renderer(block, &song);
    if (renderer.capacity() == 0)
        return MixdownResult::failed;
    std::int64_t start = 0;
    std::int64_t end = 0;
    mixdownRange(song, start, end);
    if (end - start > WAV_FRAME_LIMIT)
        return MixdownResult::failed;
    renderer.setPosition(start);

    FileReplace output(path);
    if (!output.create())
        return MixdownResult::failed;
    SoundFileFormat format;
    format.rate = MIX_RATE;
    format.bits = 16;
    format.channels = 2;
    // Counts single 16-bit values, two per frame; the limit checked above keeps the doubled number
    // within 32 bits.
    format.count = std::uint32_t(2 * (end - start));
    format.formatIndex = SOUND_FORMAT_RIFF;
    SoundFile* wave = wave_create(output.temporaryPath().c_str(), &format);
    if (wave == nullptr)
        return MixdownResult::failed;

    bool ok = true;
    bool cancelled = report(progress, 0.0f);
    for (std::int64_t pos = start; ok && !cancelled && pos < end;) {
        const auto n = std::int32_t(std::min<std::int64_t>(block, end - pos));
        // n never exceeds the block size, so mixTracks does not shorten it and pos can advance by
        // n: 10000 frames in blocks of 4410 render as 4410, 4410 and 1180. Each call also sets the
        // buffer's format to 32-bit stereo again after the previous clipTo16.
        renderer.mixTracks(pos, 0, n, AUDIO_BLOCK_OFFLINE);
        pos += n;
        // In place: the block's first 2n 16-bit values are the result.
        renderer.clipTo16(SIXTEEN_BIT_STEREO);
        ok = wave_write(wave, static_cast<const std::int16_t*>(renderer.data), 2 * n);
        if (ok && pos < end)
            cancelled = report(progress, partDone(pos, start, end));
    }
    // wave_close stands first in the condition so that it also runs after a failed write or a
    // cancel.
    ok = wave_close(wave) && ok;
    renderer.stop();
    if (cancelled)
        return MixdownResult::cancelled;  // the temporary file goes with `output`
    return ok && output.commit() ? MixdownResult::written : MixdownResult::failed;
}

MixdownResult exportSongMp3(Song& song, const std::string& path, const MixdownProgress& progress)
{
    // Starts without blocks: their size depends on the input buffer and rate, known only once the
    // encoder has begun.
    SongRenderer renderer(0, &song);
    std::int64_t start = 0;
    std::int64_t end = 0;
    mixdownRange(song, start, end);

    FileReplace output(path);
    if (!output.create())
        return MixdownResult::failed;
    Mp3EncoderFormat format;
    format.rate = MIX_RATE;
    format.bitsPerSample = 16;
    format.channels = 2;
    format.frames = std::uint32_t(std::min<std::int64_t>(end - start, std::numeric_limits<std::uint32_t>::max()));
    if (!mp3EncoderBegin(format, output.temporaryPath().c_str()))
        return MixdownResult::failed;
    std::int32_t k = 0;
    std::span<std::int16_t> input = mp3EncoderInputBuffer(&k);
    const std::uint32_t rate = format.rate;
    const std::uint16_t channels = format.channels;
    if (input.empty() || k <= 0 || rate == 0 || (channels != 1 && channels != 2) ||
        input.size() < std::size_t(k) * channels) {
        (void)mp3EncoderFinish();
        return MixdownResult::failed;
    }
    // The render piece that becomes one full input buffer at the encoder's rate.
    const auto m = std::uint32_t(std::llround(double(k) * double(MIX_RATE) / double(rate)));
    if (m == 0 || !renderer.resize(m)) {
        (void)mp3EncoderFinish();
        return MixdownResult::failed;
    }
    renderer.setPosition(start);

    bool ok = true;
    bool cancelled = report(progress, 0.0f);
    for (std::int64_t pos = start; ok && !cancelled && pos < end;) {
        const auto n = std::int32_t(std::min<std::int64_t>(m, end - pos));
        renderer.mixTracks(pos, 0, n, AUDIO_BLOCK_OFFLINE);
        pos += n;
        renderer.clipTo16(SIXTEEN_BIT_STEREO);
        // A full piece gives exactly k frames. With k = 1152 at 48000 Hz, m is 1058 (1058.4
        // rounded), so a last piece of 500 frames becomes 544.
        const auto frames =
            std::uint32_t(std::min<std::int64_t>(k, std::llround(double(n) * double(k) / double(m))));
        ok = renderer.convert(renderer.data, AudioSpan(SIXTEEN_BIT_STEREO, std::uint32_t(n)), input.data(),
                              AudioSpan(channels, 2, rate, frames));
        // A short last piece is padded with silence by the encoder, not with stale frames.
        ok = ok && mp3EncoderEncode(frames == std::uint32_t(k) ? 0 : std::int32_t(frames));
        if (ok && pos < end)
            cancelled = report(progress, partDone(pos, start, end));
    }
    ok = mp3EncoderFinish() && ok;
    renderer.stop();
    if (cancelled)
        return MixdownResult::cancelled;
    return ok && output.commit() ? MixdownResult::written : MixdownResult::failed;
}
