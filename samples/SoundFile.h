#pragma once
// Sound-file module: reads RIFF WAVE and AIFF / AIFF-C files and writes RIFF
// WAVE files of 8- or 16-bit PCM over buffered C streams.
//
// Plain procedural code with its own lower snake case names. Problems are
// reported as one line each on stderr ("tavelo 0.xx: <message>") and returned
// as null, 0 or false; the module never ends the program.
//
// Threads: a handle is used by one thread at a time; different handles (also
// on the same file) are independent. Ownership: a handle is owned by the
// module from wave_open / wave_create until wave_close frees it.
//
// Sample counts and positions are counted in single samples over all
// channels (frames x channels).

#include <cstdint>
#include <cstdio>

// Filled by wave_open, given to wave_create.
struct SoundFileFormat {
    uint32_t rate = 0;        // Hz
    uint8_t bits = 0;         // bits per sample
    uint8_t channels = 0;
    uint32_t count = 0;       // samples over all channels
    uint32_t formatIndex = 0; // row of soundFileFormats
};

struct SoundFile {
    FILE* file = nullptr;
    uint8_t bits = 0;
    int32_t bigEndian = 0;  // 1 for AIFF, 0 for RIFF
    int16_t offset = 0;     // subtracted on read, added on write (128 for 8-bit RIFF)
    int32_t count = 0;      // samples in the file (read) or written so far (write)
    int32_t position = 0;   // samples read or written so far
    int32_t mode = 0;       // 0 read, 1 write
    int32_t formatIndex = 0;
    int64_t dataOffset = 0; // file offset of the first sample
};

using SoundFileOpen = SoundFile* (*)(FILE* stream, SoundFileFormat* format);
using SoundFileCreate = SoundFile* (*)(FILE* stream, const SoundFileFormat* format);
using SoundFileFinish = bool (*)(SoundFile* sound);

struct SoundFileFormatEntry {
    const char* name;
    SoundFileOpen open;     // may be null
    SoundFileCreate create; // may be null
    SoundFileFinish finish; // may be null
};

inline constexpr int SOUND_FORMAT_AIFF = 0;
inline constexpr int SOUND_FORMAT_RIFF = 1;
inline constexpr int SOUND_FORMAT_COUNT = 2;

// Row 0 AIFF / AIFF-C (read only), row 1 RIFF WAVE; opening probes in this order.
extern const SoundFileFormatEntry soundFileFormats[SOUND_FORMAT_COUNT];

// Opens path for reading and fills format. On failure returns null and sets
// *error to 1 (cannot open) or 2 (no format accepts it); error may be null.
[[nodiscard]] SoundFile* wave_open(const char* path, SoundFileFormat* format, int* error);
// Creates path as a RIFF WAVE file (format->formatIndex must be 1) in write mode.
[[nodiscard]] SoundFile* wave_create(const char* path, const SoundFileFormat* format);
// Positions a read handle at sample index (0..count); false leaves it unchanged.
[[nodiscard]] bool wave_seek(SoundFile* sound, int32_t index);
// Reads up to n samples as 16-bit values (8-bit data as -128..127); returns how many.
[[nodiscard]] int32_t wave_read(SoundFile* sound, int16_t* buffer, int32_t n);
// Writes n samples from 16-bit values (8-bit files expect -128..127).
[[nodiscard]] bool wave_write(SoundFile* sound, const int16_t* buffer, int32_t n);
// Patches the sizes of a written file, closes it and frees the handle; false
// when a written file could not be completed.
[[nodiscard]] bool wave_close(SoundFile* sound);

// The probes: on success the stream stands at the first sample.
[[nodiscard]] SoundFile* riff_open(FILE* stream, SoundFileFormat* format);
[[nodiscard]] SoundFile* aiff_open(FILE* stream, SoundFileFormat* format);
[[nodiscard]] SoundFile* riff_create(FILE* stream, const SoundFileFormat* format);
[[nodiscard]] bool riff_finish(SoundFile* sound);

// "tavelo 0.xx: " + message + line feed on stderr.
[[gnu::format(printf, 1, 2)]] void print_error(const char* format, ...);
// malloc / fopen that report "malloc: out of memory" / "fopen %s: %s" on failure.
[[nodiscard]] void* safe_malloc(size_t size);
[[nodiscard]] FILE* safe_fopen(const char* path, const char* mode);
