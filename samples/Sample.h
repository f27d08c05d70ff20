#pragma once
// One loaded sound: a WAV or AIFF file read through the sound-file module, MP3
// data decoded through the Mp3DecoderManager, or PCM held wholly in memory.
//
// Everything that needs sound from a sample (mixer, previews, editors, host
// services, tempo detection, overview) calls through `functions`, a table of
// 14 plain function pointers whose first argument is the sample as an untyped
// pointer. A track lent as a source and a plug-in's memory sample keep
// getKind and put their own functions into the other 13 slots.
//
// Ownership: the SamplePool owns every pool sample (boxes and plug-ins only
// point at them); a sample owns its SampleSourceInfo, SampleReadState and
// overview. Release goes through SamplePool::releaseSample.
//
// Threads: the accessors are plain reads and writes without a lock (setBpm and
// setBeats run on the analysis thread). readFrames may run on several threads
// at once: reads through the secondary handle hold the sample lock; the
// primary handle takes no lock and belongs to the players' output threads.

#include "samples/SampleStore.h"

#include "core/CriticalSection.h"
#include "core/Thread.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

struct SoundFile;
struct SampleFormatHeader;
class ChunkReader;

inline constexpr std::int32_t SAMPLE_KIND_UNKNOWN = 0;
inline constexpr std::int32_t SAMPLE_KIND_TRACK = 1;
inline constexpr std::int32_t SAMPLE_KIND_PLUGIN = 2;
inline constexpr std::int32_t SAMPLE_KIND_PCM = 3;
inline constexpr std::int32_t SAMPLE_KIND_MP3 = 4;

// SampleReadRequest::source: the players' output threads read through the
// primary handle without the sample lock; everyone else through the
// secondary handle under it.
inline constexpr std::int32_t SAMPLE_READ_SECONDARY = 1;
inline constexpr std::int32_t SAMPLE_READ_PRIMARY = 2;

// Data held wholly in memory up to this many bytes of 16-bit frames;
// otherwise read in blocks of SAMPLE_BLOCK_BYTES.
inline constexpr std::int32_t SAMPLE_MEMORY_LIMIT = 0x400000;
inline constexpr std::int32_t SAMPLE_BLOCK_BYTES = 0x20000;
// The first sound frame of data in which no sound was found.
inline constexpr std::int32_t NO_FIRST_SOUND = -1;
// An overview has at most this many points (and never more than the sample
// has frames, or the panel's width when that is more): one byte each.
inline constexpr std::int32_t SAMPLE_OVERVIEW_MAX_POINTS = 0x400000;

// One read: frames [start, end) counted at `rate` go to `data` as `frames`
// frames of `channels` (1 or 2) and `bits` (16 or 32) per sample.
struct SampleReadRequest {
    void* data = nullptr;
    std::int32_t frames = 0;
    std::int32_t rate = 0;
    std::int32_t channels = 0;
    std::int32_t bits = 0;
    std::int32_t source = SAMPLE_READ_SECONDARY;
};

// The sample function table, in this order.
struct SampleFunctionTable {
    std::int32_t (*getKind)(void* sample);
    std::int32_t (*readFrames)(void* sample, std::int32_t start, std::int32_t end, SampleReadRequest* request);
    std::uint8_t (*isInMemory)(void* sample);
    std::uint8_t (*hasTempo)(void* sample);
    double (*getBpm)(void* sample);
    void (*setBpm)(void* sample, double bpm);
    std::int32_t (*getBeats)(void* sample);
    void (*setBeats)(void* sample, std::int32_t beats);
    double (*getDuration)(void* sample);
    std::int32_t (*getBitsPerSample)(void* sample);
    std::int32_t (*getFrameCount)(void* sample);
    std::int32_t (*getSampleRate)(void* sample);
    std::int32_t (*getChannels)(void* sample);
    std::int32_t (*getBlockAlign)(void* sample);
};
static_assert(sizeof(SampleFunctionTable) == 14 * sizeof(void*));

// A block of cached 16-bit frames [firstFrame, endFrame) in `buffer`
// (malloc'ed, `bytes` long).
struct SampleBlockCache {
    std::uint8_t* buffer = nullptr;
    std::int32_t bytes = 0;
    std::int32_t firstFrame = 0;
    std::int32_t endFrame = 0;
};

// Where the data is read from, and its format as opened.
struct SampleSourceInfo {
    SoundFile* primaryFile = nullptr;
    SoundFile* secondaryFile = nullptr;
    std::uint32_t primaryStream = 0;    // MP3 stream ids, 0 = none
    std::uint32_t secondaryStream = 0;  // shares the primary stream's input and index
    std::int32_t frames = 0;
    std::int32_t rate = 0;
    std::int32_t channels = 0;
    std::int32_t bits = 0;
    std::int32_t blockAlign = 0;
    std::int32_t alignFlag = 0;  // MP3 made from PCM with silence in front: reads skip skipFrames
    std::int32_t skipFrames = 0;
    std::int32_t firstSoundFrame = 0;
    std::int32_t encoderRate = 0;
    std::uint8_t* mp3Bytes = nullptr;  // owned (malloc); null when the MP3 is read from a file
    std::uint32_t mp3Size = 0;
    std::string tempMp3Name;
    std::int32_t deleteFileOnDestroy = 0;  // folder/name is a temporary file of this sample
    // The read state's frame count of an MP3 read block by block is exact (1,
    // not the decoder's estimate made before its frame index existed); 2 while
    // one reader writes it (readers of both handles may get there at once).
    std::atomic<std::int32_t> lengthExact{0};
};

// What the function table reports and what reads use.
struct SampleReadState {
    SampleBlockCache primaryCache;
    SampleBlockCache secondaryCache;
    std::unique_ptr<CriticalSection> lock;  // the sample lock, present while lockReady
    std::int32_t lockReady = 0;
    // Atomic: an MP3 read block by block learns its exact length from its
    // frame index while others may be reading.
    std::atomic<std::int32_t> frames{0};
    std::int32_t rate = 0;
    std::int32_t channels = 0;
    std::int32_t bits = 0;        // of the cached data
    std::int32_t blockAlign = 0;  // bytes per cached frame
    std::uint8_t inMemory = 0;    // the whole data is in primaryCache
    std::int32_t blockFrames = 0;
    std::atomic<std::int32_t> beats{0};
    std::atomic<double> bpm{0.0};
    std::atomic<std::uint8_t> tempoKnown{0};
};

// Per-thread callback of long reads: fraction done, 0 to 1.
using SampleProgressCallback = void (*)(float fraction);

class Sample : public SampleStore {
public:
    Sample();
    ~Sample() override;
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    // SampleStore: the stored body of a sample in a song file, linked,
    // embedded or embedded and MP3-compressed (SampleSongRecords.cpp).
    std::uint32_t write(std::span<std::uint8_t> dest, bool embed, bool compress,
                        SampleStoreContext& context) override;
    [[nodiscard]] std::uint32_t storedSize(bool embed, bool compress, SampleStoreContext& context) override;
    [[nodiscard]] std::uint32_t storeId() const override { return SAMPLE_STORE_DATA; }
    // The loader of store id 256 (kinds PCM and MP3): a pool sample from a
    // stored body of storedSize bytes; null (the user told why) on failure.
    [[nodiscard]] static Sample* load(ChunkReader& stream, std::uint32_t storedSize, SampleStoreContext& context);

    // Allocates SampleSourceInfo and SampleReadState and fills the 13 slots
    // after getKind; false (both absent) when memory runs out.
    [[nodiscard]] static bool initFunctionTable(Sample* sample);
    // True for every kind but MP3; an MP3 sample once its frame index exists.
    [[nodiscard]] static bool isReadable(Sample* sample);
    // For an MP3 read block by block: waits for its frame index and takes the
    // exact length in place of the decoder's estimate (what a song file
    // stores and its boxes' pitches are computed from). Song load and save
    // threads; returns at once for any other sample.
    static void waitForExactLength(Sample* sample);
    // Asks a running analysis thread to stop, waits for it without a time
    // limit and forgets it (release and destruction; the owner's thread).
    void stopAnalysisThread();
    // folder + "/" + name.
    [[nodiscard]] std::string path() const;

    // Reading (after the source is open).
    // Sets up the read state and primary cache; decides residency.
    [[nodiscard]] static bool prepareCache(Sample* sample);
    // Opens the secondary read handle, its cache and the sample lock.
    [[nodiscard]] static bool openPlaybackSource(Sample* sample);
    static void closeSource(Sample* sample);
    // Reads frames [first, first + count) into `cache` through `file` or MP3 `stream`.
    static void fillCache(Sample* sample, SampleBlockCache* cache, std::int32_t first, std::int32_t count,
                          SoundFile* file, std::uint32_t stream);

    // Opening and creating (after name and folder are set).
    // Opens the primary read handle; decides kind and fills the source format.
    // Returns an open error code (SamplePool.h).
    [[nodiscard]] static std::int32_t openSource(Sample* sample, bool probeAll);
    // Gives the sample `name` made safe, changed until no pool sample and no
    // file in the sample's folder has it (loop.wav, loop_.wav, loop__.wav ...).
    [[nodiscard]] static bool setUniqueName(std::string_view name, Sample* sample);
    // Writes the data as the sample's own file (created exclusively) and
    // marks it for deletion with the sample: MP3 bytes, and a stream's bytes
    // that begin with "RIFF", as they are (`bytes` of them); other data as a
    // WAV file of the header's frames.
    [[nodiscard]] static bool writeWav(Sample* sample, const void* data, ChunkReader* stream, std::uint32_t bytes,
                                       const SampleFormatHeader& header);
    // Decodes the MP3 bytes held in memory wholly into the primary cache.
    [[nodiscard]] static bool restartSource(Sample* sample);
    // First frame with a channel above 255 in magnitude, -1 if none.
    [[nodiscard]] static std::int32_t findFirstSound(Sample* sample);

    // Waveform overview (SampleOverview.cpp): one byte per point, the high
    // byte of a 16-bit mono value at evenly spaced frames. allocOverview makes
    // a zero-filled overview of max(trunc(w x 10 x duration), w) points (w the
    // host's overview width) unless one exists; false when out of memory.
    // buildOverview fills it on the analysis thread and marks it done unless
    // stopAnalysis is seen.
    [[nodiscard]] static bool allocOverview(Sample* sample);
    // Points of the overview of a sample of `frames` frames lasting `duration`
    // seconds for a panel `width` pixels wide: ten per pixel and second, at
    // least `width`, but no more than the frames there are (or `width`) and
    // SAMPLE_OVERVIEW_MAX_POINTS, whatever a stored header claims.
    [[nodiscard]] static std::int32_t overviewPoints(std::int32_t width, double duration, std::int32_t frames);
    static void buildOverview(Sample* sample);
    // Points of the overview that may be read (all of a complete one); any
    // thread, without a lock.
    [[nodiscard]] static std::int32_t overviewPointsBuilt(const Sample& sample)
    {
        if (sample.overview == nullptr || sample.overviewLength <= 0) return 0;
        if (sample.overviewDone.load(std::memory_order_acquire) != 0) return sample.overviewLength;
        const std::int32_t built = sample.overviewBuilt.load(std::memory_order_acquire);
        return built < 0 ? 0 : built < sample.overviewLength ? built : sample.overviewLength;
    }
    // After an MP3's frame index gave its exact length: an overview sized by
    // the estimate and not yet built is made the size of the exact length.
    // True when it is too large for it (fitOverview would change it).
    [[nodiscard]] static bool overviewOversized(const Sample& sample);
    // Replaces it; false when out of memory (the old one stays). Readers of
    // the overview must be excluded (the UI lock, or a sample no box shows yet).
    static bool fitOverview(Sample* sample);

    // The function table's slots.
    static std::int32_t getKind(void* sample);
    static std::int32_t readFrames(void* sample, std::int32_t start, std::int32_t end, SampleReadRequest* request);
    // True when readFrames with these arguments writes every one of the
    // request's frames: a sample held in memory (or PCM read block by block,
    // the range within one block), a supported request and a range that
    // does not wrap (one chunk, so no per-chunk rounding leaves the last
    // frames alone). A caller that must see zeros where nothing is
    // written can then skip clearing. Any thread that may read the sample.
    [[nodiscard]] static bool readWritesAll(const Sample* sample, std::int32_t start, std::int32_t end,
                                            const SampleReadRequest& request);
    static std::uint8_t isInMemory(void* sample);
    static std::uint8_t hasTempo(void* sample);
    static double getBpm(void* sample);
    static void setBpm(void* sample, double bpm);
    static std::int32_t getBeats(void* sample);
    static void setBeats(void* sample, std::int32_t beats);
    static double getDuration(void* sample);
    static std::int32_t getBitsPerSample(void* sample);
    static std::int32_t getFrameCount(void* sample);
    static std::int32_t getSampleRate(void* sample);
    static std::int32_t getChannels(void* sample);
    static std::int32_t getBlockAlign(void* sample);

    std::string name;    // file name without folder; the sample's identity in the pool
    std::string folder;  // absolute folder of the file, no trailing '/'
    std::int32_t kind = SAMPLE_KIND_UNKNOWN;
    // Unique for the run (never 0): a sample made at a freed sample's address
    // has another serial, so a late notice about the old one can be told apart.
    const std::uint64_t serial;
    Sample* next = nullptr;  // pool list link
    SampleFunctionTable functions{};
    SampleSourceInfo* sourceInfo = nullptr;
    SampleReadState* readState = nullptr;
    std::uint8_t* overview = nullptr;  // owned (malloc), overviewLength points
    std::int32_t overviewLength = 0;
    // Set once every point is written (after overviewBuilt reached the length).
    std::atomic<std::uint8_t> overviewDone{0};
    // Points [0, overviewBuilt) are written: stored with release after each
    // point by the builder, so that painters read only what is built.
    std::atomic<std::int32_t> overviewBuilt{0};
    // The running analysis thread (started through the common thread start), null when none.
    std::unique_ptr<Thread> analysisThread;
    std::atomic<std::int32_t> stopAnalysis{0};
    std::int32_t firstTempo = 0;
    // Written by the tempo detection on the analysis thread while boxes paint.
    std::atomic<std::uint32_t> colour{0x336677};  // 0x00BBGGRR
};

// Converts n cached 16-bit frames at `source` (the read state's format) into
// request->frames frames of the request's format at request->data; returns
// the address after what it wrote (unchanged when nothing could be written).
// When `nextHeld` is set the frame after the n is cached too: resampling
// interpolates the last frames towards it instead of repeating the last one.
// Only the first `writeFrames` of the request's frames are written (the
// step stays that of request->frames).
void* convertSampleFrames(const void* source, std::int32_t n, const SampleReadState* readState,
                          const SampleReadRequest* request, bool nextHeld = false,
                          std::int32_t writeFrames = std::numeric_limits<std::int32_t>::max());
