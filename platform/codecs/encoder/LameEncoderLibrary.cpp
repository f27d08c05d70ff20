// MP3 encoder library with the BladeEnc-style interface, on libmp3lame.
// Streams are kept in a small table so that a handle the library did not
// hand out (or one already closed) is refused instead of followed.
// Any thread may call; the table is locked, one stream is used by one
// thread at a time.

#include "platform/codecs/BladeEncApi.h"

#include <lame/lame.h>

#include <array>
#include <cstring>
#include <mutex>

#define BE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::size_t MAX_STREAMS = 16;
// Worst case of one chunk as libmp3lame documents it (1.25 x samples + 7200),
// which also holds the flush.
constexpr uint32_t outputBytesFor(uint32_t samplesPerChannel)
{
    // For a frame of 1152 samples this gives 1152 + 288 + 7200 = 8640 bytes.
    return samplesPerChannel + samplesPerChannel / 4 + 7200;
}

// A slot is free exactly while lame is null; the other fields mean something only while it is set.
struct EncoderStream {
    lame_t lame = nullptr;
    uint32_t channels = 0;
    uint32_t samplesPerChannel = 0;
    uint32_t outputBufferSize = 0;
};

// Guards finding, claiming and clearing slots. The array never moves its elements, so a pointer
// from lookUp stays usable after the lock is released, as long as nobody closes that stream
// meanwhile.
std::mutex tableLock;
std::array<EncoderStream, MAX_STREAMS> streams;

// Handles are table index + 1, so 0 is never valid.
EncoderStream* lookUp(BeStream handle)
{
    // The range check comes before the indexing: handle 16 names slot 15, while 17 would reach
    // past the array.
    if (handle == 0 || handle > MAX_STREAMS) {
        return nullptr;
    }
    EncoderStream& stream = streams[handle - 1];
    return stream.lame != nullptr ? &stream : nullptr;
}

MPEG_mode lameMode(uint8_t mode)
{
    switch (mode) {
    case BE_MP3_MODE_JSTEREO: return JOINT_STEREO;
    case BE_MP3_MODE_DUALCHANNEL: return DUAL_CHANNEL;
    case BE_MP3_MODE_MONO: return MONO;
    default: return STEREO;
    }
}

} // namespace

BE_EXPORT BeErr beInitStream(const BeConfig* config, uint32_t* samples, uint32_t* outputBufferSize,
                             BeStream* handle)
{
    if (config == nullptr || samples == nullptr || outputBufferSize == nullptr || handle == nullptr) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    BeConfig copy;
    std::memcpy(&copy, config, sizeof copy);
    if (copy.format != BE_CONFIG_MP3) {
        return BE_ERR_INVALID_FORMAT;
    }
    // Zero must be refused here, because libmp3lame takes a zero output rate as leave to choose
    // one itself.
    if (copy.mode > BE_MP3_MODE_MONO || copy.bitrate == 0 || copy.sampleRate == 0) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }

    // Held until the return: the slot found below is not marked as taken until its lame field is
    // set, so a second opening in between would pick the same one.
    std::scoped_lock lock(tableLock);
    std::size_t index = 0;
    // Takes the lowest free slot: with slots 0 and 2 in use, index stops at 1 and the caller gets
    // handle 2.
    while (index < MAX_STREAMS && streams[index].lame != nullptr) {
        ++index;
    }
    if (index == MAX_STREAMS) {
        return BE_ERR_NO_MORE_HANDLES;
    }

    lame_t lame = lame_init();
    if (lame == nullptr) {
        return BE_ERR_NO_MORE_HANDLES;
    }
    const uint32_t channels = copy.mode == BE_MP3_MODE_MONO ? 1 : 2;
    const int rate = static_cast<int>(copy.sampleRate);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, static_cast<int>(channels));
    lame_set_mode(lame, lameMode(copy.mode));
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, copy.bitrate);
    // A stream has no way back to its first frame, so no Xing/Info frame
    // that would need rewriting at the end.
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_copyright(lame, copy.flags[2] != 0);
    lame_set_original(lame, copy.flags[3] != 0);
    lame_set_error_protection(lame, copy.flags[1] != 0);
    lame_set_extension(lame, copy.flags[0] != 0);
    // libmp3lame may replace a bitrate or rate that MPEG audio does not offer with a near one.
    // Reading both back turns that into an error, so a caller asking for 100 kbit/s is refused
    // instead of getting another rate. The encoder is closed here because no slot owns it yet.
    if (lame_init_params(lame) < 0 || lame_get_brate(lame) != copy.bitrate ||
        lame_get_out_samplerate(lame) != rate) {
        lame_close(lame);
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }

    // The slot is claimed only after every check has passed, so a failed opening leaves the table
    // and the caller's outputs untouched.
    EncoderStream& stream = streams[index];
    stream.lame = lame;
    stream.channels = channels;
    // Counts one channel, whereas the figure handed to the caller counts all: 1152 in stereo is
    // reported as 2304.
    stream.samplesPerChannel = static_cast<uint32_t>(lame_get_framesize(lame));
    stream.outputBufferSize = outputBytesFor(stream.samplesPerChannel);
    *samples = stream.samplesPerChannel * channels;
    *outputBufferSize = stream.outputBufferSize;
    *handle = static_cast<BeStream>(index + 1);
    return BE_ERR_SUCCESSFUL;
}

BE_EXPORT BeErr beEncodeChunk(BeStream handle, uint32_t sampleCount, const int16_t* samples,
                              uint8_t* output, uint32_t* outputBytes)
{
    EncoderStream* stream = nullptr;
    {
        // Only the lookup is locked, so different streams can encode at the same time.
        std::scoped_lock lock(tableLock);
        stream = lookUp(handle);
    }
    if (stream == nullptr) {
        return BE_ERR_INVALID_HANDLE;
    }
    // sampleCount covers all channels, so an odd count is refused in stereo. A short or empty
    // chunk is accepted, the empty one even without a sample pointer. The size of output is not
    // passed in: it must hold the outputBufferSize bytes reported at opening.
    if (output == nullptr || outputBytes == nullptr || (sampleCount > 0 && samples == nullptr) ||
        sampleCount % stream->channels != 0 ||
        sampleCount > stream->samplesPerChannel * stream->channels) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    *outputBytes = 0;
    const int frames = static_cast<int>(sampleCount / stream->channels);
    const int size = static_cast<int>(stream->outputBufferSize);
    // libmp3lame takes non-const buffers but does not write them.
    short* pcm = const_cast<short*>(samples);
    // The interleaved call expects two channels, so mono goes through the planar one with the same
    // buffer given for left and right.
    const int written = stream->channels == 2
        ? lame_encode_buffer_interleaved(stream->lame, pcm, frames, output, size)
        : lame_encode_buffer(stream->lame, pcm, pcm, frames, output, size);
    // Zero is a success: the encoder holds samples back, so a chunk may yield no bytes yet.
    if (written < 0) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    *outputBytes = static_cast<uint32_t>(written);
    return BE_ERR_SUCCESSFUL;
}

BE_EXPORT BeErr beDeinitStream(BeStream handle, uint8_t* output, uint32_t* outputBytes)
{
    EncoderStream* stream = nullptr;
    {
        std::scoped_lock lock(tableLock);
        stream = lookUp(handle);
    }
    if (stream == nullptr) {
        return BE_ERR_INVALID_HANDLE;
    }
    if (output == nullptr || outputBytes == nullptr) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    *outputBytes = 0;
    // Drains what the encoder still holds, so it belongs after the last chunk. The slot stays
    // taken whatever the result, and only beCloseStream frees it.
    const int written = lame_encode_flush(stream->lame, output, static_cast<int>(stream->outputBufferSize));
    if (written < 0) {
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    *outputBytes = static_cast<uint32_t>(written);
    return BE_ERR_SUCCESSFUL;
}

BE_EXPORT BeErr beCloseStream(BeStream handle)
{
    // Lookup, closing and clearing share one lock, so a second close of the same handle finds a
    // null lame and is refused.
    std::scoped_lock lock(tableLock);
    EncoderStream* stream = lookUp(handle);
    if (stream == nullptr) {
        return BE_ERR_INVALID_HANDLE;
    }
    lame_close(stream->lame);
    *stream = EncoderStream{};
    return BE_ERR_SUCCESSFUL;
}

BE_EXPORT void beVersion(BeVersion* version)
{
    if (version == nullptr) {
        return;
    }
    // Clearing first also supplies the terminating zero of homepage, since the copy below stops
    // one byte short of its end.
    std::memset(version, 0, sizeof *version);
    lame_version_t lame{};
    get_lame_version_numerical(&lame);
    version->libraryMajor = 1;
    version->libraryMinor = 0;
    version->engineMajor = static_cast<uint8_t>(lame.major);
    version->engineMinor = static_cast<uint8_t>(lame.minor);
    version->alphaLevel = static_cast<uint8_t>(lame.alpha);
    version->betaLevel = static_cast<uint8_t>(lame.beta);
    const char* url = get_lame_url();
    if (url != nullptr) {
        std::strncpy(version->homepage, url, sizeof version->homepage - 1);
    }
}
