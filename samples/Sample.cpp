/*
 * Serves a sample's audio at the rate, width and channel count a request names, looping at the
 * sample's end. Preparing the cache decides between holding the whole sample as 16-bit data, after
 * which its source is closed, and reading block by block from a primary and a secondary source.
 * Each read maps the requested range to sample frames, splits it into chunks at block and sample
 * ends, refills the cache where needed and converts chunk after chunk into the caller's buffer.
 * The function table must be set up before the cache is prepared, and an MP3 read in blocks gives
 * nothing until its frame index exists.
 */
#include "samples/Sample.h"

#include "samples/Mp3DecoderManager.h"
#include "samples/SampleHost.h"
#include "samples/SamplePool.h"
#include "samples/SoundFile.h"

#include "core/AudioBuffer.h"
#include "core/FrameStretch.h"
#include "core/Saturate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

namespace {

Sample* asSample(void* sample) { return static_cast<Sample*>(sample); }

// Null while there is no sample pool, so each user has to check the result.
Mp3DecoderManager* decoder()
{
    SamplePool* pool = SamplePool::instance();
    return pool ? &pool->decoder : nullptr;
}

bool streamIndexed(std::uint32_t stream)
{
    Mp3DecoderManager* d = decoder();
    return d && stream != 0 && d->isIndexed(std::int32_t(stream));
}

// Takes the handle by reference and zeroes it, so closing the same handle twice does nothing the
// second time.
void closeStream(std::uint32_t& stream)
{
    if (stream == 0) return;
    if (Mp3DecoderManager* d = decoder()) d->close(std::int32_t(stream));
    stream = 0;
}

void freeCache(SampleBlockCache& cache)
{
    std::free(cache.buffer);
    // The reset also empties the held frame range, so no read can take the freed block for valid
    // data.
    cache = SampleBlockCache{};
}

// A zero-filled cache buffer of `bytes` bytes.
bool allocateCache(SampleBlockCache& cache, std::int64_t bytes)
{
    if (bytes < 0 || bytes > std::numeric_limits<std::int32_t>::max()) return false;
    // At least one byte is requested because calloc may return null for zero bytes, which would
    // make an empty sample look like a failed allocation.
    cache.buffer = static_cast<std::uint8_t*>(std::calloc(std::size_t(std::max<std::int64_t>(bytes, 1)), 1));
    if (!cache.buffer) return false;
    cache.bytes = std::int32_t(bytes);
    // Equal bounds mean that no frame is held yet, so the first block read has to fill the cache.
    cache.firstFrame = cache.endFrame = 0;
    return true;
}

// Once the frame index of an MP3 read block by block exists, its exact length
// replaces the estimate, so that reads wrap at the true end.
// One reader writes it; a reader that finds another one at it waits the few
// instructions that takes rather than read the count while it changes.
void takeExactMp3Length(SampleSourceInfo* si, SampleReadState* rs)
{
    // The state is 0 while the length is an estimate, 2 while one reader replaces it and 1 once it
    // is exact. Only the reader that moves it from 0 to 2 leaves the loop to do the work.
    for (;;) {
        std::int32_t state = si->lengthExact.load(std::memory_order_acquire);
        if (state == 1) return;
        if (state == 0 && si->lengthExact.compare_exchange_strong(state, 2, std::memory_order_acq_rel)) break;
        std::this_thread::yield();
    }
    Mp3DecoderManager* d = decoder();
    Mp3Format format;
    if (!d || !d->format(std::int32_t(si->primaryStream), &format) || format.estimated) {
        // Back to 0 rather than 1, so that waiting readers are released and a later read tries
        // again.
        si->lengthExact.store(0, std::memory_order_release);
        return;
    }
    rs->frames = std::int32_t(std::min<std::uint32_t>(format.totalSamples, 0x7FFFFFFF));
    // The release store publishes the new frame count to readers that load 1 with acquire, so it
    // must come after the count is written.
    si->lengthExact.store(1, std::memory_order_release);
}

}  // namespace

namespace {
std::atomic<std::uint64_t> nextSampleSerial{1};
}

// The serial only has to be unique among samples created on different threads; it orders no other
// data, so relaxed counting is enough.
Sample::Sample() : serial(nextSampleSerial.fetch_add(1, std::memory_order_relaxed))
{
    // Only the kind can be asked for from the start. The other entries read the state record,
    // which does not exist before initFunctionTable.
    functions.getKind = &Sample::getKind;
}

Sample::~Sample()
{
    // The thread has to end before the sources, caches and records below are released.
    stopAnalysisThread();
    if (sourceInfo && readState) {
        closeSource(this);
        closeStream(sourceInfo->primaryStream);
        if (sourceInfo->primaryFile) (void)wave_close(sourceInfo->primaryFile);
        sourceInfo->primaryFile = nullptr;
        std::free(sourceInfo->mp3Bytes);
        sourceInfo->mp3Bytes = nullptr;
        sourceInfo->mp3Size = 0;
        freeCache(readState->primaryCache);
        std::error_code ignored;
        // Removal comes after the file is closed, and the error_code overload keeps a failed
        // removal from throwing out of the destructor.
        if (sourceInfo->deleteFileOnDestroy && !name.empty()) std::filesystem::remove(path(), ignored);
        // The compression file of the last save goes with its sample.
        if (!sourceInfo->tempMp3Name.empty()) std::filesystem::remove(sourceInfo->tempMp3Name, ignored);
    }
    std::free(overview);
    delete sourceInfo;
    delete readState;
}

void Sample::stopAnalysisThread()
{
    if (!analysisThread) return;
    // Raised before waiting and lowered only after the thread has ended; lowering it earlier could
    // let the thread miss the request.
    stopAnalysis = 1;
    SamplePool* pool = SamplePool::instance();
    if (SampleHost* host = pool != nullptr ? pool->sampleHost() : nullptr)
        host->waitForThreadEnd(*analysisThread);
    (void)analysisThread->waitForEnd(WAIT_FOREVER);
    analysisThread.reset();
    stopAnalysis = 0;
}

std::string Sample::path() const { return folder + "/" + name; }


// Allocates both records or neither and leaves the sample untouched on failure. It is meant to run
// once per sample, since a second call would replace the records without freeing them.
bool Sample::initFunctionTable(Sample* sample)
{
    auto* info = new (std::nothrow) SampleSourceInfo{};
    auto* state = new (std::nothrow) SampleReadState{};
    if (!info || !state) {
        delete info;
        delete state;
        return false;
    }
    sample->sourceInfo = info;
    sample->readState = state;
    SampleFunctionTable& f = sample->functions;
    f.readFrames = &Sample::readFrames;
    f.isInMemory = &Sample::isInMemory;
    f.hasTempo = &Sample::hasTempo;
    f.getBpm = &Sample::getBpm;
    f.setBpm = &Sample::setBpm;
    f.getBeats = &Sample::getBeats;
    f.setBeats = &Sample::setBeats;
    f.getDuration = &Sample::getDuration;
    f.getBitsPerSample = &Sample::getBitsPerSample;
    f.getFrameCount = &Sample::getFrameCount;
    f.getSampleRate = &Sample::getSampleRate;
    f.getChannels = &Sample::getChannels;
    f.getBlockAlign = &Sample::getBlockAlign;
    return true;
}

// An MP3 held entirely in memory has had its kind changed to PCM by prepareCache, so it passes
// here without asking for its closed stream.
bool Sample::isReadable(Sample* sample)
{
    if (sample->kind != SAMPLE_KIND_MP3) return true;
    return sample->sourceInfo && streamIndexed(sample->sourceInfo->primaryStream);
}

// Blocks until the index build is over, then stores the exact length if there is an index. PCM
// samples and those in memory return at once, as their length is already final.
void Sample::waitForExactLength(Sample* sample)
{
    SampleSourceInfo* si = sample->sourceInfo;
    SampleReadState* rs = sample->readState;
    Mp3DecoderManager* d = decoder();
    if (sample->kind != SAMPLE_KIND_MP3 || !si || !rs || rs->inMemory || si->primaryStream == 0 || !d) return;
    d->waitIndex(std::int32_t(si->primaryStream));
    if (streamIndexed(si->primaryStream)) takeExactMp3Length(si, rs);
}

std::int32_t Sample::getKind(void* sample) { return asSample(sample)->kind; }
std::uint8_t Sample::isInMemory(void* sample) { return asSample(sample)->readState->inMemory; }
std::uint8_t Sample::hasTempo(void* sample) { return asSample(sample)->readState->tempoKnown; }
double Sample::getBpm(void* sample) { return asSample(sample)->readState->bpm; }
void Sample::setBpm(void* sample, double bpm) { asSample(sample)->readState->bpm = bpm; }
std::int32_t Sample::getBeats(void* sample) { return asSample(sample)->readState->beats; }

// Setting the beats marks the tempo as known; setting the BPM alone does not.
void Sample::setBeats(void* sample, std::int32_t beats)
{
    asSample(sample)->readState->beats = beats;
    asSample(sample)->readState->tempoKnown = 1;
}

double Sample::getDuration(void* sample)
{
    const SampleReadState* rs = asSample(sample)->readState;
    return double(rs->frames) / double(rs->rate);
}

std::int32_t Sample::getBitsPerSample(void* sample) { return asSample(sample)->readState->bits; }
std::int32_t Sample::getFrameCount(void* sample) { return asSample(sample)->readState->frames; }
std::int32_t Sample::getSampleRate(void* sample) { return asSample(sample)->readState->rate; }
std::int32_t Sample::getChannels(void* sample) { return asSample(sample)->readState->channels; }
std::int32_t Sample::getBlockAlign(void* sample) { return asSample(sample)->readState->blockAlign; }

// Fixes the format that reads will see, picks memory or block mode, and fills the first cache.
// False can leave a partly opened source, which the destructor releases.
bool Sample::prepareCache(Sample* sample)
{
    SampleSourceInfo* si = sample->sourceInfo;
    SampleReadState* rs = sample->readState;
    if (!si || !rs || si->channels < 1 || si->channels > 2 || si->rate <= 0 || si->frames < 0) return false;
    rs->channels = si->channels;
    rs->frames = si->frames;
    rs->rate = si->rate;
    rs->bits = 16;
    rs->blockAlign = si->channels * 2;

    const bool mp3 = sample->kind == SAMPLE_KIND_MP3;
    // Worked out in 64 bits: 600,000,000 stereo frames take 2,400,000,000 bytes, more than a
    // signed 32-bit count holds.
    std::int64_t total = std::int64_t(rs->frames) * rs->blockAlign;
    if (mp3 && total <= SAMPLE_MEMORY_LIMIT) {
        // Small enough by the estimate: the exact length decides.
        Mp3DecoderManager* d = decoder();
        Mp3Format format;
        if (!d) return false;
        d->waitIndex(std::int32_t(si->primaryStream));
        if (!d->isIndexed(std::int32_t(si->primaryStream)) || !d->format(std::int32_t(si->primaryStream), &format))
            return false;
        const std::int32_t exact = std::int32_t(std::min<std::uint32_t>(format.totalSamples, 0x7FFFFFFF));
        si->frames = rs->frames = exact;
        total = std::int64_t(exact) * rs->blockAlign;
    }
    std::int64_t block;
    // Tested again for an MP3, because its exact length can turn out larger than the estimate and
    // push it over the limit into block mode.
    if (total <= SAMPLE_MEMORY_LIMIT) {
        rs->inMemory = 1;
        block = total;
    } else {
        rs->inMemory = 0;
        if (!openPlaybackSource(sample)) return false;
        block = SAMPLE_BLOCK_BYTES;
    }
    rs->blockFrames = std::int32_t(block / rs->blockAlign);
    if (!rs->primaryCache.buffer && !allocateCache(rs->primaryCache, block)) return false;

    // A sample shorter than one block fills only its own frames; the rest of the buffer stays
    // zero.
    const std::int32_t first = std::min<std::int32_t>(rs->blockFrames, rs->frames);
    if (!mp3 || rs->inMemory || streamIndexed(si->primaryStream))
        fillCache(sample, &rs->primaryCache, 0, first, si->primaryFile, si->primaryStream);

    // With every frame in the cache the source is no longer needed. The kind has to change
    // together with closing the stream, or later reads and checks would ask for the index of a
    // closed stream.
    if (rs->inMemory) {
        if (si->primaryFile) (void)wave_close(si->primaryFile);
        si->primaryFile = nullptr;
        if (mp3) {
            closeStream(si->primaryStream);
            sample->kind = SAMPLE_KIND_PCM;
        }
    }
    return true;
}

// Opens a second handle and cache, so secondary reads neither move the primary file's position nor
// replace its block. Whatever is already open is kept, so the call can be repeated, and what a
// failed call has opened stays until closeSource.
bool Sample::openPlaybackSource(Sample* sample)
{
    SampleSourceInfo* si = sample->sourceInfo;
    SampleReadState* rs = sample->readState;
    if (!rs->secondaryCache.buffer && !allocateCache(rs->secondaryCache, SAMPLE_BLOCK_BYTES)) return false;
    if (sample->kind == SAMPLE_KIND_PCM && !si->secondaryFile) {
        SoundFileFormat format;
        int error = 0;
        si->secondaryFile = wave_open(sample->path().c_str(), &format, &error);
        if (!si->secondaryFile) return false;
    } else if (sample->kind == SAMPLE_KIND_MP3 && !si->secondaryStream) {
        Mp3DecoderManager* d = decoder();
        const std::int32_t id = d ? d->share(std::int32_t(si->primaryStream)) : 0;
        if (id <= 0) return false;
        si->secondaryStream = std::uint32_t(id);
    }
    // Created last, because readFrames takes lockReady as the sign that the secondary source can
    // be used.
    if (!rs->lockReady) {
        rs->lock = std::make_unique<CriticalSection>();
        rs->lockReady = 1;
    }
    return true;
}

// Takes no lock and destroys it at the end, so no secondary read may be running or start
// meanwhile.
void Sample::closeSource(Sample* sample)
{
    SampleSourceInfo* si = sample->sourceInfo;
    SampleReadState* rs = sample->readState;
    freeCache(rs->secondaryCache);
    if (si->secondaryFile) (void)wave_close(si->secondaryFile);
    si->secondaryFile = nullptr;
    closeStream(si->secondaryStream);
    if (rs->lockReady) {
        rs->lock.reset();
        rs->lockReady = 0;
    }
}

// Loads frames from first on, as many as fit, from the stream when there is one and otherwise from
// the file. With neither, or when the seek fails, the block becomes silence.
void Sample::fillCache(Sample* sample, SampleBlockCache* cache, std::int32_t first, std::int32_t count,
                       SoundFile* file, std::uint32_t stream)
{
    const SampleSourceInfo* si = sample->sourceInfo;
    const SampleReadState* rs = sample->readState;
    // The decoder writes 16-bit frames of the stream's channels: the block
    // takes as many of them as its bytes hold.
    const std::int32_t frameBytes = stream != 0 ? 2 * rs->channels : rs->blockAlign;
    count = std::max(0, std::min(count, cache->bytes / frameBytes));
    // Counts single 16-bit values, not frames: 100 stereo frames are 200 values.
    const std::int32_t values = count * rs->channels;
    auto* out = reinterpret_cast<std::int16_t*>(cache->buffer);
    std::int32_t got = 0;
    if (stream != 0) {
        if (Mp3DecoderManager* d = decoder()) {
            // The cache counts frames from the sample's audible start, so with alignFlag set the
            // skipped frames are added only to the decoder's position.
            const std::int64_t at = std::int64_t(first) + (si->alignFlag ? si->skipFrames : 0);
            d->decodeAt(std::int32_t(stream), saturateToInt<std::int32_t>(double(at)), std::uint32_t(count), out);
            got = values;
        }
    } else if (file && wave_seek(file, rs->channels * first)) {
        got = std::max(0, wave_read(file, out, values));
        // Scales 8-bit values to the 16-bit range: 0x12 becomes 0x1200, and -1 becomes 0xFF00,
        // which is -256.
        if (file->bits == 8)
            for (std::int32_t i = 0; i < got; ++i) out[i] = std::int16_t(std::uint16_t(out[i]) << 8);
    }
    // A short read must not leave an older block's data behind.
    std::fill(out + got, out + values, std::int16_t{0});
    // The range covers the silence after a short read too, so the same missing frames are not read
    // again on every call.
    cache->firstFrame = first;
    cache->endFrame = first + count;
}

// Converts n cached frames into the request's format and returns the position after the last frame
// written, or the unchanged data pointer when nothing was converted. The request's frame count
// sets the resampling step, while writeFrames only limits how much of the result is stored.
void* convertSampleFrames(const void* source, std::int32_t n, const SampleReadState* readState,
                          const SampleReadRequest* request, bool nextHeld, std::int32_t writeFrames)
{
    void* out = request->data;
    if (readState->bits > request->bits) return out;  // no narrowing on read (an 8-bit request)
    if ((request->bits != 16 && request->bits != 32) || request->channels < 1 || request->channels > 2 ||
        readState->channels < 1 || readState->channels > 2 || n <= 0 || request->frames <= 0 || writeFrames <= 0)
        return out;
    const std::uint32_t written = std::uint32_t(std::min(writeFrames, request->frames));
    const AudioSpan from(std::uint16_t(readState->channels), std::uint16_t(readState->bits / 8),
                         std::uint32_t(readState->rate), std::uint32_t(n));
    const AudioSpan to(std::uint16_t(request->channels), std::uint16_t(request->bits / 8),
                       std::uint32_t(request->rate), std::uint32_t(request->frames));
    // Same layout as the full target but only the frames to be stored; its byte count moves the
    // output pointer.
    const AudioSpan part(to, written);
    // Frame counts decide here, not rates: a chunk that maps one to one needs no interpolation
    // even if the two rates differ slightly.
    if (from.frames != to.frames) {
        // Resampling at i x step from the chunk's start, with the following
        // cached frame, where there is one, as the last one's neighbour.
        const auto* src = static_cast<const std::int16_t*>(source);
        const std::uint32_t held = from.frames + (nextHeld ? 1 : 0);
        if (to.bytesPerSample == 2)
            framestretch::resampleFirst(src, from.frames, held, from.channels, static_cast<std::int16_t*>(out),
                                        to.frames, to.channels, written);
        else
            framestretch::resampleFirst(src, from.frames, held, from.channels, static_cast<std::int32_t*>(out),
                                        to.frames, to.channels, written);
        return static_cast<std::uint8_t*>(out) + part.byteCount();
    }
    // The kernel only reads its buffer's clipper: one shared converter serves every thread.
    static const AudioBuffer converter(2, 2, 44100);
    // One source frame gives one output frame here, so the source is cut to the same number of
    // frames.
    const AudioSpan fromPart(from, written);
    if (!converter.convert(source, fromPart, out, part)) return out;
    return static_cast<std::uint8_t*>(out) + part.byteCount();
}

// Tells in advance whether readFrames will fill every requested frame. It must keep to the same
// arithmetic and chunk rules as that method, and answers false in any doubtful case.
bool Sample::readWritesAll(const Sample* sample, std::int32_t start, std::int32_t end,
                           const SampleReadRequest& request)
{
    const SampleReadState* rs = sample->readState;
    if (!sample->sourceInfo || !rs) return false;
    // A PCM sample read block by block writes every frame of a read that is
    // one chunk (at most a block, no wrap); an MP3 one may still learn its
    // exact length, which moves the wrap.
    const SampleBlockCache& cache =
        !rs->inMemory && request.source != SAMPLE_READ_PRIMARY ? rs->secondaryCache : rs->primaryCache;
    if ((!rs->inMemory && sample->kind != SAMPLE_KIND_PCM) || !cache.buffer || request.rate <= 0 || rs->rate <= 0 || rs->blockAlign <= 0 || start < 0 || end < start || request.frames <= 0 ||
        (request.bits != 16 && request.bits != 32) || request.bits < rs->bits || request.channels < 1 ||
        request.channels > 2 || rs->channels < 1 || rs->channels > 2 || rs->frames <= 0)
        return false;
    // The same positions as readFrames works out.
    const double ratio = double(rs->rate) / double(request.rate);
    const std::int64_t s0 = saturateToInt<std::int32_t>(double(start) * ratio);
    const std::int64_t count = saturateToInt<std::int32_t>(double(end) * ratio) - s0;
    // More than one block means several chunks, whose separately rounded outputs may not add up to
    // the requested total.
    if (!rs->inMemory && count > cache.bytes / rs->blockAlign) return false;
    // The range must end before the wrap: in a sample of 1000 frames, 60 frames from 950 would
    // reach 1010, so the answer is false.
    return count > 0 && s0 % rs->frames + count <= rs->frames;
}

// The range is given in frames at the request's rate, and request->frames is the room in its
// buffer. Returns 0 when nothing can be read, otherwise the requested count, even if the chunks
// filled fewer frames.
std::int32_t Sample::readFrames(void* p, std::int32_t start, std::int32_t end, SampleReadRequest* request)
{
    Sample* sample = asSample(p);
    SampleSourceInfo* si = sample->sourceInfo;
    SampleReadState* rs = sample->readState;
    if (!si || !rs || !request || request->rate <= 0 || rs->rate <= 0 || rs->blockAlign <= 0 || start < 0 ||
        end < start)
        return 0;

    const double ratio = double(rs->rate) / double(request->rate);
    const std::int64_t s0 = saturateToInt<std::int32_t>(double(start) * ratio);
    // Both ends are converted and then subtracted, so that consecutive ranges meet without a gap
    // or overlap. For a 22050 Hz sample and a 44100 Hz request, 0 to 882 becomes 441 sample
    // frames.
    const std::int64_t count = saturateToInt<std::int32_t>(double(end) * ratio) - s0;

    SampleBlockCache* cache;
    SoundFile* file = nullptr;
    std::uint32_t stream = 0;
    // Stays empty for memory and primary reads. A secondary read holds the lock until it returns,
    // because the cache's contents, its range and the file position have to match throughout.
    std::unique_lock<CriticalSection> guard;
    if (rs->inMemory) {
        cache = &rs->primaryCache;
    } else {
        // An MP3 without its frame index has nothing to give yet (either handle:
        // a fill now would keep silence in the cache).
        if (sample->kind == SAMPLE_KIND_MP3) {
            if (!streamIndexed(si->primaryStream)) return 0;
            takeExactMp3Length(si, rs);
        }
        if (request->source == SAMPLE_READ_PRIMARY) {
            cache = &rs->primaryCache;
            file = si->primaryFile;
            stream = si->primaryStream;
        } else {
            if (!rs->lockReady) return 0;
            guard = std::unique_lock<CriticalSection>(*rs->lock);
            cache = &rs->secondaryCache;
            file = si->secondaryFile;
            stream = si->secondaryStream;
        }
    }
    // Taken after the exact length may have replaced the estimate, since the wrap and all chunk
    // limits depend on it.
    const std::int64_t frames = rs->frames;
    if (!cache->buffer || frames <= 0) return 0;

    const std::int64_t capacity = cache->bytes / rs->blockAlign;
    // A start beyond the end falls into a later lap: frame 2300 of a 1000-frame sample is read at
    // 300.
    std::int64_t pos = s0 % frames;
    void* const data = request->data;
    const std::int32_t total = request->frames;
    if (count == 0) return total;

    SamplePool* pool = SamplePool::instance();
    const SampleProgressCallback progress = SamplePool::threadProgress();
    // Progress is reported only for block reads of more than four seconds of the sample.
    const bool report = !rs->inMemory && progress && count > std::int64_t(4) * rs->rate;
    const std::int64_t bufferFrames = (!rs->inMemory && pool) ? pool->playerBufferFrames() : 0;
    std::int64_t written = 0;
    for (std::int64_t done = 0; done < count;) {
        std::int64_t chunk = count - done;
        if (!rs->inMemory) chunk = std::min(chunk, capacity);
        // A chunk never crosses the sample's end, so a wrap always begins a new chunk at frame 0.
        chunk = std::min(chunk, frames - pos);
        // Rounded per chunk. The chunk keeps its own step even when the
        // roundings add up to more than the caller's buffer holds: writing
        // stops there.
        const std::int64_t out = std::int64_t(double(chunk) / double(count) * total + 0.5);
        // With two equal chunks and room for 5 frames, each rounds 2.5 up to 3. The first writes 3
        // and the second only the remaining 2, though its step is still that of 3.
        const std::int64_t write = std::clamp<std::int64_t>(out, 0, std::max<std::int64_t>(0, total - written));
        if (write == 0 && rs->inMemory && pos == 0 && chunk == frames) {
            // Whole laps of a short sample that give no output frame (a rate far
            // above the request's): skipped together, so the work stays bounded.
            done += (count - done) / frames * frames;
            continue;
        }
        // The frame after the chunk, where the sample has one and a block can
        // hold it with the chunk, is read with it: resampling interpolates
        // the chunk's last frames towards it, whatever the cache held before.
        const bool nextHeld = pos + chunk < frames && (rs->inMemory || chunk < capacity);
        const std::int64_t needed = chunk + (nextHeld ? 1 : 0);
        // A chunk that gives no output needs no data, so it causes no file or decoder access.
        if (write > 0 && !rs->inMemory && (pos < cache->firstFrame || pos + needed > cache->endFrame)) {
            // Reads ahead by at least the player's buffer where block and sample allow. The limits
            // never cut into the needed frames, as the chunk and its neighbour already fit both.
            const std::int64_t n = std::min({std::max(needed, bufferFrames), capacity, frames - pos});
            fillCache(sample, cache, std::int32_t(pos), std::int32_t(n), file, stream);
        }
        if (report) {
            progress(float(double(done) / double(count)));
            if (pool) pool->flushDirtyRegion();
        }
        if (write > 0) {
            // The request itself carries each chunk's frame count and output position to the
            // converter. The unclamped count goes in, as it sets the step.
            request->frames = std::int32_t(out);
            // The block may begin before the chunk; with the whole sample in memory its first
            // frame is 0.
            const auto* from = cache->buffer + (pos - cache->firstFrame) * rs->blockAlign;
            request->data = convertSampleFrames(from, std::int32_t(chunk), rs, request, nextHeld, std::int32_t(write));
        }
        written += write;
        pos += chunk;
        if (pos >= frames) pos -= frames;
        done += chunk;
    }
    // Gives the caller its request back as it was, so that it can be used for the next read.
    request->data = data;
    request->frames = total;
    return total;
}
