#pragma once

// Builds the complete image of a version 1.06 song file in memory: first an
// upper bound of its size (so the caller allocates one buffer), then the
// chunks: "RML ", "VER$", "SONG", "SMPS" with every sample's record, and
// "BOXD" with the packed "SBOX" box records and "ENVS" effect data.
//
// The bound allows for the exact worst case of the block packer, which can
// make its output larger than its input; the image is never written past the
// buffer given. Samples write their own bodies and effect chains give their
// stored instances through the interfaces the sample layer and the effect
// host implement. Markers are stored as reading them rebuilds them, box
// times with their own beat forms and anchoring (SongFileTimes.h), which
// only other readers of the format take.
//
// Runs on the song save thread while the song is not edited. The writer
// borrows the song, the sample list and the interfaces for its lifetime.

#include "core/ChunkWriter.h"
#include "core/SongFileFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class Song;
class TimedItem;
class SampleBox;
class SongSampleData;
class SongEffectData;
class SongFileReport;
struct Sample;

class SongWriter {
public:
    // `samples` is the sample pool's list in order (a box refers to its
    // sample by position in it); `folder` is the song file's folder, against
    // which linked sample paths are made relative.
    SongWriter(const Song& song, std::span<Sample* const> samples, std::string folder,
               SongSampleData& sampleData, SongEffectData& effectData, SongFileReport* report = nullptr);
    virtual ~SongWriter() = default;
    SongWriter(const SongWriter&) = delete;
    SongWriter& operator=(const SongWriter&) = delete;

    // Progress of the sample records, 0 to 1; the result (a cancel) does not
    // stop the writer.
    virtual bool progress(float fraction);

    void setEmbedSamples(bool on) { embedSamples = on; cachedTotalSize = 0; }
    void setCompressSamples(bool on) { compressSamples = on; cachedTotalSize = 0; }
    [[nodiscard]] std::uint32_t flags() const;

    // Bytes the image can take at most, computed once; 0 when a sample cannot
    // be stored or the image could pass the 4 GB its 32-bit sizes can state
    // (nothing is then written).
    [[nodiscard]] std::size_t totalSize();
    // Writes the image into `buffer` (at least totalSize() bytes) and returns
    // its size; 0 when there is nothing to write or a sample's body does not
    // come out as its size said.
    [[nodiscard]] std::size_t write(std::span<std::uint8_t> buffer);

    // The pieces, each usable with a measuring ChunkWriter.
    void writeVersionChunk(ChunkWriter& w) const;
    [[nodiscard]] SongRecord songBody() const;
    [[nodiscard]] bool writeSamplesChunk(ChunkWriter& w);
    [[nodiscard]] std::uint64_t samplesChunkSize();
    [[nodiscard]] BoxRecord boxRecord(const SampleBox& box, std::int32_t globalIndex, bool hasNext) const;
    void writeBoxChunk(ChunkWriter& w);
    [[nodiscard]] const EffectNameTable& effectNameTable();
    [[nodiscard]] const std::vector<EffectEntry>& effectEntries();
    void writeEnvelopeChunk(ChunkWriter& w);
    // The unpacked "SBOX" and "ENVS" chunks together.
    [[nodiscard]] std::size_t boxDataSize();

    [[nodiscard]] std::int32_t boxCount();

private:
    void collectEffects();

    const Song& song;
    std::vector<Sample*> samples;
    std::string folder;
    SongSampleData& sampleData;
    SongEffectData& effectData;
    SongFileReport* report;

    bool embedSamples = true;
    bool compressSamples = false;
    std::int32_t countedBoxes = -1;
    std::size_t cachedTotalSize = 0;
    std::unordered_map<const Sample*, std::int32_t> sampleIndex;

    bool effectsCollected = false;
    EffectNameTable nameTable;
    std::vector<EffectEntry> entries;
};

// The writer of the save job: shows a progress box (with Cancel) while the
// possibly slow sample records are measured or written, and takes it away
// when destroyed. The report must be given.
class ProgressSongWriter final : public SongWriter {
public:
    // An empty title shows "Streaming song".
    ProgressSongWriter(const Song& song, std::span<Sample* const> samples, std::string folder,
                       SongSampleData& sampleData, SongEffectData& effectData, SongFileReport& report,
                       std::string_view title = {});
    ~ProgressSongWriter() override;

    // Shows the box when it is not shown; the box's cancel flag.
    bool progress(float fraction) override;

private:
    void show();

    SongFileReport& box;
    std::string title;
    bool progressShown = false;
};
