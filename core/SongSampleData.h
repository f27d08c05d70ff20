#pragma once

// What the song file writer and reader need of samples, which the sample
// layer owns: the frame of each "SMPS" record (kind, store id) and its body,
// written and read by the sample itself, and the ways a sample of an older
// file is found or made. The sample layer implements it; the song file code
// knows samples only as opaque pointers.
//
// Called on the song load or save thread. Folders are absolute, end without
// '/', and are passed explicitly: nothing changes the current directory.

#include "core/ChunkReader.h"
#include "core/SongFileFormat.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct Sample;
class SongFileReport;

class SongSampleData {
public:
    virtual ~SongSampleData() = default;

    // Writing. The sample's kind and store id go in front of its body.
    [[nodiscard]] virtual std::uint32_t kind(const Sample& sample) = 0;
    [[nodiscard]] virtual std::uint32_t storeId(const Sample& sample) = 0;
    // Bytes of the body for the flags; 0 when the sample cannot be stored
    // (the implementation has shown why). Linked paths are made relative to
    // `songFolder`.
    [[nodiscard]] virtual std::uint32_t storedSize(Sample& sample, bool embed, bool compress,
                                                   const std::string& songFolder) = 0;
    // Writes the body into `dest` (at least the stored size) and returns its
    // size, 0 on failure.
    [[nodiscard]] virtual std::uint32_t write(Sample& sample, std::span<std::uint8_t> dest, bool embed,
                                              bool compress, const std::string& songFolder) = 0;

    // Reading a version 1.05/1.06 record: the loader registered for kind and
    // store id reads the body from `body` (a cursor over exactly its stored
    // size); null when there is no such loader or it fails (the loader has
    // shown why).
    [[nodiscard]] virtual Sample* load(std::uint32_t kind, std::uint32_t storeId, ChunkReader& body,
                                       const std::string& songFolder, SongFileReport& report) = 0;

    // Reading version 1.04. Opens a sound file as a pool sample; null when it fails.
    [[nodiscard]] virtual Sample* openLinked(const std::string& path) = 0;
    // Asks the user for a missing linked file (the open dialog); nothing when
    // the dialog is cancelled.
    [[nodiscard]] virtual std::optional<std::string> askForMissing(const std::string& storedPath) = 0;
    // Makes a pool sample from stored sound data; null on failure.
    [[nodiscard]] virtual Sample* createFromData(const std::string& name, const StoredSampleFormat& format,
                                                 std::uint32_t firstSoundFrame, std::uint32_t alignFlag,
                                                 ChunkReader& data) = 0;
};
