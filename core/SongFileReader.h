#pragma once

// Turns a song file of version 1.04, 1.05 or 1.06 back into a Song: checks
// the container and the version, fills the song record, has every sample
// record read by the sample layer, rebuilds the boxes track by track and the
// effect instances with their envelopes by effect name.
//
// The file is read through a bounded cursor: every chunk size, count, name
// length, stored size and offset is checked against its chunk and the file,
// and damage gives the alert of the chunk it was found in, never a read out
// of bounds, an oversized allocation or an endless loop. Values that drive
// indexes and divisions (visible tracks, grid, tempo, view, box times and
// speed) are checked where they enter; a damaged box is clamped, not
// dropped, so that the owner indexes of the effect data stay valid.
//
// A sample that cannot be loaded (a missing linked file, data its loader
// refuses, a record no loader takes) is reported by its loader and abandons
// the file: the read fails, as it does for a damaged sample chunk.
//
// Damage found in the box or envelope data (a length beyond what can be
// unpacked among it), box data that cannot be unpacked for want of memory,
// effects this program does not have, and instance records holding what
// their effect has no control for (a later version of it) or what memory
// did not allow keep the song with what was read:
// the read succeeds, the status shows the first loss's text instead of
// "Loaded successfully" (an effect's with its name in front), and the song
// counts as not saved under a name, so that a Save asks for one before
// anything replaces the file that holds more. A read that fails takes its
// "Loading.." away (unless it said why on the status). A sample record whose
// data holds fewer frames than its header counts is such a loss too (the
// sample layer reports it through `SongFileReport::lost`).
//
// Runs on the song load thread on a new song that is not yet current. On
// failure the caller deletes the half-built song; samples created so far stay
// in the pool. The reader borrows the interfaces for its lifetime.

#include "core/ByteSource.h"
#include "core/ChunkReader.h"
#include "core/SongFileFormat.h"
#include "core/SongFileReport.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Song;
class SongSampleData;
class SongEffectData;
struct Sample;

// The version of a song file: its "VER$" text as a number ("1.06" is 106).
// 0 when it cannot be opened (no alert), does not begin with "RML " (alert
// "Not a song file") or has no "VER$" chunk next (its corruption alert).
[[nodiscard]] int readSongFileVersion(const std::string& path, SongFileReport& report);
[[nodiscard]] int readSongFileVersion(ByteSource& source, SongFileReport& report);

class SongFileReader {
public:
    SongFileReader(SongSampleData& sampleData, SongEffectData& effectData, SongFileReport& report);

    // Reads the file at an absolute path into the song; the song's folder and
    // title come from the path. True on success. A version above 1.06 is
    // refused with "This version of Marvane is too old for this song.", one
    // below 1.04 without a message.
    [[nodiscard]] bool read(const std::string& path, int version, Song& song);
    // The same from any source; `folder` is the song file's folder (relative
    // sample paths are taken against it) and `title` its file name.
    [[nodiscard]] bool read(ByteSource& source, int version, Song& song, const std::string& folder,
                            const std::string& title);

    // Samples read, in file order (box records refer to them by index).
    [[nodiscard]] const std::vector<Sample*>& samples() const { return sampleTable; }

private:
    // Passes everything on to the caller's report and remembers the status
    // shown last (the sample layer shows some of its own).
    class StatusWatch final : public SongFileReport {
    public:
        StatusWatch(SongFileReader& reader, SongFileReport& to) : owner(reader), target(to) {}
        void alert(std::uint32_t captionId, std::uint32_t textId, std::string_view prefix) override {
            target.alert(captionId, textId, prefix);
        }
        void status(std::uint32_t textId, std::string_view prefix) override {
            last = textId;
            target.status(textId, prefix);
        }
        // A sample record's loss counts as the reader's own.
        void lost(std::uint32_t textId, std::string_view prefix) override { owner.lost(textId, prefix); }
        [[nodiscard]] bool progress(float fraction) override { return target.progress(fraction); }
        void showProgress(std::string_view title, bool withCancel) override { target.showProgress(title, withCancel); }
        void hideProgress() override { target.hideProgress(); }
        std::uint32_t last = SONG_STATUS_NONE;

    private:
        SongFileReader& owner;
        SongFileReport& target;
    };

    [[nodiscard]] bool readContent(ByteSource& source, Song& song, const std::string& folder, const std::string& title);
    [[nodiscard]] bool readSongChunk(ChunkReader& file);
    [[nodiscard]] bool readSamplesChunk(ChunkReader& file);
    [[nodiscard]] bool readSamplesV104(ChunkReader& content, std::uint32_t count);
    [[nodiscard]] Sample* openLinkedV104(const std::string& storedPath);
    [[nodiscard]] bool sampleDone(std::size_t done, std::size_t count);
    // `afterSamples`: the file stands right after the sample chunk, where the
    // writer always puts the "BOXD" chunk.
    void readPackedBoxData(ChunkReader& file, bool afterSamples);
    void readUnpackedBoxData(ChunkReader& file);
    void readBoxAndEnvelopeChunks(ChunkReader& data);
    [[nodiscard]] bool readSampleBoxes(ChunkReader& content);
    [[nodiscard]] bool readEffectEnvelopes(ChunkReader& content);
    void corrupt(std::uint32_t textId);
    // Remembers the first loss of what the file holds: its text and prefix.
    void lost(std::uint32_t textId, std::string_view prefix);

    SongSampleData& sampleData;
    SongEffectData& effectData;
    StatusWatch report;

    Song* song = nullptr;
    std::string folder;
    int version = 0;
    bool embedded = false;
    bool compressed = false;
    std::array<std::int32_t, SONG_FILE_MAX_TRACKS> firstBoxIndex{};
    std::int32_t trackCount = 0;
    std::vector<Sample*> sampleTable;
    // The text of the first loss in the box or envelope data, or 0, and the
    // name that goes in front of it.
    std::uint32_t boxDataLoss = 0;
    std::string boxDataLossPrefix;
};
