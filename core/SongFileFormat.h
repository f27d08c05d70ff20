#pragma once

// Layout of the song file: a chunked little-endian container beginning with
// "RML " that holds "VER$", "SONG", "SMPS" and "BOXD" (the packed "SBOX" box
// records followed by the "ENVS" effect and envelope data). The records here
// are plain values written and read field by field, never as raw memory; the
// song writer and reader build on them. Reserved words are written as 0 and
// ignored when read.
//
// Every read function takes a bounded cursor over its chunk and checks each
// count and length against the bytes that remain before it is used: a damaged
// record yields false, never a read out of bounds or an oversized allocation.
// Plain functions without shared state; any thread.

#include "core/ChunkReader.h"
#include "core/ChunkWriter.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr char SONG_FILE_MAGIC[5] = "RML ";
inline constexpr char SONG_VERSION_TAG[5] = "VER$";
inline constexpr char SONG_CHUNK_TAG[5] = "SONG";
inline constexpr char SAMPLES_CHUNK_TAG[5] = "SMPS";
inline constexpr char BOX_DATA_CHUNK_TAG[5] = "BOXD";
inline constexpr char BOX_CHUNK_TAG[5] = "SBOX";
inline constexpr char ENVELOPE_CHUNK_TAG[5] = "ENVS";

// The writer's version text and its number; the reader accepts 104 to 106.
inline constexpr char SONG_FILE_VERSION_TEXT[5] = "1.06";
inline constexpr int SONG_FILE_VERSION = 106;
inline constexpr int SONG_FILE_OLDEST_VERSION = 104;

inline constexpr std::uint32_t SONG_FLAG_EMBEDDED = 1;     // samples embedded (VKS), else linked (VKP)
inline constexpr std::uint32_t SONG_FLAG_COMPRESSED = 2;   // embedded samples are MP3-compressed
inline constexpr std::uint32_t SONG_FLAG_PACKED = 4;       // box data packed in "BOXD"
// A flags value whose magnitude exceeds this marks the oldest layout.
inline constexpr std::int32_t SONG_FLAGS_OLDEST_LAYOUT = 128;

inline constexpr int SONG_FILE_MAX_TRACKS = 16;
inline constexpr std::uint32_t SONG_RECORD_FIXED_SIZE = 80;   // plus 4 per track
inline constexpr std::uint32_t BOX_RECORD_SIZE = 84;
inline constexpr std::uint32_t BOX_RECORD_SIZE_NO_OFFSET = 76;   // older files
inline constexpr std::uint32_t ENVELOPE_POINT_RECORD_SIZE = 16;
inline constexpr std::uint32_t SAMPLE_RECORD_HEADER_SIZE = 12;

// Limits the reader holds the "ENVS" data to.
inline constexpr std::uint32_t MAX_EFFECT_NAMES = 64;
inline constexpr std::uint32_t MAX_EFFECT_NAME_BYTES = 128;   // including the zero
inline constexpr std::uint32_t MAX_INSTANCE_VALUES = 32;
inline constexpr std::uint32_t MAX_INSTANCE_KNOBS = 12;

// "1.06" gives 106: digits, a point and the first two decimals, read exactly
// (no float conversion that could round 1.06 down to 105). Text that does not
// start with a digit gives 0.
[[nodiscard]] int parseSongVersionText(const std::array<char, 4>& text);

struct VersionRecord {
    std::array<char, 4> text{};
    std::uint32_t flags = 0;
};
// "VER$", 8, text, flags (16 bytes).
void writeVersionChunk(ChunkWriter& w, std::uint32_t flags);
[[nodiscard]] bool readVersionContent(ChunkReader& content, VersionRecord& out);

// Beat form and seconds of a position (24 bytes; word 12 is reserved).
struct TimeRecord {
    std::int32_t wholeBeats = 0;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
    double seconds = 0.0;
};
void writeTimeRecord(ChunkWriter& w, const TimeRecord& r);
[[nodiscard]] bool readTimeRecord(ChunkReader& r, TimeRecord& out);

// Content of "SONG" (80 + 4 x trackCount bytes).
struct SongRecord {
    std::int32_t trackCount = SONG_FILE_MAX_TRACKS;
    double bpm = 125.0;
    std::array<std::int32_t, SONG_FILE_MAX_TRACKS> firstBoxIndex{};
    double lowerLimit = 0.0, upperLimit = 0.0;
    double viewStart = 0.0, viewEnd = 0.0;
    double leftMarker = 0.0, rightMarker = 0.0;
    std::uint32_t loopOn = 0;
    std::int32_t firstVisibleTrack = 0;
    std::int32_t visibleTrackCount = SONG_FILE_MAX_TRACKS;
    float grid = 8.0f;
    std::int32_t gainQ15 = 16384;
    bool hasGain = true;   // files written before the gain existed end after the grid
};
[[nodiscard]] std::uint32_t songRecordSize(std::int32_t trackCount);
// "SONG", size, record.
void writeSongChunk(ChunkWriter& w, const SongRecord& r);
// False when the track count lies outside 0..16 or the content is short.
[[nodiscard]] bool readSongContent(ChunkReader& content, SongRecord& out);

// One box (84 bytes, 76 in older files without `offset`).
struct BoxRecord {
    TimeRecord start, end;
    std::uint32_t anchoredInSeconds = 1;
    double speed = 1.0;
    double offset = 0.0;
    std::int32_t sampleIndex = -1;
    std::uint32_t selected = 0;
    std::int32_t pitch = 0;
    std::uint32_t next = 0;   // global index of this record + 1 when the track has another box
};
void writeBoxRecord(ChunkWriter& w, const BoxRecord& r);
[[nodiscard]] bool readBoxRecord(ChunkReader& r, std::uint32_t recordSize, BoxRecord& out);
[[nodiscard]] std::uint32_t boxChunkSize(std::size_t boxCount);   // whole chunk, header included
// "SBOX", 84 x n + 4, 84, records.
void writeBoxChunk(ChunkWriter& w, std::span<const BoxRecord> boxes);
// Reads the record size at the start of the content (84 or 76, else false).
[[nodiscard]] bool readBoxChunkRecordSize(ChunkReader& content, std::uint32_t& recordSize);

// "ENVS" name table: effect names, each once, then the owner count.
struct EffectNameTable {
    std::vector<std::string> names;
    std::uint32_t ownerCount = 0;
};
[[nodiscard]] std::uint32_t effectNameTableSize(const EffectNameTable& t);
void writeEffectNameTable(ChunkWriter& w, const EffectNameTable& t);
// Reads nameCount (at most 64), the names (each up to 128 bytes with its zero),
// the owner count; the word after it is skipped.
[[nodiscard]] bool readEffectNameTable(ChunkReader& r, EffectNameTable& out);

struct EnvelopePointRecord {
    double time = 0.0;
    float value = 0.0f;
};
struct InstanceRecord {
    std::uint32_t nameIndex = 0;
    std::vector<std::uint32_t> values;                          // raw f32 bits
    std::vector<std::vector<EnvelopePointRecord>> envelopes;    // per knob, header node first
    std::uint32_t enabled = 0;
};
struct EffectEntry {
    std::int32_t owner = 0;   // global box index, or -(track + 1) for a track's own chain
    std::vector<InstanceRecord> instances;
};
[[nodiscard]] std::uint32_t effectEntrySize(const EffectEntry& e);
void writeEffectEntry(ChunkWriter& w, const EffectEntry& e);
// False when a name index is not below nameCount, a count passes the limits
// above or the bytes that remain.
[[nodiscard]] bool readEffectEntry(ChunkReader& r, std::uint32_t nameCount, EffectEntry& out);

// Whole "ENVS" chunk: tag, size, name table size, name table, entries + name
// table size, entries.
[[nodiscard]] std::uint32_t envelopeChunkSize(const EffectNameTable& t, std::span<const EffectEntry> entries);
void writeEnvelopeChunk(ChunkWriter& w, const EffectNameTable& t, std::span<const EffectEntry> entries);
// Reads up to the first entry: the name table and the word after it.
[[nodiscard]] bool readEnvelopeHeader(ChunkReader& content, EffectNameTable& out);

// Frame of one "SMPS" record; the body (storedSize bytes) belongs to the sample.
struct SampleRecordHeader {
    std::uint32_t kind = 0;
    std::uint32_t storeId = 0;
    std::uint32_t storedSize = 0;
};
void writeSampleRecordHeader(ChunkWriter& w, const SampleRecordHeader& h);
// False when the body would run past the chunk.
[[nodiscard]] bool readSampleRecordHeader(ChunkReader& r, SampleRecordHeader& out);

// Format of stored sound data (16 bytes): rate, bits, channels, a zero
// 16-bit word, frames, data type (1 PCM, 32 MP3). Reading refuses MP3 data
// whose header gives another width than the decoder's.
struct StoredSampleFormat {
    std::uint32_t rate = 0;
    std::uint8_t bits = 0;
    std::uint8_t channels = 0;
    std::uint32_t frames = 0;
    std::uint32_t dataType = 0;
};
inline constexpr std::uint32_t STORED_SAMPLE_FORMAT_SIZE = 16;
inline constexpr std::uint32_t STORED_DATA_MP3 = 32;
// MP3 data decodes to 16-bit values: its header says 16 bits.
inline constexpr std::uint8_t STORED_MP3_BITS = 16;
void writeStoredSampleFormat(ChunkWriter& w, const StoredSampleFormat& f);
[[nodiscard]] bool readStoredSampleFormat(ChunkReader& r, StoredSampleFormat& out);

// Version 1.04 "SMPS" content after the count, samples linked: `count` u32
// path lengths, then the paths back to back, each zero-terminated within its
// length. The count is checked against the bytes left before anything is
// allocated.
[[nodiscard]] bool readV104LinkedPaths(ChunkReader& content, std::uint32_t count, std::vector<std::string>& paths);

// One version 1.04 embedded sample: u32 entry size (counting itself), u32 name
// length, the name, the format, two u32 values when compressed, then
// entrySize - (name length without its zero) - 25 bytes of data. `data` is a
// cursor over the data; the content cursor moves past it.
struct V104EmbeddedEntry {
    std::string name;
    StoredSampleFormat format;
    std::uint32_t firstSoundFrame = 0;
    std::uint32_t alignFlag = 0;
    ChunkReader data;
};
[[nodiscard]] bool readV104EmbeddedEntry(ChunkReader& content, bool compressed, V104EmbeddedEntry& out);

// "BOXD": packed length + 4, unpacked length, packed bytes.
[[nodiscard]] std::size_t packedBoxDataChunkBound(std::size_t unpackedLength);
[[nodiscard]] bool writePackedBoxData(ChunkWriter& w, std::span<const std::uint8_t> unpacked);

enum class BoxDataStatus { Ok, Corrupt, NoMemory };
// Unpacks the content of a "BOXD" chunk. An unpacked length larger than the
// packed bytes can possibly produce, or above `maxUnpacked`, is Corrupt (with
// nothing unpacked); NoMemory only when the buffers cannot be had.
[[nodiscard]] BoxDataStatus readPackedBoxData(ChunkReader& content, std::vector<std::uint8_t>& unpacked,
                                              std::size_t maxUnpacked);
