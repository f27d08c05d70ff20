/*
 * Turns MP3 input into PCM that can be read from any sample position, and plays one looping
 * preview at a time. Opening a stream fills a slot in a fixed table and starts a thread that
 * decodes the input once, noting where the frames lie; later reads look up that list, seek and
 * copy. A slot holds one thread, so a preview pushes out a running index pass, which is started
 * again afterwards. Opens, closes and previews change the table under tableLock, while a finished
 * index reaches other threads through atomics.
 */
#include "samples/Mp3DecoderManager.h"

#include "samples/Mp3IndexThread.h"
#include "samples/Mp3PreviewThread.h"

#include "platform/sound/AudioDeviceSdl.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <span>
#include <thread>

namespace {

constexpr std::uint32_t ESTIMATE_EXTRA_MS = 2000;
// Entries reserved at most ahead of the index pass; the array grows past it.
constexpr std::size_t MAX_RESERVED_ENTRIES = 1u << 20;
constexpr std::uint32_t TYPICAL_FRAME_SAMPLES = 1152;

// Counts single 16-bit values, not samples per channel.
void writeSilence(std::int16_t* out, std::size_t values) {
    if (values > 0) std::memset(out, 0, values * sizeof(std::int16_t));
}

}  // namespace

Mp3DecoderManager::Mp3DecoderManager() = default;

// Joins the threads still running while the slots they write to exist.
Mp3DecoderManager::~Mp3DecoderManager() { shutdown(); }

// Starts from an empty table on a second call too: streams opened before are closed and their ids
// end. After false the notifier stays null, as shutdown left it.
bool Mp3DecoderManager::init(Mp3IndexNotifier indexNotifier, std::uint32_t indexMessage) {
    shutdown();
    if (!Mp3Decoder::libraryReady()) return false;
    notifier = indexNotifier;
    message = indexMessage;
    return true;
}

// Visits every slot, open or not; closeLocked lowers openCount only for a slot that was open, so a
// repeated shutdown does no harm to the count. The device goes after the loop, because closing the
// previewed stream first closes the output that plays on it.
void Mp3DecoderManager::shutdown() {
    std::lock_guard guard(tableLock);
    for (std::int32_t id = 1; id <= MP3_MAX_STREAMS; ++id) closeLocked(id);
    previewDevice.reset();
    notifier = nullptr;
    message = 0;
}

// Ids start at 1 and the table at 0: id 1 is streams[0], id 32 is streams[31]. The slot is
// returned whether or not it is open, so callers check open themselves.
Mp3Stream* Mp3DecoderManager::stream(std::int32_t id) {
    if (id < 1 || id > MP3_MAX_STREAMS) return nullptr;
    return &streams[id - 1];
}

const Mp3Stream* Mp3DecoderManager::stream(std::int32_t id) const {
    if (id < 1 || id > MP3_MAX_STREAMS) return nullptr;
    return &streams[id - 1];
}

// Follows sharedWith to the stream that uses its own index: if 5 uses 3 and 3 uses 1, the result
// for 5 is stream 1.
const Mp3Stream* Mp3DecoderManager::indexOwner(std::int32_t id) const {
    const Mp3Stream* s = stream(id);
    // A chain can never be longer than the table; a loop ends here too.
    for (std::int32_t steps = 0; s != nullptr && steps < MP3_MAX_STREAMS; ++steps) {
        std::int32_t next = s->sharedWith.load(std::memory_order_acquire);
        if (next <= 0) return s;
        s = stream(next);
    }
    return nullptr;
}

std::int32_t Mp3DecoderManager::openFile(const std::string& path) {
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < static_cast<off_t>(MP3_MIN_FILE_BYTES))
        return 0;
    std::lock_guard guard(tableLock);
    std::int32_t id = openStream(path, nullptr, 0);
    if (id == 0) return 0;
    // Without its thread the stream would never get an index, so the slot is given back and the
    // open fails as a whole.
    if (!startIndexThread(id)) {
        closeLocked(id);
        return 0;
    }
    return id;
}

std::int32_t Mp3DecoderManager::openMemory(const std::uint8_t* bytes, std::uint32_t size) {
    if (bytes == nullptr || size == 0) return 0;
    std::lock_guard guard(tableLock);
    std::int32_t id = openStream({}, bytes, size);
    if (id == 0) return 0;
    if (!startIndexThread(id)) {
        closeLocked(id);
        return 0;
    }
    return id;
}

// The copy gets a decoder of its own, so both streams can stand at different positions, but no
// index thread. It reads as silence until the source's index is complete, and again once the
// source is closed.
std::int32_t Mp3DecoderManager::share(std::int32_t id) {
    std::lock_guard guard(tableLock);
    Mp3Stream* source = stream(id);
    if (source == nullptr || !source->open.load()) return 0;
    std::int32_t copy = openStream(source->path, source->bytes, source->size);
    if (copy == 0) return 0;
    stream(copy)->sharedWith.store(id, std::memory_order_release);
    return copy;
}

// Takes the first slot that is neither open nor holding an index and opens a
// decoder on the input there; the open fails unless the decoder found a
// format.
std::int32_t Mp3DecoderManager::openStream(const std::string& path, const std::uint8_t* bytes,
                                           std::uint32_t size) {
    if (openCount.load() >= MP3_MAX_STREAMS) return 0;
    std::int32_t id = 0;
    for (std::int32_t i = 1; i <= MP3_MAX_STREAMS; ++i) {
        Mp3Stream& s = streams[i - 1];
        if (!s.open.load() && s.indexCount.load() == 0 && s.thread == nullptr) {
            id = i;
            break;
        }
    }
    if (id == 0) return 0;
    Mp3Stream& s = streams[id - 1];
    auto decoder = std::make_unique<Mp3Decoder>();
    bool ok = bytes != nullptr ? decoder->openMemory({bytes, size}) : decoder->openFile(path);
    // The slot has not been touched yet, so a failed open leaves it free.
    if (!ok) return 0;
    s.decoder = std::move(decoder);
    s.path = path;
    s.bytes = bytes;
    s.size = size;
    s.index.clear();
    s.reserved = 0;
    s.indexCount.store(0);
    s.sharedWith.store(0);
    // Stored after the other fields, with release order: a thread that sees open as true also sees
    // the decoder and the input.
    s.open.store(true, std::memory_order_release);
    openCount.fetch_add(1);
    return id;
}

// Expects a stream with an open decoder and no thread in its slot.
bool Mp3DecoderManager::startIndexThread(std::int32_t id) {
    Mp3Stream& s = *stream(id);
    s.threadStream = id;
    s.manager = this;
    s.threadId.store(0);
    s.estimatedSamples.store(0);
    s.playing.store(0);
    // Both are set before the thread starts: buildIndex takes an indexing of 0 as a request to
    // stop, and a waitIndex right after the open must find indexRunning true.
    s.indexing.store(1, std::memory_order_release);
    s.indexRunning.store(true, std::memory_order_release);
    s.thread = std::make_unique<Mp3IndexThread>(*this, id);
    if (!s.thread->start(false, static_cast<std::uint32_t>(id))) {
        // No buildIndex will run, so its closing steps are done here; otherwise format would keep
        // polling and waitIndex would not return.
        s.thread.reset();
        s.threadStream = 0;
        s.indexing.store(-1);
        endIndexing(s);
        return false;
    }
    return true;
}

// Ends whichever thread sits in the slot, index or preview, by turning its 1 into 0 and joining
// it. Callers hold tableLock meanwhile, which works because neither buildIndex nor runPreview
// takes it; the notifier, called on the index thread, must not wait for it either. A finished
// index stays, an unfinished one is lost.
void Mp3DecoderManager::stopIndexThread(Mp3Stream& s) {
    if (s.thread == nullptr) return;
    if (s.indexing.load() == 1) s.indexing.store(0);
    if (s.playing.load() == 1) s.playing.store(0);
    s.thread->join(true);
    s.thread.reset();
    s.threadStream = 0;
    s.threadId.store(0);
    s.manager = nullptr;
    s.playing.store(0);
    s.indexing.store(0);
}

void Mp3DecoderManager::close(std::int32_t id) {
    std::lock_guard guard(tableLock);
    closeLocked(id);
}

// The caller holds tableLock. Threads are joined first, since they use the decoders and write the
// index; only then are those released.
void Mp3DecoderManager::closeLocked(std::int32_t id) {
    Mp3Stream* s = stream(id);
    if (s == nullptr) return;
    if (previewStream == id) stopLocked(id);
    stopIndexThread(*s);
    // Remembers the old state, so that openCount drops once per open stream however often its id
    // is closed.
    bool wasOpen = s->open.exchange(false);
    // Streams that read through this index lose it with the index.
    for (Mp3Stream& other : streams)
        if (other.sharedWith.load() == id) other.sharedWith.store(0);
    s->indexCount.store(0);
    s->index.clear();
    s->index.shrink_to_fit();
    s->frameOffsets.clear();
    s->frameOffsets.shrink_to_fit();
    s->decoder.reset();
    s->path.clear();
    s->bytes = nullptr;
    s->size = 0;
    s->reserved = 0;
    s->sharedWith.store(0);
    s->estimatedSamples.store(0);
    if (wasOpen) openCount.fetch_sub(1);
}

// A stream that shares an index has no index thread, so this returns at once for it even while the
// source is still being indexed; wait on the source's id for that.
void Mp3DecoderManager::waitIndex(std::int32_t id) {
    Mp3Stream* s = stream(id);
    if (s == nullptr) return;
    // Without the table lock: opens, closes and previews of other streams go
    // on while a long index is built. The index thread's last step is to
    // clear indexRunning: it touches the stream no more after that.
    std::unique_lock wait(indexEndLock);
    indexEnded.wait(wait, [s] { return !s->indexRunning.load(std::memory_order_acquire); });
}

void Mp3DecoderManager::endIndexing(Mp3Stream& s) {
    {
        // Without the lock a waiter could read true, miss the notification and then sleep on.
        std::lock_guard wait(indexEndLock);
        s.indexRunning.store(false, std::memory_order_release);
    }
    indexEnded.notify_all();
}

// The acquire load of the count pairs with the release store in buildIndex, so after true the
// entries can be read. A pass that found no frames leaves the count at 0 and reads as not indexed.
bool Mp3DecoderManager::isIndexed(std::int32_t id) const {
    const Mp3Stream* s = stream(id);
    if (s == nullptr || !s->open.load(std::memory_order_acquire)) return false;
    const Mp3Stream* owner = indexOwner(id);
    return owner != nullptr && owner->open.load(std::memory_order_acquire) &&
           owner->indexCount.load(std::memory_order_acquire) > 0;
}

// May block, polling every 10 ms. buildIndex stores its estimate before it decodes the first
// frame, so the wait does not last for the whole pass.
bool Mp3DecoderManager::format(std::int32_t id, Mp3Format* out) {
    Mp3Stream* s = stream(id);
    if (out == nullptr || s == nullptr || !s->open.load() || s->decoder == nullptr) return false;
    Mp3Format f;
    f.sampleRate = s->decoder->sampleRate();
    f.bitsPerSample = static_cast<std::uint8_t>(Mp3Decoder::bitsPerSample);
    f.channels = static_cast<std::uint8_t>(s->decoder->channels());
    for (;;) {
        if (isIndexed(id)) {
            const Mp3Stream* owner = indexOwner(id);
            // The last entry gives the exact length: firstSample 11520 and sampleCount 1152 make
            // 12672 samples per channel.
            const Mp3FrameIndexEntry& last = owner->index[owner->indexCount.load(std::memory_order_acquire) - 1];
            f.totalSamples = static_cast<std::uint32_t>(last.firstSample) + static_cast<std::uint32_t>(last.sampleCount);
            f.estimated = 0;
            *out = f;
            return true;
        }
        const Mp3Stream* owner = indexOwner(id);
        if (owner == nullptr) return false;
        std::uint32_t estimate = owner->estimatedSamples.load(std::memory_order_acquire);
        if (estimate != 0) {
            f.totalSamples = estimate;
            f.estimated = 1;
            *out = f;
            return true;
        }
        // Without a running index thread no estimate will ever come.
        if (owner->indexing.load(std::memory_order_acquire) != 1) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Has the stream's decoder to itself while indexing is 1. Each way out sets indexing to -1 and
// then calls endIndexing, so waitIndex returns after a failure too.
void Mp3DecoderManager::buildIndex(std::int32_t id) {
    Mp3Stream& s = *stream(id);
    s.threadId.store(currentThreadId());
    Mp3Decoder& decoder = *s.decoder;

    // A duration of 10000 ms at 44100 Hz becomes 12000 ms, so 529200 samples. The lower bound of 1
    // matters because format takes 0 as "no estimate yet".
    std::uint64_t ms = static_cast<std::uint64_t>(decoder.durationMs()) + ESTIMATE_EXTRA_MS;
    std::uint64_t estimate = (ms * decoder.sampleRate() + 500) / 1000;
    estimate = std::clamp<std::uint64_t>(estimate, 1, std::numeric_limits<std::uint32_t>::max());
    s.estimatedSamples.store(static_cast<std::uint32_t>(estimate), std::memory_order_release);

    std::vector<Mp3FrameIndexEntry> entries;
    // Room for half as many frames again as estimated, plus 16: 529200 samples give 459 frames, so
    // 688 + 16 = 704 entries.
    entries.reserve(std::min<std::size_t>(estimate / TYPICAL_FRAME_SAMPLES * 3 / 2 + 16, MAX_RESERVED_ENTRIES));
    if (!decoder.seekFrame(0)) {
        s.indexing.store(-1, std::memory_order_release);
        endIndexing(s);
        return;
    }
    std::int64_t sum = 0;
    constexpr std::int64_t I32_MAX = std::numeric_limits<std::int32_t>::max();
    for (;;) {
        // Checked once per frame, so a thread that joins this one need not wait for the rest of
        // the input.
        if (s.indexing.load(std::memory_order_acquire) == 0) {
            s.indexing.store(-1, std::memory_order_release);
            endIndexing(s);
            return;  // abandoned: no index
        }
        // The end of the input and a decoding error both end the pass; the frames read so far
        // still form an index.
        if (decoder.decodeFrame() != Mp3Decoder::Status::Ok) break;
        std::int64_t count = decoder.frameSampleCount();
        // The entries hold 32-bit positions: a longer stream ends here.
        if (decoder.frameOffset() > I32_MAX || decoder.frameNumber() > I32_MAX || sum + count > I32_MAX) break;
        Mp3FrameIndexEntry e;
        e.frame = static_cast<std::int32_t>(decoder.frameNumber());
        e.offset = static_cast<std::int32_t>(std::max<std::int64_t>(0, decoder.frameOffset()));
        e.firstSample = static_cast<std::int32_t>(sum);
        e.sampleCount = static_cast<std::int32_t>(count);
        entries.push_back(e);
        sum += count;
    }
    // A frame's size is known only from the next offset, hence a second pass. Offsets 0, 417 and
    // 835 in an input of 1252 bytes give 417, 418 and 417.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::int64_t end = i + 1 < entries.size() ? entries[i + 1].offset : decoder.inputSize();
        entries[i].bytes = static_cast<std::int32_t>(std::clamp<std::int64_t>(end - entries[i].offset, 0, I32_MAX));
    }
    entries.shrink_to_fit();
    s.frameOffsets = decoder.frameOffsetTable();
    // The decoder keeps its own copy now, so that its restarts (on the
    // players' threads) find the table and copy nothing.
    decoder.setFrameOffsets(s.frameOffsets);
    // Entries first, then the count with release order: readers on other threads rely on the count
    // alone to know that the entries are final.
    s.index = std::move(entries);
    s.indexCount.store(static_cast<std::int32_t>(s.index.size()), std::memory_order_release);
    // Leaves 1 before the notifier runs, or a read made in answer to the message could still get
    // silence from decodeAt.
    s.indexing.store(-1, std::memory_order_release);
    if (notifier != nullptr && !s.index.empty()) notifier(message, id);
    endIndexing(s);
}

// Finds the frame that holds the first sample, decodes on from there and copies the wanted part of
// each frame. Whatever is not reached, past the end or after a decoding error, is filled with
// silence at the bottom.
void Mp3DecoderManager::decodeAt(std::int32_t id, std::int32_t firstSample, std::uint32_t count,
                                 std::int16_t* out) {
    Mp3Stream* s = stream(id);
    if (s == nullptr || out == nullptr || count == 0) return;
    std::size_t channels = 1;
    if (s->open.load(std::memory_order_acquire) && s->decoder != nullptr && s->decoder->channels() > 1) channels = 2;
    std::size_t values = static_cast<std::size_t>(count) * channels;
    // The stream's own index thread still owns the decoder.
    if (s->decoder == nullptr || s->indexing.load(std::memory_order_acquire) == 1 || !isIndexed(id)) {
        writeSilence(out, values);
        return;
    }
    const Mp3Stream* owner = indexOwner(id);
    std::span<const Mp3FrameIndexEntry> index(owner->index.data(),
                                              static_cast<std::size_t>(owner->indexCount.load(std::memory_order_acquire)));
    Mp3Decoder& decoder = *s->decoder;

    // A negative position reads from sample 0. With a total of 12672, first 12000 and count 1152,
    // want is 672 and the other 480 samples become silence.
    std::int64_t first = std::max<std::int32_t>(firstSample, 0);
    std::int64_t total = static_cast<std::int64_t>(index.back().firstSample) + index.back().sampleCount;
    std::int64_t want = std::min<std::int64_t>(count, std::max<std::int64_t>(total - first, 0));
    std::size_t written = 0;  // samples per channel

    // The library seeks by its own table of frame offsets; a decoder that
    // has not walked the input gets the table of the pass that built the index.
    if (want > 0 && !decoder.hasFrameOffsets() && owner != s) decoder.setFrameOffsets(owner->frameOffsets);

    if (want > 0) {
        // First entry that ends after `first`.
        auto it = std::partition_point(index.begin(), index.end(), [&](const Mp3FrameIndexEntry& e) {
            // With frames of 1152 samples and first 1200, entry 0 ends at 1152 and is skipped;
            // entry 1 ends at 2304, so k is 1.
            return static_cast<std::int64_t>(e.firstSample) + e.sampleCount <= first;
        });
        std::size_t k = static_cast<std::size_t>(it - index.begin());
        bool retried = false;
        std::size_t j = k;
        bool positioned = k < index.size() && decoder.seekFrame(index[k].frame);
        while (positioned && j < index.size() && static_cast<std::int64_t>(written) < want) {
            const Mp3FrameIndexEntry& e = index[j];
            if (decoder.decodeFrame() != Mp3Decoder::Status::Ok) break;
            if (decoder.frameNumber() != e.frame || decoder.frameSampleCount() != static_cast<std::uint32_t>(e.sampleCount)) {
                // The decoder and the index disagree (the decoder's state
                // went astray): start it afresh once and position again.
                if (retried) break;
                retried = true;
                // j and written stand still, so the same frame is tried again and nothing already
                // copied is lost.
                positioned = decoder.restart() && decoder.seekFrame(e.frame);
                continue;
            }
            // For first 1200 and count 2000, the frame starting at 1152 is entered at 48 and gives
            // 1104 samples; the next, starting at 2304, is entered at 0 and gives the remaining
            // 896.
            std::int64_t from = std::max<std::int64_t>(first + static_cast<std::int64_t>(written) - e.firstSample, 0);
            std::int64_t n = std::min<std::int64_t>(e.sampleCount - from, want - static_cast<std::int64_t>(written));
            if (n > 0) {
                std::span<const std::int16_t> frame = decoder.frameSamples();
                std::memcpy(out + written * channels, frame.data() + static_cast<std::size_t>(from) * channels,
                            static_cast<std::size_t>(n) * channels * sizeof(std::int16_t));
                written += static_cast<std::size_t>(n);
            }
            ++j;
        }
    }
    writeSilence(out + written * channels, values - written * channels);
}

void Mp3DecoderManager::play(std::int32_t id) {
    std::lock_guard guard(tableLock);
    Mp3Stream* s = stream(id);
    if (s == nullptr || !s->open.load() || previewStream == id) return;
    if (previewStream != 0) {
        std::int32_t other = previewStream;
        stopLocked(other);
        Mp3Stream* o = stream(other);
        // Its own preview may have cost the other stream an unfinished index; a stream that uses
        // another's index needs none.
        if (o->open.load() && o->sharedWith.load() == 0 && !isIndexed(other)) (void)startIndexThread(other);
    }
    // The preview takes the thread slot: an index still being built is
    // abandoned (stop builds it again).
    stopIndexThread(*s);
    auto restoreIndex = [&] {
        if (s->sharedWith.load() == 0 && !isIndexed(id)) (void)startIndexThread(id);
    };
    // The device chosen now (the settings may have moved the outputs since
    // the last preview); the last preview's ring is gone.
    previewOutput.close();
    previewDevice.reset();
    previewDevice = previewDeviceMaker != nullptr ? previewDeviceMaker() : AudioDeviceSdl::create(-1);
    // This decoder is separate from the stream's own, so a preview does not move the position
    // decodeAt works from.
    bool ok = previewDevice != nullptr &&
              (s->bytes != nullptr ? previewDecoder.openMemory({s->bytes, s->size}) : previewDecoder.openFile(s->path));
    if (ok) ok = previewOutput.open(*previewDevice, previewDecoder.sampleRate(), previewDecoder.channels());
    if (!ok) {
        previewDecoder.close();
        restoreIndex();
        return;
    }
    s->threadStream = id;
    s->manager = this;
    // Set before the thread starts, because runPreview leaves its loop on any value but 1.
    s->playing.store(1);
    s->indexing.store(0);
    s->thread = std::make_unique<Mp3PreviewThread>(*this, id);
    if (!s->thread->start(false, static_cast<std::uint32_t>(id))) {
        s->thread.reset();
        s->threadStream = 0;
        s->playing.store(0);
        previewOutput.close();
        previewDecoder.close();
        restoreIndex();
        return;
    }
    previewStream = id;
}

// Takes effect at the next play; a running preview keeps its device.
void Mp3DecoderManager::setPreviewDeviceMaker(PreviewDeviceMaker maker) {
    std::lock_guard guard(tableLock);
    previewDeviceMaker = maker;
}

void Mp3DecoderManager::stop(std::int32_t id) {
    std::lock_guard guard(tableLock);
    Mp3Stream* s = stream(id);
    if (s == nullptr || previewStream != id) return;
    stopLocked(id);
    if (s->open.load() && s->sharedWith.load() == 0 && !isIndexed(id)) (void)startIndexThread(id);
}

// The thread is joined first, since runPreview uses both the output and the decoder closed after
// it.
void Mp3DecoderManager::stopLocked(std::int32_t id) {
    Mp3Stream& s = *stream(id);
    stopIndexThread(s);  // the preview thread sits in the same slot
    previewOutput.close();
    previewDecoder.close();
    previewStream = 0;
}

// Both tests count: a preview that ended by itself has playing at -1 while previewStream still
// names it, until a stop, a close or another stream's play clears it.
bool Mp3DecoderManager::isPlaying(std::int32_t id) const {
    const Mp3Stream* s = stream(id);
    return s != nullptr && previewStream == id && s->playing.load() == 1;
}

void Mp3DecoderManager::runPreview(std::int32_t id) {
    Mp3Stream& s = *stream(id);
    s.threadId.store(currentThreadId());
    const std::uint32_t rate = previewDecoder.sampleRate();
    bool heard = false;  // since the last restart from the start
    while (s.playing.load(std::memory_order_acquire) == 1) {
        Mp3Decoder::Status status = previewOutput.playFrame(previewDecoder);
        if (status == Mp3Decoder::Status::Error) break;
        if (status == Mp3Decoder::Status::End) {
            // The preview loops; a stream without a single sample ends.
            if (!heard || !previewDecoder.seekFrame(0)) break;
            // Each round must yield samples anew; input that gives none after the rewind ends the
            // preview instead of spinning without a pause.
            heard = false;
            continue;
        }
        std::uint32_t samples = previewDecoder.frameSampleCount();
        heard = heard || samples > 0;
        // Half a frame's time, rounded toward zero.
        std::this_thread::sleep_for(std::chrono::milliseconds(samples * 1000u / rate / 2));
    }
    s.playing.store(-1, std::memory_order_release);
}
