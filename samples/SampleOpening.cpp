// Opening sound files as samples and making samples from data in memory.
#include "samples/SampleHost.h"
#include "samples/SamplePool.h"
#include "samples/SoundFile.h"

#include "core/ChunkReader.h"
#include "core/Saturate.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

constexpr std::uint32_t OPENED_COLOUR = 0x808080;
constexpr std::size_t MAX_NAME = 127;
// Name changes tried before giving up on a unique name.
constexpr int MAX_NAME_TRIES = 200;
constexpr std::int32_t PIECE_FRAMES = 65536;
constexpr std::size_t PIECE_BYTES = 65536;
constexpr std::int32_t SPARE_CACHE_BYTES = 1000;

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && toUpperCopy(a) == toUpperCopy(b);
}

// Creates the file only when it does not exist yet (owner-only, as the folder).
bool reserveFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wbx");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Reads up to `count` bytes that remain in the stream's window.
std::size_t readStream(ChunkReader& stream, std::uint8_t* out, std::size_t count)
{
    count = std::size_t(std::min<std::uint64_t>(count, stream.remaining()));
    return count && stream.bytes({out, count}) ? count : 0;
}

// A song record's data that begins as a RIFF file: a whole stored sound file.
// Frames handed over in memory are never one, whatever their first bytes.
bool storedFileAhead(ChunkReader* stream)
{
    return stream && stream->remaining() >= 8 && stream->peekTag("RIFF");
}

Sample* newSample()
{
    auto* sample = new Sample();
    if (!Sample::initFunctionTable(sample)) {
        delete sample;
        return nullptr;
    }
    return sample;
}

Mp3DecoderManager* decoder()
{
    SamplePool* pool = SamplePool::instance();
    return pool ? &pool->decoder : nullptr;
}

// Frames an indexed MP3 stream holds; the most a frame count can say
// while the index does not exist.
std::int32_t framesHeld(Mp3DecoderManager& d, std::int32_t stream)
{
    Mp3Format format;
    if (!d.isIndexed(stream) || !d.format(stream, &format) || format.estimated)
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::min<std::uint32_t>(format.totalSamples, 0x7FFFFFFF));
}

// Frames to skip so that reads start at the first sound of MP3 data made
// with silence in front (none when no sound is found).
std::int32_t skipToFirstSound(std::int32_t found, std::int32_t firstSoundFrame)
{
    const std::int64_t skip = std::int64_t(found) - std::int64_t(firstSoundFrame);
    return std::int32_t(std::clamp<std::int64_t>(skip, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::string safeFileName(std::string_view name)
{
    const std::size_t cut = pathNameOffset(name);
    std::string out;
    for (char c : name.substr(cut)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        out += c;
    }
    // Never inside a character: the name is shown and is a file's name.
    out = utf8Prefix(out, MAX_NAME);
    if (out.empty() || out == "." || out == "..") out = "sample.wav";
    return out;
}

std::uint32_t pathNameOffset(std::string_view path)
{
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string_view::npos ? 0 : std::uint32_t(at + 1);
}

std::int32_t Sample::openSource(Sample* sample, bool probeAll)
{
    SampleSourceInfo* si = sample->sourceInfo;
    const std::string path = sample->path();
    if (probeAll || sample->kind == SAMPLE_KIND_PCM || sample->kind == SAMPLE_KIND_UNKNOWN) {
        SoundFileFormat format;
        int error = SAMPLE_OPEN_WAVE_FORMAT;
        si->primaryFile = wave_open(path.c_str(), &format, &error);
        if (si->primaryFile) {
            sample->kind = SAMPLE_KIND_PCM;
            si->channels = format.channels;
            si->bits = format.bits;
            si->rate = std::int32_t(format.rate);
            si->blockAlign = (si->bits / 8) * si->channels;
            si->frames = std::int32_t(format.count / format.channels);
            return SAMPLE_OPEN_OK;
        }
        if (sample->kind == SAMPLE_KIND_PCM && !probeAll) return error;
    }
    const std::int32_t failure = sample->kind == SAMPLE_KIND_MP3 ? SAMPLE_OPEN_MP3 : SAMPLE_OPEN_NOT_RECOGNIZED;
    Mp3DecoderManager* d = decoder();
    if (!d) return failure;
    const std::int32_t id = si->mp3Bytes ? d->openMemory(si->mp3Bytes, si->mp3Size) : d->openFile(path);
    if (id <= 0) return failure;
    Mp3Format format;
    if (!d->format(id, &format) || format.channels < 1 || format.channels > 2 || format.sampleRate < 1 ||
        format.sampleRate > 0x7FFFFFFF) {
        d->close(id);
        return failure;
    }
    si->primaryStream = std::uint32_t(id);
    sample->kind = SAMPLE_KIND_MP3;
    si->rate = std::int32_t(format.sampleRate);
    si->bits = format.bitsPerSample;
    si->channels = format.channels;
    si->blockAlign = (si->bits / 8) * si->channels;
    si->frames = std::int32_t(std::min<std::uint32_t>(format.totalSamples, 0x7FFFFFFF));
    return SAMPLE_OPEN_OK;
}

bool Sample::setUniqueName(std::string_view name, Sample* sample)
{
    SamplePool* pool = SamplePool::instance();
    std::string candidate = safeFileName(name);
    for (int tries = 0; tries < MAX_NAME_TRIES; ++tries) {
        std::error_code ignored;
        const bool taken = (pool && pool->findByName(candidate)) ||
                           std::filesystem::exists(std::filesystem::symlink_status(sample->folder + "/" + candidate, ignored));
        if (!taken) {
            sample->name = candidate;
            return true;
        }
        const std::size_t dot = std::min(candidate.find('.'), candidate.size());
        const std::size_t at = dot == candidate.size() ? 0 : dot;
        candidate = candidate.substr(0, at) + '_' + candidate.substr(at);
    }
    return false;
}

bool Sample::writeWav(Sample* sample, const void* data, ChunkReader* stream, std::uint32_t bytes,
                      const SampleFormatHeader& header)
{
    const std::int32_t blockAlign = (header.bitsPerSample / 8) * header.channels;
    if (blockAlign <= 0 || (!data && !stream && !sample->readState)) return false;
    std::vector<std::uint8_t> work;
    work.resize(std::size_t(blockAlign) * PIECE_FRAMES);

    // A stored file is restored from the record's own length, which is what
    // the writer stored: its RIFF size field may be anything (a program that
    // writes into a stream leaves 0xFFFFFFFF there, others the header's 36).
    const bool wholeFile = header.dataType == SAMPLE_DATA_MP3 || (!data && storedFileAhead(stream));

    const std::string path = sample->path();
    if (!reserveFile(path)) return false;
    sample->sourceInfo->deleteFileOnDestroy = 1;  // ours from here on, whatever happens next

    if (wholeFile) {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return false;
        bool ok = true;
        const auto* from = static_cast<const std::uint8_t*>(data);
        for (std::uint32_t done = 0; done < bytes && ok;) {
            const std::size_t piece = std::min<std::size_t>(PIECE_BYTES, bytes - done);
            std::size_t got = piece;
            if (data) std::memcpy(work.data(), from + done, piece);
            else got = readStream(*stream, work.data(), piece);
            if (got == 0) break;
            ok = std::fwrite(work.data(), 1, got, out) == got;
            done += std::uint32_t(got);
        }
        return (std::fclose(out) == 0) && ok;
    }

    SoundFileFormat format;
    format.rate = header.rate;
    format.bits = header.bitsPerSample;
    format.channels = header.channels;
    format.formatIndex = SOUND_FORMAT_RIFF;
    SoundFile* out = wave_create(path.c_str(), &format);
    if (!out) return false;
    const std::int32_t frames = std::int32_t(std::min<std::uint32_t>(header.frames, 0x7FFFFFFF));
    const std::int32_t dataFrames = data || stream ? std::int32_t(std::min<std::uint32_t>(bytes / std::uint32_t(blockAlign), std::uint32_t(frames))) : frames;
    auto* values = reinterpret_cast<std::int16_t*>(work.data());
    const SampleProgressCallback progress = SamplePool::threadProgress();
    SamplePool* pool = SamplePool::instance();
    bool ok = true;
    for (std::int32_t done = 0; done < dataFrames && ok;) {
        const std::int32_t n = std::min(PIECE_FRAMES, dataFrames - done);
        const std::int32_t count = n * header.channels;
        if (data) {
            std::memcpy(values, static_cast<const std::uint8_t*>(data) + std::size_t(done) * std::size_t(blockAlign),
                        std::size_t(n) * std::size_t(blockAlign));
        } else if (stream) {
            const std::size_t want = std::size_t(n) * std::size_t(blockAlign);
            const std::size_t got = readStream(*stream, work.data(), want);
            if (got < want) std::fill(work.begin() + std::ptrdiff_t(got), work.begin() + std::ptrdiff_t(want), 0);
            // Stored frames are little-endian 16-bit values.
            for (std::int32_t i = 0; i < count; ++i)
                values[i] = std::int16_t(std::uint16_t(work[2 * std::size_t(i)] | (work[2 * std::size_t(i) + 1] << 8)));
        } else {
            SampleReadRequest request;
            request.data = values;
            request.frames = n;
            request.rate = sample->readState->rate;
            request.channels = header.channels;
            request.bits = 16;
            request.source = SAMPLE_READ_SECONDARY;
            (void)Sample::readFrames(sample, done, done + n, &request);
        }
        ok = wave_write(out, values, count);
        done += n;
        if (progress) progress(float(double(done) / double(dataFrames)));
        if (pool) pool->flushDirtyRegion();
    }
    return wave_close(out) && ok;
}

std::int32_t Sample::findFirstSound(Sample* sample)
{
    const SampleReadState* rs = sample->readState;
    const std::int32_t channels = rs->channels;
    const std::int64_t frames = rs->frames;
    std::int16_t piece[1024 * 2];
    for (std::int64_t at = 0; at < frames; at += 1024) {
        const auto n = std::int32_t(std::min<std::int64_t>(1024, frames - at));
        SampleReadRequest request;
        request.data = piece;
        request.frames = n;
        request.rate = rs->rate;
        request.channels = channels;
        request.bits = 16;
        request.source = SAMPLE_READ_SECONDARY;
        const auto from = std::int32_t(at);
        if (Sample::readFrames(sample, from, from + n, &request) == 0) return -1;
        for (std::int32_t i = 0; i < n * channels; ++i)
            if (piece[i] > 255 || piece[i] < -255) return from + i / channels;
    }
    return -1;
}

bool Sample::restartSource(Sample* sample)
{
    SampleSourceInfo* si = sample->sourceInfo;
    SampleReadState* rs = sample->readState;
    Mp3DecoderManager* d = decoder();
    if (!d || !si->mp3Bytes) return false;
    const std::int32_t id = d->openMemory(si->mp3Bytes, si->mp3Size);
    if (id <= 0) return false;
    d->waitIndex(id);
    Mp3Format format;
    // The cache is laid out for the stored channel count: the stream must match it.
    if (!d->isIndexed(id) || !d->format(id, &format) || format.channels != rs->channels) {
        d->close(id);
        return false;
    }
    // A stored count that claims more frames than the stream holds is cut to them.
    rs->frames = si->frames = std::min(rs->frames.load(), framesHeld(*d, id));
    // The decoder writes 16-bit frames of the stream's channels: the cache
    // holds that many of them, whatever a header said.
    const std::int32_t frames = std::min<std::int32_t>(rs->frames, rs->primaryCache.bytes / (2 * format.channels));
    auto* out = reinterpret_cast<std::int16_t*>(rs->primaryCache.buffer);
    d->decodeAt(id, 0, std::uint32_t(frames), out);
    if (si->alignFlag) {
        si->skipFrames = skipToFirstSound(findFirstSound(sample), si->firstSoundFrame);
        std::memset(out, 0, std::size_t(frames) * 2u * format.channels);
        d->decodeAt(id, si->skipFrames, std::uint32_t(frames), out);
    }
    d->close(id);
    sample->kind = SAMPLE_KIND_PCM;
    return true;
}

bool SamplePool::allocOverviewForOpen(Sample* sample) const
{
    if (sample->overview) return true;
    const std::int32_t width = host ? host->overviewWidth() : 0;
    const std::int32_t length =
        Sample::overviewPoints(width, Sample::getDuration(sample), Sample::getFrameCount(sample));
    if (length <= 0) return true;
    sample->overview = static_cast<std::uint8_t*>(std::calloc(std::size_t(length), 1));
    if (!sample->overview) return false;
    sample->overviewLength = length;
    sample->overviewDone = 0;
    sample->overviewBuilt.store(0, std::memory_order_release);
    return true;
}

Sample* SamplePool::openSample(std::string_view path, bool addToPool, std::int32_t* error, bool probeAll)
{
    auto fail = [&](std::int32_t code) -> Sample* {
        if (error) *error = code;
        return nullptr;
    };
    // Folders are kept without a trailing '/': the root is the empty folder.
    const std::uint32_t cut = pathNameOffset(path);
    std::string folder = current;
    if (cut > 0) {
        const std::string given(path.substr(0, cut - 1));
        folder = (cut == 1 || given.front() == '/') ? given : current + '/' + given;
        current = folder;
        if (host) host->browseFolder(folder);
    }

    Sample* sample = newSample();
    if (!sample) return fail(SAMPLE_OPEN_MEMORY);
    sample->name = std::string(path.substr(cut));
    sample->folder = folder;
    sample->kind = SAMPLE_KIND_UNKNOWN;
    const std::optional<std::string> ext = fileExtensionUpper(sample->name);
    if (ext && *ext == "WAV") sample->kind = SAMPLE_KIND_PCM;
    if (ext && *ext == "MP3") sample->kind = SAMPLE_KIND_MP3;

    if (const std::int32_t code = Sample::openSource(sample, probeAll); code != SAMPLE_OPEN_OK) {
        discard(sample);
        return fail(code);
    }
    for (Sample* s = first; s; s = s->next) {
        if (s->kind == sample->kind && sameIgnoringCase(s->name, sample->name)) {
            discard(sample);
            return s;
        }
    }
    if (!Sample::prepareCache(sample)) {
        discard(sample);
        return fail(SAMPLE_OPEN_MEMORY);
    }
    if (addToPool) {
        sample->colour = OPENED_COLOUR;
        if (!allocOverviewForOpen(sample)) {
            discard(sample);
            return fail(SAMPLE_OPEN_MEMORY);
        }
        (void)addSample(sample, true);
    }
    if (error) *error = SAMPLE_OPEN_OK;
    return sample;
}

Sample* SamplePool::createSampleFromData(std::string_view name, const SampleFormatHeader& header, const void* data,
                                         ChunkReader* stream, std::uint32_t bytes, bool addToPool, bool async,
                                         std::int32_t firstSoundFrame, std::int32_t alignFlag)
{
    if (!data && !stream) return nullptr;
    const bool mp3 = header.dataType == SAMPLE_DATA_MP3;
    // MP3 data decodes to 16-bit values: caches sized by another width would
    // be too small for what the decoder writes.
    if ((!mp3 && header.dataType != SAMPLE_DATA_PCM) || header.channels < 1 || header.channels > 2 ||
        header.rate < 1 || header.rate > 0x7FFFFFFF || header.frames > 0x7FFFFFFF ||
        (header.bitsPerSample != 8 && header.bitsPerSample != 16) || (mp3 && header.bitsPerSample != 16) ||
        firstSoundFrame < NO_FIRST_SOUND)
        return nullptr;

    SampleFormatHeader format = header;
    std::vector<std::int16_t> widened;
    // Data the header sizes within the memory limit is held in memory as
    // frames, whatever its first bytes: a sample held in memory is stored as
    // its raw frames, which may begin with "RIFF". Only a song record's data
    // read block-wise can be a whole stored sound file (that of a sample read
    // block by block); frames in memory (an edit, a bounce) are frames.
    const std::uint64_t headerTotal = std::uint64_t(header.bitsPerSample / 8) * header.channels * header.frames;
    const bool blockWise = headerTotal > std::uint64_t(SAMPLE_MEMORY_LIMIT);
    const bool rawBytesAreFile = blockWise && !data && storedFileAhead(stream);
    if (!mp3 && format.bitsPerSample == 8 && !rawBytesAreFile) {
        // Cached frames are 16-bit: 8-bit values (-128..127) are widened now.
        const std::uint64_t values = std::uint64_t(format.frames) * format.channels;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(values, bytes));
        // Never empty: the widened frames stand in for the stream from here on,
        // also when there are none.
        widened.assign(std::max<std::size_t>(n, 1), 0);
        std::vector<std::uint8_t> raw(n);
        if (data) std::memcpy(raw.data(), data, n);
        else (void)readStream(*stream, raw.data(), n);
        for (std::size_t i = 0; i < n; ++i) widened[i] = std::int16_t(std::uint16_t(raw[i]) << 8);
        format.bitsPerSample = 16;
        data = widened.data();
        stream = nullptr;
        bytes = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(n) * 2, 0xFFFFFFFFu));
    }

    Sample* sample = newSample();
    if (!sample) return nullptr;
    sample->folder = enterTempFolder();
    if (!Sample::setUniqueName(name, sample)) {
        discard(sample);
        return nullptr;
    }
    SampleSourceInfo* si = sample->sourceInfo;
    SampleReadState* rs = sample->readState;
    si->alignFlag = alignFlag;
    si->firstSoundFrame = firstSoundFrame;
    if (!mp3 && rawBytesAreFile) {
        // A whole stored sound file: restored as the file it was and read by
        // its own header (width, channels, rate, data), as an opened file is;
        // the record's header says nothing about these bytes. Bytes the
        // sound-file module does not accept refuse the record.
        sample->kind = SAMPLE_KIND_PCM;
        if (!Sample::writeWav(sample, data, stream, bytes, format) ||
            Sample::openSource(sample, false) != SAMPLE_OPEN_OK || !Sample::prepareCache(sample)) {
            discard(sample);
            return nullptr;
        }
        sample->colour = OPENED_COLOUR;
        if (addToPool) (void)addSample(sample, async);
        return sample;
    }
    const std::int32_t blockAlign = (format.bitsPerSample / 8) * format.channels;
    // PCM frames have only the frames their data holds: a header that claims
    // more (a duration it lies about) is cut to them, before anything is sized
    // by it.
    if (!mp3) format.frames = std::min<std::uint32_t>(format.frames, bytes / std::uint32_t(blockAlign));
    const std::int64_t total = std::int64_t(blockAlign) * format.frames;
    const std::int64_t block = total <= SAMPLE_MEMORY_LIMIT ? total : SAMPLE_BLOCK_BYTES;
    sample->kind = mp3 ? SAMPLE_KIND_MP3 : SAMPLE_KIND_PCM;

    rs->primaryCache.buffer = static_cast<std::uint8_t*>(std::calloc(std::size_t(block + SPARE_CACHE_BYTES), 1));
    if (!rs->primaryCache.buffer) {
        discard(sample);
        return nullptr;
    }
    rs->primaryCache.bytes = std::int32_t(block + SPARE_CACHE_BYTES);
    rs->bits = format.bitsPerSample;
    rs->channels = format.channels;
    rs->blockAlign = blockAlign;
    rs->frames = std::int32_t(format.frames);
    rs->rate = std::int32_t(format.rate);
    si->bits = rs->bits;
    si->channels = rs->channels;
    si->blockAlign = blockAlign;
    si->frames = rs->frames;
    si->rate = rs->rate;

    if (total > SAMPLE_MEMORY_LIMIT) {
        rs->inMemory = 0;
        rs->blockFrames = std::int32_t(block / blockAlign);
        // Only whole blocks count as cache: the spare bytes stay out of reach.
        rs->primaryCache.bytes = std::int32_t(block);
        bool ok;
        if (!mp3) {
            ok = Sample::writeWav(sample, data, stream, bytes, format);
        } else if (bytes <= std::uint32_t(SAMPLE_MEMORY_LIMIT)) {
            si->mp3Bytes = static_cast<std::uint8_t*>(std::malloc(std::max<std::uint32_t>(bytes, 1)));
            ok = si->mp3Bytes != nullptr;
            if (ok) {
                si->mp3Size = bytes;
                if (data) std::memcpy(si->mp3Bytes, data, bytes);
                else ok = readStream(*stream, si->mp3Bytes, bytes) == bytes;
            }
        } else {
            ok = Sample::writeWav(sample, data, stream, bytes, format);
        }
        ok = ok && Sample::openSource(sample, true) == SAMPLE_OPEN_OK;
        if (ok && sample->kind == SAMPLE_KIND_PCM) {
            // The file is the truth about its own format.
            rs->channels = si->channels;
            rs->rate = si->rate;
            rs->frames = si->frames;
            rs->bits = 16;
            rs->blockAlign = si->channels * 2;
            rs->blockFrames = SAMPLE_BLOCK_BYTES / rs->blockAlign;
        } else if (ok && si->channels != rs->channels) {
            ok = false;  // the cache layout follows the stored channel count
        }
        ok = ok && Sample::openPlaybackSource(sample);
        if (ok && sample->kind == SAMPLE_KIND_MP3) {
            si->lengthExact = 1;  // the stored header knows the length
            si->skipFrames = 0;
            // The stored count may claim more frames than the stream holds;
            // its index knows how many there are.
            const auto stream = std::int32_t(si->primaryStream);
            decoder.waitIndex(stream);
            rs->frames = si->frames = std::min(rs->frames.load(), framesHeld(decoder, stream));
            if (alignFlag) {
                si->skipFrames = skipToFirstSound(Sample::findFirstSound(sample), firstSoundFrame);
                // What was cached before the skip was known is stale.
                rs->primaryCache.firstFrame = rs->primaryCache.endFrame = 0;
                rs->secondaryCache.firstFrame = rs->secondaryCache.endFrame = 0;
            }
        }
        if (!ok) {
            discard(sample);
            return nullptr;
        }
    } else {
        rs->inMemory = 1;
        rs->blockFrames = rs->frames;
        rs->primaryCache.firstFrame = 0;
        rs->primaryCache.endFrame = rs->frames;
        bool ok = true;
        if (!mp3) {
            const std::size_t n = std::size_t(std::min<std::int64_t>(total, bytes));
            if (data) std::memcpy(rs->primaryCache.buffer, data, n);
            else (void)readStream(*stream, rs->primaryCache.buffer, n);
        } else {
            si->mp3Bytes = static_cast<std::uint8_t*>(std::malloc(std::max<std::uint32_t>(bytes, 1)));
            ok = si->mp3Bytes != nullptr;
            if (ok) {
                si->mp3Size = bytes;
                if (data) std::memcpy(si->mp3Bytes, data, bytes);
                else ok = readStream(*stream, si->mp3Bytes, bytes) == bytes;
            }
            ok = ok && Sample::restartSource(sample);
            rs->blockFrames = rs->frames;
            rs->primaryCache.endFrame = rs->frames;
        }
        if (!ok) {
            discard(sample);
            return nullptr;
        }
    }
    sample->colour = OPENED_COLOUR;
    if (addToPool) (void)addSample(sample, async);
    return sample;
}

Sample* SamplePool::createSampleFromBuffer(const Sample* baseSample, std::string_view name, std::uint32_t rate,
                                           std::int32_t bits, std::int32_t channels, std::int32_t frames,
                                           const void* data, bool addToPool)
{
    std::string chosen(name);
    if (chosen.empty() && baseSample) {
        const std::size_t dot = baseSample->name.find('.');
        chosen = (dot == std::string::npos ? std::string() : baseSample->name.substr(0, dot)) + "_.wav";
    }
    if ((bits != 8 && bits != 16) || channels < 1 || channels > 2 || frames < 0) return nullptr;
    SampleFormatHeader header;
    header.rate = rate;
    header.bitsPerSample = std::uint8_t(bits);
    header.channels = std::uint8_t(channels);
    header.frames = std::uint32_t(frames);
    header.dataType = SAMPLE_DATA_PCM;
    const std::uint64_t bytes = std::uint64_t(bits / 8) * std::uint64_t(frames) * std::uint64_t(channels);
    if (bytes > 0xFFFFFFFFu) return nullptr;
    return createSampleFromData(chosen, header, data, nullptr, std::uint32_t(bytes), addToPool, true, 0, 0);
}
