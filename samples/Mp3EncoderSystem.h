#pragma once
// The one front through which the program writes MP3 files. Behind it stand
// system 1 "Blade / LAME" (encoder libraries loaded from the program folder)
// and system 2 "Windows ACM Codec" (the MPEG Layer-3 drivers of the codec
// manager), each with codecs numbered from 1 and a list of bitrates per
// codec, and the current choice of system, codec and bitrate.
//
// One record behind a global pointer, created by the sample pool at start-up
// and destroyed at exit. Used by whichever thread encodes (song save, sample
// compression); nothing here locks and callers never run two encodings at
// once. Encoding calls: mp3EncoderBegin, then per chunk fill
// mp3EncoderInputBuffer and call mp3EncoderEncode, then mp3EncoderFinish.

#include "samples/BladeEncoderBinding.h"
#include "samples/Mp3EncoderFormat.h"
#include "samples/SampleFormatHeader.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr int32_t MP3_SYSTEM_BLADE = 1;
inline constexpr int32_t MP3_SYSTEM_ACM = 2;
inline constexpr int32_t MP3_MAX_CODECS = 16;
inline constexpr int32_t MP3_DEFAULT_BITRATE = 128;

struct Mp3CodecBitrates {
    int32_t bitrateCount = 0;
    std::vector<int32_t> bitrates; // kbit/s
};

struct Mp3SystemInfo {
    int32_t codecCount = 0;
    uint32_t available = 0;
    std::array<Mp3CodecBitrates, MP3_MAX_CODECS> codecs;
    const char* name = "";
};

struct Mp3EncoderSystem {
    int32_t selectedSystem = 0; // 1 or 2, 0 before any selection
    int32_t selectedCodec = 0;
    int32_t selectedBitrate = 0; // kbit/s
    BladeEncoderBinding blade;
    std::array<Mp3SystemInfo, 2> systems;
};

// The record, null when not created.
[[nodiscard]] Mp3EncoderSystem* mp3EncoderSystem();

// Creates the record, loading system 1 from folder and listing system 2.
// False when folder is null or neither system is available (the record then
// still exists when folder was given, with both systems unavailable).
[[nodiscard]] bool mp3EncodersInit(const char* folder);
void mp3EncodersShutdown();

// Queries for the options dialog. Systems and codecs are numbered from 1.
[[nodiscard]] int32_t mp3EncoderSystemCount();
[[nodiscard]] std::string mp3EncoderSystemName(int32_t system);
[[nodiscard]] bool mp3EncoderSystemAvailable(int32_t system);
[[nodiscard]] int32_t mp3EncoderCodecCount(int32_t system);
[[nodiscard]] std::string mp3EncoderCodecName(int32_t system, int32_t codec);
[[nodiscard]] int32_t mp3EncoderBitrateCount(int32_t system, int32_t codec);
[[nodiscard]] int32_t mp3EncoderBitrate(int32_t system, int32_t codec, int32_t index);

// Stores the choice and selects codec and bitrate in the system. A system
// that is not available falls back to the other one when that is, and a
// codec number the system does not have falls back to its first codec.
void mp3EncoderSelect(int32_t system, int32_t codec, int32_t bitrate);

[[nodiscard]] int32_t mp3EncoderDefaultSystem();
[[nodiscard]] int32_t mp3EncoderDefaultCodec();
[[nodiscard]] int32_t mp3EncoderDefaultBitrate();

// Opens the output (a new temporary file when outputPath is null) and starts
// a stream for format's rate and channels on the selected system; the system
// may change format's rate (and system 2 its channels).
[[nodiscard]] bool mp3EncoderBegin(Mp3EncoderFormat& format, const char* outputPath);
// The same for the sound data header of songs and samples: its rate and
// channels are changed, its other fields are left alone.
[[nodiscard]] bool mp3EncoderBegin(SampleFormatHeader* format, const char* outputPath);
// 1152 frames of interleaved 16-bit PCM with the format's channel count;
// frames (when given) receives 1152. Empty without a running encoding.
[[nodiscard]] std::span<int16_t> mp3EncoderInputBuffer(int32_t* frames);
// Encodes the input buffer. frames 0 means a full buffer; fewer frames pad
// the rest of the buffer with silence first.
[[nodiscard]] bool mp3EncoderEncode(int32_t frames = 0);
// Flushes the encoder, writes the last bytes and closes the file; false when
// the encoder or the file failed, so the file is incomplete.
[[nodiscard]] bool mp3EncoderFinish();
[[nodiscard]] std::string mp3EncoderOutputName();
