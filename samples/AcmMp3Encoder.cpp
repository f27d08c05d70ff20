/*
 * Turns 16-bit PCM into an MP3 file through the MPEG Layer-3 drivers of the codec manager.
 * Initialisation collects the drivers and builds a codec list from those that offer usable
 * formats; a codec and a bitrate are then set before an encoding begins. Beginning picks a driver
 * format, opens the file and a conversion stream, and prepares one header over two fixed buffers.
 * The caller fills the input buffer before each encode call, and each conversion's output is
 * appended to the file. Finishing flushes the stream and releases what the encoding held, while
 * the listed drivers stay open until shutdown.
 */
#include "samples/AcmMp3Encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t MINIMUM_VERSION = 0x03320000; // 3.50

std::unique_ptr<AcmMp3Encoder> state;

bool skippedDriver(const std::string& longName)
{
    return longName.find("Delrina") != std::string::npos || longName.find("VoxWare") != std::string::npos;
}

// Each accepted driver stays open in the list until shutdown.
void addDriver(AcmMp3DriverList& list, CodecDriverId id)
{
    AcmMp3Driver driver;
    driver.id = id;
    // Details are read before the driver is opened, so a driver rejected here has no handle to
    // close.
    if (!codecDriverDetails(id, driver.details) || skippedDriver(driver.details.longName)) {
        return;
    }
    if (!codecDriverOpen(id, driver.handle)) {
        return;
    }
    uint32_t size = 0;
    // The size of the largest format the driver reports decides how big the probe must be. A
    // failed query or a value below the base size falls back to the base size, which also keeps
    // the subtraction for the extra bytes from wrapping below zero.
    if (!codecMetrics(driver.handle, CODEC_METRIC_MAX_SIZE_FORMAT, size) || size < WAVE_FORMAT_BASE_SIZE) {
        size = WAVE_FORMAT_BASE_SIZE;
    }
    CodecWaveFormat probe;
    // The enumeration starts from CD-quality stereo PCM: 2 channels of 2 bytes give a block of 4,
    // and 44100 blocks a second give 176400 bytes.
    probe.formatTag = WAVE_FORMAT_PCM;
    probe.channels = 2;
    probe.samplesPerSec = 44100;
    probe.bitsPerSample = 16;
    probe.blockAlign = 4;
    probe.avgBytesPerSec = 176400;
    probe.extra.assign(size - WAVE_FORMAT_BASE_SIZE, 0);
    (void)codecFormatEnum(driver.handle, probe, [&driver](const CodecFormatDetails& format) {
        if (format.format.formatTag == WAVE_FORMAT_MPEGLAYER3) {
            driver.formats.push_back(format);
        }
        return true;
    });
    // A driver without Layer-3 formats is kept too, so that its handle is closed with the others;
    // acmMp3Init leaves it out of the codecs.
    list.drivers.push_back(std::move(driver));
}

// Releases everything that belongs to one encoding except the file. Each handle is nulled once
// closed, so calling this again, or after a begin that failed halfway, does no harm.
void closeEncoding(AcmMp3DriverList& list)
{
    if (list.stream != nullptr) {
        // The header is unprepared while its stream is still open, and the stream is closed before
        // the driver it runs on.
        if (list.header.prepared) {
            (void)codecStreamUnprepareHeader(list.stream, list.header);
        }
        codecStreamClose(list.stream);
        list.stream = nullptr;
    }
    // The header holds raw pointers into the two buffers, so it is reset before their storage is
    // released.
    list.header = CodecStreamHeader{};
    if (list.encodingDriver != nullptr) {
        codecDriverClose(list.encodingDriver);
        list.encodingDriver = nullptr;
    }
    list.source.clear();
    list.source.shrink_to_fit();
    list.destination.clear();
    list.destination.shrink_to_fit();
}

void freeState()
{
    if (!state) {
        return;
    }
    // The encoding goes first because its stream and driver handle are separate from the handles
    // kept in the driver list.
    closeEncoding(state->list);
    (void)state->file.close();
    for (AcmMp3Driver& driver : state->list.drivers) {
        codecDriverClose(driver.handle);
    }
    state.reset();
}

uint32_t formatBits(const CodecWaveFormat& format)
{
    // Bytes to bits per second: 16000 bytes a second is 128000 bit/s.
    return format.avgBytesPerSec * 8;
}

bool appendDestination(AcmMp3Encoder& acm)
{
    AcmMp3DriverList& list = acm.list;
    // The length reported by the driver is capped at the buffer's size, so the span never reaches
    // past the destination.
    const uint32_t used = std::min<uint32_t>(list.header.destinationLengthUsed, static_cast<uint32_t>(list.destination.size()));
    acm.lastOutputBytes = used;
    return acm.file.append(std::span(list.destination.data(), used));
}

} // namespace

AcmMp3Encoder* acmMp3Encoder()
{
    return state.get();
}

bool acmMp3Init()
{
    // A repeated initialisation starts over: the previous state and its open drivers are released
    // first, even if this call then fails.
    freeState();
    if (codecManagerVersion() < MINIMUM_VERSION) {
        return false;
    }
    // The state must exist before the enumeration, because addDriver stores the opened handles in
    // its list and freeState closes them from there.
    state = std::make_unique<AcmMp3Encoder>();
    AcmMp3DriverList& list = state->list;
    (void)codecDriverEnum([&list](CodecDriverId id) {
        addDriver(list, id);
        return true;
    }, CODEC_DRIVER_ENUM_NO_LOCAL);

    for (std::size_t i = 0; i < list.drivers.size(); ++i) {
        const AcmMp3Driver& driver = list.drivers[i];
        if (driver.formats.empty()) {
            continue;
        }
        AcmMp3Codec codec;
        codec.name = driver.details.longName;
        // Codec and driver indexes can differ, since drivers without formats are passed over. If
        // driver 0 has none and driver 1 has some, codec 0 gets driverIndex 1.
        codec.driverIndex = static_cast<int32_t>(i);
        codec.formatCount = static_cast<int32_t>(driver.formats.size());
        for (const CodecFormatDetails& format : driver.formats) {
            // Formats are copied in the driver's order without dropping any, so one index fits
            // both lists. acmMp3Begin relies on this when it uses the index from acmMp3PickFormat
            // on the driver's formats.
            codec.formats.push_back({format.description, format.format});
        }
        state->codecs.push_back(std::move(codec));
    }
    state->codecCount = static_cast<int32_t>(state->codecs.size());
    if (state->codecCount == 0) {
        freeState();
        return false;
    }
    return true;
}

void acmMp3Shutdown()
{
    freeState();
}

int32_t acmMp3CodecCount()
{
    return state ? state->codecCount : 0;
}

std::string acmMp3CodecName(int32_t codec)
{
    if (!state || state->codecCount == 0) {
        return {};
    }
    // Out-of-range numbers give the nearest codec's name: with 3 codecs, 0 gives the first and 9
    // the third. The count must not be zero here, as the clamp would have its bounds reversed.
    codec = std::clamp(codec, 1, state->codecCount);
    return state->codecs[static_cast<std::size_t>(codec - 1)].name;
}

std::vector<int32_t> acmMp3Bitrates(int32_t codec)
{
    std::vector<int32_t> bitrates;
    if (!state || codec < 1 || codec > state->codecCount) {
        return bitrates;
    }
    for (const AcmMp3CodecFormat& format : state->codecs[static_cast<std::size_t>(codec - 1)].formats) {
        // The division drops any fraction, so different formats can end up with the same kbit/s
        // figure.
        bitrates.push_back(static_cast<int32_t>(formatBits(format.format) / 1000));
    }
    // unique removes only neighbouring duplicates, so the list is sorted first.
    std::sort(bitrates.begin(), bitrates.end());
    bitrates.erase(std::unique(bitrates.begin(), bitrates.end()), bitrates.end());
    return bitrates;
}

bool acmMp3SelectCodec(int32_t codec)
{
    if (!state || codec < 1 || codec > state->codecCount) {
        return false;
    }
    // Callers count from 1, the state from 0. The choice is used by the next format pick or begin;
    // a stream already open keeps its own driver and format.
    state->selectedCodec = codec - 1;
    return true;
}

void acmMp3SetBitrate(int32_t kbits)
{
    // Stored in bit/s, so 128 becomes 128000; a negative number becomes 0. Without a state the
    // setting is dropped.
    if (state) {
        // Settings may hold any number: keep the product in range.
        state->bitrate = static_cast<int32_t>(std::clamp<int64_t>(int64_t{kbits} * 1000, 0, INT32_MAX));
    }
}

// Works in two steps: first one sample rate is settled among the formats with the wanted channel
// count, then the format at that rate with the nearest bitrate wins. The caller's format is
// written only on success.
int32_t acmMp3PickFormat(Mp3EncoderFormat& format, int32_t bitsPerSecond)
{
    if (!state || state->selectedCodec < 0 || state->selectedCodec >= state->codecCount) {
        return -1;
    }
    if (format.channels < 1 || format.channels > 2) {
        return -1;
    }
    const std::vector<AcmMp3CodecFormat>& formats = state->codecs[static_cast<std::size_t>(state->selectedCodec)].formats;
    const uint32_t channels = format.channels;

    // The smallest offered rate not below the wanted one, else the nearest.
    bool found = false;
    // With 16000, 24000 and 44100 on offer, a wanted 22050 gives 24000.
    uint32_t rate = 0;
    for (const AcmMp3CodecFormat& f : formats) {
        if (f.format.channels == channels && f.format.samplesPerSec >= format.rate &&
            (!found || f.format.samplesPerSec < rate)) {
            rate = f.format.samplesPerSec;
            found = true;
        }
    }
    // Reached only when every rate for this channel count lies below the wanted one, so the
    // nearest is the highest: 48000 wanted with 32000 and 44100 on offer gives 44100.
    if (!found) {
        int64_t best = 0;
        for (const AcmMp3CodecFormat& f : formats) {
            const int64_t distance = std::llabs(static_cast<int64_t>(f.format.samplesPerSec) - format.rate);
            if (f.format.channels == channels && (!found || distance < best)) {
                rate = f.format.samplesPerSec;
                best = distance;
                found = true;
            }
        }
    }
    if (!found) {
        return -1;
    }

    // A mono stream gets half the bitrate.
    const int64_t target = static_cast<int64_t>(bitsPerSecond) / (3 - static_cast<int64_t>(channels));
    // The divisor is 1 for stereo and 2 for mono, so 128000 bit/s aims at 64000 for one channel.
    // On a tie the earlier format stays, as only a smaller distance replaces it.
    int32_t chosen = -1;
    int64_t best = 0;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const CodecWaveFormat& f = formats[i].format;
        if (f.channels != channels || f.samplesPerSec != rate) {
            continue;
        }
        const int64_t distance = std::llabs(static_cast<int64_t>(formatBits(f)) - target);
        if (chosen < 0 || distance < best) {
            chosen = static_cast<int32_t>(i);
            best = distance;
        }
    }
    if (chosen < 0) {
        return -1;
    }
    format.channels = static_cast<uint8_t>(channels);
    format.rate = rate;
    return chosen;
}

bool acmMp3Begin(Mp3EncoderFormat& format, const char* path)
{
    if (!state || state->selectedCodec < 0) {
        return false;
    }
    AcmMp3Encoder& acm = *state;
    // The pick works on a copy, and before anything is closed: if no format fits, the caller's
    // format and an encoding still open are left as they were.
    Mp3EncoderFormat chosenFormat = format;
    const int32_t chosen = acmMp3PickFormat(chosenFormat, acm.bitrate);
    if (chosen < 0) {
        return false;
    }
    // A stream or a file still open from an encoding that was not finished.
    closeEncoding(acm.list);
    (void)acm.file.close();
    if (!acm.file.open(path)) {
        return false;
    }
    // From here the caller sees the chosen rate, even if opening the driver or stream fails below.
    format = chosenFormat;
    acm.format = chosenFormat;
    acm.chosenFormat = chosen;

    // The codec's own driver and format, by index: several drivers or
    // formats may share a name or a description.
    const AcmMp3Codec& codec = acm.codecs[static_cast<std::size_t>(acm.selectedCodec)];
    const AcmMp3Driver& driver = acm.list.drivers[static_cast<std::size_t>(codec.driverIndex)];
    const CodecWaveFormat& destination = driver.formats[static_cast<std::size_t>(chosen)].format;

    CodecWaveFormat source;
    source.formatTag = WAVE_FORMAT_PCM;
    source.channels = format.channels;
    source.samplesPerSec = format.rate;
    source.bitsPerSample = 16;
    // Two bytes per sample: stereo gives a block of 4 bytes, mono 2.
    source.blockAlign = static_cast<uint16_t>(format.channels * 2);
    source.avgBytesPerSec = source.blockAlign * format.rate;

    AcmMp3DriverList& list = acm.list;
    list.source.assign(MP3_BUFFER_BYTES, 0);
    list.destination.assign(MP3_BUFFER_BYTES, 0);
    // The encoding opens the driver a second time, so closing it later leaves the handle in the
    // driver list open.
    if (!codecDriverOpen(driver.id, list.encodingDriver) ||
        !codecStreamOpen(list.stream, list.encodingDriver, source, destination, CODEC_STREAM_NON_REALTIME)) {
        closeEncoding(list);
        acm.file.discard();
        return false;
    }
    list.header = CodecStreamHeader{};
    // The header keeps these addresses for the whole encoding, so neither buffer may be resized
    // until closeEncoding.
    list.header.source = list.source.data();
    list.header.sourceLength = MP3_BUFFER_BYTES;
    list.header.destination = list.destination.data();
    list.header.destinationLength = MP3_BUFFER_BYTES;
    if (!codecStreamPrepareHeader(list.stream, list.header)) {
        closeEncoding(list);
        acm.file.discard();
        return false;
    }
    // Set last, so that the first conversion of this stream carries the start flag.
    acm.firstChunk = 1;
    acm.lastOutputBytes = 0;
    return true;
}

bool acmMp3Encode()
{
    if (!state || state->list.stream == nullptr) {
        return false;
    }
    AcmMp3Encoder& acm = *state;
    AcmMp3DriverList& list = acm.list;
    // Always a full chunk: 1152 stereo frames of 2-byte samples are 4608 bytes. A shorter piece
    // has to be padded in the input buffer beforehand.
    const uint32_t bytes = static_cast<uint32_t>(MP3_CHUNK_FRAMES) * acm.format.channels * 2;
    std::memcpy(list.source.data(), acm.input.data(), bytes);
    list.header.sourceLength = bytes;
    // Only the first conversion of a stream gets the start flag. The marker is cleared before the
    // call, so a failed first conversion does not bring the flag back.
    const uint32_t flags = acm.firstChunk != 0 ? (CODEC_CONVERT_START | CODEC_CONVERT_BLOCK_ALIGN) : CODEC_CONVERT_BLOCK_ALIGN;
    acm.firstChunk = 0;
    if (!codecStreamConvert(list.stream, list.header, flags)) {
        acm.lastOutputBytes = 0;
        return false;
    }
    return appendDestination(acm);
}

bool acmMp3Finish()
{
    if (!state) {
        return false;
    }
    AcmMp3Encoder& acm = *state;
    AcmMp3DriverList& list = acm.list;
    bool ok = true;
    if (list.stream != nullptr) {
        // No new input is given; the end flag asks the driver for what it still holds, and those
        // bytes are appended like any chunk.
        list.header.sourceLength = 0;
        ok = codecStreamConvert(list.stream, list.header, CODEC_CONVERT_END) && appendDestination(acm);
    }
    // Stream and file are closed even when the flush failed, and the close result counts too,
    // because a late write error also spoils the file.
    closeEncoding(list);
    const bool closed = acm.file.close();
    return ok && closed;
}

std::span<int16_t> acmMp3InputBuffer()
{
    if (!state || state->list.stream == nullptr) {
        return {};
    }
    // The span covers one chunk, 2304 samples in stereo or 1152 in mono. It points into the state,
    // so it must not be used after shutdown or a new initialisation.
    return std::span(state->input.data(), static_cast<std::size_t>(MP3_CHUNK_FRAMES) * state->format.channels);
}

std::string acmMp3OutputName()
{
    return state ? state->file.name() : std::string();
}
