// The song file code declares Sample as a struct, the sample layer defines a
// class: the same type, which clang reports in a file that sees both.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wmismatched-tags"
#endif

#include "samples/SampleSongRecords.h"

#include "core/ChunkWriter.h"
#include "core/SongFileReport.h"
#include "resources/StringTable.h"
#include "samples/Sample.h"
#include "samples/Mp3Compress.h"
#include "samples/SampleFormatHeader.h"
#include "samples/SamplePool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Marks the pool's additions as a song's own samples for one load call
// (calls nest: a 1.04 song's linked file is opened through openLinked).
class SongSamplesArriving {
public:
    // Keeps the flag's earlier value so that nested guards unwind properly: an inner guard finds
    // true and puts true back, and the outermost one restores what was there before the load.
    explicit SongSamplesArriving(SamplePool& samples) : pool(samples), before(samples.areSongSamplesArriving()) {
        pool.setSongSamplesArriving(true);
    }
    ~SongSamplesArriving() { pool.setSongSamplesArriving(before); }
    SongSamplesArriving(const SongSamplesArriving&) = delete;
    SongSamplesArriving& operator=(const SongSamplesArriving&) = delete;

private:
    SamplePool& pool;
    const bool before;
};

// These sizes must equal what write emits ahead of the text and data: two 16-bit flags and a
// 32-bit length make 8, the stored format adds 16 to give 24, and two more 32-bit values give 32.
// If a field is added in write alone, its closing position check fails and nothing is stored.
constexpr std::uint32_t LINKED_FIXED = 8;        // embed, compress, path length
constexpr std::uint32_t EMBEDDED_FIXED = 24;     // embed, compress, name length, format
constexpr std::uint32_t COMPRESSED_FIXED = 32;   // ... and firstSoundFrame, alignFlag
constexpr std::uint32_t WAVE_HEADER_BYTES = 44;
constexpr std::size_t COPY_PIECE = 1 << 16;
constexpr std::int32_t WAVE_PIECE_FRAMES = 8192;

// Gives nullopt for a missing path and also for a folder or other non-regular file. An empty file
// still counts as existing and gives 0, so callers test the optional and not the number.
std::optional<std::uint64_t> fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// A file that cannot be opened or is shorter than four bytes counts as not RIFF, which sends
// embeddedData to the route that builds a WAVE image from frames.
bool startsWithRiff(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char head[4] = {};
    const bool riff = std::fread(head, 1, 4, f) == 4 && std::memcmp(head, "RIFF", 4) == 0;
    std::fclose(f);
    return riff;
}

// Lets load recognise "C:/Samples/kick.wav" as absolute, so that the song folder is not put in
// front of it.
bool isDriveLetterPath(const std::string& p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// The path text of a linked record. With the song in /a/song, a sample in that folder is stored as
// "kick.wav" and one in /b as "/b/kick.wav". Both storedSize and write use it, which keeps the
// announced size and the written text in step.
std::string linkedPath(const Sample& sample, const std::string& songFolder) {
    const std::string folder = SampleSongRecords::relativePath(sample, songFolder);
    return folder.empty() ? sample.name : folder + "/" + sample.name;
}

void alert(SampleStoreContext& context, std::uint32_t caption, std::uint32_t text) {
    if (context.report != nullptr)
        context.report->alert(caption, text, {});
}

// The context's own pool goes first; the fallback can be null before init or after shutdown, so
// callers check the result.
SamplePool* poolOf(const SampleStoreContext& context) {
    return context.pool != nullptr ? context.pool : SamplePool::instance();
}

SampleFormatHeader headerOf(const StoredSampleFormat& f) {
    SampleFormatHeader h;
    h.rate = f.rate;
    h.bitsPerSample = f.bits;
    h.channels = f.channels;
    h.frames = f.frames;
    h.dataType = f.dataType;
    return h;
}

// Writes the 44-byte header of a 16-bit RIFF WAVE image.
void writeWaveHeader(ChunkWriter& w, std::uint32_t rate, std::uint16_t channels, std::uint32_t frames) {
    // For 1000 stereo frames this is 1000 * 2 * 2 = 4000 bytes. The product is 32-bit; write gets
    // here only after storedSize has turned down bodies that do not fit 32 bits.
    const std::uint32_t dataBytes = frames * channels * 2u;
    w.tag("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36 plus
    // the data.
    w.u32(36 + dataBytes);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(16);
    // Format tag 1 is plain integer PCM, which matches the 16-bit samples that follow the header.
    w.u16(1);
    w.u16(channels);
    w.u32(rate);
    w.u32(rate * channels * 2u);
    w.u16(static_cast<std::uint16_t>(channels * 2));
    w.u16(16);
    w.tag("data");
    w.u32(dataBytes);
}

// Where an embedded body's data comes from.
struct Data {
    enum class From { Memory, File, WaveImage } from = From::Memory;
    // Borrowed from the sample's MP3 bytes or its cache, and set only for Memory. It must not be
    // kept beyond the sample or freed here.
    const std::uint8_t* bytes = nullptr;
    std::uint64_t size = 0;
    std::string path;
    SampleFormatHeader header;
    std::uint32_t firstSoundFrame = 0;
    std::uint32_t alignFlag = 0;
    bool deleteAfterWrite = false;   // the temporary MP3 of a compressed PCM sample
};

// Declared ahead because embeddedData, defined first, hands PCM samples that are to be compressed
// over to it.
bool compressedData(Sample& sample, SampleStoreContext& context, Data& out);

} // namespace

// Empty means "in the song's own folder". Trailing slashes are ignored in the comparison, so
// /a/song/ and /a/song match, while the root "/" is left whole. Otherwise the sample's folder
// comes back as it stands, which load takes as absolute.
std::string SampleSongRecords::relativePath(const Sample& sample, const std::string& songFolder) {
    auto trimmed = [](std::string f) {
        while (f.size() > 1 && f.back() == '/')
            f.pop_back();
        return f;
    };
    // Compared exactly: on a file system that tells letter case apart,
    // Samples and samples are two folders. A folder above the song's also
    // gets its absolute form: read back right.
    return trimmed(sample.folder) == trimmed(songFolder) ? std::string() : sample.folder;
}

namespace {

// Chooses the data source in a fixed order: MP3 bytes in memory, a fresh compression, the complete
// decoded cache, then the sample's file, either copied whole or rendered as a WAVE image. It runs
// once for storedSize and again inside write, so the same sample and flags must lead to the same
// size both times.
bool embeddedData(Sample& sample, bool compress, SampleStoreContext& context, Data& out) {
    const SampleSourceInfo* si = sample.sourceInfo;
    const SampleReadState* rs = sample.readState;
    if (si == nullptr || rs == nullptr)
        return false;
    // The stored frame count is the exact one, not the decoder's estimate.
    Sample::waitForExactLength(&sample);
    out.header.rate = static_cast<std::uint32_t>(rs->rate);
    out.header.bitsPerSample = static_cast<std::uint8_t>(rs->bits);
    out.header.channels = static_cast<std::uint8_t>(rs->channels);
    // A negative count becomes 0 here; cast directly to unsigned it would turn into a huge frame
    // count.
    out.header.frames = static_cast<std::uint32_t>(std::max(rs->frames.load(), 0));
    out.header.dataType = sample.kind == SAMPLE_KIND_MP3 ? SAMPLE_DATA_MP3 : SAMPLE_DATA_PCM;
    out.firstSoundFrame = compress ? static_cast<std::uint32_t>(si->firstSoundFrame) : 0;
    out.alignFlag = compress ? static_cast<std::uint32_t>(si->alignFlag) : 0;

    // MP3 bytes held in memory are the data of an MP3 sample, and of any
    // compressed form: a sample loaded from a compressed song keeps the bytes
    // it was made from, and encoding its decoded frames again would lose
    // quality at every save.
    if (si->mp3Bytes != nullptr && (sample.kind == SAMPLE_KIND_MP3 || compress)) {
        out.from = Data::From::Memory;
        out.bytes = si->mp3Bytes;
        out.size = si->mp3Size;
        out.header.dataType = SAMPLE_DATA_MP3;
        return true;
    }
    if (sample.kind != SAMPLE_KIND_MP3) {
        if (compress)
            return compressedData(sample, context, out);
        // Block size times frames, for example 4 bytes * 1000 frames = 4000. The cache is used
        // only when it holds at least that much; a partly filled one would store a truncated
        // sample, so the file is used instead.
        const std::uint64_t cached = static_cast<std::uint64_t>(std::max(rs->blockAlign, 0)) * out.header.frames;
        if (rs->inMemory && rs->primaryCache.buffer != nullptr &&
            cached <= static_cast<std::uint64_t>(std::max(rs->primaryCache.bytes, 0))) {
            out.from = Data::From::Memory;
            out.bytes = rs->primaryCache.buffer;
            out.size = cached;
            // Cached frames are 16-bit, so the header says 16 even when the read state gives
            // another bit depth.
            out.header.bitsPerSample = 16;
            return true;
        }
    }
    // Reached by MP3 samples without bytes in memory and by uncompressed PCM that is not
    // completely cached; both now depend on the file still being there.
    out.path = sample.path();
    const std::optional<std::uint64_t> size = fileSize(out.path);
    if (!size) {
        alert(context, STR_ALERT_CAPTION, STR_MP3_FILE_NOT_FOUND);
        return false;
    }
    if (sample.kind != SAMPLE_KIND_MP3 && !startsWithRiff(out.path)) {
        // Stored data is taken for a whole file only when it is RIFF WAVE:
        // other files (AIFF) are stored as a WAVE image of the sample's frames.
        out.from = Data::From::WaveImage;
        out.header.bitsPerSample = 16;
        // The full image including its header: 1000 stereo frames take 44 + 4000 = 4044 bytes. The
        // sum is made in 64 bits so that storedSize can notice a body that is too large.
        out.size = WAVE_HEADER_BYTES + std::uint64_t(out.header.frames) * out.header.channels * 2u;
        return out.header.channels >= 1 && out.header.channels <= 2;
    }
    // The file is copied byte for byte with its own header, so the size is that of the file and
    // not of the frames.
    out.from = Data::From::File;
    out.size = *size;
    return true;
}

// Encodes the sample to a temporary MP3 at most once per save: the file name is remembered in the
// context, so the call from storedSize does the slow work and the one from write finds the result.
// The caller has already made sure that sourceInfo is not null.
bool compressedData(Sample& sample, SampleStoreContext& context, Data& out) {
    SampleSourceInfo* si = sample.sourceInfo;
    const auto made = context.compressed.find(&sample);
    // No entry means that this sample has not been encoded since its last completed write.
    if (made == context.compressed.end()) {
        std::string name;
        if (!compressMp3(&sample, name)) {
            alert(context, STR_ALERT_CAPTION, STR_MP3_COMPRESSION_ERROR);
            return false;
        }
        context.compressed[&sample] = name;
        out.path = name;
        if (!fileSize(out.path)) {
            alert(context, STR_ALERT_CAPTION, STR_MP3_COMPRESSION_ERROR);
            return false;
        }
    } else {
        out.path = made->second;
    }
    const std::optional<std::uint64_t> size = fileSize(out.path);
    // Also catches a remembered file that was deleted between sizing and writing; a missing size
    // here ends the save of this sample with an alert.
    if (!size) {
        alert(context, STR_ALERT_CAPTION, STR_COMPRESSED_SAMPLE_LOST);
        return false;
    }
    // The header counts at the encoder's rate: frames scaled, rounded.
    const std::uint64_t rate = out.header.rate;
    const std::uint64_t encoderRate = static_cast<std::uint64_t>(std::max(si->encoderRate, 0));
    if (rate != 0 && encoderRate != 0) {
        // Adding half the rate before dividing rounds to nearest. With 1001 frames at 44100 and an
        // encoder rate of 48000, the exact value is 1089.52 and the result 1090. The product is
        // 64-bit and the result is capped at the largest 32-bit count. If either rate is 0, frames
        // and rate stay unscaled.
        out.header.frames = static_cast<std::uint32_t>(
            std::min<std::uint64_t>((out.header.frames * encoderRate + rate / 2) / rate, 0xFFFFFFFFu));
        out.header.rate = static_cast<std::uint32_t>(encoderRate);
    }
    out.header.bitsPerSample = 16;
    out.header.dataType = SAMPLE_DATA_MP3;
    // Read after compressMp3 has run, replacing the values that embeddedData copied before it.
    out.firstSoundFrame = static_cast<std::uint32_t>(si->firstSoundFrame);
    out.alignFlag = static_cast<std::uint32_t>(si->alignFlag);
    out.from = Data::From::File;
    out.size = *size;
    // Tells write to remove the temporary file, but only once all of it has been copied.
    out.deleteAfterWrite = true;
    return true;
}

} // namespace

// Exact byte count that write will need, or 0 when the sample cannot be stored. It is not a cheap
// query: it can wait for the exact length, encode an MP3 and show alerts. A linked "kick.wav" in
// the song's folder takes 8 + 9 = 17 bytes, the 9 including the terminator.
std::uint32_t Sample::storedSize(bool embed, bool compress, SampleStoreContext& context) {
    Sample& sample = *this;
    if (!embed)
        return LINKED_FIXED + static_cast<std::uint32_t>(linkedPath(sample, context.songFolder).size() + 1);
    Data data;
    if (!embeddedData(sample, compress, context, data))
        return 0;
    const std::uint64_t size = (compress ? COMPRESSED_FIXED : EMBEDDED_FIXED) + sample.name.size() + 1 + data.size;
    // A body over the 32-bit limit is reported as 0, the same as any other failure, because a
    // wrapped size would pass for a small valid one.
    return size > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(size);
}

// Writes one record body and returns its size, or 0 on failure, when dest may already be partly
// filled and must be discarded. The layout has to stay in the order that load reads: flags, then
// path or name, format, the two compression values and the data.
std::uint32_t Sample::write(std::span<std::uint8_t> dest, bool embed, bool compress, SampleStoreContext& context) {
    Sample& sample = *this;
    const std::uint32_t size = storedSize(embed, compress, context);
    if (size == 0 || dest.size() < size)
        return 0;
    // The writer is limited to the computed size even when dest is larger, so excess output is
    // caught instead of spilling into the bytes behind this record.
    ChunkWriter w(dest.first(size));
    w.u16(embed ? 1 : 0);
    w.u16(compress ? 1 : 0);
    if (!embed) {
        // The project refers to the sample's file: make it when it does not
        // exist yet (a sample made from data), and it belongs to the project
        // from now on.
        SampleSourceInfo* si = sample.sourceInfo;
        const std::string path = sample.path();
        if (si != nullptr && !fileSize(path)) {
            // The held MP3 bytes become the file only when alignFlag is 0; any other sample with a
            // read state is written out as a 16-bit WAV.
            if (si->mp3Bytes != nullptr && si->alignFlag == 0) {
                // The "x" mode makes fopen fail if the file has appeared since the check above, so
                // an existing file is not overwritten.
                if (std::FILE* f = std::fopen(path.c_str(), "wbx")) {
                    (void)std::fwrite(si->mp3Bytes, 1, si->mp3Size, f);
                    std::fclose(f);
                }
            } else if (sample.readState != nullptr) {
                SampleFormatHeader header;
                header.rate = static_cast<std::uint32_t>(sample.readState->rate);
                header.bitsPerSample = 16;
                header.channels = static_cast<std::uint8_t>(sample.readState->channels);
                header.frames = static_cast<std::uint32_t>(std::max(sample.readState->frames.load(), 0));
                (void)Sample::writeWav(&sample, nullptr, nullptr, 0, header);   // skipped when it cannot be made
            }
        }
        // Done for files that already existed too: once a song refers to the file, destroying the
        // sample must not take it away.
        if (si != nullptr)
            si->deleteFileOnDestroy = 0;
        const std::string text = linkedPath(sample, context.songFolder);
        // The stored length counts the terminating zero, as storedSize does with its + 1.
        w.u32(static_cast<std::uint32_t>(text.size() + 1));
        w.terminatedText(text);
        return w.ok() && w.position() == size ? size : 0;
    }

    Data data;
    // For a compressed sample this finds the file that storedSize has just made, so nothing is
    // encoded twice.
    if (!embeddedData(sample, compress, context, data))
        return 0;
    w.u32(static_cast<std::uint32_t>(sample.name.size() + 1));
    w.terminatedText(sample.name);
    StoredSampleFormat format;
    format.rate = data.header.rate;
    format.bits = data.header.bitsPerSample;
    format.channels = data.header.channels;
    format.frames = data.header.frames;
    format.dataType = compress ? SAMPLE_DATA_MP3 : data.header.dataType;
    writeStoredSampleFormat(w, format);
    // Present only in compressed bodies; load decides by the compress flag whether to read them,
    // so both sides must use the same condition.
    if (compress) {
        w.u32(data.firstSoundFrame);
        w.u32(data.alignFlag);
    }
    switch (data.from) {
    case Data::From::Memory:
        w.bytes({data.bytes, static_cast<std::size_t>(data.size)});
        break;
    case Data::From::File: {
        std::FILE* f = std::fopen(data.path.c_str(), "rb");
        if (f == nullptr) {
            alert(context, STR_ALERT_CAPTION, STR_MP3_FILE_NOT_FOUND);
            return 0;
        }
        std::uint64_t left = data.size;
        // Reads straight into the writer's free space in pieces of at most 64 KiB: a file of
        // 150000 bytes goes in as 65536, 65536 and 18928. The position advances only after a full
        // piece has arrived.
        while (left > 0) {
            const std::span<std::uint8_t> room = w.room();
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>({left, COPY_PIECE, room.size()}));
            if (piece == 0 || std::fread(room.data(), 1, piece, f) != piece)
                break;
            w.advance(piece);
            left -= piece;
        }
        std::fclose(f);
        // The file turned out shorter than measured, or the room ran out. Returning before the
        // clean-up keeps the temporary MP3 and its entry for another attempt.
        if (left != 0)
            return 0;
        if (data.deleteAfterWrite) {
            // File and map entry go together. If the entry stayed, the next save would look for
            // the deleted file and report it lost instead of encoding again.
            std::remove(data.path.c_str());
            context.compressed.erase(&sample);
            if (sample.sourceInfo != nullptr && sample.sourceInfo->tempMp3Name == data.path)
                sample.sourceInfo->tempMp3Name.clear();
        }
        break;
    }
    case Data::From::WaveImage: {
        const std::uint16_t channels = data.header.channels;
        writeWaveHeader(w, data.header.rate, channels, data.header.frames);
        // One interleaved buffer is reused for each piece, so a long sample is not held in memory
        // as a whole. Channels is 1 or 2 here, as embeddedData refuses other counts for a WAVE
        // image.
        std::vector<std::int16_t> piece(static_cast<std::size_t>(WAVE_PIECE_FRAMES) * channels);
        for (std::uint32_t done = 0; done < data.header.frames;) {
            // The last piece is the remainder: 20000 frames are read as 8192, 8192 and 3616.
            const auto n = static_cast<std::int32_t>(std::min<std::uint32_t>(WAVE_PIECE_FRAMES, data.header.frames - done));
            SampleReadRequest request;
            request.data = piece.data();
            request.frames = n;
            request.rate = static_cast<std::int32_t>(data.header.rate);
            request.channels = channels;
            request.bits = 16;
            request.source = SAMPLE_READ_SECONDARY;
            // The read's result is ignored, so frames it does not deliver are stored as silence.
            // Without the clearing they would repeat the previous piece; the byte count stays
            // right either way.
            std::fill(piece.begin(), piece.end(), 0);
            (void)Sample::readFrames(&sample, static_cast<std::int32_t>(done), static_cast<std::int32_t>(done) + n, &request);
            for (std::size_t i = 0; i < static_cast<std::size_t>(n) * channels; ++i)
                w.u16(static_cast<std::uint16_t>(piece[i]));
            done += static_cast<std::uint32_t>(n);
        }
        break;
    }
    }
    // Success needs both no overrun and exactly the announced size, since a shorter body would
    // leave a gap that the reader takes for data.
    return w.ok() && w.position() == size ? size : 0;
}

// Reads back what write stored: a linked record opens a file, an embedded one builds the sample
// from the rest of the body. The sample returned belongs to the pool. Null means that the record
// could not be turned into a sample; apart from a missing pool, the user has then been alerted.
Sample* Sample::load(ChunkReader& body, std::uint32_t, SampleStoreContext& context) {
    SamplePool* pool = poolOf(context);
    // A damaged body is reported; the reader then abandons the file.
    auto damaged = [&context]() -> Sample* {
        alert(context, STR_ALERT_CAPTION, STR_CORRUPT_SAMPLE_CHUNK);
        return nullptr;
    };
    if (pool == nullptr)
        return nullptr;
    const std::uint16_t embed = body.u16();
    const std::uint16_t compress = body.u16();
    if (!body.ok())
        return damaged();
    if (embed == 0) {
        const std::uint32_t n = body.u32();
        std::string path;
        if (!body.ok() || !body.terminatedText(n, path))
            return damaged();
        // Paths stored with backslashes are brought to one form first, because the absolute-path
        // test and the joining below look for '/'.
        std::replace(path.begin(), path.end(), '\\', '/');
        if (path.empty())
            return damaged();
        // A relative path is taken from the song's folder: "kick.wav" in a song from /a/song opens
        // /a/song/kick.wav. Paths starting with '/' or a drive letter are left alone.
        if (path[0] != '/' && !isDriveLetterPath(path))
            path = context.songFolder + "/" + path;
        // Opens into the pool and tries both decoders whatever the extension. The result may be a
        // sample that was already pooled under the same name and kind.
        auto open = [pool](const std::string& p) {
            std::int32_t error = SAMPLE_OPEN_OK;
            Sample* opened = pool->openSample(p, true, &error, true);
            // The song's boxes take their pitches from the sample's length.
            if (opened != nullptr)
                Sample::waitForExactLength(opened);
            return opened;
        };
        Sample* sample = open(path);
        // Asks at most three times, and not at all without a callback. An answer without a file
        // uses up an attempt but does not end the loop; each question shows the original path, not
        // the last choice.
        for (int attempt = 0; sample == nullptr && attempt < 3 && context.askForFile; ++attempt) {
            if (const std::optional<std::string> chosen = context.askForFile(path))
                sample = open(*chosen);
        }
        if (sample == nullptr) {
            alert(context, STR_ALERT_CAPTION, STR_SAMPLE_FILE_MISSING);
            if (context.report != nullptr)
                context.report->status(STR_OPEN_SONG_FAILED, {});
        }
        return sample;
    }
    // The length includes the terminator, so even an empty name has length 1 and a 0 marks a
    // damaged body.
    const std::uint32_t nameLength = body.u32();
    std::string name;
    StoredSampleFormat format;
    if (!body.ok() || nameLength == 0 || !body.terminatedText(nameLength, name) || !readStoredSampleFormat(body, format))
        return damaged();
    // Uncompressed bodies hold neither value: reading them regardless would swallow the first 8
    // bytes of the sample data.
    const std::uint32_t firstSoundFrame = compress != 0 ? body.u32() : 0;
    const std::uint32_t alignFlag = compress != 0 ? body.u32() : 0;
    // A frame index, or -1 when the sample had no sound (as compression
    // stores it); nothing else below 0 as a signed 32-bit number.
    if (!body.ok() || static_cast<std::int32_t>(firstSoundFrame) < NO_FIRST_SOUND)
        return damaged();
    // The data has no length field of its own; everything left in the body is taken as data, so
    // the reader must be confined to this one record. The null pointer selects the stream as the
    // source.
    Sample* sample = pool->createSampleFromData(name, headerOf(format), nullptr, &body,
                                                static_cast<std::uint32_t>(body.remaining()), true, true,
                                                static_cast<std::int32_t>(firstSoundFrame),
                                                static_cast<std::int32_t>(alignFlag));
    if (sample == nullptr) {
        if (format.dataType == SAMPLE_DATA_MP3)
            alert(context, STR_MEMORY_ALERT_CAPTION, STR_OUT_OF_MEMORY_MP3_OPEN);
        else
            alert(context, STR_ALERT_CAPTION, STR_ERROR_OPENING_FILE);
    } else if (format.dataType == SAMPLE_DATA_PCM && context.report != nullptr &&
               static_cast<std::uint32_t>(std::max(Sample::getFrameCount(sample), 0)) < format.frames) {
        // The writer stores every frame it counts: frames the data does not
        // hold were lost with the file's damage, and the song read is less
        // than the file it came from.
        context.report->lost(STR_CORRUPT_SAMPLE_CHUNK, {});
    }
    return sample;
}

// For records that hold nothing but a name: the whole body is the text, and the sample must
// already be in the pool, as no file is opened. The name must match byte for byte, including
// letter case.
Sample* SampleNameStore::load(ChunkReader& body, std::uint32_t, SampleStoreContext& context) {
    std::string name;
    SamplePool* pool = poolOf(context);
    // A missing pool, unreadable text and an unknown name all end as null and share the alert
    // below.
    Sample* sample = pool != nullptr && body.terminatedText(body.remaining(), name) ? pool->findByName(name) : nullptr;
    // The reader abandons the file: the user must hear why.
    if (sample == nullptr)
        alert(context, STR_ALERT_CAPTION, STR_SAMPLE_FILE_MISSING);
    return sample;
}

// The writing context lives as long as this object, so a temporary MP3 made by storedSize is still
// known when write is called. Pool and report are kept by address and must outlive the object.
SampleSongRecords::SampleSongRecords(SamplePool& p, SongFileReport& r, AskForFile ask)
    : pool(p), askForFile(std::move(ask)) {
    writing.pool = &p;
    writing.report = &r;
}

// Kind and store id together are the key under which load later looks up the loader for a record.
std::uint32_t SampleSongRecords::kind(const Sample& sample) { return static_cast<std::uint32_t>(sample.kind); }

std::uint32_t SampleSongRecords::storeId(const Sample& sample) { return sample.storeId(); }

// Call write afterwards with the same flags and song folder: the folder decides how long a linked
// path is, and so the size.
std::uint32_t SampleSongRecords::storedSize(Sample& sample, bool embed, bool compress, const std::string& songFolder) {
    writing.songFolder = songFolder;
    return sample.storedSize(embed, compress, writing);
}

std::uint32_t SampleSongRecords::write(Sample& sample, std::span<std::uint8_t> dest, bool embed, bool compress,
                                       const std::string& songFolder) {
    writing.songFolder = songFolder;
    return sample.write(dest, embed, compress, writing);
}

Sample* SampleSongRecords::load(std::uint32_t kind, std::uint32_t id, ChunkReader& body, const std::string& songFolder,
                                SongFileReport& loadReport) {
    // The pool's lookup takes the store id first and the kind second, the reverse of this method's
    // parameters. Both are 32-bit numbers, so a swap would compile without complaint.
    const SampleLoader loader = pool.findLoader(id, kind);
    if (loader == nullptr) {
        loadReport.alert(STR_ALERT_CAPTION, STR_CORRUPT_SAMPLE_CHUNK, {});   // no loader for this record
        return nullptr;
    }
    // Must be a named local: it holds the flag until the loader has returned, so a sample added
    // during the load does not hand its tempo to the song.
    const SongSamplesArriving arriving(pool);
    // A fresh context for each record, with the report of this load, keeps reading apart from the
    // writing context and its list of temporary files.
    SampleStoreContext reading;
    reading.pool = &pool;
    reading.songFolder = songFolder;
    reading.report = &loadReport;
    reading.askForFile = askForFile;
    return loader(body, static_cast<std::uint32_t>(body.remaining()), reading);
}

// Opens a linked file without alerts or questions: null is the only sign of failure, and the
// caller can then turn to askForMissing for another path.
Sample* SampleSongRecords::openLinked(const std::string& path) {
    const SongSamplesArriving arriving(pool);
    std::int32_t error = SAMPLE_OPEN_OK;
    Sample* sample = pool.openSample(path, true, &error, true);
    // The song's boxes take their pitches from the sample's length.
    if (sample != nullptr)
        Sample::waitForExactLength(sample);
    return sample;
}

// Gives nullopt when no callback was supplied, which callers handle like an answer without a file.
std::optional<std::string> SampleSongRecords::askForMissing(const std::string& storedPath) {
    return askForFile ? askForFile(storedPath) : std::nullopt;
}

// For callers that have parsed the record's fields themselves: the reader must stand at the first
// data byte, and all that remains is taken as the sample. Failure is returned as null without an
// alert.
Sample* SampleSongRecords::createFromData(const std::string& name, const StoredSampleFormat& format,
                                          std::uint32_t firstSoundFrame, std::uint32_t alignFlag, ChunkReader& data) {
    const SongSamplesArriving arriving(pool);
    return pool.createSampleFromData(name, headerOf(format), nullptr, &data, static_cast<std::uint32_t>(data.remaining()),
                                     true, true, static_cast<std::int32_t>(firstSoundFrame),
                                     static_cast<std::int32_t>(alignFlag));
}
