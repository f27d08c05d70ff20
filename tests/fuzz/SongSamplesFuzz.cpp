// Song files read through the real sample pool and sample records (embedded
// PCM and MP3, compressed, linked, the 1.04 and 1.05 layouts), the built-in
// effects and a few rendered blocks, in both read modes: every input loads or
// fails cleanly, with bounded memory and work. The seeds are songs the
// writer made in each form; the mutator changes the fields of the sample
// record headers (width, channels, rate, frames, data type, first sound,
// alignment, the record frame) besides libFuzzer's own byte changes.
//
// Linked seeds name "linked.wav" in the song's folder, which is made at start.
#include "core/ByteSource.h"
#include "core/Song.h"
#include "core/SongFileReader.h"
#include "core/SongFileReport.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/EffectSongRecords.h"
#include "engine/plugins/PluginInterface.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "samples/SampleHost.h"
#include "samples/SamplePool.h"
#include "samples/SampleSongRecords.h"
#include "samples/SoundFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

constexpr std::uint32_t RENDER_FRAMES = 2048;
constexpr int RENDER_BLOCKS = 3;

class FuzzHost final : public SampleHost {
public:
    bool isSampleUsed(const Sample&) override { return false; }
    void dropUndo() override {}
    std::int32_t playerBufferFrames() override { return std::int32_t(RENDER_FRAMES); }
    void flushDirtyRegion() override {}
    void browseFolder(const std::string&) override {}
    std::int32_t overviewWidth() override { return 640; }
    void postToMainWindow(std::uint32_t, std::int32_t) override {}
};

// The analysis without tempo detection, on the loading thread: the overview
// is allocated and built as the pool does it.
bool overviewOnly(SamplePool&, Sample& sample, bool)
{
    if (!Sample::allocOverview(&sample)) return false;
    Sample::buildOverview(&sample);
    return true;
}

struct World {
    std::string folder;
    SamplePool pool;
    FuzzHost host;
    bool ready = false;

    World()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-fuzz-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) folder = made;
        if (folder.empty()) return;
        setProgramFolder(folder);
        if (!pool.init()) return;
        pool.setHost(&host);
        pool.setAnalysisStart(&overviewOnly);
        PluginSetup setup;
        setup.pluginFolder = folder + "/none";
        if (!pluginSystem().setUp(setup)) return;
        // The file the linked seeds name.
        SoundFileFormat format;
        format.rate = 22050;
        format.bits = 16;
        format.channels = 2;
        format.formatIndex = SOUND_FORMAT_RIFF;
        SoundFile* f = wave_create((folder + "/linked.wav").c_str(), &format);
        if (!f) return;
        std::vector<std::int16_t> values(4000);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::int16_t((i * 97) % 20000 - 10000);
        ready = wave_write(f, values.data(), std::int32_t(values.size())) && wave_close(f);
    }
    ~World()
    {
        if (pluginSystem().isSetUp()) pluginSystem().shutDown();
        pool.shutdown();
        setProgramFolder("");
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

World& world()
{
    static World w;
    return w;
}

void render(Song& song, std::int32_t mode)
{
    SongRenderer renderer(RENDER_FRAMES, &song);
    renderer.setPosition(0);
    for (int b = 0; b < RENDER_BLOCKS; ++b)
        renderer.mixTracks(std::int64_t(b) * RENDER_FRAMES, 0, std::int32_t(RENDER_FRAMES), mode);
    renderer.stop();
}

// ---- the mutator ----

std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// Offsets of the format headers of the embedded sample records, and of the
// record frames (kind, store id, stored size) of a 1.05/1.06 file.
struct RecordFields {
    std::vector<std::size_t> formats;   // rate, bits, channels, 0, frames, type (+ first sound, align)
    std::vector<std::size_t> frames;
    bool compressed = false;
};

RecordFields findRecords(const std::uint8_t* data, std::size_t size)
{
    RecordFields out;
    if (size < 28 || std::memcmp(data, "RML ", 4) != 0) return out;
    const bool v104 = std::memcmp(data + 16, "1.04", 4) == 0;
    out.compressed = (data[20] & 2) != 0;
    std::size_t smps = 0;
    for (std::size_t i = 24; i + 12 <= size; ++i)
        if (std::memcmp(data + i, "SMPS", 4) == 0) {
            smps = i;
            break;
        }
    if (smps == 0) return out;
    const std::uint32_t count = le32(data + smps + 8);
    std::size_t at = smps + 12;
    for (std::uint32_t r = 0; r < count && r < 200 && at + 12 <= size; ++r) {
        if (v104) {
            const std::uint32_t entry = le32(data + at);
            const std::uint32_t nameLength = le32(data + at + 4);
            const std::size_t format = at + 8 + nameLength;
            if (nameLength > size || format + 16 > size) break;
            out.formats.push_back(format);
            // The entry size counts itself but not the two compressed words.
            if (entry < 8) break;
            at += std::size_t(entry) + (out.compressed ? 8 : 0);
        } else {
            out.frames.push_back(at);
            const std::uint32_t stored = le32(data + at + 8);
            const std::size_t body = at + 12;
            if (body + 8 <= size && (data[body] | (data[body + 1] << 8)) == 1) {
                const std::uint32_t nameLength = le32(data + body + 4);
                const std::size_t format = body + 8 + nameLength;
                if (nameLength <= size && format + 16 <= size) out.formats.push_back(format);
            }
            if (stored > size) break;
            at = body + stored;
        }
    }
    return out;
}

constexpr std::uint32_t INTERESTING[] = {0, 1, 2, 7, 8, 15, 16, 17, 24, 32, 255, 1000, 22050, 44100, 65535, 0x3FFFFF,
                                         0x400000, 0x400001, 5000000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};

std::uint32_t pick(std::mt19937& rng)
{
    return rng() % 4 == 0 ? std::uint32_t(rng()) : INTERESTING[rng() % std::size(INTERESTING)];
}

// Changes one field of one sample record header; false when the input has none.
bool mutateRecordField(std::uint8_t* data, std::size_t size, std::mt19937& rng)
{
    const RecordFields fields = findRecords(data, size);
    if (fields.formats.empty() && fields.frames.empty()) return false;
    const bool onFormat = !fields.formats.empty() && (fields.frames.empty() || rng() % 4 != 0);
    if (onFormat) {
        std::uint8_t* f = data + fields.formats[rng() % fields.formats.size()];
        switch (rng() % 8) {
        case 0:   // the width: 8 first, any byte now and then
            f[4] = rng() % 3 == 0 ? std::uint8_t(rng()) : (f[4] == 16 ? 8 : 16);
            break;
        case 1: f[5] = std::uint8_t(rng() % 4); break;        // channels
        case 2: put32(f, pick(rng)); break;                   // rate
        case 3: put32(f + 8, pick(rng)); break;               // frames
        case 4: put32(f + 12, rng() % 2 ? 1 : 32); break;     // data type
        case 5:
        case 6:                                                // first sound frame, alignment
            if (fields.compressed && f + 24 <= data + size) put32(f + 16 + 4 * (rng() % 2), pick(rng));
            else put32(f + 8, pick(rng));
            break;
        default: f[4] = 8; break;
        }
        return true;
    }
    std::uint8_t* r = data + fields.frames[rng() % fields.frames.size()];
    switch (rng() % 4) {
    case 0: put32(r, rng() % 2 ? 3 : 4); break;                     // kind
    case 1: put32(r + 4, rng() % 2 ? 256 : 4096); break;            // store id
    case 2: put32(r + 8, le32(r + 8) + std::uint32_t(rng() % 9) - 4); break;   // stored size
    default:                                                        // embed and compress words
        if (r + 16 <= data + size) {
            r[12] = std::uint8_t(rng() % 2);
            r[14] = std::uint8_t(rng() % 2);
        }
        break;
    }
    return true;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    std::mt19937 rng(seed);
    if (rng() % 2 == 0 && mutateRecordField(data, size, rng)) return size;
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    World& w = world();
    if (!w.ready) std::abort();
    {
        MemoryByteSource source({data, size});
        SilentSongFileReport report;
        const int version = readSongFileVersion(source, report);
        if (version >= SONG_FILE_OLDEST_VERSION && version <= SONG_FILE_VERSION) {
            SampleSongRecords samples(w.pool, report);
            EffectSongRecords effects;
            Song song;
            SongFileReader reader(samples, effects, report);
            if (reader.read(source, version, song, w.folder, "fuzz.vks")) {
                render(song, AUDIO_BLOCK_OFFLINE);
                render(song, AUDIO_BLOCK_PLAYBACK);
            }
        }
    }
    // Nothing uses the samples any more.
    w.pool.removeUnused();
    return 0;
}
