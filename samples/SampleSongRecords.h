#pragma once
// How samples store themselves in song files: the body of each "SMPS" record
// with store id 256, written and read by the sample itself (its SampleStore
// slots and the loader the pool registers for it), in one of three forms
// chosen by the song writer's flags: linked (the body names the sound file;
// projects), embedded (the sound data; songs) or embedded and
// MP3-compressed; and the store-4096 loader of a body naming a pool sample.
// SampleSongRecords is the song file code's SongSampleData over them: it
// calls the slots and the pool's loader table, with the song's context.
//
// Linked paths are written with '/' and read with either separator; relative
// paths are taken against the song file's folder, passed explicitly (the
// current directory is never changed).
//
// The compressed form of a sample that holds MP3 bytes (an MP3 in memory, a
// sample loaded from a compressed song) is those bytes. That of a PCM sample
// without them is encoded once per writer object (the song writer asks for
// sizes more than once) and its file deleted once its bytes are in the body.
//
// Threads: the song load and save threads (the pool's list is not changed
// by anyone else meanwhile). The object borrows the pool and the report.

#include "core/SongSampleData.h"

#include "samples/SampleStore.h"

#include <functional>
#include <optional>
#include <string>

class SamplePool;

class SampleSongRecords final : public SongSampleData {
public:
    // Asks the user for a missing linked file (the audio open dialog); the
    // chosen absolute path, or nothing when cancelled.
    using AskForFile = std::function<std::optional<std::string>(const std::string& missingPath)>;

    // `report` receives the alerts of the writing side (the reading side gets
    // its report with each load).
    SampleSongRecords(SamplePool& pool, SongFileReport& report, AskForFile askForFile = {});

    [[nodiscard]] std::uint32_t kind(const Sample& sample) override;
    [[nodiscard]] std::uint32_t storeId(const Sample& sample) override;
    [[nodiscard]] std::uint32_t storedSize(Sample& sample, bool embed, bool compress,
                                           const std::string& songFolder) override;
    [[nodiscard]] std::uint32_t write(Sample& sample, std::span<std::uint8_t> dest, bool embed, bool compress,
                                      const std::string& songFolder) override;
    [[nodiscard]] Sample* load(std::uint32_t kind, std::uint32_t storeId, ChunkReader& body,
                               const std::string& songFolder, SongFileReport& report) override;
    [[nodiscard]] Sample* openLinked(const std::string& path) override;
    [[nodiscard]] std::optional<std::string> askForMissing(const std::string& storedPath) override;
    [[nodiscard]] Sample* createFromData(const std::string& name, const StoredSampleFormat& format,
                                         std::uint32_t firstSoundFrame, std::uint32_t alignFlag,
                                         ChunkReader& data) override;

    // The folder text of a linked path: empty when the sample lies in the
    // song's folder (compared ignoring case), else the sample's own folder.
    [[nodiscard]] static std::string relativePath(const Sample& sample, const std::string& songFolder);

private:
    SamplePool& pool;
    AskForFile askForFile;
    // The writing side's context: its report, and the MP3 files made for the
    // compressed forms during this save.
    SampleStoreContext writing;
};
