#pragma once
// System 1 of the MP3 encoder system: encoder libraries with the BladeEnc
// interface, loaded at run time from the program folder. Slot 1 takes a
// "blade" library, slot 2 a "lame" one (each tried as <name>enc.so, then
// <name>_enc.so); every loaded slot is one codec.
//
// Owned by the Mp3EncoderSystem and used by the thread that encodes; one
// encoding at a time. Holds the libraries until bladeEncodersUnload.

#include "platform/codecs/BladeEncApi.h"
#include "platform/DynamicLibrary.h"
#include "samples/Mp3EncoderFormat.h"
#include "samples/Mp3OutputFile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct BladeEncoderSlot {
    DynamicLibrary module;
    BeInitStreamFn initStream = nullptr;
    BeEncodeChunkFn encodeChunk = nullptr;
    BeDeinitStreamFn deinitStream = nullptr;
    BeCloseStreamFn closeStream = nullptr;
    BeVersionFn version = nullptr;
    BeVersion versionInfo{}; // filled at load, kept for information
    uint32_t loaded = 0;
    std::string fileName;    // without folder, e.g. "lame_enc.so"
};

struct BladeEncoderBinding {
    std::array<BladeEncoderSlot, 2> slots;
    BladeEncoderSlot* current = nullptr; // the selected codec's slot
    uint32_t samplesPerChannel = 0;      // of one chunk, from beInitStream
    uint32_t outputBufferSize = 0;       // from beInitStream
    uint32_t lastOutputBytes = 0;
    uint32_t bitrate = 0;                // kbit/s
    Mp3EncoderFormat format;             // of the running encoding
    BeStream stream = 0;                 // 0 when none
    BladeEncoderSlot* streamSlot = nullptr; // the library the open stream belongs to
    std::vector<uint8_t> output;         // at least 9216 bytes, more when the library asks
    std::array<int16_t, MP3_BUFFER_BYTES / 2> input{};
    Mp3OutputFile file;
};

// The fourteen bitrates (kbit/s) of every codec of system 1.
inline constexpr std::array<int32_t, 14> BLADE_BITRATES = {32, 40, 48, 56, 64, 80, 96, 112,
                                                           128, 160, 192, 224, 256, 320};

// Loads both slots from folder (with or without a trailing '/'); true when
// either loaded. Unloads whatever was loaded before.
[[nodiscard]] bool bladeEncodersLoad(BladeEncoderBinding& binding, std::string_view folder);
void bladeEncodersUnload(BladeEncoderBinding& binding);
// Tries folder/<firstName>enc.so then folder/<secondName>enc.so; a library
// lacking any of the five entry points leaves the slot empty.
[[nodiscard]] bool bladeEncoderLoadSlot(BladeEncoderSlot& slot, std::string_view folder,
                                        std::string_view firstName, std::string_view secondName);

[[nodiscard]] int32_t bladeEncoderCodecCount(const BladeEncoderBinding& binding);
// Codec numbers from 1; empty for a number out of range.
[[nodiscard]] std::string bladeEncoderCodecName(const BladeEncoderBinding& binding, int32_t codec);
// Refused (false) while a stream is open or for a number out of range.
[[nodiscard]] bool bladeEncoderSelectCodec(BladeEncoderBinding& binding, int32_t codec);
void bladeEncoderSetBitrate(BladeEncoderBinding& binding, int32_t kbits);

// 44100, 48000, 32000: the first not below rate, else the first within
// 10 000 000 Hz, else 0xFFFFFFFF (which no library accepts).
void bladeSnapSampleRate(Mp3EncoderFormat& format);
// The configuration record for a (snapped) format and bitrate.
[[nodiscard]] BeConfig bladeEncoderConfig(const Mp3EncoderFormat& format, uint32_t kbits);

// Starts a stream on the current slot and opens the output file (a temporary
// one when path is null). Changes format.rate to the rate encoded.
[[nodiscard]] bool bladeEncoderBegin(BladeEncoderBinding& binding, Mp3EncoderFormat& format,
                                     const char* path);
// Encodes one full input buffer and appends the bytes to the file.
[[nodiscard]] bool bladeEncoderEncode(BladeEncoderBinding& binding);
// Flushes, writes the last bytes and closes stream and file; false when the
// library or the file failed (the file is then incomplete).
[[nodiscard]] bool bladeEncoderFinish(BladeEncoderBinding& binding);
// The input buffer of the running encoding: 1152 frames of interleaved 16-bit
// PCM with its channel count (empty without a stream).
[[nodiscard]] std::span<int16_t> bladeEncoderInputBuffer(BladeEncoderBinding& binding);
[[nodiscard]] const std::string& bladeEncoderOutputName(const BladeEncoderBinding& binding);
