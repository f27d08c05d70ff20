/*
 * Turns a song into a file image in two passes: totalSize measures the parts, then write fills a
 * caller's buffer of at least that size. Running box numbers tie the chunks together: songBody,
 * writeBoxChunk and collectEffects each walk the tracks in order and count boxes across them, so a
 * change of order in one has to be made in all three. The box count, the total size and the effect
 * tables are computed on first use and kept, so edits to the song between calls would leave them
 * out of step. The derived writer at the end sends progress to a box it shows.
 */
#include "core/SongWriter.h"

#include "core/BlockPacker.h"
#include "core/Saturate.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongEffectData.h"
#include "core/SongFileReport.h"
#include "core/SongFileTimes.h"
#include "core/SongSampleData.h"
#include "core/Track.h"

#include <algorithm>
#include <map>

namespace {

constexpr std::uint32_t IMAGE_HEADERS = 32;   // "RML " header, "VER$" chunk, "SONG" header

// Tracks written: the song's count within what the record holds.
std::int32_t tracksOf(const Song& song) {
    // A negative count becomes 0. The upper limit keeps indexes inside both the song's track array
    // and the record's firstBoxIndex array.
    return std::clamp(song.trackCount, 0, std::min<std::int32_t>(Song::TRACK_COUNT, SONG_FILE_MAX_TRACKS));
}

// Boxes of a track in time order.
template <typename Fn>
void forEachBox(const Track& track, Fn&& fn) {
    // The cast relies on a track's list holding nothing but sample boxes. The flag passed on is
    // false for the last box of the track.
    for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
        fn(static_cast<const SampleBox&>(*item), item->nextInTrack != nullptr);
}

} // namespace

SongWriter::SongWriter(const Song& s, std::span<Sample* const> list, std::string songFolder,
                       SongSampleData& samplesIn, SongEffectData& effects, SongFileReport* progressReport)
    : song(s), samples(list.begin(), list.end()), folder(std::move(songFolder)), sampleData(samplesIn),
      effectData(effects), report(progressReport) {
    // Maps each sample to its list position for boxRecord. With the list A, B, A, sample A keeps 0
    // and B gets 1.
    for (std::size_t i = 0; i < samples.size(); ++i)
        sampleIndex.emplace(samples[i], static_cast<std::int32_t>(i));   // first position wins
}

bool SongWriter::progress(float fraction) { return report != nullptr && report->progress(fraction); }

std::uint32_t SongWriter::flags() const {
    // The packed flag is set whatever the options are, because write has no path that stores the
    // box data unpacked.
    return (embedSamples ? SONG_FLAG_EMBEDDED : 0) | (compressSamples ? SONG_FLAG_COMPRESSED : 0) | SONG_FLAG_PACKED;
}

std::int32_t SongWriter::boxCount() {
    // -1 means not counted yet, so a song without boxes is also counted just once.
    if (countedBoxes < 0) {
        countedBoxes = 0;
        for (std::int32_t t = 0; t < tracksOf(song); ++t)
            countedBoxes += song.tracks[static_cast<std::size_t>(t)].count();
    }
    return countedBoxes;
}

void SongWriter::writeVersionChunk(ChunkWriter& w) const { ::writeVersionChunk(w, flags()); }

// Gives each track the number of its first box in the whole file. Tracks with 3, 0 and 2 boxes
// store 0, -1 and 3; -1 marks a track without boxes, since 0 is a real box number.
SongRecord SongWriter::songBody() const {
    SongRecord r;
    r.trackCount = tracksOf(song);
    r.bpm = song.bpm;
    r.firstBoxIndex.fill(-1);
    std::int32_t running = 0;
    for (std::int32_t t = 0; t < r.trackCount; ++t) {
        const Track& track = song.tracks[static_cast<std::size_t>(t)];
        if (track.count() > 0)
            r.firstBoxIndex[static_cast<std::size_t>(t)] = running;
        running += track.count();
    }
    r.lowerLimit = song.view.lowerLimit;
    r.upperLimit = song.view.upperLimit;
    r.viewStart = song.view.viewStart;
    r.viewEnd = song.view.viewEnd;
    r.leftMarker = storedMarkerSeconds(song.leftMarker, song.bpm);
    r.rightMarker = storedMarkerSeconds(song.rightMarker, song.bpm);
    r.loopOn = song.loopOn ? 1 : 0;
    r.firstVisibleTrack = song.firstVisibleTrack;
    // The record takes a distance, not an end index: first 2 and last 10 store 8.
    r.visibleTrackCount = song.lastVisibleTrack - song.firstVisibleTrack;
    r.grid = song.grid;
    r.gainQ15 = song.gainQ15;
    return r;
}

std::uint64_t SongWriter::samplesChunkSize() {
    // The chunk's 8-byte header and its 4-byte record count. An empty sample list therefore gives
    // 12, which leaves 0 free to mean failure. The 64-bit sum lets totalSize detect a result too
    // large for the file.
    std::uint64_t size = 4 + 8;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint32_t stored = sampleData.storedSize(*samples[i], embedSamples, compressSamples, folder);
        if (stored == 0)
            return 0;
        size += SAMPLE_RECORD_HEADER_SIZE + stored;
        // Measuring a compressed sample compresses it: that is the slow part.
        if (compressSamples)
            (void)progress(static_cast<float>(i + 1) / static_cast<float>(samples.size()));
    }
    return size;
}

// The record sizes come from the same storedSize call and options as in samplesChunkSize, so the
// bound holds for what is written here. A false return leaves the chunk open, and the image is
// then unusable.
bool SongWriter::writeSamplesChunk(ChunkWriter& w) {
    const std::size_t sizeAt = w.beginChunk(SAMPLES_CHUNK_TAG);
    w.u32(static_cast<std::uint32_t>(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        Sample& sample = *samples[i];
        const std::uint32_t stored = sampleData.storedSize(sample, embedSamples, compressSamples, folder);
        if (stored == 0)
            return false;
        writeSampleRecordHeader(w, {sampleData.kind(sample), sampleData.storeId(sample), stored});
        // A measuring writer only needs its position moved, so the sample body is not produced.
        if (w.isMeasuring()) {
            w.advance(stored);
        } else {
            const std::span<std::uint8_t> room = w.room();
            if (room.size() < stored)
                return false;
            // A body that differs from its announced size would break the
            // framing of every record after it: refuse the save instead.
            if (sampleData.write(sample, room.first(stored), embedSamples, compressSamples, folder) != stored)
                return false;
            w.advance(stored);
        }
        // Without compression the work lies in writing, so progress is reported here. With it,
        // samplesChunkSize has already reported, and a second run would send the bar back to the
        // start.
        if (!compressSamples)
            (void)progress(static_cast<float>(i + 1) / static_cast<float>(samples.size()));
    }
    w.endChunk(sizeAt);
    return w.ok();
}

BoxRecord SongWriter::boxRecord(const SampleBox& box, std::int32_t globalIndex, bool hasNext) const {
    BoxRecord r;
    // Readers of this program take only the seconds; the beat forms and the
    // anchoring are the box's own, for other readers of the format.
    r.start = storedBoxTime(box.start);
    r.end = storedBoxTime(box.end);
    r.anchoredInSeconds = box.start.anchoredInSeconds ? 1 : 0;
    r.speed = box.speed;
    r.offset = box.offset;
    const auto found = sampleIndex.find(box.sample);
    // A box without a sample, or whose sample is not in the list, stores -1.
    r.sampleIndex = box.sample != nullptr && found != sampleIndex.end() ? found->second : -1;
    r.selected = box.selected ? 1 : 0;
    r.pitch = saturateToInt<std::int32_t>(static_cast<double>(box.pitch) + 0.5);
    // The link is the file-wide number of the following box. Three boxes numbered 3, 4 and 5 on
    // one track store 4, 5 and 0. 0 can end the chain because box 0 follows no other box.
    r.next = hasNext ? static_cast<std::uint32_t>(globalIndex + 1) : 0;
    return r;
}

void SongWriter::writeBoxChunk(ChunkWriter& w) {
    std::vector<BoxRecord> boxes;
    boxes.reserve(static_cast<std::size_t>(boxCount()));
    // Runs on from track to track without restarting, which is what firstBoxIndex in songBody
    // counts on.
    std::int32_t index = 0;
    for (std::int32_t t = 0; t < tracksOf(song); ++t)
        forEachBox(song.tracks[static_cast<std::size_t>(t)], [&](const SampleBox& box, bool hasNext) {
            boxes.push_back(boxRecord(box, index, hasNext));
            ++index;
        });
    ::writeBoxChunk(w, boxes);
}

void SongWriter::collectEffects() {
    if (effectsCollected)
        return;
    // A second run would append every entry and name again, so the flag guards all the callers
    // that ask for the tables.
    effectsCollected = true;
    // Entries: per track its boxes in time order, then the track's own chain.
    std::map<std::int32_t, std::string> usedSlots;   // registry slot -> name, in slot order
    std::int32_t index = 0;
    auto take = [&](const TimedItem& item, std::int32_t owner) {
        const std::vector<StoredEffectInstance> stored = effectData.storedInstances(item);
        // An item without effects gets no entry, but its box number is still used up by the
        // caller, so later owners keep matching the box records.
        if (stored.empty())
            return;
        EffectEntry e;
        e.owner = owner;
        for (const StoredEffectInstance& s : stored) {
            usedSlots.emplace(s.registrySlot, s.name);
            InstanceRecord inst;
            // Holds the registry slot for now. The position in the name table is known only once
            // all items have been visited.
            inst.nameIndex = static_cast<std::uint32_t>(s.registrySlot);
            inst.values = s.values;
            inst.envelopes = s.envelopes;
            inst.enabled = s.active ? 1 : 0;
            e.instances.push_back(std::move(inst));
        }
        entries.push_back(std::move(e));
    };
    for (std::int32_t t = 0; t < tracksOf(song); ++t) {
        const Track& track = song.tracks[static_cast<std::size_t>(t)];
        forEachBox(track, [&](const SampleBox& box, bool) { take(box, index++); });
        // Tracks use negative owners, shifted by one so that track 0 becomes -1 and cannot be
        // mistaken for box 0.
        take(track, -(t + 1));
    }
    // Gives the used slots consecutive name positions in slot order: slots 7 and 3 become names 1
    // and 0. The loop below then replaces each slot by its position.
    std::map<std::int32_t, std::uint32_t> slotToName;
    for (const auto& [slot, name] : usedSlots) {
        slotToName.emplace(slot, static_cast<std::uint32_t>(nameTable.names.size()));
        nameTable.names.push_back(name);
    }
    for (EffectEntry& e : entries)
        for (InstanceRecord& inst : e.instances)
            inst.nameIndex = slotToName.at(static_cast<std::int32_t>(inst.nameIndex));
    nameTable.ownerCount = static_cast<std::uint32_t>(entries.size());
}

const EffectNameTable& SongWriter::effectNameTable() {
    collectEffects();
    return nameTable;
}

const std::vector<EffectEntry>& SongWriter::effectEntries() {
    collectEffects();
    return entries;
}

void SongWriter::writeEnvelopeChunk(ChunkWriter& w) {
    collectEffects();
    ::writeEnvelopeChunk(w, nameTable, entries);
}

std::size_t SongWriter::boxDataSize() {
    collectEffects();
    return boxChunkSize(static_cast<std::size_t>(boxCount())) + envelopeChunkSize(nameTable, entries);
}

std::size_t SongWriter::totalSize() {
    // 0 stands for not computed, so a failed measurement is tried again on the next call, and the
    // option setters reset the value to force a new one.
    if (cachedTotalSize != 0)
        return cachedTotalSize;
    const std::uint64_t samplesSize = samplesChunkSize();
    if (samplesSize == 0)
        return 0;
    const std::uint64_t total = IMAGE_HEADERS + songRecordSize(tracksOf(song)) + samplesSize +
                                packedBoxDataChunkBound(boxDataSize());
    // Chunk and file sizes are 32-bit: a larger image would state wrapped sizes.
    if (total - 8 > 0xFFFFFFFFu)
        return 0;
    cachedTotalSize = static_cast<std::size_t>(total);
    return cachedTotalSize;
}

std::size_t SongWriter::write(std::span<std::uint8_t> buffer) {
    const std::size_t bound = totalSize();
    if (bound == 0 || buffer.size() < bound)
        return 0;
    ChunkWriter w(buffer);
    // Opened first and closed last, so that the file's size field covers all the chunks between.
    const std::size_t fileSizeAt = w.beginChunk(SONG_FILE_MAGIC);
    writeVersionChunk(w);
    writeSongChunk(w, songBody());
    if (!writeSamplesChunk(w))
        return 0;

    // The box data is built unpacked on its own, then packed into the image.
    std::vector<std::uint8_t> unpacked(boxDataSize());
    ChunkWriter boxWriter(unpacked);
    writeBoxChunk(boxWriter);
    writeEnvelopeChunk(boxWriter);
    // The buffer was sized by boxDataSize, so any other end position means that the measured and
    // written boxes or effects disagree.
    if (!boxWriter.ok() || boxWriter.position() != unpacked.size())
        return 0;
    if (!writePackedBoxData(w, unpacked))
        return 0;
    w.endChunk(fileSizeAt);
    // The size used can be below the bound, since packing is only estimated at its worst case. The
    // caller should keep just this many bytes.
    return w.ok() ? w.position() : 0;
}

ProgressSongWriter::ProgressSongWriter(const Song& s, std::span<Sample* const> list, std::string songFolder,
                                       SongSampleData& samplesIn, SongEffectData& effects, SongFileReport& r,
                                       std::string_view boxTitle)
    : SongWriter(s, list, std::move(songFolder), samplesIn, effects, &r), box(r),
      title(boxTitle.empty() ? std::string("Streaming song") : std::string(boxTitle)) {
    // Shown before any measuring starts, as compressing samples can take long before the first
    // progress call.
    show();
}

ProgressSongWriter::~ProgressSongWriter() {
    if (progressShown)
        box.hideProgress();
}

void ProgressSongWriter::show() {
    box.showProgress(title, true);
    progressShown = true;
}

bool ProgressSongWriter::progress(float fraction) {
    if (!progressShown)
        show();
    // Hands back the cancel flag, which the sample loops of the base class discard, so a caller
    // that wants to stop has to learn of the cancel elsewhere.
    return box.progress(fraction);
}
