#pragma once
// A small audio codec manager: a registry of codec drivers that convert PCM
// into compressed formats, with driver and format enumeration, stream open,
// header preparation and conversion. One MPEG Layer-3 driver on libmp3lame is
// built in; tests may add drivers of their own.
//
// Any thread may enumerate and open; one stream is used by one thread at a
// time. Handles returned by the open calls are owned by the caller until the
// matching close call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint32_t CODEC_MANAGER_VERSION = 0x04000000; // 4.00
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 85;
inline constexpr uint32_t WAVE_FORMAT_BASE_SIZE = 18; // a wave format without extra bytes

inline constexpr uint32_t CODEC_DRIVER_ENUM_NO_LOCAL = 0x40000000;
inline constexpr uint32_t CODEC_METRIC_MAX_SIZE_FORMAT = 50;
inline constexpr uint32_t CODEC_STREAM_NON_REALTIME = 4;
inline constexpr uint32_t CODEC_CONVERT_BLOCK_ALIGN = 0x04;
inline constexpr uint32_t CODEC_CONVERT_START = 0x10;
inline constexpr uint32_t CODEC_CONVERT_END = 0x20;

using CodecDriverId = uint32_t;

struct CodecWaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    std::vector<uint8_t> extra; // format-specific bytes after the base fields

    [[nodiscard]] uint32_t size() const { return WAVE_FORMAT_BASE_SIZE + static_cast<uint32_t>(extra.size()); }
};

struct CodecDriverDetails {
    std::string shortName;
    std::string longName;
    std::string copyright;
    uint32_t formatTagCount = 0;
};

struct CodecFormatDetails {
    uint32_t index = 0;
    uint16_t formatTag = 0;
    uint32_t support = 0;
    std::string description;
    CodecWaveFormat format;
};

// One conversion buffer pair. Sizes are in bytes; the used counts are set by
// each conversion.
struct CodecStreamHeader {
    uint8_t* source = nullptr;
    uint32_t sourceLength = 0;
    uint32_t sourceLengthUsed = 0;
    uint8_t* destination = nullptr;
    uint32_t destinationLength = 0;
    uint32_t destinationLengthUsed = 0;
    bool prepared = false;
};

// A running conversion inside a driver.
class CodecConversion {
public:
    virtual ~CodecConversion() = default;
    // Consumes header.sourceLength bytes and fills the destination; with
    // CODEC_CONVERT_END also flushes what the codec still holds.
    [[nodiscard]] virtual bool convert(CodecStreamHeader& header, uint32_t flags) = 0;
};

// A codec driver: its details, its formats, and conversions between them.
class CodecDriver {
public:
    virtual ~CodecDriver() = default;
    [[nodiscard]] virtual CodecDriverDetails details() const = 0;
    [[nodiscard]] virtual uint32_t maxFormatSize() const = 0;
    // Every format the driver can produce from the given PCM probe format.
    [[nodiscard]] virtual std::vector<CodecFormatDetails> formats(const CodecWaveFormat& probe) const = 0;
    // Null when the pair of formats is not supported.
    [[nodiscard]] virtual std::unique_ptr<CodecConversion> open(const CodecWaveFormat& source,
                                                                const CodecWaveFormat& destination) const = 0;
};

struct CodecDriverInstance;
struct CodecStream;
using CodecDriverHandle = CodecDriverInstance*;
using CodecStreamHandle = CodecStream*;

[[nodiscard]] uint32_t codecManagerVersion();

// Calls back with every registered driver, in order, until the callback
// returns false.
[[nodiscard]] bool codecDriverEnum(const std::function<bool(CodecDriverId)>& callback, uint32_t flags);
[[nodiscard]] bool codecDriverDetails(CodecDriverId id, CodecDriverDetails& details);
[[nodiscard]] bool codecDriverOpen(CodecDriverId id, CodecDriverHandle& handle);
void codecDriverClose(CodecDriverHandle handle);
// CODEC_METRIC_MAX_SIZE_FORMAT: the largest wave format of the driver, in bytes.
[[nodiscard]] bool codecMetrics(CodecDriverHandle handle, uint32_t metric, uint32_t& value);
// Calls back with each of the driver's formats until the callback returns false.
[[nodiscard]] bool codecFormatEnum(CodecDriverHandle handle, const CodecWaveFormat& probe,
                                   const std::function<bool(const CodecFormatDetails&)>& callback);

[[nodiscard]] bool codecStreamOpen(CodecStreamHandle& stream, CodecDriverHandle driver,
                                   const CodecWaveFormat& source, const CodecWaveFormat& destination,
                                   uint32_t flags);
[[nodiscard]] bool codecStreamPrepareHeader(CodecStreamHandle stream, CodecStreamHeader& header);
[[nodiscard]] bool codecStreamConvert(CodecStreamHandle stream, CodecStreamHeader& header, uint32_t flags);
[[nodiscard]] bool codecStreamUnprepareHeader(CodecStreamHandle stream, CodecStreamHeader& header);
void codecStreamClose(CodecStreamHandle stream);

// Registry changes, for tests: add a driver (after the others), remove one,
// and take the built-in driver out of or back into the list.
[[nodiscard]] CodecDriverId codecManagerAddDriver(std::shared_ptr<CodecDriver> driver);
void codecManagerRemoveDriver(CodecDriverId id);
void codecManagerSetBuiltInDriver(bool present);
