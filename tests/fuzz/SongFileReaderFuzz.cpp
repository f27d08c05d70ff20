// Reads arbitrary bytes as a song file: it loads or fails, never reads out of
// bounds, allocates without bound or loops without end.
#include "core/ByteSource.h"
#include "core/Song.h"
#include "core/SongEffectData.h"
#include "core/SongFileReader.h"
#include "core/SongFileReport.h"
#include "core/SongSampleData.h"

#include <cstdint>
#include <vector>

namespace {

// Four distinct addresses given out as Sample pointers. Nothing in these overrides reads through
// such a pointer, so only the addresses matter.
char sampleObjects[4];

class FuzzSamples final : public SongSampleData {
public:
    std::uint32_t kind(const Sample&) override { return 3; }
    std::uint32_t storeId(const Sample&) override { return 256; }
    // This harness only reads songs, so there is nothing to store: the size and the bytes written
    // agree at 0.
    std::uint32_t storedSize(Sample&, bool, bool, const std::string&) override { return 0; }
    std::uint32_t write(Sample&, std::span<std::uint8_t>, bool, bool, const std::string&) override { return 0; }
    Sample* load(std::uint32_t kind, std::uint32_t, ChunkReader& body, const std::string&, SongFileReport&) override {
        // Reads the whole body as a loader would.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(body.remaining()));
        // The kind is tested after the read, so a kind of 0 is refused with its body already
        // consumed.
        if (!body.bytes(bytes) || kind == 0)
            return nullptr;
        // Kinds a multiple of 4 apart share an address: 1 and 5 both give sampleObjects[1].
        return reinterpret_cast<Sample*>(&sampleObjects[kind % 4]);
    }
    Sample* openLinked(const std::string& path) override {
        // The parity of the path's length decides, so input can reach both outcomes without
        // touching the disk: "/songs/a.wav" has 12 characters and opens, "/songs/ab.wav" has 13
        // and does not.
        return path.size() % 2 == 0 ? reinterpret_cast<Sample*>(&sampleObjects[0]) : nullptr;
    }
    std::optional<std::string> askForMissing(const std::string&) override { return std::nullopt; }
    Sample* createFromData(const std::string&, const StoredSampleFormat& format, std::uint32_t, std::uint32_t,
                           ChunkReader& data) override {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(data.remaining()));
        if (!data.bytes(bytes) || format.channels == 0)
            return nullptr;
        return reinterpret_cast<Sample*>(&sampleObjects[1]);
    }
};

class FuzzEffects final : public SongEffectData {
public:
    std::vector<StoredEffectInstance> storedInstances(const TimedItem&) override { return {}; }
    // Two names are known, as 0 and 1; another spelling, "echo" included, gives -1.
    int findEffect(const std::string& name) override { return name == "Echo" ? 0 : (name == "Reverb" ? 1 : -1); }
    InstanceRestore appendInstance(TimedItem&, int, const InstanceRecord& record) override {
        // A record of 32 values is restored whole and one of 33 is not made, so both answers can
        // be reached.
        return record.values.size() <= 32 ? InstanceRestore::whole : InstanceRestore::notMade;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryByteSource source({data, size});
    SilentSongFileReport report;
    const int version = readSongFileVersion(source, report);
    // Other versions end here, before a song or reader is made.
    if (version < 104 || version > 106)
        return 0;
    FuzzSamples samples;
    FuzzEffects effects;
    Song song;
    SongFileReader reader(samples, effects, report);
    (void)reader.read(source, version, song, "/songs", "fuzz.vks");
    // The result of read is dropped because loading and failing are both accepted.
    return 0;
}
