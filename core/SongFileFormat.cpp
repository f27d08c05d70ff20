/*
 * Converts between the records of a song file and their bytes, one chunk or record at a time.
 * Writers emit fields in a fixed order and the readers take them back in that order, so a change
 * to a layout must touch the writer, the reader and the size function together. Size functions
 * repeat the writers' arithmetic because a chunk's size stands before its content. Readers return
 * false on a failed read or a value they refuse, possibly with the output partly filled, so the
 * output counts only after true. Most counts are checked against a limit or the bytes left before
 * memory is sized from them.
 */
#include "core/SongFileFormat.h"

#include "core/BlockPacker.h"

#include <cstring>
#include <new>

// Gives the version times 100: "1.04" becomes 104, "1.5" becomes 150 and "12.3" becomes 1230.
// Reading stops at the first character that does not fit, and text not starting with a digit gives
// 0.
int parseSongVersionText(const std::array<char, 4>& text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    int whole = 0;
    if (!digit(text[0]))
        return 0;
    while (i < text.size() && digit(text[i]))
        whole = whole * 10 + (text[i++] - '0');
    int hundredths = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // The first decimal counts tens and the second units, so a missing second digit acts as a
        // zero.
        for (int place = 10; place >= 1; place /= 10) {
            if (i < text.size() && digit(text[i]))
                hundredths += (text[i++] - '0') * place;
            else
                break;
        }
    }
    return whole * 100 + hundredths;
}

void writeVersionChunk(ChunkWriter& w, std::uint32_t flags) {
    w.tag(SONG_VERSION_TAG);
    // Four bytes of version text and four of flags; tag and size field are not counted.
    w.u32(8);
    w.tag(SONG_FILE_VERSION_TEXT);
    w.u32(flags);
}

bool readVersionContent(ChunkReader& content, VersionRecord& out) {
    std::uint8_t text[4];
    if (!content.bytes(text))
        return false;
    std::memcpy(out.text.data(), text, 4);
    out.flags = content.u32();
    return content.ok();
}

// The fields take 24 bytes: three 32-bit numbers, the reserved word and the 8-byte seconds.
void writeTimeRecord(ChunkWriter& w, const TimeRecord& r) {
    w.i32(r.wholeBeats);
    w.i32(r.numerator);
    w.i32(r.denominator);
    w.u32(0);   // reserved
    w.f64(r.seconds);
}

// The reserved word is read and dropped, because the seconds stand behind it.
bool readTimeRecord(ChunkReader& r, TimeRecord& out) {
    out.wholeBeats = r.i32();
    out.numerator = r.i32();
    out.denominator = r.i32();
    (void)r.u32();
    out.seconds = r.f64();
    return r.ok();
}

// Besides the list of first boxes, writeSongChunk puts out 80 bytes of fields, which the fixed
// size has to match; each track adds 4, so 16 tracks make 144.
std::uint32_t songRecordSize(std::int32_t trackCount) {
    return SONG_RECORD_FIXED_SIZE + 4 * static_cast<std::uint32_t>(trackCount);
}

void writeSongChunk(ChunkWriter& w, const SongRecord& r) {
    // One clamped count serves the size, the stored count and the loop, so the three agree and the
    // index stays inside the array.
    const std::int32_t tracks = r.trackCount < 0 ? 0 : (r.trackCount > SONG_FILE_MAX_TRACKS ? SONG_FILE_MAX_TRACKS : r.trackCount);
    w.tag(SONG_CHUNK_TAG);
    w.u32(songRecordSize(tracks));
    w.i32(tracks);
    w.f64(r.bpm);
    for (std::int32_t t = 0; t < tracks; ++t)
        w.i32(r.firstBoxIndex[static_cast<std::size_t>(t)]);
    w.f64(r.lowerLimit);
    w.f64(r.upperLimit);
    w.f64(r.viewStart);
    w.f64(r.viewEnd);
    w.f64(r.leftMarker);
    w.f64(r.rightMarker);
    w.u32(r.loopOn);
    w.i32(r.firstVisibleTrack);
    w.i32(r.visibleTrackCount);
    w.f32(r.grid);
    w.i32(r.gainQ15);
}

bool readSongContent(ChunkReader& content, SongRecord& out) {
    out.trackCount = content.i32();
    // The count has to be checked before the loop uses it as an index into firstBoxIndex.
    if (!content.ok() || out.trackCount < 0 || out.trackCount > SONG_FILE_MAX_TRACKS)
        return false;
    out.bpm = content.f64();
    // Tracks beyond the stored count keep -1 instead of a value from an earlier read.
    out.firstBoxIndex.fill(-1);
    for (std::int32_t t = 0; t < out.trackCount; ++t)
        out.firstBoxIndex[static_cast<std::size_t>(t)] = content.i32();
    out.lowerLimit = content.f64();
    out.upperLimit = content.f64();
    out.viewStart = content.f64();
    out.viewEnd = content.f64();
    out.leftMarker = content.f64();
    out.rightMarker = content.f64();
    out.loopOn = content.u32();
    out.firstVisibleTrack = content.i32();
    out.visibleTrackCount = content.i32();
    out.grid = content.f32();
    // The gain is the last field and may be absent: with fewer than 4 bytes left, hasGain is false
    // and gainQ15 keeps what the caller had in it.
    out.hasGain = content.remaining() >= 4;
    if (out.hasGain)
        out.gainQ15 = content.i32();
    return content.ok();
}

// Two times of 24 bytes and 36 bytes of other fields make 84, which BOX_RECORD_SIZE has to match.
void writeBoxRecord(ChunkWriter& w, const BoxRecord& r) {
    writeTimeRecord(w, r.start);
    writeTimeRecord(w, r.end);
    w.u32(r.anchoredInSeconds);
    w.f64(r.speed);
    w.f64(r.offset);
    w.i32(r.sampleIndex);
    w.u32(r.selected);
    w.i32(r.pitch);
    w.u32(r.next);
}

bool readBoxRecord(ChunkReader& r, std::uint32_t recordSize, BoxRecord& out) {
    // An unknown size is refused before anything is read and without failing the reader; a record
    // cut short does fail it.
    if (recordSize != BOX_RECORD_SIZE && recordSize != BOX_RECORD_SIZE_NO_OFFSET)
        return false;
    if (r.remaining() < recordSize) {
        r.fail();
        return false;
    }
    if (!readTimeRecord(r, out.start) || !readTimeRecord(r, out.end))
        return false;
    out.anchoredInSeconds = r.u32();
    out.speed = r.f64();
    // The shorter layout lacks just these 8 bytes, so the fields after them are read alike in
    // both.
    out.offset = recordSize == BOX_RECORD_SIZE ? r.f64() : 0.0;
    out.sampleIndex = r.i32();
    out.selected = r.u32();
    out.pitch = r.i32();
    out.next = r.u32();
    return r.ok();
}

std::uint32_t boxChunkSize(std::size_t boxCount) {
    // The 12 bytes are tag, size field and record size. With records of 84 bytes, two boxes need
    // 180 bytes in all, while the chunk's own size field says 172.
    return static_cast<std::uint32_t>(BOX_RECORD_SIZE * boxCount + 12);
}

void writeBoxChunk(ChunkWriter& w, std::span<const BoxRecord> boxes) {
    w.tag(BOX_CHUNK_TAG);
    w.u32(static_cast<std::uint32_t>(BOX_RECORD_SIZE * boxes.size() + 4));
    w.u32(BOX_RECORD_SIZE);
    for (const BoxRecord& b : boxes)
        writeBoxRecord(w, b);
}

// Leaves the reader at the first record and hands back the size that readBoxRecord needs to tell
// the two layouts apart.
bool readBoxChunkRecordSize(ChunkReader& content, std::uint32_t& recordSize) {
    recordSize = content.u32();
    return content.ok() && (recordSize == BOX_RECORD_SIZE || recordSize == BOX_RECORD_SIZE_NO_OFFSET);
}

std::uint32_t effectNameTableSize(const EffectNameTable& t) {
    std::uint32_t size = 8;   // name count and owner count
    for (const std::string& name : t.names)
        size += 4 + static_cast<std::uint32_t>(name.size()) + 1;
    return size;
}

void writeEffectNameTable(ChunkWriter& w, const EffectNameTable& t) {
    w.u32(static_cast<std::uint32_t>(t.names.size()));
    for (const std::string& name : t.names) {
        // The stored length includes the terminator, which is why the reader refuses a length of
        // 0.
        w.u32(static_cast<std::uint32_t>(name.size() + 1));
        w.terminatedText(name);
    }
    w.u32(t.ownerCount);
}

// Takes one number more than writeEffectNameTable puts out: the size that writeEnvelopeChunk
// places behind the table. The reader is then at the first effect entry.
bool readEffectNameTable(ChunkReader& r, EffectNameTable& out) {
    const std::uint32_t count = r.u32();
    if (!r.ok() || count > MAX_EFFECT_NAMES)
        return false;
    out.names.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = r.u32();
        if (!r.ok() || length == 0 || length > MAX_EFFECT_NAME_BYTES)
            return false;
        std::string name;
        if (!r.terminatedText(length, name))
            return false;
        out.names.push_back(std::move(name));
    }
    out.ownerCount = r.u32();
    (void)r.u32();   // entries + name table size, not needed
    return r.ok();
}

std::uint32_t effectEntrySize(const EffectEntry& e) {
    std::uint32_t size = 8;   // owner, instance count
    for (const InstanceRecord& inst : e.instances) {
        // Name index, value count, envelope count and enabled word take 16 bytes. One instance
        // with 2 values and an envelope of 3 points makes an entry of 8 + 16 + 8 + 4 + 3 x 16 = 84
        // bytes, at 16 bytes a point.
        size += 4 + 4 + 4 * static_cast<std::uint32_t>(inst.values.size()) + 4 + 4;
        for (const auto& envelope : inst.envelopes)
            size += 4 + ENVELOPE_POINT_RECORD_SIZE * static_cast<std::uint32_t>(envelope.size());
    }
    return size;
}

void writeEffectEntry(ChunkWriter& w, const EffectEntry& e) {
    w.i32(e.owner);
    w.u32(static_cast<std::uint32_t>(e.instances.size()));
    for (const InstanceRecord& inst : e.instances) {
        w.u32(inst.nameIndex);
        w.u32(static_cast<std::uint32_t>(inst.values.size()));
        for (std::uint32_t v : inst.values)
            w.u32(v);
        w.u32(static_cast<std::uint32_t>(inst.envelopes.size()));
        for (const auto& envelope : inst.envelopes) {
            w.u32(static_cast<std::uint32_t>(envelope.size()));
            for (const EnvelopePointRecord& p : envelope) {
                w.f64(p.time);
                w.f32(p.value);
                w.u32(0);   // reserved
            }
        }
        w.u32(inst.enabled);
    }
}

// nameCount is the size of the table read before, so an accepted nameIndex can be used on that
// table directly.
bool readEffectEntry(ChunkReader& r, std::uint32_t nameCount, EffectEntry& out) {
    constexpr std::uint32_t MIN_INSTANCE_BYTES = 16;   // name index, two counts, enabled
    out.owner = r.i32();
    const std::uint32_t instances = r.u32();
    // Dividing the bytes left avoids the overflow that multiplying a damaged count could cause:
    // with 40 bytes left, at most 2 instances are believed.
    if (!r.ok() || instances > r.remaining() / MIN_INSTANCE_BYTES)
        return false;
    // No reserve from the count: a record is several times larger in memory
    // than its 16 bytes on file, so the vector grows with what is really read.
    out.instances.clear();
    for (std::uint32_t i = 0; i < instances; ++i) {
        InstanceRecord inst;
        inst.nameIndex = r.u32();
        if (!r.ok() || inst.nameIndex >= nameCount)
            return false;
        const std::uint32_t values = r.u32();
        // Checked before the resize, so a damaged count cannot ask for more values than the file
        // has bytes for.
        if (!r.ok() || values > MAX_INSTANCE_VALUES || values > r.remaining() / 4)
            return false;
        inst.values.resize(values);
        for (std::uint32_t& v : inst.values)
            v = r.u32();
        const std::uint32_t knobs = r.u32();
        // Even an empty envelope takes 4 bytes for its point count, hence the division by 4.
        if (!r.ok() || knobs > MAX_INSTANCE_KNOBS || knobs > r.remaining() / 4)
            return false;
        inst.envelopes.resize(knobs);
        for (auto& envelope : inst.envelopes) {
            const std::uint32_t points = r.u32();
            if (!r.ok() || points > r.remaining() / ENVELOPE_POINT_RECORD_SIZE)
                return false;
            envelope.resize(points);
            for (EnvelopePointRecord& p : envelope) {
                p.time = r.f64();
                p.value = r.f32();
                (void)r.u32();
            }
        }
        inst.enabled = r.u32();
        // One check covers the reads since the last count; an instance cut short is not added to
        // the list.
        if (!r.ok())
            return false;
        out.instances.push_back(std::move(inst));
    }
    return true;
}

// Counts the whole chunk: tag and size field, table size, name table, second size and entries.
std::uint32_t envelopeChunkSize(const EffectNameTable& t, std::span<const EffectEntry> entries) {
    std::uint32_t size = 8 + 4 + effectNameTableSize(t) + 4;
    for (const EffectEntry& e : entries)
        size += effectEntrySize(e);
    return size;
}

void writeEnvelopeChunk(ChunkWriter& w, const EffectNameTable& t, std::span<const EffectEntry> entries) {
    const std::uint32_t tableSize = effectNameTableSize(t);
    std::uint32_t entryBytes = 0;
    for (const EffectEntry& e : entries)
        entryBytes += effectEntrySize(e);
    w.tag(ENVELOPE_CHUNK_TAG);
    // The 8 bytes less than envelopeChunkSize are the tag and this field. A table of 17 bytes and
    // entries of 84 give 109 here.
    w.u32(4 + tableSize + 4 + entryBytes);
    w.u32(tableSize);
    writeEffectNameTable(w, t);
    // This second size counts the name table again besides the entries: 84 + 17 = 101 in the same
    // example.
    w.u32(entryBytes + tableSize);
    for (const EffectEntry& e : entries)
        writeEffectEntry(w, e);
}

// Stops at the first entry; the caller goes on with readEffectEntry, passing the number of names
// read here.
bool readEnvelopeHeader(ChunkReader& content, EffectNameTable& out) {
    (void)content.u32();   // name table size: the table is read by its own counts
    return content.ok() && readEffectNameTable(content, out);
}

void writeSampleRecordHeader(ChunkWriter& w, const SampleRecordHeader& h) {
    w.u32(h.kind);
    w.u32(h.storeId);
    w.u32(h.storedSize);
}

// Also refuses a stored size larger than what is left, so after true that many bytes do follow.
// They are not consumed here.
bool readSampleRecordHeader(ChunkReader& r, SampleRecordHeader& out) {
    out.kind = r.u32();
    out.storeId = r.u32();
    out.storedSize = r.u32();
    return r.ok() && out.storedSize <= r.remaining();
}

// Takes 16 bytes, the unused 16-bit word after the channels included.
void writeStoredSampleFormat(ChunkWriter& w, const StoredSampleFormat& f) {
    w.u32(f.rate);
    w.u8(f.bits);
    w.u8(f.channels);
    w.u16(0);
    w.u32(f.frames);
    w.u32(f.dataType);
}

bool readStoredSampleFormat(ChunkReader& r, StoredSampleFormat& out) {
    out.rate = r.u32();
    out.bits = r.u8();
    out.channels = r.u8();
    (void)r.u16();
    out.frames = r.u32();
    out.dataType = r.u32();
    // MP3 data is accepted only with its one fixed bits value; for other data types the bits pass
    // as read.
    return r.ok() && (out.dataType != STORED_DATA_MP3 || out.bits == STORED_MP3_BITS);
}

bool readV104LinkedPaths(ChunkReader& content, std::uint32_t count, std::vector<std::string>& paths) {
    paths.clear();
    // Each path needs at least its 4-byte length, so this bounds the vector below by what the
    // content can hold.
    if (count > content.remaining() / 4) {
        content.fail();
        return false;
    }
    std::vector<std::uint32_t> lengths(count);
    // All lengths stand together ahead of the texts, so they are collected before the first path
    // can be read.
    for (std::uint32_t& length : lengths)
        length = content.u32();
    for (std::uint32_t length : lengths) {
        std::string path;
        if (!content.terminatedText(length, path))
            return false;
        paths.push_back(std::move(path));
    }
    return content.ok();
}

bool readV104EmbeddedEntry(ChunkReader& content, bool compressed, V104EmbeddedEntry& out) {
    // Bytes of an entry besides the name and the data: entry size, name
    // length, format (the two compressed values are not counted).
    constexpr std::uint32_t FIXED = 4 + 4 + STORED_SAMPLE_FORMAT_SIZE;
    const std::uint32_t entrySize = content.u32();
    const std::uint32_t nameLength = content.u32();
    if (!content.ok() || nameLength == 0 || nameLength > content.remaining())
        return false;
    if (!content.terminatedText(nameLength, out.name))
        return false;
    if (!readStoredSampleFormat(content, out.format))
        return false;
    // These two values exist only in the compressed form and lie between format and data; they
    // must be consumed for the data to start at the right byte.
    out.firstSoundFrame = compressed ? content.u32() : 0;
    out.alignFlag = compressed ? content.u32() : 0;
    // A frame index, or -1 for no sound; nothing else below 0 as a signed
    // 32-bit number.
    if (!content.ok() || entrySize < FIXED + nameLength || static_cast<std::int32_t>(out.firstSoundFrame) < -1)
        return false;
    // Cannot wrap below 0, since the entry size was checked above. With a format of 16 bytes FIXED
    // is 24, so an entry size of 130 and a name length of 6 leave 100 bytes of data.
    const std::uint32_t dataSize = entrySize - FIXED - nameLength;
    out.data = content.take(dataSize);
    return content.ok();
}

std::size_t packedBoxDataChunkBound(std::size_t unpackedLength) {
    // The 12 bytes are tag, size field and unpacked length, written ahead of the packed bytes.
    return 12 + lzwMaxPackedSize(unpackedLength);
}

bool writePackedBoxData(ChunkWriter& w, std::span<const std::uint8_t> unpacked) {
    // Packed into a buffer of its own first, because the chunk's size stands before the data; when
    // packing fails, nothing has reached the writer.
    std::vector<std::uint8_t> packed(lzwMaxPackedSize(unpacked.size()));
    const LzwResult r = lzwCompress(unpacked, packed);
    if (r.status != LzwStatus::Ok)
        return false;
    w.tag(BOX_DATA_CHUNK_TAG);
    // The 4 extra bytes are the unpacked length that follows.
    w.u32(static_cast<std::uint32_t>(r.bytes + 4));
    w.u32(static_cast<std::uint32_t>(unpacked.size()));
    w.bytes({packed.data(), r.bytes});
    return w.ok();
}

// Corrupt comes in two forms: with empty output when the length or the packed bytes could not be
// read or believed, and with the part that was unpacked when the stream itself is damaged.
BoxDataStatus readPackedBoxData(ChunkReader& content, std::vector<std::uint8_t>& unpacked,
                                std::size_t maxUnpacked) {
    unpacked.clear();
    const std::uint32_t length = content.u32();
    if (!content.ok())
        return BoxDataStatus::Corrupt;
    const std::uint64_t packedLength = content.remaining();
    // A length the packed bytes cannot produce, or more than a song's box
    // data, is a damaged field, not a request for that much memory.
    if (length > lzwMaxUnpackedSize(static_cast<std::size_t>(packedLength)) || length > maxUnpacked)
        return BoxDataStatus::Corrupt;
    std::vector<std::uint8_t> packed;
    try {
        packed.resize(static_cast<std::size_t>(packedLength));
        // Sized to the stated length before unpacking, since lzwDecompress fills the space it is
        // given.
        unpacked.assign(length, 0);
    } catch (const std::bad_alloc&) {
        unpacked.clear();
        return BoxDataStatus::NoMemory;
    }
    if (!content.bytes(packed)) {
        unpacked.clear();
        return BoxDataStatus::Corrupt;
    }
    const LzwResult r = lzwDecompress(packed, unpacked);
    if (r.status != LzwStatus::Ok || r.bytes != length) {
        // Keeps only what was really unpacked: when 600 of a stated 1000 bytes come out, the
        // caller gets those 600 together with Corrupt, without the zeros behind them.
        unpacked.resize(r.bytes);
        return BoxDataStatus::Corrupt;
    }
    return BoxDataStatus::Ok;
}
