#pragma once
// The process-wide registry of samples: the sample list, the loaders through
// which the song reader turns stored sample records back into samples, the
// MP3 decoder manager, the private temporary folder, the per-thread progress
// slot of long sample reads, and the opening and creation of samples.
//
// One pool exists from start-up (init) to exit (shutdown); init makes it the
// one instance() returns.
//
// Threads: the list is changed on the UI thread and by the song load thread
// (no lock of its own; callers do not overlap). The progress slot is per
// thread. Readers on other threads only follow `next` links of samples that
// are not being released.
//
// Ownership: the pool owns every listed sample. A sample made outside the
// pool (addToPool false) belongs to its creator, who gets rid of it with
// deleteIfUnlisted.

#include "samples/Mp3DecoderManager.h"
#include "samples/Sample.h"
#include "samples/SampleFormatHeader.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class ChunkReader;
class SampleHost;
class SamplePool;

// Open errors of openSample, with the texts the callers show.
inline constexpr std::int32_t SAMPLE_OPEN_OK = 0;
inline constexpr std::int32_t SAMPLE_OPEN_CANNOT_OPEN = 1;     // "Error opening file"
inline constexpr std::int32_t SAMPLE_OPEN_WAVE_FORMAT = 2;     // "Wave format not supported"
inline constexpr std::int32_t SAMPLE_OPEN_MP3 = 3;             // "Error opening mp3"
inline constexpr std::int32_t SAMPLE_OPEN_NOT_RECOGNIZED = 4;  // "File format not recognized"
inline constexpr std::int32_t SAMPLE_OPEN_MEMORY = 5;          // "Memory allocation error"

inline constexpr int SAMPLE_LOADER_SLOTS = 20;

// Makes a sample from a stored body (the reader stands at its start) for the
// song of `context`.
using SampleLoader = Sample* (*)(ChunkReader& stream, std::uint32_t storedSize, SampleStoreContext& context);

struct SampleLoaderEntry {
    std::uint32_t storeId = 0;
    std::uint32_t kind = 0;
    SampleLoader load = nullptr;  // null: free slot
};

// Analysis of a sample that joined the pool (tempo, overview; posts its
// completion). Installed by the analysis code; false when the overview cannot
// be allocated.
using SampleAnalysisStart = bool (*)(SamplePool& pool, Sample& sample, bool async);

class SamplePool {
public:
    SamplePool() = default;
    ~SamplePool();
    SamplePool(const SamplePool&) = delete;
    SamplePool& operator=(const SamplePool&) = delete;

    // The initialised pool, null before init and after shutdown.
    [[nodiscard]] static SamplePool* instance();

    // Start-up, UI thread: progress slot, decoder manager, MP3 encoder systems
    // (from the program folder), the four loaders of stored sample records
    // (store ids 256 and 4096, kinds PCM and MP3) and FFT wisdom; makes this the instance and
    // installs the song model's SampleQueries (durations and overviews).
    // False when the decoder manager cannot start or the wisdom text is missing.
    [[nodiscard]] bool init();
    // Exit, UI thread: releases the unused samples, shuts the encoders and the
    // decoder down, forgets the FFT wisdom and removes the SampleQueries.
    void shutdown();

    void setHost(SampleHost* host) { this->host = host; }
    [[nodiscard]] SampleHost* sampleHost() const { return host; }
    void setAnalysisStart(SampleAnalysisStart start) { analysisStart = start; }

    [[nodiscard]] std::int32_t hasMp3Encoder() const { return mp3EncoderPresent; }

    // The private temporary folder ("Temporary Files" in the program folder,
    // owner-only), chosen on first use and kept; its absolute path. Never
    // fails: falls back to a private folder made in the system's temporary
    // folder, at worst to the program folder.
    [[nodiscard]] std::string enterTempFolder();
    // The folder that bare names are opened from: the folder of the last file
    // opened with a folder part, the program folder at first.
    [[nodiscard]] const std::string& currentFolder() const { return current; }

    // The calling thread's progress callback for long sample reads (or none).
    static void setThreadProgress(SampleProgressCallback callback);
    [[nodiscard]] static SampleProgressCallback threadProgress();

    // The list.
    [[nodiscard]] std::int32_t count();
    [[nodiscard]] Sample* firstSample() const { return first; }
    // Case-sensitive, byte for byte.
    [[nodiscard]] Sample* findByName(std::string_view name) const;
    // Links the sample at the end unless it is listed already.
    void append(Sample* sample);
    [[nodiscard]] bool contains(const Sample* sample) const;
    void unlink(Sample* sample);
    // Lists the sample and starts its analysis (through the analysis start).
    // The sample that becomes the pool's only one hands its tempo to the
    // song (firstTempo), unless song samples are arriving.
    [[nodiscard]] bool addSample(Sample* sample, bool async);
    // Set by the song load around its sample records: the samples a song file
    // brings belong to that song, whose tempo is its own, so none of them
    // takes over the song's tempo as the first sample the user adds does.
    void setSongSamplesArriving(bool arriving) { songSamplesArriving.store(arriving); }
    [[nodiscard]] bool areSongSamplesArriving() const { return songSamplesArriving.load(); }
    // Releases a sample that nothing uses: drops the undo level, stops and joins
    // its analysis, unlinks and destroys it. False when it is still used (it stays).
    bool releaseSample(Sample* sample);
    // As releaseSample, for a sample that is not listed; a listed one stays.
    bool deleteIfUnlisted(Sample* sample);
    // Releases every sample that nothing uses, walking the list once.
    void removeUnused();

    // Loaders of stored sample records.
    [[nodiscard]] bool registerLoader(const SampleLoaderEntry& entry);
    [[nodiscard]] SampleLoader findLoader(std::uint32_t storeId, std::uint32_t kind) const;

    // Opens a sound file (absolute path, or a bare name in currentFolder()).
    // Returns the new sample, a pooled sample of the same name (ignoring case)
    // and kind, or null; *error (may be null) gets an open error code, and is
    // not written when a pooled sample is returned. probeAll tries both
    // decoders whatever the extension says.
    [[nodiscard]] Sample* openSample(std::string_view path, bool addToPool, std::int32_t* error, bool probeAll);
    // Makes a sample from `bytes` bytes of PCM or MP3 given in `data` or read
    // from `stream` (one of the two). Its name is `name` made safe and unique;
    // its folder the temporary folder. PCM data that `header` sizes within
    // the memory limit is frames (8-bit values widened) whatever its first
    // bytes; larger PCM data read from `stream` (a song record's) that begins
    // with "RIFF" is a whole stored WAV file, restored from its `bytes` and
    // read by its own header whatever `header` says (null when the
    // sound-file module refuses it). Data in memory is always frames. Null on
    // failure.
    [[nodiscard]] Sample* createSampleFromData(std::string_view name, const SampleFormatHeader& header,
                                               const void* data, ChunkReader* stream, std::uint32_t bytes,
                                               bool addToPool, bool async, std::int32_t firstSoundFrame,
                                               std::int32_t alignFlag);
    // A PCM sample from interleaved frames: named `name`, or when that is
    // empty after the base sample ("loop.wav" gives "loop_.wav").
    [[nodiscard]] Sample* createSampleFromBuffer(const Sample* baseSample, std::string_view name, std::uint32_t rate,
                                                 std::int32_t bits, std::int32_t channels, std::int32_t frames,
                                                 const void* data, bool addToPool);

    // Upper layers' services, harmless without a host.
    [[nodiscard]] std::int32_t playerBufferFrames() const;
    void flushDirtyRegion() const;

    Mp3DecoderManager decoder;

private:
    void discard(Sample* sample);
    static void removeSampleQueries();
    bool allocOverviewForOpen(Sample* sample) const;

    Sample* first = nullptr;
    std::int32_t sampleCount = 0;
    SampleLoaderEntry loaders[SAMPLE_LOADER_SLOTS]{};
    std::int32_t mp3EncoderPresent = 0;
    std::string tempFolder;
    std::string current;
    SampleHost* host = nullptr;
    SampleAnalysisStart analysisStart = nullptr;
    // Written by the song load thread, read wherever a sample is added.
    std::atomic<bool> songSamplesArriving{false};
};

// One safe file-name component from a name that came from outside: no
// separators, no "..", no control characters, at most 127 bytes, "sample.wav"
// when nothing is left.
[[nodiscard]] std::string safeFileName(std::string_view name);
// Offset just past the last '/' (or '\') of a path, 0 when there is none.
[[nodiscard]] std::uint32_t pathNameOffset(std::string_view path);
