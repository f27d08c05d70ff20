// Loading the boxes of a song file: n boxes of one track within one second,
// stored in time order (as the writer stores them) or shuffled (a crafted
// file). Both should cost about the same per box.
#include "core/BlockPacker.h"
#include "core/ByteSource.h"
#include "core/ChunkWriter.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/SongEffectData.h"
#include "core/SongFileFormat.h"
#include "core/SongFileReader.h"
#include "core/SongFileReport.h"
#include "core/SongSampleData.h"
#include "core/SongWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Only its address is used: cast to Sample*, it gives the boxes a non-null sample. It is no real
// Sample, so nothing may read through that pointer.
char sampleObject;

// One sample with an empty linked body; every body loads as that sample.
class BenchSamples final : public SongSampleData {
public:
    std::uint32_t kind(const Sample&) override { return 3; }
    std::uint32_t storeId(const Sample&) override { return 256; }
    std::uint32_t storedSize(Sample&, bool, bool, const std::string&) override { return 4; }
    // Writes exactly the four bytes that storedSize announces, and returns 0 when they do not fit.
    // The two must stay in step.
    std::uint32_t write(Sample&, std::span<std::uint8_t> dest, bool, bool, const std::string&) override
    {
        if (dest.size() < 4) return 0;
        std::fill_n(dest.begin(), 4, 0);
        return 4;
    }
    Sample* load(std::uint32_t, std::uint32_t, ChunkReader& body, const std::string&, SongFileReport&) override
    {
        // Consumes the whole body so that the reader stands at its end, and returns null if the
        // skip fails.
        return body.skip(body.remaining()) ? reinterpret_cast<Sample*>(&sampleObject) : nullptr;
    }
    Sample* openLinked(const std::string&) override { return nullptr; }
    std::optional<std::string> askForMissing(const std::string&) override { return std::nullopt; }
    Sample* createFromData(const std::string&, const StoredSampleFormat&, std::uint32_t, std::uint32_t,
                           ChunkReader&) override
    {
        return nullptr;
    }
};

// Reports no effect instances for any item, so the image and the timing concern boxes alone.
class NoEffects final : public SongEffectData {
public:
    std::vector<StoredEffectInstance> storedInstances(const TimedItem&) override { return {}; }
    int findEffect(const std::string&) override { return -1; }
    InstanceRestore appendInstance(TimedItem&, int, const InstanceRecord&) override { return InstanceRestore::notMade; }
};

// Copies the bytes because a chunk field may lie at an unaligned offset. The caller must make sure
// that four bytes exist at that position.
std::uint32_t u32At(const Bytes& b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A song image of n boxes on track 0 within one second; shuffled: the boxes'
// time fields are stored in a pseudo-random order.
Bytes songImage(int n, bool shuffled)
{
    Song song;
    BenchSamples samples;
    NoEffects effects;
    std::vector<Sample*> list{reinterpret_cast<Sample*>(&sampleObject)};
    // Boxes start 0.9/n apart and last 0.1/n, so they never overlap. With n = 50000 that is a
    // start every 18 microseconds and a length of 2.
    for (int i = 0; i < n; ++i) {
        auto box = std::make_unique<SampleBox>();
        (void)box->start.setTempo(song.bpm, song.grid);
        (void)box->end.setTempo(song.bpm, song.grid);
        (void)box->start.setSeconds(0.9 * i / n);
        (void)box->end.setSeconds(0.9 * i / n + 0.1 / n);
        box->speed = 1.0;
        box->sample = list[0];
        (void)song.tracks[0].insert(box.release());
    }
    SongWriter writer(song, list, "/songs", samples, effects);
    Bytes image(writer.totalSize());
    image.resize(writer.write(image));
    if (!shuffled) return image;

    // Unpack the box data, shuffle the records' time fields, pack it again.
    const std::size_t boxd = std::search(image.begin(), image.end(), "BOXD", "BOXD" + 4) - image.begin();
    // The size field at +4 also counts the four-byte unpacked size at +8, so 4 is taken off to get
    // the packed bytes, which begin at +12.
    const std::uint32_t packedSize = u32At(image, boxd + 4) - 4;
    Bytes data(u32At(image, boxd + 8));
    (void)lzwDecompress({image.data() + boxd + 12, packedSize}, data);
    // The fixed seed gives the same order in every run, so the figures stay comparable.
    std::mt19937 rng(3);
    // Records of 84 bytes follow 12 leading bytes, and only the first 68 bytes of each are
    // exchanged. Record 2 starts at 180: bytes 180 to 247 move, 248 to 263 stay.
    constexpr std::size_t FIRST = 12, RECORD = 84, SWAPPED = 68;
    // A Fisher-Yates shuffle from the last record down. It needs n of at least 1, as n - 1 is
    // unsigned here and would wrap at zero.
    for (std::size_t i = std::size_t(n) - 1; i > 0; --i) {
        const std::size_t j = rng() % (i + 1);
        std::swap_ranges(data.begin() + std::ptrdiff_t(FIRST + i * RECORD),
                         data.begin() + std::ptrdiff_t(FIRST + i * RECORD + SWAPPED),
                         data.begin() + std::ptrdiff_t(FIRST + j * RECORD));
    }
    Bytes packed(lzwMaxPackedSize(data.size()));
    packed.resize(lzwCompress(data, packed).bytes);
    // Keeps what precedes the box chunk; the repacked chunk then ends the image.
    Bytes out(image.begin(), image.begin() + std::ptrdiff_t(boxd));
    Bytes chunk(packedBoxDataChunkBound(data.size()));
    ChunkWriter w(chunk);
    (void)writePackedBoxData(w, data);
    chunk.resize(w.position());
    out.insert(out.end(), chunk.begin(), chunk.end());
    // Shuffled data may pack to another length, so the overall size at offset 4 is written again.
    // It leaves out the first 8 bytes: an image of 1000 bytes stores 992.
    const std::uint32_t size = std::uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &size, 4);
    return out;
}

// Builds the image once, outside the timing. Each pass then loads it into a new Song, whose
// destruction is timed too.
void loadBoxes(benchmark::State& state, bool shuffled)
{
    const int n = static_cast<int>(state.range(0));
    const Bytes image = songImage(n, shuffled);
    for (auto _ : state) {
        BenchSamples samples;
        NoEffects effects;
        SilentSongFileReport report;
        MemoryByteSource source(image);
        Song song;
        SongFileReader reader(samples, effects, report);
        // Comparing the count also catches a load that succeeds but drops boxes, which would make
        // the figure look too good.
        if (!reader.read(source, SONG_FILE_VERSION, song, "/songs", "bench.vks") || song.tracks[0].count() != n)
            state.SkipWithError("the song did not load");
        benchmark::DoNotOptimize(song.tracks[0].last());
    }
    // Counts boxes, so the rate reads as cost per box whatever n is.
    state.SetItemsProcessed(state.iterations() * n);
}

void boxesInTimeOrder(benchmark::State& state) { loadBoxes(state, false); }
void boxesShuffled(benchmark::State& state) { loadBoxes(state, true); }

}  // namespace

// The second size is four times the first: a load linear in n keeps its rate, while a quadratic
// one would fall to about a quarter.
BENCHMARK(boxesInTimeOrder)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(boxesShuffled)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
