/*
 * Reads and writes 8- and 16-bit PCM sound files through handles that carry the state from call to
 * call. Opening tries the probes of the format table in turn; the one that accepts walks the
 * chunks, fills the format and leaves the stream at the first sample, and that place becomes the
 * handle's data offset. Reads work out their own file offset from the handle's position, so a seek
 * only changes a number, while writes append through the C stream. Creating writes a header with
 * placeholder sizes that closing patches from the samples written, so a written file is complete
 * only after a successful close.
 */
#include "samples/SoundFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

constexpr const char* PROGRAM_NAME = "tavelo 0.xx";

// The RIFF size fields are 32 bits: data beyond this would wrap them.
constexpr uint64_t RIFF_MAX_DATA_BYTES = 0xFFFFFFFFull - 36;
// Handles keep counts and positions in int32_t, so a longer file is cut to this many samples on
// reading and a longer write is refused.
constexpr int64_t MAX_SAMPLES = std::numeric_limits<int32_t>::max();

// Callers must print the returned pointer, not buffer, and keep buffer alive until then.
const char* errorText(int code, char* buffer, size_t size)
{
    // GNU strerror_r: thread-safe, returns the text (not always in buffer).
    return strerror_r(code, buffer, size);
}

// A short read counts as failure, though the stream may have moved and p may be partly filled.
bool readBytes(FILE* f, void* p, size_t n) { return std::fread(p, 1, n, f) == n; }

// Up to n bytes at a file offset, without the stream's buffer or position:
// the bytes read (fewer at the end of the file), or -1 with errno set. A
// block read is then one system call and one copy.
int64_t readAt(FILE* f, void* p, size_t n, int64_t offset)
{
    const int fd = fileno(f);
    if (fd < 0) {
        // A stream without a descriptor (in memory): through the stream.
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return -1;
        const size_t got = std::fread(p, 1, n, f);
        // A short count is an error only when the stream's error flag is set; otherwise it is the
        // end of the data.
        return got < n && std::ferror(f) ? -1 : int64_t(got);
    }
    size_t done = 0;
    // pread may return fewer bytes than asked before the end of the file, so only a result of 0 is
    // taken as the end.
    while (done < n) {
        const ssize_t got = pread(fd, static_cast<uint8_t*>(p) + done, n - done, static_cast<off_t>(offset) + off_t(done));
        // A signal arrived before anything was transferred, so the same offset is simply tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        // Bytes already read are handed over and the error is dropped for now; if it lasts, the
        // next call starting there meets it.
        if (got < 0) return done > 0 ? int64_t(done) : -1;
        if (got == 0) break;
        done += size_t(got);
    }
    return int64_t(done);
}

// Built from single bytes, so the result does not depend on the host's byte order: 0x34 0x12 gives
// 0x1234. On failure *v keeps its old value.
bool readLe16(FILE* f, uint16_t* v)
{
    uint8_t b[2];
    if (!readBytes(f, b, 2)) return false;
    *v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

// Each byte is widened before its shift, so a top byte of 0x80 or more never lands in the sign bit
// of an int.
bool readLe32(FILE* f, uint32_t* v)
{
    uint8_t b[4];
    if (!readBytes(f, b, 4)) return false;
    *v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

// High byte first, as AIFF stores its fields: 0x12 0x34 gives 0x1234.
bool readBe16(FILE* f, uint16_t* v)
{
    uint8_t b[2];
    if (!readBytes(f, b, 2)) return false;
    *v = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool readBe32(FILE* f, uint32_t* v)
{
    uint8_t b[4];
    if (!readBytes(f, b, 4)) return false;
    *v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

// True means only that the stream took the bytes; a disk error may show up later, at the flush or
// close.
bool writeLe16(FILE* f, uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return std::fwrite(b, 1, 2, f) == 2;
}

bool writeLe32(FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return std::fwrite(b, 1, 4, f) == 4;
}

// 80-bit IEEE 754 extended, big-endian (AIFF sample rate).
double readExtended(const uint8_t b[10])
{
    // The top bit of the first byte is the sign; the other 15 bits are the exponent, biased by
    // 16383.
    const int exponent = ((b[0] & 0x7F) << 8) | b[1];
    const uint32_t hi = (uint32_t(b[2]) << 24) | (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 8) | b[5];
    const uint32_t lo = (uint32_t(b[6]) << 24) | (uint32_t(b[7]) << 16) | (uint32_t(b[8]) << 8) | b[9];
    double value;
    if (exponent == 0 && hi == 0 && lo == 0) {
        value = 0.0;
    } else if (exponent == 0x7FFF) {
        // Infinity and NaN share this exponent and both become infinite here, which aiff_open then
        // turns down as a rate.
        value = HUGE_VAL;
    } else {
        const int e = exponent - 16383;
        // The mantissa has an explicit integer bit on top, so the highest bit of hi weighs 2^e.
        // For 44100 Hz the bytes 40 0E AC 44 and zeros give e = 16398 - 16383 = 15, and 0xAC440000
        // scaled by 2^-16 is 44100.
        value = std::ldexp(double(hi), e - 31) + std::ldexp(double(lo), e - 63);
    }
    return (b[0] & 0x80) ? -value : value;
}

// A successful seek also clears the end-of-file state, so a probe can go on after reading up to
// the end.
bool seekTo(FILE* f, int64_t offset) { return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0; }

// Size of the stream in bytes, -1 when it cannot be measured. Keeps the position.
int64_t streamSize(FILE* f)
{
    const off_t here = ftello(f);
    // Measuring needs a seekable stream; a pipe fails here, and the probes then reject it.
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(f);
    if (fseeko(f, here, SEEK_SET) != 0) return -1;
    return size;
}

// Chunks of odd size are followed by a zero pad byte in standard files; files
// that leave it out continue directly with the next tag, which never starts
// with a zero byte.
int64_t nextChunk(FILE* f, int64_t pos, uint32_t size, int64_t end)
{
    // The 8 bytes are the tag and the size field. In 64 bits a size near 4 GiB cannot wrap, and
    // each step moves at least 8 bytes forward, so the walk ends.
    int64_t next = pos + 8 + int64_t(size);
    // A chunk at 12 with size 5 ends at 25: a zero byte there puts the next chunk at 26, any other
    // byte leaves it at 25. The check moves the stream, so callers seek before they read on.
    if ((size & 1) && next < end && seekTo(f, next)) {
        uint8_t pad;
        if (readBytes(f, &pad, 1) && pad == 0) ++next;
    }
    return next;
}

// Tag read failure at a chunk boundary, reported as the probes do.
void reportChunkReadFailure(const char* probe, FILE* f)
{
    // Must be called straight after the failed read, while errno still belongs to it.
    if (std::ferror(f)) {
        char buffer[128];
        print_error("%s: bad format: error encountered where chunk expected: %s", probe,
                    errorText(errno, buffer, sizeof buffer));
    } else {
        print_error("%s: bad format: EOF encountered where chunk expected", probe);
    }
}

// Limits shared by both probes: what the rest of the program can read.
bool checkPcmShape(const char* probe, uint32_t bits, uint32_t channels, uint64_t rate)
{
    if (bits != 8 && bits != 16) {
        print_error("%s: bad format: only 8-bit and 16-bit audio supported", probe);
        return false;
    }
    if (channels < 1 || channels > 2) {
        print_error("%s: bad format: only mono and stereo audio supported", probe);
        return false;
    }
    // The rate arrives in 64 bits so that both probes can share the test; a rate of 0 is how
    // aiff_open passes on an unusable value.
    if (rate < 1 || rate > uint64_t(MAX_SAMPLES)) {
        print_error("%s: bad format: sample rate out of range", probe);
        return false;
    }
    return true;
}

// Samples that the file really holds from dataStart, at most `wanted`
// (counted in samples, not bytes).
int64_t samplesInFile(int64_t fileSize, int64_t dataStart, uint64_t wanted, int bytes)
{
    // A start beyond the end of the file gives 0, and a cut-off last sample is dropped. With
    // 16-bit data from 44 in a file of 1044 bytes this is 500, even if the header claims 2000.
    const int64_t available = std::max<int64_t>(0, fileSize - dataStart) / bytes;
    const uint64_t count = std::min<uint64_t>(wanted, uint64_t(available));
    return int64_t(std::min<uint64_t>(count, uint64_t(MAX_SAMPLES)));
}

// Allocated with malloc because wave_close releases it with free. Only the byte order and offset
// are set here; wave_open and wave_create fill in the rest, including the stream.
SoundFile* newHandle(int32_t bigEndian, int16_t offset)
{
    void* memory = safe_malloc(sizeof(SoundFile));
    if (!memory) return nullptr;
    auto* sound = static_cast<SoundFile*>(memory);
    *sound = SoundFile{};
    sound->bigEndian = bigEndian;
    sound->offset = offset;
    return sound;
}

int bytesPerSample(uint32_t bits) { return int((bits + 7) / 8); }

// Tail of the KSDATAFORMAT_SUBTYPE GUIDs after the 16-bit format code.
constexpr uint8_t SUBTYPE_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

}  // namespace

// The row numbers must match the SOUND_FORMAT constants, since handles and formats store them as
// formatIndex. The null create of the AIFF row is what makes wave_create refuse it.
const SoundFileFormatEntry soundFileFormats[SOUND_FORMAT_COUNT] = {
    {"AIFF", aiff_open, nullptr, nullptr},
    {"RIFF WAVE", riff_open, riff_create, riff_finish},
};

void print_error(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, message);
}

void* safe_malloc(size_t size)
{
    void* p = std::malloc(size);
    if (!p) print_error("malloc: out of memory");
    return p;
}

FILE* safe_fopen(const char* path, const char* mode)
{
    FILE* f = std::fopen(path, mode);
    if (!f) {
        char buffer[128];
        print_error("fopen %s: %s", path, errorText(errno, buffer, sizeof buffer));
    }
    return f;
}

// A stream that does not begin as RIFF WAVE is turned down without a message, as another probe may
// take it. The chunks are only collected during the walk and judged after it, so format and data
// may come in either order, and of repeated chunks the last one counts.
SoundFile* riff_open(FILE* stream, SoundFileFormat* format)
{
    char tag[4];
    uint32_t size = 0;
    if (!readBytes(stream, tag, 4) || std::memcmp(tag, "RIFF", 4) != 0) return nullptr;
    if (!readLe32(stream, &size)) return nullptr;
    if (!readBytes(stream, tag, 4) || std::memcmp(tag, "WAVE", 4) != 0) return nullptr;
    const int64_t fileSize = streamSize(stream);
    if (fileSize < 0) return nullptr;

    // The walk never leaves the file, whatever the size fields claim.
    const int64_t end = std::min<int64_t>(int64_t(size) + 8, fileSize);
    bool haveFormat = false, haveData = false, formatShort = false;
    uint16_t formatTag = 0, channels = 0, bits = 0;
    uint32_t rate = 0, dataSize = 0;
    int64_t dataPos = 0;
    // The first chunk follows the 12 bytes of RIFF tag, size and WAVE tag.
    for (int64_t pos = 12; pos < end;) {
        uint32_t chunkSize = 0;
        // Each round seeks first, because reading a chunk and testing for a pad byte leave the
        // stream in varying places. A file that ends less than 8 bytes after pos fails the whole
        // open.
        if (!seekTo(stream, pos) || !readBytes(stream, tag, 4) || !readLe32(stream, &chunkSize)) {
            reportChunkReadFailure("riff_open", stream);
            return nullptr;
        }
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            haveFormat = true;
            uint32_t skip32;
            uint16_t skip16;
            // The fields are read in file order and the chain stops at the first failure. The two
            // skipped ones, byte rate and block alignment, follow from the others and are not
            // needed.
            formatShort = chunkSize < 16 || !readLe16(stream, &formatTag) || !readLe16(stream, &channels) ||
                          !readLe32(stream, &rate) || !readLe32(stream, &skip32) || !readLe16(stream, &skip16) ||
                          !readLe16(stream, &bits);
            if (!formatShort && formatTag == WAVE_FORMAT_EXTENSIBLE) {
                // Extensible header holding plain integer PCM counts as PCM.
                uint16_t extraSize = 0, validBits = 0, code = 0;
                uint32_t mask = 0;
                uint8_t tail[14];
                // The extension's 22 bytes after the 18 of the basic header and its length field
                // make the 40. If one condition fails, the tag stays extensible and is refused
                // after the walk; so is 16-bit data with only 12 valid bits.
                if (chunkSize >= 40 && readLe16(stream, &extraSize) && extraSize >= 22 &&
                    readLe16(stream, &validBits) && readLe32(stream, &mask) && readLe16(stream, &code) &&
                    readBytes(stream, tail, sizeof tail) && code == WAVE_FORMAT_PCM &&
                    std::memcmp(tail, SUBTYPE_TAIL, sizeof tail) == 0 && validBits == bits)
                    formatTag = WAVE_FORMAT_PCM;
            }
        } else if (std::memcmp(tag, "data", 4) == 0) {
            haveData = true;
            dataSize = chunkSize;
            // Only the place is noted; the samples stay unread until wave_read.
            dataPos = pos + 8;
        }
        pos = nextChunk(stream, pos, chunkSize, end);
    }

    if (!haveFormat) {
        print_error("riff_open: bad format: format chunk not found");
        return nullptr;
    }
    if (!haveData) {
        print_error("riff_open: bad format: data chunk not found");
        return nullptr;
    }
    if (formatShort) {
        print_error("riff_open: bad format: format chunk too short");
        return nullptr;
    }
    if (formatTag != WAVE_FORMAT_PCM) {
        print_error("riff_open: bad format: only PCM data is supported");
        return nullptr;
    }
    if (!checkPcmShape("riff_open", bits, channels, rate)) return nullptr;

    // The data chunk's size is in bytes; chunks after it are no samples.
    const int bytes = bytesPerSample(bits);
    // A data size of 176400 bytes in 16 bits is 88200 samples, which is 44100 stereo frames. A
    // size larger than the file is cut to what is there.
    const int64_t count = samplesInFile(fileSize, dataPos, dataSize / uint32_t(bytes), bytes);
    if (!seekTo(stream, dataPos)) return nullptr;
    // 8-bit WAVE data is unsigned with silence at 128, hence the offset; 16-bit data is already
    // signed. The handle is made last, so the failures above have nothing to free.
    SoundFile* sound = newHandle(0, bits <= 8 ? 128 : 0);
    if (!sound) return nullptr;
    format->bits = uint8_t(bits);
    format->rate = rate;
    format->channels = uint8_t(channels);
    format->count = uint32_t(count);
    return sound;
}

// The same walk as riff_open with big-endian fields, and again the last of repeated chunks counts.
// Unlike there, a common chunk that cannot be read in full ends the open at once.
SoundFile* aiff_open(FILE* stream, SoundFileFormat* format)
{
    char tag[4];
    uint32_t size = 0;
    if (!readBytes(stream, tag, 4) || std::memcmp(tag, "FORM", 4) != 0) return nullptr;
    if (!readBe32(stream, &size)) return nullptr;
    if (!readBytes(stream, tag, 4)) return nullptr;
    const bool aifc = std::memcmp(tag, "AIFC", 4) == 0;
    if (!aifc && std::memcmp(tag, "AIFF", 4) != 0) return nullptr;
    const int64_t fileSize = streamSize(stream);
    if (fileSize < 0) return nullptr;

    const int64_t end = std::min<int64_t>(int64_t(size) + 8, fileSize);
    bool haveCommon = false, haveSound = false;
    uint16_t channels = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0.0;
    // Plain AIFF has no compression field, so it passes the later test with this default; only
    // AIFF-C overwrites it.
    char compression[4] = {'N', 'O', 'N', 'E'};
    int64_t soundStart = 0;
    for (int64_t pos = 12; pos < end;) {
        uint32_t chunkSize = 0;
        if (!seekTo(stream, pos) || !readBytes(stream, tag, 4) || !readBe32(stream, &chunkSize)) {
            reportChunkReadFailure("aiff_open", stream);
            return nullptr;
        }
        if (std::memcmp(tag, "COMM", 4) == 0) {
            uint8_t extended[10];
            if (!readBe16(stream, &channels) || !readBe32(stream, &frames) || !readBe16(stream, &bits) ||
                !readBytes(stream, extended, 10) || (aifc && !readBytes(stream, compression, 4))) {
                print_error("aiff_open: bad format: EOF encountered in common chunk");
                return nullptr;
            }
            rate = readExtended(extended);
            haveCommon = true;
        } else if (std::memcmp(tag, "SSND", 4) == 0) {
            uint32_t offset = 0, blockSize = 0;
            if (readBe32(stream, &offset) && readBe32(stream, &blockSize)) {
                haveSound = true;
                // The samples follow 16 bytes of tag, size, offset and block size, plus the
                // offset: a chunk at 38 with offset 0 has its first sample at 54.
                soundStart = pos + 16 + int64_t(offset);
            }
        }
        pos = nextChunk(stream, pos, chunkSize, end);
    }

    if (!haveCommon) {
        print_error("aiff_open: bad format: did not find common chunk");
        return nullptr;
    }
    if (!haveSound) {
        print_error("aiff_open: bad format: did not find sound data chunk");
        return nullptr;
    }
    if (std::memcmp(compression, "NONE", 4) != 0) {
        print_error("aiff_open: bad format: compressed AIFF-C files not supported");
        return nullptr;
    }
    // Truncation toward zero; NaN, infinity and negative rates fall out of range.
    const uint64_t wholeRate = (rate >= 1.0 && rate < 4294967296.0) ? uint64_t(rate) : 0;
    if (!checkPcmShape("aiff_open", bits, channels, wholeRate)) return nullptr;

    // The file counts frames and the handle single samples, so 1000 stereo frames become 2000. The
    // product is formed in 64 bits, as it can exceed 32.
    const int64_t count = samplesInFile(fileSize, soundStart, uint64_t(frames) * channels, bytesPerSample(bits));
    // The offset may point beyond the file; the count is then 0 and the stream is put at the end
    // instead.
    if (!seekTo(stream, std::min(soundStart, fileSize))) return nullptr;
    // AIFF stores 8-bit samples signed, so no offset is needed for either width.
    SoundFile* sound = newHandle(1, 0);
    if (!sound) return nullptr;
    format->rate = uint32_t(wholeRate);
    format->bits = uint8_t(bits);
    format->channels = uint8_t(channels);
    format->count = uint32_t(count);
    return sound;
}

SoundFile* wave_open(const char* path, SoundFileFormat* format, int* error)
{
    FILE* stream = safe_fopen(path, "rb");
    if (!stream) {
        if (error) *error = 1;
        return nullptr;
    }
    SoundFile* sound = nullptr;
    for (int row = 0; row < SOUND_FORMAT_COUNT && !sound; ++row) {
        if (!soundFileFormats[row].open) continue;
        // Set before each try, so after a success it names the row that accepted the file.
        format->formatIndex = uint32_t(row);
        sound = soundFileFormats[row].open(stream, format);
        // A probe that refuses has already moved the stream, and the next one expects to start at
        // byte 0.
        if (!sound && fseeko(stream, 0, SEEK_SET) != 0) break;
    }
    // Relies on the probe having left the stream at the first sample.
    const off_t dataOffset = sound ? ftello(stream) : -1;
    if (!sound || dataOffset < 0) {
        // The handle does not hold the stream yet, so the two are released separately; sound may
        // be null here.
        std::free(sound);
        std::fclose(stream);
        if (error) *error = 2;
        return nullptr;
    }
    sound->file = stream;
    sound->bits = format->bits;
    sound->formatIndex = int32_t(format->formatIndex);
    sound->count = int32_t(format->count);
    sound->position = 0;
    sound->mode = 0;
    sound->dataOffset = dataOffset;
    return sound;
}

SoundFile* riff_create(FILE* stream, const SoundFileFormat* format)
{
    // Bytes per frame: 16-bit stereo gives 2 * 2 = 4, and at 44100 Hz a byte rate of 176400.
    const uint32_t blockAlign = uint32_t(bytesPerSample(format->bits)) * format->channels;
    // The header is 44 bytes long, with the two placeholder sizes at offsets 4 and 40. riff_finish
    // patches exactly these places, so a change of layout must be made in both.
    const bool ok = std::fwrite("RIFF", 1, 4, stream) == 4 && writeLe32(stream, 0xDEADBEEF) &&
                    std::fwrite("WAVEfmt ", 1, 8, stream) == 8 && writeLe32(stream, 16) &&
                    writeLe16(stream, WAVE_FORMAT_PCM) && writeLe16(stream, format->channels) &&
                    writeLe32(stream, format->rate) && writeLe32(stream, blockAlign * format->rate) &&
                    writeLe16(stream, uint16_t(blockAlign)) && writeLe16(stream, format->bits) &&
                    std::fwrite("data", 1, 4, stream) == 4 && writeLe32(stream, 0xDEADBEEF);
    if (!ok) {
        char buffer[128];
        print_error("wave_write: write error: %s", errorText(errno, buffer, sizeof buffer));
        return nullptr;
    }
    return newHandle(0, format->bits <= 8 ? 128 : 0);
}

bool riff_finish(SoundFile* sound)
{
    // wave_close calls this for read handles too, which have nothing to patch.
    if (sound->mode != 1) return true;
    const uint32_t dataBytes = uint32_t(bytesPerSample(sound->bits)) * uint32_t(sound->count);
    // The RIFF size leaves out the file's first 8 bytes, so it is the data plus 44 - 8 = 36. After
    // 1000 16-bit samples, 2036 goes to offset 4 and 2000 to offset 40. The limit in wave_write
    // keeps the sum within 32 bits, and the last flush brings write errors out here.
    const bool ok = std::fflush(sound->file) == 0 && seekTo(sound->file, 4) && writeLe32(sound->file, dataBytes + 36) &&
                    seekTo(sound->file, 40) && writeLe32(sound->file, dataBytes) && std::fflush(sound->file) == 0;
    if (!ok) {
        char buffer[128];
        print_error("wave_write: write error: %s", errorText(errno, buffer, sizeof buffer));
    }
    return ok;
}

SoundFile* wave_create(const char* path, const SoundFileFormat* format)
{
    const uint32_t row = format->formatIndex;
    // Tested before the file is opened, since opening for writing would empty an existing one.
    if (row >= SOUND_FORMAT_COUNT || !soundFileFormats[row].create) return nullptr;
    FILE* stream = safe_fopen(path, "wb");
    if (!stream) return nullptr;
    SoundFile* sound = soundFileFormats[row].create(stream, format);
    if (!sound) {
        std::fclose(stream);
        return nullptr;
    }
    sound->file = stream;
    sound->bits = format->bits;
    sound->formatIndex = int32_t(row);
    sound->count = 0;
    sound->position = 0;
    sound->mode = 1;
    sound->dataOffset = ftello(stream);
    return sound;
}

bool wave_seek(SoundFile* sound, int32_t index)
{
    if (sound->mode != 0) {
        print_error("wave_seek: seek only supported for files opened in read mode");
        return false;
    }
    // An index equal to count is allowed: it is the end, where the next read returns 0.
    if (index < 0 || index > sound->count) {
        print_error("wave_seek: attempting to position out of file");
        return false;
    }
    // Reads go to their offset themselves: the position is all a seek moves.
    sound->position = index;
    return true;
}

int32_t wave_read(SoundFile* sound, int16_t* buffer, int32_t n)
{
    if (sound->mode != 0 || n <= 0) return 0;
    // Limits the request to the samples left, so reading never runs into chunks that follow the
    // data. At the end this gives 0.
    n = std::min(n, sound->count - sound->position);
    if (n <= 0) return 0;
    if (sound->bits != 8 && sound->bits != 16) {
        print_error("wave_read: only 8-bit and 16-bit audio supported");
        return 0;
    }
    const int bytes = sound->bits / 8;
    // Position 1000 in a 16-bit file whose data starts at 44 is byte 2044.
    int64_t at = sound->dataOffset + int64_t(bytes) * sound->position;
    auto readError = [] {
        char text[128];
        print_error("wave_read: read error: %s", errorText(errno, text, sizeof text));
    };
    if constexpr (std::endian::native == std::endian::little) {
        if (bytes == 2 && !sound->bigEndian) {
            // Little-endian 16-bit data is the buffer's own form: one read
            // straight into it (one system call for a whole cache block).
            const int64_t read = readAt(sound->file, buffer, size_t(n) * 2, at);
            if (read < 0) readError();
            // An error counts as no samples, and half a sample at the end is dropped.
            const int32_t got = int32_t(std::max<int64_t>(read, 0) / 2);
            if (sound->offset != 0)
                for (int32_t i = 0; i < got; ++i) buffer[i] = int16_t(uint16_t(uint16_t(buffer[i]) - sound->offset));
            // Only whole samples delivered move the position, so the next read starts at the first
            // one not yet returned.
            sound->position += got;
            return got;
        }
    }
    uint8_t raw[8192];
    // A piece is 8192 samples of 8 bits or 4096 of 16 bits; whole samples only, so none is split
    // between pieces.
    const int32_t perPiece = int32_t(sizeof raw) / bytes;
    int32_t done = 0;
    while (done < n) {
        const int32_t want = std::min(perPiece, n - done);
        const int64_t read = readAt(sound->file, raw, size_t(want) * size_t(bytes), at);
        if (read < 0) readError();
        const int32_t got = int32_t(std::max<int64_t>(read, 0) / bytes);
        at += int64_t(got) * bytes;
        int16_t* out = buffer + done;
        if (bytes == 1) {
            // The difference wraps to a byte and is then taken as signed: with offset 128, 0
            // becomes -128 and 255 becomes 127; with offset 0, 0xFF becomes -1.
            for (int32_t i = 0; i < got; ++i) out[i] = int8_t(uint8_t(raw[i] - sound->offset));
        } else if (sound->bigEndian) {
            // The joined bytes are cut to 16 bits and then read as signed, so 0xFF 0xFE becomes
            // -2.
            for (int32_t i = 0; i < got; ++i)
                out[i] = int16_t(uint16_t(((raw[2 * i] << 8) | raw[2 * i + 1]) - sound->offset));
        } else {
            for (int32_t i = 0; i < got; ++i)
                out[i] = int16_t(uint16_t((raw[2 * i] | (raw[2 * i + 1] << 8)) - sound->offset));
        }
        done += got;
        // A short piece means the end of the file or an error; the samples read so far are still
        // returned.
        if (got < want) break;
    }
    sound->position += done;
    return done;
}

bool wave_write(SoundFile* sound, const int16_t* buffer, int32_t n)
{
    if (sound->mode != 1 || n < 0) return false;
    if (sound->bits != 8 && sound->bits != 16) {
        print_error("wave_write: only 8-bit and 16-bit audio supported");
        return false;
    }
    const int bytes = sound->bits / 8;
    const uint64_t total = uint64_t(sound->count) + uint64_t(n);
    // The whole call is refused before any byte is written, so the counts stay true. In 8 bits the
    // sample limit comes first; in 16 bits the byte limit does, after 2147483629 samples.
    if (total > uint64_t(MAX_SAMPLES) || total * uint64_t(bytes) > RIFF_MAX_DATA_BYTES) {
        char text[128];
        print_error("wave_write: write error: %s", errorText(EFBIG, text, sizeof text));
        return false;
    }
    uint8_t raw[8192];
    const int32_t perPiece = int32_t(sizeof raw) / bytes;
    int32_t done = 0;
    bool ok = true;
    while (done < n) {
        const int32_t count = std::min(perPiece, n - done);
        const int16_t* in = buffer + done;
        if (bytes == 1) {
            // With offset 128, -128 is stored as 0 and 127 as 255. Values outside that range wrap,
            // 128 becoming 0, so callers must scale beforehand.
            for (int32_t i = 0; i < count; ++i) raw[i] = uint8_t(in[i] + sound->offset);
        } else {
            for (int32_t i = 0; i < count; ++i) {
                const uint16_t v = uint16_t(in[i] + sound->offset);
                if (sound->bigEndian) {
                    raw[2 * i] = uint8_t(v >> 8);
                    raw[2 * i + 1] = uint8_t(v);
                } else {
                    raw[2 * i] = uint8_t(v);
                    raw[2 * i + 1] = uint8_t(v >> 8);
                }
            }
        }
        // With the sample size as element size, fwrite returns whole samples.
        const int32_t put = int32_t(std::fwrite(raw, size_t(bytes), size_t(count), sound->file));
        done += put;
        if (put < count) {
            char text[128];
            print_error("wave_write: write error: %s", errorText(errno, text, sizeof text));
            ok = false;
            break;
        }
    }
    sound->position += done;
    // After a failure too, count holds the samples the stream accepted, and riff_finish derives
    // the sizes in the header from it.
    sound->count += done;
    return ok;
}

bool wave_close(SoundFile* sound)
{
    if (!sound) return false;
    bool ok = true;
    const int32_t row = sound->formatIndex;
    // Must come before fclose, because patching the sizes needs the open stream.
    if (row >= 0 && row < SOUND_FORMAT_COUNT && soundFileFormats[row].finish) ok = soundFileFormats[row].finish(sound);
    // A close error matters only after writing, when buffered data may be lost.
    if (std::fclose(sound->file) != 0 && sound->mode == 1) ok = false;
    // The handle is gone even when false is returned, so a failed close cannot be repeated.
    std::free(sound);
    return ok;
}
