#pragma once
// System 2 of the MP3 encoder system: the MPEG Layer-3 drivers of the codec
// manager. Every driver that offers formats of tag 85 is one codec, with the
// bitrates of its formats; an encoding picks the driver format nearest the
// PCM format and the bitrate and converts 1152-frame chunks into an MP3 file.
//
// One state record behind a global pointer (null while system 2 is absent),
// created and destroyed with the Mp3EncoderSystem and used by the thread that
// encodes; one encoding at a time.

#include "platform/codecs/CodecManager.h"
#include "samples/Mp3EncoderFormat.h"
#include "samples/Mp3OutputFile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct AcmMp3Driver {
    CodecDriverId id = 0;
    CodecDriverDetails details;
    CodecDriverHandle handle = nullptr;
    std::vector<CodecFormatDetails> formats; // tag 85 only
};

struct AcmMp3DriverList {
    std::vector<AcmMp3Driver> drivers;
    // Of the running encoding:
    CodecDriverHandle encodingDriver = nullptr;
    CodecStreamHandle stream = nullptr;
    CodecStreamHeader header;
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
};

struct AcmMp3CodecFormat {
    std::string description;
    CodecWaveFormat format;
};

struct AcmMp3Codec {
    std::string name; // the driver's long name
    int32_t driverIndex = 0;
    int32_t formatCount = 0;
    std::vector<AcmMp3CodecFormat> formats;
};

struct AcmMp3Encoder {
    AcmMp3DriverList list;
    int32_t codecCount = 0;
    std::vector<AcmMp3Codec> codecs;
    Mp3OutputFile file;
    Mp3EncoderFormat format;    // of the running encoding, after the format choice
    int32_t selectedCodec = -1; // from 0
    int32_t bitrate = 0;        // bit/s
    int32_t chosenFormat = -1;  // index into the selected codec's formats
    uint32_t lastOutputBytes = 0;
    uint32_t firstChunk = 0;    // 1 from begin until the first conversion
    std::array<int16_t, MP3_BUFFER_BYTES / 2> input{};
};

// The state, null while system 2 is absent.
[[nodiscard]] AcmMp3Encoder* acmMp3Encoder();

// Lists the MPEG Layer-3 drivers (skipping those whose long name holds
// "Delrina" or "VoxWare"); false, with no state, when there are none.
[[nodiscard]] bool acmMp3Init();
void acmMp3Shutdown();

[[nodiscard]] int32_t acmMp3CodecCount();
// Codec numbers from 1, clamped into 1 to the count; empty without codecs.
[[nodiscard]] std::string acmMp3CodecName(int32_t codec);
// kbit/s, ascending, without duplicates; empty for a number out of range.
[[nodiscard]] std::vector<int32_t> acmMp3Bitrates(int32_t codec);
[[nodiscard]] bool acmMp3SelectCodec(int32_t codec);
void acmMp3SetBitrate(int32_t kbits);

// Picks the selected codec's format for format.rate, format.channels and
// bitsPerSecond; writes the chosen rate and channels into format and returns
// the format's index, or -1.
[[nodiscard]] int32_t acmMp3PickFormat(Mp3EncoderFormat& format, int32_t bitsPerSecond);

[[nodiscard]] bool acmMp3Begin(Mp3EncoderFormat& format, const char* path);
[[nodiscard]] bool acmMp3Encode();
// False when the last conversion or the file failed (the file is incomplete).
[[nodiscard]] bool acmMp3Finish();
// 1152 frames of interleaved 16-bit PCM of the running encoding (empty without one).
[[nodiscard]] std::span<int16_t> acmMp3InputBuffer();
[[nodiscard]] std::string acmMp3OutputName();
