/*
 * Lists the MP3 formats on offer and encodes 16-bit PCM to them at a constant bitrate through
 * libmp3lame. A format from the list can be passed back as the destination of open, which recovers
 * the bitrate from its byte rate and sets up an encoder. That encoder then belongs to the returned
 * conversion, which carries its state from one chunk to the next. Chunks must therefore arrive in
 * order, with the end flag on the last one to get the final frames out.
 */
#include "platform/codecs/LameCodecDriver.h"

#include <lame/lame.h>

#include <array>
#include <cstring>
#include <span>
#include <string>

namespace {

// Extra bytes of an MPEG Layer-3 wave format: id, flags, block size, frames
// per block, codec delay.
constexpr uint32_t MPEG3_EXTRA_BYTES = 12;

constexpr std::array<uint32_t, 9> RATES = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr std::array<uint32_t, 14> MPEG1_BITRATES = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<uint32_t, 14> MPEG2_BITRATES = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// The quarter rates (MPEG 2.5) end at 64 kbit/s: the encoder refuses more.
constexpr std::array<uint32_t, 8> MPEG25_BITRATES = {8, 16, 24, 32, 40, 48, 56, 64};

// Picks the table by sample rate: 44100 gets the MPEG-1 rates, 22050 the MPEG-2 rates and 11025
// the short MPEG 2.5 list.
std::span<const uint32_t> bitratesFor(uint32_t rate)
{
    if (rate >= 32000) {
        return MPEG1_BITRATES;
    }
    return rate >= 16000 ? std::span<const uint32_t>(MPEG2_BITRATES) : std::span<const uint32_t>(MPEG25_BITRATES);
}

// Stores the low 16 bits, low byte first; the vector must already reach past at + 1.
void putLe16(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

CodecWaveFormat mpeg3Format(uint32_t rate, uint16_t channels, uint32_t kbits)
{
    CodecWaveFormat format;
    format.formatTag = WAVE_FORMAT_MPEGLAYER3;
    format.channels = channels;
    format.samplesPerSec = rate;
    // Kilobits to bytes per second: 128 gives 16000, which open turns back into 128 without loss.
    format.avgBytesPerSec = kbits * 1000 / 8;
    format.blockAlign = 1;
    format.bitsPerSample = 0;
    format.extra.assign(MPEG3_EXTRA_BYTES, 0);
    const uint32_t frameSamples = rate >= 32000 ? 1152 : 576;
    putLe16(format.extra, 0, 1);                                    // MPEG id
    // The factor 125 is 1000 / 8. At 44100 Hz and 128 kbit/s this is 1152 * 128 * 125 / 44100 =
    // 417, with the fraction dropped.
    putLe16(format.extra, 6, frameSamples * kbits * 125 / rate);   // bytes per frame
    putLe16(format.extra, 8, 1);                                    // frames per block
    return format;
}

// Owns the encoder and closes it when destroyed; copying is disabled because two copies would
// close the same encoder twice.
class LameConversion final : public CodecConversion {
public:
    LameConversion(lame_t encoder, uint16_t channels) : lame(encoder), channels(channels) {}
    ~LameConversion() override { lame_close(lame); }
    LameConversion(const LameConversion&) = delete;
    LameConversion& operator=(const LameConversion&) = delete;

    bool convert(CodecStreamHeader& header, uint32_t flags) override
    {
        const uint32_t blockAlign = 2u * channels;
        if (header.sourceLength > 0 && header.source == nullptr) {
            return false;
        }
        const uint32_t frames = header.sourceLength / blockAlign;
        // A stereo chunk of 10 bytes holds 2 whole frames of 4 bytes. Without the block-align flag
        // it is refused; with it, 8 bytes are used and reported, and the caller must present the
        // other 2 again.
        if (frames * blockAlign != header.sourceLength && (flags & CODEC_CONVERT_BLOCK_ALIGN) == 0) {
            return false;
        }
        // Copying into a vector of shorts gives the encoder aligned samples whatever the address
        // of the source bytes; the vector is reused between chunks.
        pcm.resize(static_cast<std::size_t>(frames) * channels);
        if (frames > 0) {
            std::memcpy(pcm.data(), header.source, pcm.size() * sizeof(int16_t));
        }
        const int room = static_cast<int>(header.destinationLength);
        int written = 0;
        if (frames > 0) {
            // Mono passes the same samples for left and right, since this call takes two channel
            // pointers. A result of 0 is normal: the encoder holds samples back until it can put
            // out a frame.
            written = channels == 2
                ? lame_encode_buffer_interleaved(lame, pcm.data(), static_cast<int>(frames), header.destination, room)
                : lame_encode_buffer(lame, pcm.data(), pcm.data(), static_cast<int>(frames), header.destination, room);
            if (written < 0) {
                return false;
            }
        }
        // The flushed frames go right behind those just written, in the space still left. This
        // also runs for an empty source, so a caller can finish with a chunk of no samples.
        if ((flags & CODEC_CONVERT_END) != 0) {
            const int flushed = lame_encode_flush(lame, header.destination + written, room - written);
            if (flushed < 0) {
                return false;
            }
            written += flushed;
        }
        header.sourceLengthUsed = frames * blockAlign;
        header.destinationLengthUsed = static_cast<uint32_t>(written);
        return true;
    }

private:
    lame_t lame;
    uint16_t channels;
    std::vector<short> pcm;
};

} // namespace

CodecDriverDetails LameCodecDriver::details() const
{
    CodecDriverDetails details;
    details.shortName = "MPEG Layer-3";
    details.longName = std::string("LAME MPEG Layer-3 Codec ") + get_lame_short_version();
    details.copyright = "LAME, GNU LGPL";
    details.formatTagCount = 2;
    return details;
}

uint32_t LameCodecDriver::maxFormatSize() const
{
    return WAVE_FORMAT_BASE_SIZE + MPEG3_EXTRA_BYTES;
}

std::vector<CodecFormatDetails> LameCodecDriver::formats(const CodecWaveFormat& probe) const
{
    std::vector<CodecFormatDetails> list;
    if (probe.formatTag != WAVE_FORMAT_PCM) {
        return list;
    }
    // Gives 216 formats: six rates with 14 bitrates and three with 8, each in mono and stereo. The
    // index is the position in this list, so reordering the loops or tables renumbers the formats.
    for (uint32_t rate : RATES) {
        for (uint16_t channels = 1; channels <= 2; ++channels) {
            for (uint32_t kbits : bitratesFor(rate)) {
                CodecFormatDetails details;
                details.index = static_cast<uint32_t>(list.size());
                details.formatTag = WAVE_FORMAT_MPEGLAYER3;
                details.description = std::to_string(kbits) + " kBit/s, " + std::to_string(rate) + " Hz, " +
                                      (channels == 2 ? "Stereo" : "Mono");
                details.format = mpeg3Format(rate, channels, kbits);
                list.push_back(std::move(details));
            }
        }
    }
    return list;
}

std::unique_ptr<CodecConversion> LameCodecDriver::open(const CodecWaveFormat& source,
                                                       const CodecWaveFormat& destination) const
{
    // Rate and channel count must match on both sides, as this driver neither resamples nor mixes
    // channels.
    if (source.formatTag != WAVE_FORMAT_PCM || source.bitsPerSample != 16 || source.channels < 1 ||
        source.channels > 2 || source.samplesPerSec == 0 || destination.formatTag != WAVE_FORMAT_MPEGLAYER3 ||
        destination.channels != source.channels || destination.samplesPerSec != source.samplesPerSec) {
        return nullptr;
    }
    const int kbits = static_cast<int>(destination.avgBytesPerSec * 8 / 1000);
    lame_t lame = lame_init();
    if (lame == nullptr) {
        return nullptr;
    }
    const int rate = static_cast<int>(destination.samplesPerSec);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, source.channels);
    lame_set_mode(lame, source.channels == 2 ? STEREO : MONO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, kbits);
    // The tag frame would have to be rewritten at the start of the output once encoding ends,
    // which a chunk-by-chunk stream cannot do.
    lame_set_bWriteVbrTag(lame, 0);
    // LAME may settle on other values than those asked for, so they are read back, and a bitrate
    // it would replace makes the open fail. Until the conversion takes over the encoder, a failure
    // has to close it here.
    if (lame_init_params(lame) < 0 || lame_get_brate(lame) != kbits || lame_get_out_samplerate(lame) != rate) {
        lame_close(lame);
        return nullptr;
    }
    return std::make_unique<LameConversion>(lame, source.channels);
}
