#include "core/SongFileReader.h"

#include "core/FileByteSource.h"
#include "core/SampleBox.h"
#include "core/SampleQueries.h"
#include "core/Song.h"
#include "core/SongEffectData.h"
#include "core/SongFileReport.h"
#include "core/SongFileTimes.h"
#include "core/SongSampleData.h"
#include "core/Track.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The unpacked box data is held in memory; more than this is not a song's.
constexpr std::size_t MAX_UNPACKED_BOX_DATA = 256u << 20;
constexpr float DEFAULT_GRID = 8.0f;
constexpr double MIN_BPM = 50.0;
constexpr double MAX_BPM = 200.0;
// Bytes of a version 1.04 embedded entry besides its name and data.
constexpr std::uint32_t V104_ENTRY_MIN_BYTES = 4 + 4 + 1 + STORED_SAMPLE_FORMAT_SIZE;

bool isDriveLetterPath(const std::string& p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

bool finiteNonNegative(double v) { return std::isfinite(v) && v >= 0.0; }

} // namespace

int readSongFileVersion(ByteSource& source, SongFileReport& report) {
    ChunkReader file(source);
    if (!file.expectTag(SONG_FILE_MAGIC)) {
        report.alert(STR_ALERT_CAPTION, STR_NOT_A_SONG_FILE, {});
        return 0;
    }
    (void)file.u32();
    std::uint8_t text[4];
    if (!file.expectTag(SONG_VERSION_TAG) || !file.skip(4) || !file.bytes(text)) {
        report.alert(STR_ALERT_CAPTION, STR_CORRUPT_VERSION_CHUNK, {});
        return 0;
    }
    return parseSongVersionText({static_cast<char>(text[0]), static_cast<char>(text[1]),
                                 static_cast<char>(text[2]), static_cast<char>(text[3])});
}

int readSongFileVersion(const std::string& path, SongFileReport& report) {
    FileByteSource file;
    if (!file.open(path))
        return 0;
    return readSongFileVersion(file, report);
}

SongFileReader::SongFileReader(SongSampleData& samples, SongEffectData& effects, SongFileReport& r)
    : sampleData(samples), effectData(effects), report(*this, r) {}

bool SongFileReader::read(const std::string& path, int fileVersion, Song& target) {
    FileByteSource file;
    if (!file.open(path))
        return false;
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
    return read(file, fileVersion, target, dir, title);
}

void SongFileReader::corrupt(std::uint32_t textId) {
    report.alert(STR_ALERT_CAPTION, textId, {});
    // These come only from the box data, read after the samples.
    if (textId == STR_CORRUPT_SBOX_CHUNK || textId == STR_CORRUPT_ENVELOPE_CHUNK || textId == STR_MEMORY_ALLOCATION_ERROR)
        lost(textId, {});
}

void SongFileReader::lost(std::uint32_t textId, std::string_view prefix) {
    if (boxDataLoss != 0)
        return;
    boxDataLoss = textId;
    boxDataLossPrefix.assign(prefix);
}

bool SongFileReader::read(ByteSource& source, int fileVersion, Song& target, const std::string& songFolder,
                          const std::string& title) {
    if (fileVersion > SONG_FILE_VERSION) {
        report.alert(STR_ALERT_CAPTION, STR_SONG_TOO_NEW, {});
        return false;
    }
    if (fileVersion < SONG_FILE_OLDEST_VERSION)
        return false;   // older versions are refused without a message
    version = fileVersion;
    report.last = SONG_STATUS_NONE;
    const bool ok = readContent(source, target, songFolder, title);
    // A failed read leaves no "Loading.." behind.
    if (!ok && report.last == STR_LOADING)
        report.status(SONG_STATUS_NONE, {});
    return ok;
}

bool SongFileReader::readContent(ByteSource& source, Song& target, const std::string& songFolder,
                                 const std::string& title) {
    song = &target;
    folder = songFolder;
    sampleTable.clear();
    firstBoxIndex.fill(-1);
    trackCount = 0;
    boxDataLoss = 0;
    boxDataLossPrefix.clear();
    target.folder = songFolder + "/";
    target.title = title;
    target.hasFileName = true;
    report.status(STR_LOADING, {});

    ChunkReader file(source);
    if (!file.expectTag(SONG_FILE_MAGIC)) {
        corrupt(STR_NOT_A_SONG_FILE);
        return false;
    }
    (void)file.u32();   // the container size is not needed
    ChunkReader versionContent;
    VersionRecord versionRecord;
    if (!file.chunk(SONG_VERSION_TAG, versionContent) || !readVersionContent(versionContent, versionRecord)) {
        corrupt(STR_CORRUPT_VERSION_CHUNK);
        return false;
    }
    const std::uint32_t flags = versionRecord.flags;
    embedded = (flags & SONG_FLAG_EMBEDDED) != 0;
    compressed = (flags & SONG_FLAG_COMPRESSED) != 0;
    const bool packed = (flags & SONG_FLAG_PACKED) != 0;
    const std::int64_t signedFlags = static_cast<std::int32_t>(flags);
    const bool oldestLayout = (signedFlags < 0 ? -signedFlags : signedFlags) > SONG_FLAGS_OLDEST_LAYOUT;

    if (!readSongChunk(file)) {
        corrupt(STR_CORRUPT_SONG_CHUNK);
        return false;
    }
    if (!readSamplesChunk(file))
        return false;

    if (packed && !oldestLayout) {
        readPackedBoxData(file, true);
    } else {
        readUnpackedBoxData(file);
        if (oldestLayout)
            readPackedBoxData(file, false);
    }
    if (boxDataLoss != 0) {
        // The file holds more than the song now does: it is replaced only
        // under a name the user picks.
        target.hasFileName = false;
        report.status(boxDataLoss, boxDataLossPrefix);
    } else {
        report.status(STR_LOADED_SUCCESSFULLY, {});
    }
    return true;
}

bool SongFileReader::readSongChunk(ChunkReader& file) {
    ChunkReader content;
    SongRecord r;
    if (!file.chunk(SONG_CHUNK_TAG, content) || !readSongContent(content, r))
        return false;
    Song& s = *song;
    trackCount = r.trackCount;
    firstBoxIndex = r.firstBoxIndex;
    if (std::isfinite(r.bpm) && r.bpm >= MIN_BPM && r.bpm <= MAX_BPM)
        (void)s.setBpm(r.bpm);

    // View limits and range: taken when finite and ordered, else the song's own.
    if (s.view.setLimits(r.lowerLimit, r.upperLimit)) {
        if (!s.view.setVisibleRange(r.viewStart, r.viewEnd))
            (void)s.view.setVisibleRange(s.view.lowerLimit, s.view.upperLimit);
    }
    // Markers snap to 1/64 beat and are anchored in beats.
    (void)loadMarkerTime(s.leftMarker, s.bpm, r.leftMarker);
    (void)loadMarkerTime(s.rightMarker, s.bpm, r.rightMarker);
    s.loopOn = static_cast<std::uint8_t>(r.loopOn & 0xFF) != 0;
    const std::int64_t first = r.firstVisibleTrack;
    const std::int64_t count = r.visibleTrackCount;
    if (first >= 0 && count >= 1 && first + count <= SONG_FILE_MAX_TRACKS) {
        s.firstVisibleTrack = static_cast<std::int32_t>(first);
        s.lastVisibleTrack = static_cast<std::int32_t>(first + count);
    }
    s.grid = std::isfinite(r.grid) && r.grid > 0.0f && MusicalTime::isValidTempo(s.bpm, r.grid) ? r.grid : DEFAULT_GRID;
    if (r.hasGain)
        s.gainQ15 = r.gainQ15;
    return true;
}

bool SongFileReader::sampleDone(std::size_t done, std::size_t count) {
    const bool cancel = report.progress(static_cast<float>(done) / static_cast<float>(count));
    return !cancel;
}

bool SongFileReader::readSamplesChunk(ChunkReader& file) {
    ChunkReader content;
    if (!file.chunk(SAMPLES_CHUNK_TAG, content)) {
        corrupt(STR_CORRUPT_SAMPLE_CHUNK);
        return false;
    }
    const std::uint32_t count = content.u32();
    if (!content.ok()) {
        corrupt(STR_CORRUPT_SAMPLE_CHUNK);
        return false;
    }
    if (version < 105)
        return readSamplesV104(content, count);

    // The table is sized from the count, which the chunk must be able to hold.
    if (count > content.remaining() / SAMPLE_RECORD_HEADER_SIZE) {
        corrupt(STR_CORRUPT_SAMPLE_CHUNK);
        return false;
    }
    sampleTable.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SampleRecordHeader header;
        if (!readSampleRecordHeader(content, header)) {
            corrupt(STR_CORRUPT_SAMPLE_CHUNK);
            return false;
        }
        // The loader sees exactly its body; the next record starts after it
        // whatever the loader consumed.
        ChunkReader body = content.take(header.storedSize);
        Sample* sample = sampleData.load(header.kind, header.storeId, body, folder, report);
        // A sample that cannot be loaded (a missing linked file, a body its
        // loader refuses; the loader has said why) abandons the file.
        if (sample == nullptr)
            return false;
        sampleTable.push_back(sample);
        if (!sampleDone(i + 1, count))
            return false;
    }
    return true;
}

Sample* SongFileReader::openLinkedV104(const std::string& storedPath) {
    std::string path = storedPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path[0] != '/' && !isDriveLetterPath(path))
        path = folder + "/" + path;
    Sample* sample = sampleData.openLinked(path);
    for (int attempt = 0; sample == nullptr && attempt < 3; ++attempt) {
        if (const std::optional<std::string> chosen = sampleData.askForMissing(path))
            sample = sampleData.openLinked(*chosen);
    }
    if (sample == nullptr) {
        corrupt(STR_SAMPLE_FILE_MISSING);
        report.status(STR_OPEN_SONG_FAILED, {});
    }
    return sample;
}

bool SongFileReader::readSamplesV104(ChunkReader& content, std::uint32_t count) {
    if (!embedded) {
        std::vector<std::string> paths;
        if (!readV104LinkedPaths(content, count, paths)) {
            corrupt(STR_CORRUPT_SAMPLE_CHUNK);
            return false;
        }
        sampleTable.reserve(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            Sample* sample = openLinkedV104(paths[i]);
            if (sample == nullptr)
                return false;   // missing: reported, the file is abandoned
            sampleTable.push_back(sample);
            if (!sampleDone(i + 1, paths.size()))
                return false;
        }
        return true;
    }
    if (count > content.remaining() / V104_ENTRY_MIN_BYTES) {
        corrupt(STR_CORRUPT_SAMPLE_CHUNK);
        return false;
    }
    sampleTable.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        V104EmbeddedEntry entry;
        if (!readV104EmbeddedEntry(content, compressed, entry)) {
            corrupt(STR_CORRUPT_SAMPLE_CHUNK);
            return false;
        }
        Sample* sample = sampleData.createFromData(entry.name, entry.format, entry.firstSoundFrame,
                                                   entry.alignFlag, entry.data);
        if (sample == nullptr) {
            if (entry.format.dataType == STORED_DATA_MP3)
                report.alert(STR_MEMORY_ALERT_CAPTION, STR_OUT_OF_MEMORY_MP3_OPEN, {});
            else
                corrupt(STR_ERROR_OPENING_FILE);
            return false;
        }
        sampleTable.push_back(sample);
        if (!sampleDone(i + 1, count))
            return false;
    }
    return true;
}

void SongFileReader::readPackedBoxData(ChunkReader& file, bool afterSamples) {
    ChunkReader scan = file;
    if (!scan.seekTag(BOX_DATA_CHUNK_TAG)) {
        // The writer always puts "BOXD" right after the samples: other bytes
        // there are a damaged box chunk, not a song without boxes.
        if (afterSamples && file.remaining() > 0)
            corrupt(STR_CORRUPT_SBOX_CHUNK);
        return;
    }
    ChunkReader content;
    if (!scan.chunk(BOX_DATA_CHUNK_TAG, content)) {
        corrupt(STR_CORRUPT_ENVELOPE_CHUNK);
        return;
    }
    std::vector<std::uint8_t> unpacked;
    switch (::readPackedBoxData(content, unpacked, MAX_UNPACKED_BOX_DATA)) {
    case BoxDataStatus::NoMemory:
        corrupt(STR_MEMORY_ALLOCATION_ERROR);
        return;
    case BoxDataStatus::Corrupt:
        // A stream that stopped early keeps what it produced; the checks of
        // the chunks inside report the damage.
        if (unpacked.empty()) {
            corrupt(STR_CORRUPT_ENVELOPE_CHUNK);
            return;
        }
        break;
    case BoxDataStatus::Ok:
        break;
    }
    MemoryByteSource source(unpacked);
    ChunkReader data(source);
    readBoxAndEnvelopeChunks(data);
}

void SongFileReader::readBoxAndEnvelopeChunks(ChunkReader& data) {
    ChunkReader boxes;
    if (!data.chunk(BOX_CHUNK_TAG, boxes)) {
        corrupt(STR_CORRUPT_SBOX_CHUNK);
        return;
    }
    if (!readSampleBoxes(boxes))
        corrupt(STR_CORRUPT_SBOX_CHUNK);
    ChunkReader envelopes;
    if (!data.chunk(ENVELOPE_CHUNK_TAG, envelopes) || !readEffectEnvelopes(envelopes))
        corrupt(STR_CORRUPT_ENVELOPE_CHUNK);
}

void SongFileReader::readUnpackedBoxData(ChunkReader& file) {
    ChunkReader scan = file;
    ChunkReader content;
    if (scan.seekTag(BOX_CHUNK_TAG)) {
        if (!scan.chunk(BOX_CHUNK_TAG, content) || !readSampleBoxes(content))
            corrupt(STR_CORRUPT_SBOX_CHUNK);
    }
    scan = file;
    if (scan.seekTag(ENVELOPE_CHUNK_TAG)) {
        if (!scan.chunk(ENVELOPE_CHUNK_TAG, content) || !readEffectEnvelopes(content))
            corrupt(STR_CORRUPT_ENVELOPE_CHUNK);
    }
}

bool SongFileReader::readSampleBoxes(ChunkReader& content) {
    std::uint32_t recordSize = 0;
    if (!readBoxChunkRecordSize(content, recordSize))
        return false;
    Song& s = *song;
    const SampleQueries* queries = sampleQueries();
    for (std::int32_t t = 0; t < trackCount; ++t) {
        if (firstBoxIndex[static_cast<std::size_t>(t)] == -1)
            continue;
        Track& track = s.tracks[static_cast<std::size_t>(t)];
        // Inserted in time order (equal starts in file order), which is the
        // order the writer stores them in: each insertion then ends its
        // bucket's chain without a walk, however the file orders them.
        std::vector<std::unique_ptr<SampleBox>> read;
        auto insertRead = [&read, &track]() {
            std::stable_sort(read.begin(), read.end(),
                             [](const auto& a, const auto& b) { return a->start.lessThan(b->start); });
            for (auto& box : read) {
                if (!track.insert(box.get()))
                    return false;
                box.release();   // the track owns it now
            }
            read.clear();
            return true;
        };
        for (;;) {
            BoxRecord r;
            if (!readBoxRecord(content, recordSize, r)) {
                (void)insertRead();   // the boxes read so far stay
                return false;
            }
            auto box = std::make_unique<SampleBox>();
            // Every loaded box is anchored in seconds at the song's tempo.
            // Damaged values are clamped rather than the box dropped, so the
            // box indexes of the effect data stay right.
            const double start = finiteNonNegative(r.start.seconds) ? r.start.seconds : 0.0;
            const double end = finiteNonNegative(r.end.seconds) && r.end.seconds >= start ? r.end.seconds : start;
            (void)loadBoxTime(box->start, s.bpm, s.grid, start);
            (void)loadBoxTime(box->end, s.bpm, s.grid, end);
            if (r.sampleIndex >= 0 && static_cast<std::size_t>(r.sampleIndex) < sampleTable.size())
                box->sample = sampleTable[static_cast<std::size_t>(r.sampleIndex)];
            const double duration =
                box->sample != nullptr && queries != nullptr ? queries->duration(*box->sample) : 0.0;
            double speed = r.speed;
            if (!std::isfinite(speed) || speed <= 0.0)
                speed = std::isfinite(duration) && duration > 0.0 ? duration : (end > start ? end - start : 1.0);
            box->speed = speed;
            box->offset = recordSize == BOX_RECORD_SIZE && finiteNonNegative(r.offset) ? r.offset : 0.0;
            box->selected = r.selected != 0;
            // The pitch follows from the playback ratio, not from the stored word.
            box->pitch = std::isfinite(duration) && duration > 0.0
                             // 0 - x, not -x: an unchanged box keeps +0, which saves as it was read.
                             ? static_cast<float>(0.0 - 12.0 * std::log2(speed / duration))
                             : 0.0f;
            read.push_back(std::move(box));
            if (r.next == 0)
                break;
        }
        if (!insertRead())
            return false;
    }
    return true;
}

bool SongFileReader::readEffectEnvelopes(ChunkReader& content) {
    EffectNameTable table;
    if (!readEnvelopeHeader(content, table))
        return false;
    std::vector<int> effects;
    for (const std::string& name : table.names) {
        const int effect = effectData.findEffect(name);
        if (effect < 0) {
            // Its instances and automation are not read.
            report.alert(STR_ALERT_CAPTION, STR_PLUGIN_NOT_AVAILABLE, name);
            lost(STR_PLUGIN_NOT_AVAILABLE, name);
        }
        effects.push_back(effect);
    }

    // Boxes of every track in time order, for owners given as global indexes.
    Song& s = *song;
    std::array<std::vector<TimedItem*>, SONG_FILE_MAX_TRACKS> boxes;
    for (std::int32_t t = 0; t < trackCount; ++t)
        for (TimedItem* item = s.tracks[static_cast<std::size_t>(t)].first(); item != nullptr; item = item->nextInTrack)
            boxes[static_cast<std::size_t>(t)].push_back(item);

    auto ownerItem = [&](std::int32_t owner) -> TimedItem* {
        if (owner < 0) {
            const std::int64_t track = -static_cast<std::int64_t>(owner) - 1;
            return track < trackCount ? &s.tracks[static_cast<std::size_t>(track)] : nullptr;
        }
        for (std::int32_t t = 0; t < trackCount; ++t) {
            const std::int32_t first = firstBoxIndex[static_cast<std::size_t>(t)];
            if (first == -1)
                continue;
            std::int32_t nextFirst = -1;
            for (std::int32_t u = t + 1; u < trackCount && nextFirst == -1; ++u)
                nextFirst = firstBoxIndex[static_cast<std::size_t>(u)];
            if (owner >= first && (nextFirst == -1 || owner < nextFirst)) {
                const auto k = static_cast<std::size_t>(static_cast<std::int64_t>(owner) - first);
                const auto& list = boxes[static_cast<std::size_t>(t)];
                return k < list.size() ? list[k] : nullptr;
            }
        }
        return nullptr;
    };

    // What an instance record held that the song does not now (controls its
    // effect lacks, or what memory did not allow) is a loss, told once per kind.
    std::vector<std::uint32_t> told;
    auto dropped = [&](std::uint32_t textId) {
        if (std::find(told.begin(), told.end(), textId) != told.end())
            return;
        told.push_back(textId);
        corrupt(textId);
    };

    for (std::uint32_t i = 0; i < table.ownerCount; ++i) {
        EffectEntry entry;
        if (!readEffectEntry(content, static_cast<std::uint32_t>(table.names.size()), entry))
            return false;
        TimedItem* item = ownerItem(entry.owner);
        if (item == nullptr)
            return false;
        for (const InstanceRecord& inst : entry.instances) {
            const int effect = effects[inst.nameIndex];
            if (effect < 0)
                continue;   // an unknown effect's instances are not read (told above)
            switch (effectData.appendInstance(*item, effect, inst)) {
            case InstanceRestore::whole: break;
            // A record written by another version of the effect: the file's
            // envelope data does not fit the effect, as a count beyond what
            // an instance holds does not.
            case InstanceRestore::controlsLost: dropped(STR_CORRUPT_ENVELOPE_CHUNK); break;
            case InstanceRestore::pointsLost:
            case InstanceRestore::notMade: dropped(STR_MEMORY_ALLOCATION_ERROR); break;
            }
        }
    }
    return true;
}
