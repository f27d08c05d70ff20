/*
 * Loads up to two encoder libraries at run time and drives one of them to turn PCM chunks into an
 * MP3 file. Loading fills the slots with entry points, and codec numbers count the loaded slots. A
 * codec must be selected before an encoding can begin; begin then opens a library stream and the
 * file, each encode call converts the shared input buffer, and finish flushes and closes both. The
 * open stream remembers the slot it came from, and it is closed before that library is unloaded.
 */
#include "samples/BladeEncoderBinding.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::array<uint32_t, 3> SNAP_RATES = {44100, 48000, 32000};
constexpr uint32_t SNAP_FAILED = 0xFFFFFFFFu;

// Maps a codec number to a slot by counting loaded slots only. If just the second slot is loaded,
// codec 1 is that one and codec 2 gives null.
BladeEncoderSlot* codecSlot(BladeEncoderBinding& binding, int32_t codec)
{
    if (codec < 1) {
        return nullptr;
    }
    int32_t n = 0;
    for (BladeEncoderSlot& slot : binding.slots) {
        if (slot.loaded != 0 && ++n == codec) {
            return &slot;
        }
    }
    return nullptr;
}

void clearSlot(BladeEncoderSlot& slot)
{
    // The entry points lead into the library and are useless once it is closed, so the whole slot
    // goes back to its empty defaults.
    slot.module.close();
    slot = BladeEncoderSlot{};
}

void closeStream(BladeEncoderBinding& binding)
{
    // The stream is closed through the library that opened it, not through the current selection.
    if (binding.stream != 0 && binding.streamSlot != nullptr) {
        (void)binding.streamSlot->closeStream(binding.stream);
    }
    binding.stream = 0;
    binding.streamSlot = nullptr;
}

} // namespace

bool bladeEncoderLoadSlot(BladeEncoderSlot& slot, std::string_view folder, std::string_view firstName,
                          std::string_view secondName)
{
    clearSlot(slot);
    std::string base(folder);
    if (base.empty() || base.back() != '/') {
        base += '/';
    }
    for (std::string_view name : {firstName, secondName}) {
        // The name "lame" gives "lameenc.so" and "lame_" gives "lame_enc.so"; the first that opens
        // is kept.
        std::string fileName = std::string(name) + "enc.so";
        if (slot.module.open(base + fileName)) {
            slot.fileName = std::move(fileName);
            break;
        }
    }
    if (!slot.module.isOpen()) {
        return false;
    }
    slot.initStream = reinterpret_cast<BeInitStreamFn>(slot.module.symbol("beInitStream"));
    slot.encodeChunk = reinterpret_cast<BeEncodeChunkFn>(slot.module.symbol("beEncodeChunk"));
    slot.deinitStream = reinterpret_cast<BeDeinitStreamFn>(slot.module.symbol("beDeinitStream"));
    slot.closeStream = reinterpret_cast<BeCloseStreamFn>(slot.module.symbol("beCloseStream"));
    slot.version = reinterpret_cast<BeVersionFn>(slot.module.symbol("beVersion"));
    // All five entry points are required here, so the other functions can call them on a loaded
    // slot without checking for null.
    if (slot.initStream == nullptr || slot.encodeChunk == nullptr || slot.deinitStream == nullptr ||
        slot.closeStream == nullptr || slot.version == nullptr) {
        clearSlot(slot);
        return false;
    }
    // Marks the slot as a codec, which happens only after every entry point was found.
    slot.loaded = 1;
    slot.version(&slot.versionInfo);
    return true;
}

bool bladeEncodersLoad(BladeEncoderBinding& binding, std::string_view folder)
{
    bladeEncodersUnload(binding);
    // Both loads run before the results are combined; a short-circuit in one expression would
    // leave the second library unloaded when the first succeeds.
    const bool blade = bladeEncoderLoadSlot(binding.slots[0], folder, "blade", "blade_");
    const bool lame = bladeEncoderLoadSlot(binding.slots[1], folder, "lame", "lame_");
    return blade || lame;
}

void bladeEncodersUnload(BladeEncoderBinding& binding)
{
    // The stream has to go before its library is closed, since closing it calls into that library.
    closeStream(binding);
    (void)binding.file.close();
    for (BladeEncoderSlot& slot : binding.slots) {
        clearSlot(slot);
    }
    // This pointed at a slot that is now empty; a codec must be selected again after each load.
    binding.current = nullptr;
    binding.samplesPerChannel = 0;
    binding.outputBufferSize = 0;
    binding.lastOutputBytes = 0;
    binding.bitrate = 0;
    binding.format = Mp3EncoderFormat{};
    binding.output.clear();
    binding.input.fill(0);
}

int32_t bladeEncoderCodecCount(const BladeEncoderBinding& binding)
{
    return static_cast<int32_t>(std::count_if(binding.slots.begin(), binding.slots.end(),
                                              [](const BladeEncoderSlot& s) { return s.loaded != 0; }));
}

std::string bladeEncoderCodecName(const BladeEncoderBinding& binding, int32_t codec)
{
    // The cast only lets the shared lookup be used; the slot found is read, not changed.
    const BladeEncoderSlot* slot = codecSlot(const_cast<BladeEncoderBinding&>(binding), codec);
    return slot != nullptr ? slot->fileName : std::string();
}

bool bladeEncoderSelectCodec(BladeEncoderBinding& binding, int32_t codec)
{
    if (binding.stream != 0) {
        return false;
    }
    BladeEncoderSlot* slot = codecSlot(binding, codec);
    if (slot == nullptr) {
        return false;
    }
    binding.current = slot;
    return true;
}

void bladeEncoderSetBitrate(BladeEncoderBinding& binding, int32_t kbits)
{
    // Stored as given, in kbit/s; bladeEncoderConfig caps it when the next stream is configured.
    binding.bitrate = static_cast<uint32_t>(kbits);
}

// The order of the table decides, not the distance. Rates up to 44100 take 44100, so 22050 and
// even 32000 become 44100, while 46000 becomes 48000.
void bladeSnapSampleRate(Mp3EncoderFormat& format)
{
    for (uint32_t candidate : SNAP_RATES) {
        if (candidate >= format.rate) {
            format.rate = candidate;
            return;
        }
    }
    for (uint32_t candidate : SNAP_RATES) {
        // Only rates above 48000 get here: 96000 lies 51900 from the first entry and becomes
        // 44100. The subtraction is done in signed 64 bits, because an unsigned one would wrap.
        const int64_t distance = static_cast<int64_t>(candidate) - static_cast<int64_t>(format.rate);
        if (std::llabs(distance) < 10000000) {
            format.rate = candidate;
            return;
        }
    }
    format.rate = SNAP_FAILED;
}

BeConfig bladeEncoderConfig(const Mp3EncoderFormat& format, uint32_t kbits)
{
    BeConfig config{};
    config.format = BE_CONFIG_MP3;
    config.sampleRate = format.rate;
    config.mode = format.channels > 1 ? BE_MP3_MODE_STEREO : BE_MP3_MODE_MONO;
    // The record's field has 16 bits. The cap turns 70000 into 65535, where a plain cast would
    // wrap to 4464.
    config.bitrate = static_cast<uint16_t>(std::min<uint32_t>(kbits, 0xFFFF));
    return config;
}

bool bladeEncoderBegin(BladeEncoderBinding& binding, Mp3EncoderFormat& format, const char* path)
{
    BladeEncoderSlot* slot = binding.current;
    if (slot == nullptr || slot->loaded == 0) {
        return false;
    }
    // Anything left open by an encoding that was not finished is closed first, without flushing
    // it.
    closeStream(binding);
    (void)binding.file.close();
    // The input buffer holds 1152 frames of at most two channels.
    if (format.channels < 1 || format.channels > 2) {
        return false;
    }

    // Writes into the caller's format, so the rate stays changed even when a later step fails.
    bladeSnapSampleRate(format);
    if (format.rate == SNAP_FAILED) {
        return false;
    }
    const BeConfig config = bladeEncoderConfig(format, binding.bitrate);
    uint32_t samples = 0;
    uint32_t outputSize = 0;
    BeStream stream = 0;
    if (slot->initStream(&config, &samples, &outputSize, &stream) != BE_ERR_SUCCESSFUL) {
        return false;
    }
    // Recorded before the checks below, so that closeStream can release the stream if one of them
    // fails.
    binding.stream = stream;
    binding.streamSlot = slot;
    binding.outputBufferSize = outputSize;
    // The library counts samples over all channels: 2304 for stereo are 1152 per channel. The
    // remainder is tested too, since 2305 would also divide down to 1152.
    binding.samplesPerChannel = samples / format.channels;
    // Callers always deliver 1152-frame chunks; a library that wants another
    // size would get a wrong count, so refuse it.
    if (samples % format.channels != 0 ||
        binding.samplesPerChannel != static_cast<uint32_t>(MP3_CHUNK_FRAMES)) {
        closeStream(binding);
        return false;
    }
    // A library may ask for more output room than our fixed buffer.
    binding.output.assign(std::max(MP3_BUFFER_BYTES, outputSize), 0);

    // The file is opened last, so a library that refuses the settings does not touch the output
    // path.
    if (!binding.file.open(path)) {
        closeStream(binding);
        return false;
    }
    binding.format = format;
    binding.lastOutputBytes = 0;
    return true;
}

bool bladeEncoderEncode(BladeEncoderBinding& binding)
{
    if (binding.stream == 0 || binding.streamSlot == nullptr) {
        return false;
    }
    uint32_t bytes = 0;
    // The library expects the total over both channels, so stereo passes 2 * 1152 = 2304.
    const uint32_t count = binding.format.channels * binding.samplesPerChannel;
    const BeErr result = binding.streamSlot->encodeChunk(binding.stream, count, binding.input.data(),
                                                         binding.output.data(), &bytes);
    if (bytes > binding.output.size()) {
        // Never read past our buffer, whatever the library reports.
        binding.lastOutputBytes = 0;
        return false;
    }
    binding.lastOutputBytes = bytes;
    // The bytes are appended before the library's result is looked at, so a call that reports an
    // error may still add to the file; the caller gets false either way.
    const bool written = binding.file.append(std::span(binding.output.data(), bytes));
    return result == BE_ERR_SUCCESSFUL && written;
}

bool bladeEncoderFinish(BladeEncoderBinding& binding)
{
    bool ok = true;
    if (binding.streamSlot != nullptr && binding.stream != 0) {
        uint32_t bytes = 0;
        // Flushing comes before closing the stream, as the last bytes are fetched through it. A
        // reported size beyond the buffer counts as a failure and nothing is written.
        if (binding.streamSlot->deinitStream(binding.stream, binding.output.data(), &bytes) !=
                BE_ERR_SUCCESSFUL ||
            bytes > binding.output.size()) {
            ok = false;
        } else if (bytes != 0 && binding.file.isOpen()) {
            ok = binding.file.append(std::span(binding.output.data(), bytes));
        }
        binding.lastOutputBytes = bytes;
        closeStream(binding);
    }
    // Runs without a stream as well, so a file left open is closed in any case and its close
    // result decides the outcome.
    const bool closed = binding.file.close();
    return ok && closed;
}

std::span<int16_t> bladeEncoderInputBuffer(BladeEncoderBinding& binding)
{
    if (binding.stream == 0) {
        // An empty span tells the caller that there is no encoding to fill.
        return {};
    }
    return std::span(binding.input.data(), static_cast<std::size_t>(MP3_CHUNK_FRAMES) * binding.format.channels);
}

const std::string& bladeEncoderOutputName(const BladeEncoderBinding& binding)
{
    return binding.file.name();
}
