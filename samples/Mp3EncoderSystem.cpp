/*
 * Routes MP3 encoding to one of two encoder systems, numbered 1 and 2, through one set of calls.
 * mp3EncodersInit finds out which of them work and lists their codecs and bitrates in a single
 * record, which the lookups and the selection use. An encoding runs in the order select, begin,
 * then fill the input buffer and encode for each chunk, then finish. The record and encodingSystem
 * are shared without a lock, so callers must not use them from several threads at once.
 */
#include "samples/Mp3EncoderSystem.h"

#include "samples/AcmMp3Encoder.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* BLADE_NAME = "Blade / LAME";
constexpr const char* ACM_NAME = "Windows ACM Codec";

// Null before mp3EncodersInit and after mp3EncodersShutdown.
std::unique_ptr<Mp3EncoderSystem> record;
// The system the last encoding began on: a selection made while it runs must
// not send its chunks to the other system.
int32_t encodingSystem = 0;

// System 1 is systems[0]. Answers for a system that is not available too, so that its name can
// still be shown.
const Mp3SystemInfo* systemInfo(int32_t system)
{
    if (!record || system < 1 || system > 2) {
        return nullptr;
    }
    return &record->systems[static_cast<std::size_t>(system - 1)];
}

const Mp3SystemInfo* availableSystem(int32_t system)
{
    const Mp3SystemInfo* info = systemInfo(system);
    return info != nullptr && info->available != 0 ? info : nullptr;
}

// Null unless the system is available and codec lies in 1 to codecCount; codec 1 is codecs[0]. The
// pointer leads into the record and ends with it.
const Mp3CodecBitrates* codecInfo(int32_t system, int32_t codec)
{
    const Mp3SystemInfo* info = availableSystem(system);
    if (info == nullptr || codec < 1 || codec > info->codecCount) {
        return nullptr;
    }
    return &info->codecs[static_cast<std::size_t>(codec - 1)];
}

// Keeps bitrateCount equal to the length of the list, since mp3EncoderBitrate checks its index
// against that count alone.
void setBitrates(Mp3CodecBitrates& codec, std::vector<int32_t> bitrates)
{
    codec.bitrates = std::move(bitrates);
    codec.bitrateCount = static_cast<int32_t>(codec.bitrates.size());
}

// The first codec of a system whose bitrate list is not empty, else 0.
int32_t firstUsableCodec(int32_t system)
{
    const Mp3SystemInfo* info = availableSystem(system);
    if (info == nullptr) {
        return 0;
    }
    for (int32_t codec = 1; codec <= info->codecCount; ++codec) {
        if (info->codecs[static_cast<std::size_t>(codec - 1)].bitrateCount > 0) {
            return codec;
        }
    }
    return 0;
}

bool selectedAvailable()
{
    return record && availableSystem(record->selectedSystem) != nullptr;
}

// Stays true after mp3EncoderFinish, which leaves encodingSystem set, so the output name can still
// be asked for then.
bool encodingAvailable()
{
    return record && availableSystem(encodingSystem) != nullptr;
}

} // namespace

Mp3EncoderSystem* mp3EncoderSystem()
{
    return record.get();
}

// True when at least one system works. The old record is dropped first, even for a null folder, so
// the selection is lost and pointers from mp3EncoderSystem end.
bool mp3EncodersInit(const char* folder)
{
    mp3EncodersShutdown();
    if (folder == nullptr) {
        return false;
    }
    record = std::make_unique<Mp3EncoderSystem>();

    Mp3SystemInfo& blade = record->systems[0];
    blade.name = BLADE_NAME;
    if (bladeEncodersLoad(record->blade, folder)) {
        blade.codecCount = bladeEncoderCodecCount(record->blade);
        for (int32_t codec = 0; codec < blade.codecCount; ++codec) {
            setBitrates(blade.codecs[static_cast<std::size_t>(codec)],
                        std::vector<int32_t>(BLADE_BITRATES.begin(), BLADE_BITRATES.end()));
        }
        blade.available = 1;
    }

    Mp3SystemInfo& acm = record->systems[1];
    acm.name = ACM_NAME;
    if (!acmMp3Init()) {
        // Without the second system the result rests on the first alone.
        return blade.available != 0;
    }
    // The record has room for sixteen codecs; further drivers are not offered.
    acm.codecCount = std::min(acmMp3CodecCount(), MP3_MAX_CODECS);
    for (int32_t codec = 1; codec <= acm.codecCount; ++codec) {
        setBitrates(acm.codecs[static_cast<std::size_t>(codec - 1)], acmMp3Bitrates(codec));
    }
    acm.available = 1;
    return true;
}

void mp3EncodersShutdown()
{
    if (!record) {
        return;
    }
    // Unloaded while the record still exists, because record->blade is part of it.
    bladeEncodersUnload(record->blade);
    acmMp3Shutdown();
    record.reset();
    encodingSystem = 0;
}

int32_t mp3EncoderSystemCount()
{
    return 2;
}

std::string mp3EncoderSystemName(int32_t system)
{
    const Mp3SystemInfo* info = systemInfo(system);
    return info != nullptr ? std::string(info->name) : std::string();
}

bool mp3EncoderSystemAvailable(int32_t system)
{
    return availableSystem(system) != nullptr;
}

int32_t mp3EncoderCodecCount(int32_t system)
{
    const Mp3SystemInfo* info = availableSystem(system);
    return info != nullptr ? info->codecCount : 0;
}

std::string mp3EncoderCodecName(int32_t system, int32_t codec)
{
    if (codecInfo(system, codec) == nullptr) {
        return {};
    }
    return system == MP3_SYSTEM_BLADE ? bladeEncoderCodecName(record->blade, codec) : acmMp3CodecName(codec);
}

int32_t mp3EncoderBitrateCount(int32_t system, int32_t codec)
{
    const Mp3CodecBitrates* info = codecInfo(system, codec);
    return info != nullptr ? info->bitrateCount : 0;
}

int32_t mp3EncoderBitrate(int32_t system, int32_t codec, int32_t index)
{
    const Mp3CodecBitrates* info = codecInfo(system, codec);
    if (info == nullptr || index < 0 || index >= info->bitrateCount) {
        return 0;
    }
    return info->bitrates[static_cast<std::size_t>(index)];
}

// Replaces a choice that cannot be met: if system 2 with codec 3 is asked for and only system 1 is
// available, system 1 with its first codec that lists a bitrate is taken. The bitrate is passed on
// without a check against the codec's list.
void mp3EncoderSelect(int32_t system, int32_t codec, int32_t bitrate)
{
    if (!record) {
        return;
    }
    // Settings may name a system or codec this machine no longer has; an
    // encoder that is there serves instead of none.
    if (availableSystem(system) == nullptr) {
        for (const int32_t other : {MP3_SYSTEM_BLADE, MP3_SYSTEM_ACM}) {
            if (other != system && availableSystem(other) != nullptr) {
                system = other;
                codec = firstUsableCodec(other);
                break;
            }
        }
    }
    if (availableSystem(system) != nullptr && codecInfo(system, codec) == nullptr) {
        // firstUsableCodec gives 0 when no codec lists a bitrate; codec 1 is then taken, as codec
        // numbers start at 1.
        codec = std::max(firstUsableCodec(system), 1);
    }
    // Recorded even when no system is available, so the default queries below return this choice.
    record->selectedSystem = system;
    record->selectedCodec = codec;
    record->selectedBitrate = bitrate;
    if (availableSystem(system) == nullptr) {
        return;
    }
    if (system == MP3_SYSTEM_BLADE) {
        // Refused while encoding: the running stream keeps its library.
        (void)bladeEncoderSelectCodec(record->blade, codec);
        bladeEncoderSetBitrate(record->blade, bitrate);
    } else {
        (void)acmMp3SelectCodec(codec);
        acmMp3SetBitrate(bitrate);
    }
}

// A recorded selection wins without a new check of its availability; otherwise the lowest
// available number is taken, and 0 means none.
int32_t mp3EncoderDefaultSystem()
{
    if (!record) {
        return 0;
    }
    if (record->selectedSystem > 0) {
        return record->selectedSystem;
    }
    for (int32_t system = 1; system <= 2; ++system) {
        if (availableSystem(system) != nullptr) {
            return system;
        }
    }
    return 0;
}

int32_t mp3EncoderDefaultCodec()
{
    if (!record) {
        return 0;
    }
    if (record->selectedCodec > 0) {
        return record->selectedCodec;
    }
    for (int32_t system = 1; system <= 2; ++system) {
        if (const int32_t codec = firstUsableCodec(system); codec > 0) {
            return codec;
        }
    }
    return 0;
}

int32_t mp3EncoderDefaultBitrate()
{
    if (record && record->selectedBitrate > 0) {
        return record->selectedBitrate;
    }
    return MP3_DEFAULT_BITRATE;
}

// Uses the selection as it stands now; a later mp3EncoderSelect does not move this encoding to the
// other system.
bool mp3EncoderBegin(Mp3EncoderFormat& format, const char* outputPath)
{
    if (!selectedAvailable()) {
        return false;
    }
    // A stream still open on the other system is closed first.
    if (encodingSystem != 0 && encodingSystem != record->selectedSystem) {
        (void)mp3EncoderFinish();
    }
    // Set only after the finish above, which still needs the old value to reach the other system.
    encodingSystem = record->selectedSystem;
    if (encodingSystem == MP3_SYSTEM_BLADE) {
        return bladeEncoderBegin(record->blade, format, outputPath);
    }
    return acmMp3Begin(format, outputPath);
}

// Works on a copy, so the caller's header changes only when the encoding has begun. Rate and
// channels are written back, and the PCM must then be delivered in them.
bool mp3EncoderBegin(SampleFormatHeader* format, const char* outputPath)
{
    if (format == nullptr) {
        return false;
    }
    Mp3EncoderFormat wanted;
    wanted.rate = format->rate;
    wanted.bitsPerSample = format->bitsPerSample;
    wanted.channels = format->channels;
    wanted.frames = format->frames;
    const bool begun = mp3EncoderBegin(wanted, outputPath);
    if (begun) {
        format->rate = wanted.rate;
        format->channels = wanted.channels;
    }
    return begun;
}

// frames receives the chunk length even when no encoding is possible; an empty span is the sign of
// that.
std::span<int16_t> mp3EncoderInputBuffer(int32_t* frames)
{
    if (frames != nullptr) {
        *frames = MP3_CHUNK_FRAMES;
    }
    if (!encodingAvailable()) {
        return {};
    }
    return encodingSystem == MP3_SYSTEM_BLADE ? bladeEncoderInputBuffer(record->blade) : acmMp3InputBuffer();
}

// The caller fills the input buffer first and passes how many frames of it are sound. With 0 the
// buffer is encoded as it stands, without being cleared.
bool mp3EncoderEncode(int32_t frames)
{
    if (!encodingAvailable()) {
        return false;
    }
    const std::span<int16_t> input = mp3EncoderInputBuffer(nullptr);
    if (input.empty() || frames < 0 || frames > MP3_CHUNK_FRAMES) {
        return false;
    }
    if (frames > 0 && frames < MP3_CHUNK_FRAMES) {
        // The last piece of a sound: silence behind it, not the previous chunk.
        const std::size_t channels = input.size() / MP3_CHUNK_FRAMES;
        // The channel count follows from the buffer: 2304 values over 1152 frames are 2 channels,
        // so with 500 frames the silence starts at value 1000.
        std::fill(input.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(frames) * channels),
                  input.end(), int16_t{0});
    }
    return encodingSystem == MP3_SYSTEM_BLADE ? bladeEncoderEncode(record->blade) : acmMp3Encode();
}

// Goes to the system the encoding began on, even if another has been selected since.
// encodingSystem is kept; only mp3EncodersShutdown sets it back to 0.
bool mp3EncoderFinish()
{
    if (!encodingAvailable()) {
        return false;
    }
    return encodingSystem == MP3_SYSTEM_BLADE ? bladeEncoderFinish(record->blade) : acmMp3Finish();
}

std::string mp3EncoderOutputName()
{
    if (!encodingAvailable()) {
        return {};
    }
    return encodingSystem == MP3_SYSTEM_BLADE ? bladeEncoderOutputName(record->blade) : acmMp3OutputName();
}
