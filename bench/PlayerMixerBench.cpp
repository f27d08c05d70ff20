// Real-time factor of the player mixer over generated songs: 1, 4 and 16
// tracks of 8 boxes each, samples held in memory or read block by block from
// their files, at 44.1 kHz or at 22.05 or 48 kHz (resampled), with and without a
// "Volume / Panning" instance on every box. The factor is frames rendered per
// second divided by 44100. Also the worst and 99th-percentile time of one
// 8820-frame block at 16 tracks against the block's own duration (200 ms),
// and a plain memory copy of the bytes the mixer's track sums move.
// Last, the speed targets as ratios measured side by side in one run, in
// every instruction-set mode the processor can run: plain mixing against the
// memory copy, "Volume / Panning" on every box against the same song without
// it, 22.05 and 48 kHz samples against 44.1 kHz; and the everyday paths
// (48 kHz, stretched boxes, "Volume / Panning" at other settings and with an
// envelope, many boxes of one block-read sample) against the plain song;
// and, as figures only, mono samples at 44.1 and 48 kHz.

#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/PlayerMixer.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include "InstructionModes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t CHUNK = 8820;
constexpr int BOXES_PER_TRACK = 8;
constexpr double BOX_SECONDS = 4.0;
// The blocks of one pass over a generated song's loop.
constexpr int LOOP_BLOCKS = int(BOX_SECONDS * BOXES_PER_TRACK * 44100 / CHUNK + 0.999);

// Samples shared by every benchmark: made once with sox in a private folder.
class Fixture {
public:
    static Fixture& get()
    {
        static Fixture fixture;
        return fixture;
    }

    // In memory: 10 s (under the 4 MiB limit); block-read: 40 s. Variants
    // other than 0 are other tones of the same format.
    Sample* sample(bool inMemory, int rate, int variant = 0, int channels = 2)
    {
        char name[48];
        std::snprintf(name, sizeof name, variant ? "%d-%d-%d" : "%d-%d", int(inMemory), rate, variant);
        const std::string key = std::string(name) + (channels == 1 ? "-mono" : "");
        auto found = samples.find(key);
        if (found != samples.end())
            return found->second;
        const std::string path = folder + "/tone-" + key + ".wav";
        const int seconds = inMemory ? 10 : 40;
        const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                    " -b 16 " + path + " synth " +
                                    std::to_string(seconds) + " sine " + std::to_string(220 + 7 * variant) +
                                    "-880 sine " + std::to_string(330 + 11 * variant) + " gain -12 2>/dev/null";
        Sample* s = nullptr;
        std::int32_t error = 0;
        if (std::system(command.c_str()) == 0)
            s = pool.openSample(path, true, &error, false);
        samples[key] = s;
        return s;
    }

    bool ready = false;

private:
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-mixbench-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            folder = made;
        setProgramFolder(folder);
        PluginSetup setup;
        setup.pluginFolder = folder + "/none";
        ready = !folder.empty() && pool.init() && pluginSystem().setUp(setup);
        // No tempo analysis of the generated samples running beside the timings.
        pool.setAnalysisStart(nullptr);
    }
    ~Fixture()
    {
        pluginSystem().shutDown();
        pool.shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string folder;
    SamplePool pool;
    std::map<std::string, Sample*> samples;
};

// How a generated song's boxes play: each track's sample (one for all when
// there is one), the stretch ratio (sample frames read per frame written,
// over the rate's own), and "Volume / Panning" on every box with its knobs,
// optionally with a volume envelope over each box.
struct SongShape {
    std::vector<Sample*> samples;
    double ratio = 1.0;
    bool withEffect = false;
    float volumeKnob = 100.0f;
    float panKnob = 0.0f;
    bool envelope = false;
};

// A song of `tracks` tracks with 8 boxes of 4 s each, looping over its 32 s.
struct GeneratedSong {
    // The effect at volume 100 and pan 0 unless other values are given.
    GeneratedSong(int tracks, Sample* sample, bool withEffect, float volumeKnob = 100.0f, float panKnob = 0.0f)
        : GeneratedSong(tracks, SongShape{{sample}, 1.0, withEffect, volumeKnob, panKnob, false})
    {
    }
    GeneratedSong(int tracks, const SongShape& shape)
    {
        song.gainQ15 = 8192;
        song.loopOn = true;
        (void)song.leftMarker.setSeconds(0.0);
        (void)song.rightMarker.setSeconds(BOX_SECONDS * BOXES_PER_TRACK);
        EffectRecord* volume = pluginSystem().findEffectByName("Volume / Panning");
        const bool withEffect = shape.withEffect;
        for (int t = 0; t < tracks; ++t) {
            Sample* sample = shape.samples[std::size_t(t) % shape.samples.size()];
            const double duration = sample->functions.getDuration(sample);
            for (int b = 0; b < BOXES_PER_TRACK; ++b) {
                auto* box = new SampleBox;
                box->sample = sample;
                box->speed = duration / shape.ratio;
                // Every box reads from its own place of the sample.
                box->offset = std::fmod(0.37 * (t * BOXES_PER_TRACK + b), duration - BOX_SECONDS * shape.ratio);
                (void)box->start.setSeconds(b * BOX_SECONDS);
                (void)box->end.setSeconds((b + 1) * BOX_SECONDS);
                if (!song.tracks[std::size_t(t)].insert(box)) {
                    delete box;
                    continue;
                }
                if (withEffect && volume) {
                    if (volume->open)
                        volume->open();
                    if (EffectInstance* fx = createEffectInstance(volume, &box->effectChain)) {
                        (void)setEffectInstanceActive(fx, true);
                        fx->envelopes[0].value = shape.volumeKnob;
                        fx->envelopes[1].value = shape.panKnob;
                        if (shape.envelope) {
                            // A fade in, a dip and a swell over the box.
                            (void)insertAutomationPoint(fx, 0, 0.8, 90.0f);
                            (void)insertAutomationPoint(fx, 0, 2.2, 35.0f);
                            (void)insertAutomationPoint(fx, 0, 3.6, 100.0f);
                        }
                    }
                }
            }
        }
    }
    ~GeneratedSong()
    {
        for (Track& track : song.tracks)
            for (TimedItem* box = track.first(); box; box = box->nextInTrack)
                destroyEffectList(&box->effectChain);
    }
    Song song;
};

void playerMixer(benchmark::State& state)
{
    const int tracks = static_cast<int>(state.range(0));
    const bool inMemory = state.range(1) != 0;
    const int rate = static_cast<int>(state.range(2));
    const bool withEffect = state.range(3) != 0;
    Fixture& fixture = Fixture::get();
    Sample* sample = fixture.ready ? fixture.sample(inMemory, rate) : nullptr;
    if (!sample) {
        state.SkipWithError("no sample (sox missing?)");
        return;
    }
    GeneratedSong generated(tracks, sample, withEffect);
    PlayerMixer mixer(CHUNK, &generated.song);
    for (auto _ : state) {
        mixer.render(CHUNK);
        benchmark::DoNotOptimize(mixer.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CHUNK);
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * CHUNK / 44100.0,
                                               benchmark::Counter::kIsRate);
    state.SetLabel(std::string(inMemory ? "memory" : "block-read") +
                   (rate == 44100 ? " 44.1k" : rate == 22050 ? " 22.05k" : " 48k") +
                   (withEffect ? " +Volume/Panning" : ""));
}
BENCHMARK(playerMixer)
    ->ArgsProduct({{1, 4, 16}, {1, 0}, {44100, 22050, 48000}, {0, 1}})
    ->ArgNames({"tracks", "memory", "rate", "fx"})
    ->Unit(benchmark::kMicrosecond);

// The worst and 99th-percentile block at 16 tracks (block-read, resampled,
// with effects: the heaviest case) against the 200 ms a block lasts.
void playerMixerWorstBlock(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    Sample* sample = fixture.ready ? fixture.sample(false, 22050) : nullptr;
    if (!sample) {
        state.SkipWithError("no sample (sox missing?)");
        return;
    }
    GeneratedSong generated(16, sample, true);
    PlayerMixer mixer(CHUNK, &generated.song);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mixer.render(CHUNK);
        benchmark::DoNotOptimize(mixer.data);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double chunkMs = 1000.0 * CHUNK / 44100.0;
    const double worst = times.back();
    const double p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.counters["worst_ms"] = worst;
    state.counters["p99_ms"] = p99;
    state.counters["chunk_ms"] = chunkMs;
    state.counters["worst_of_chunk"] = worst / chunkMs;
    state.counters["p99_of_chunk"] = p99 / chunkMs;
}
BENCHMARK(playerMixerWorstBlock)->Iterations(400)->Unit(benchmark::kMicrosecond);

// A plain copy of the bytes one block's track sums move (each track's
// scratch block added into the output block), as a bandwidth yardstick.
void memoryCopyOfTheTrackSums(benchmark::State& state)
{
    const auto tracks = static_cast<std::size_t>(state.range(0));
    const std::size_t bytes = std::size_t{CHUNK} * 8 * tracks;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * CHUNK / 44100.0,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(memoryCopyOfTheTrackSums)->Arg(1)->Arg(4)->Arg(16)->ArgName("tracks");

// One configuration of the target measurements: a song, its mixer and the
// times of its blocks in microseconds, kept per mode.
struct Timed {
    Timed(Sample* sample, bool withEffect, float volumeKnob = 100.0f, float panKnob = 0.0f)
        : Timed(SongShape{{sample}, 1.0, withEffect, volumeKnob, panKnob, false})
    {
    }
    explicit Timed(const SongShape& shape) : generated(16, shape), mixer(CHUNK, &generated.song)
    {
        mixer.render(CHUNK);  // first use of everything
    }
    // One untimed pass over the song's loop: each box reads its own part of
    // the sample, and the first pass over memory runs slower than the ones
    // after it (markedly so on a virtual machine), which would otherwise
    // weigh on the first rounds.
    void warmUp()
    {
        for (int i = 0; i < LOOP_BLOCKS; ++i)
            mixer.render(CHUNK);
        benchmark::DoNotOptimize(mixer.data);
    }
    // A burst of blocks in mode `mode`, so that most of them find the song's
    // data in the cache as a loop of its own does.
    void blocks(int count, std::size_t mode = 0)
    {
        if (times.size() <= mode) {
            times.resize(mode + 1);
            bursts.resize(mode + 1);
        }
        std::vector<double> burst;
        for (int i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            mixer.render(CHUNK);
            benchmark::DoNotOptimize(mixer.data);
            benchmark::ClobberMemory();
            burst.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        times[mode].insert(times[mode].end(), burst.begin(), burst.end());
        std::sort(burst.begin(), burst.end());
        bursts[mode].push_back(burst.empty() ? 0.0 : burst[burst.size() / 2]);
    }
    double median(std::size_t mode = 0)
    {
        if (times.size() <= mode || times[mode].empty())
            return 0.0;
        std::vector<double>& t = times[mode];
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
    GeneratedSong generated;
    PlayerMixer mixer;
    std::vector<std::vector<double>> times;
    // The median of each burst, in the order they ran.
    std::vector<std::vector<double>> bursts;
};

// How much slower `song` runs than `base` in mode `mode`: the median over the
// rounds of the ratio of their bursts' medians, each pair run moments apart.
// A shared machine's load changes from second to second; a ratio of two
// medians over the whole run would carry that drift, the pairs cancel it.
double pairedRatio(const Timed& song, const Timed& base, std::size_t mode)
{
    if (song.bursts.size() <= mode || base.bursts.size() <= mode)
        return 0.0;
    const std::vector<double>& a = song.bursts[mode];
    const std::vector<double>& b = base.bursts[mode];
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (b[i] > 0.0)
            ratios.push_back(a[i] / b[i]);
    if (ratios.empty())
        return 0.0;
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

// One untimed pass over every song's loop in every mode.
void warmUpAll(const std::vector<InstructionMode>& modes, const std::vector<Timed*>& songs)
{
    for (std::size_t m = 0; m < modes.size(); ++m) {
        InMode in(modes[m]);
        for (Timed* song : songs)
            song->warmUp();
    }
}

// `rounds` rounds of a burst of `burst` blocks of every song in turn, mode
// after mode.
void roundsOfBursts(int rounds, int burst, const std::vector<InstructionMode>& modes, const std::vector<Timed*>& songs)
{
    for (int i = 0; i < rounds; ++i)
        for (std::size_t m = 0; m < modes.size(); ++m) {
            InMode in(modes[m]);
            for (Timed* song : songs)
                song->blocks(burst, m);
        }
}

// A ratio against its limit (at most, or at least when `atLeast`).
struct Target {
    std::string name;
    double ratio;
    double limit;
    bool atLeast = false;
    [[nodiscard]] bool met() const { return atLeast ? ratio >= limit : ratio <= limit; }
};

// Counters for the targets of one mode (named with its suffix, or plain for
// the mode chosen at run time), and the label's part for them.
std::string reportTargets(benchmark::State& state, const std::vector<Target>& targets, const std::string& suffix,
                          int& met)
{
    std::string label;
    met = 0;
    for (const Target& target : targets) {
        state.counters[target.name + suffix] = target.ratio;
        state.counters["target_" + target.name + suffix] = target.limit;
        met += target.met() ? 1 : 0;
        char part[128];
        std::snprintf(part, sizeof part, "%s%s%s %.2f (%s%.1f %s)", label.empty() ? "" : ", ", target.name.c_str(),
                      suffix.c_str(), target.ratio, target.atLeast ? ">=" : "<=", target.limit,
                      target.met() ? "met" : "NOT met");
        label += part;
    }
    state.counters["met" + suffix] = met;
    return label;
}

// The targets at 16 tracks in memory, in every mode the processor can run.
// The songs take turns in bursts of blocks, mode after mode, so that a busy
// moment of a shared machine falls on all of them, and each gives the median
// of its blocks in each mode; a ratio of two songs is the median over the
// rounds of the ratio of their bursts (pairedRatio). A ratio counter below
// its target_* counter meets it; `met` counts the targets met. The counters
// without a suffix are those of the mode chosen at run time, the others are
// named _avx512, _avx2 or _scalar. The targets: plain mixing against a
// memory copy, "Volume / Panning" on every box against the same song without
// it, 22.05 kHz samples (the exact half-step path) against 44.1 kHz, 48 kHz
// samples (the general interpolation), and "Volume / Panning" at volume 80,
// pan 30.
void speedTargets(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    Sample* same = fixture.ready ? fixture.sample(true, 44100) : nullptr;
    Sample* half = fixture.ready ? fixture.sample(true, 22050) : nullptr;
    Sample* other = fixture.ready ? fixture.sample(true, 48000) : nullptr;
    if (!same || !half || !other) {
        state.SkipWithError("no sample (sox missing?)");
        return;
    }
    constexpr int ROUNDS = 9;
    constexpr int BURST = 40;
    const std::vector<InstructionMode> modes = runnableModes();
    const std::size_t bytes = std::size_t{CHUNK} * 8 * 16;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    Timed plainSong(same, false), effectSong(same, true), halfSong(half, false), otherSong(other, false),
        gainSong(same, true, 80.0f, 30.0f);
    const std::vector<Timed*> songs{&plainSong, &effectSong, &halfSong, &otherSong, &gainSong};
    // The copy in a loop of its own, before and after the songs; the faster
    // of the two medians is the yardstick.
    auto copyMedian = [&] {
        std::vector<double> copies;
        for (int k = 0; k < 200; ++k) {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), bytes);
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
            copies.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(copies.begin(), copies.end());
        return copies[copies.size() / 2];
    };
    double copy = 0.0;
    warmUpAll(modes, songs);
    for (auto _ : state) {
        copy = copyMedian();
        roundsOfBursts(ROUNDS, BURST, modes, songs);
        copy = std::min(copy, copyMedian());
    }
    state.counters["copy_us"] = copy;
    std::string label;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const double plain = plainSong.median(m);
        const std::vector<Target> targets{
            {"plain_x_copy", plain / copy, 2.0},
            {"fx_x_plain", pairedRatio(effectSong, plainSong, m), 2.0},
            {"22k_x_44k", pairedRatio(halfSong, plainSong, m), 2.5},
            {"48k_x_44k", pairedRatio(otherSong, plainSong, m), 4.0},
            {"fx80_30_x_plain", pairedRatio(gainSong, plainSong, m), 3.1},
        };
        const std::string suffix = modes[m].suffix;
        int met = 0;
        if (m == 0) {
            // The mode chosen at run time: the counters without a suffix.
            state.counters["plain_us"] = plain;
            state.counters["fx_us"] = effectSong.median(m);
            state.counters["22k_us"] = halfSong.median(m);
            state.counters["fx_rtf"] = 1e6 * CHUNK / 44100.0 / effectSong.median(m);
            (void)reportTargets(state, targets, "", met);
        }
        state.counters["plain_us" + suffix] = plain;
        label += (label.empty() ? "" : "; ") + reportTargets(state, targets, suffix, met);
    }
    state.SetLabel(label);
}
BENCHMARK(speedTargets)->Iterations(1)->Unit(benchmark::kMillisecond);

// The paths real songs take most, against the plain song (16 tracks of
// 44.1 kHz samples in memory, unstretched, no effect), measured as
// speedTargets does, in every mode: 48 kHz samples and boxes stretched by
// 0.93 and 1.37 (<= 4x each); "Volume / Panning" at 80 / 30 (<= 3.1x) and
// with a volume envelope (<= 7.5x); and sixteen tracks of one sample read
// block by block against sixteen tracks of sixteen samples in memory
// (<= 2x). `met` counts the targets met out of 6.
void everydayTargets(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    Sample* same = fixture.ready ? fixture.sample(true, 44100) : nullptr;
    Sample* other = fixture.ready ? fixture.sample(true, 48000) : nullptr;
    Sample* longOne = fixture.ready ? fixture.sample(false, 44100) : nullptr;
    std::vector<Sample*> sixteen;
    for (int v = 0; v < 16 && fixture.ready; ++v)
        sixteen.push_back(fixture.sample(true, 44100, v));
    if (!same || !other || !longOne || std::find(sixteen.begin(), sixteen.end(), nullptr) != sixteen.end() ||
        sixteen.size() != 16) {
        state.SkipWithError("no sample (sox missing?)");
        return;
    }
    constexpr int ROUNDS = 9;
    constexpr int BURST = 30;
    const std::vector<InstructionMode> modes = runnableModes();
    Timed plainSong(SongShape{{same}}), otherSong(SongShape{{other}}), slowSong(SongShape{{same}, 0.93}),
        fastSong(SongShape{{same}, 1.37}), gainSong(SongShape{{same}, 1.0, true, 80.0f, 30.0f}),
        envelopeSong(SongShape{{same}, 1.0, true, 80.0f, 30.0f, true}), manySong(SongShape{sixteen}),
        longSong(SongShape{{longOne}});
    const std::vector<Timed*> songs{&plainSong, &otherSong,    &slowSong, &fastSong,
                                    &gainSong,  &envelopeSong, &manySong, &longSong};
    warmUpAll(modes, songs);
    for (auto _ : state)
        roundsOfBursts(ROUNDS, BURST, modes, songs);
    std::string label;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const double plain = plainSong.median(m);
        const std::vector<Target> targets{
            {"48k_x_44k", pairedRatio(otherSong, plainSong, m), 4.0},
            {"stretch093_x_plain", pairedRatio(slowSong, plainSong, m), 4.0},
            {"stretch137_x_plain", pairedRatio(fastSong, plainSong, m), 4.0},
            {"fx80_30_x_plain", pairedRatio(gainSong, plainSong, m), 3.1},
            {"fx_envelope_x_plain", pairedRatio(envelopeSong, plainSong, m), 7.5},
            {"one_long_x_16_memory", pairedRatio(longSong, manySong, m), 2.0},
        };
        const std::string suffix = modes[m].suffix;
        int met = 0;
        if (m == 0) {
            state.counters["plain_us"] = plain;
            state.counters["16_memory_us"] = manySong.median(m);
            (void)reportTargets(state, targets, "", met);
        }
        state.counters["plain_us" + suffix] = plain;
        label += (label.empty() ? "" : "; ") + reportTargets(state, targets, suffix, met);
    }
    state.SetLabel(label);
}
BENCHMARK(everydayTargets)->Iterations(1)->Unit(benchmark::kMillisecond);

// Mono samples, which the mixer reads as mono and widens to stereo after
// their effects: sixteen tracks of a mono 44.1 kHz sample, plain and with
// "Volume / Panning" at 80 / 30 (which makes it stereo), against the plain
// (stereo) song, and of a mono 48 kHz sample against the mono 44.1 kHz one,
// measured as speedTargets does, in every mode. Figures only, no targets.
void monoSamples(benchmark::State& state)
{
    Fixture& fixture = Fixture::get();
    Sample* same = fixture.ready ? fixture.sample(true, 44100) : nullptr;
    Sample* mono = fixture.ready ? fixture.sample(true, 44100, 0, 1) : nullptr;
    Sample* monoOther = fixture.ready ? fixture.sample(true, 48000, 0, 1) : nullptr;
    if (!same || !mono || !monoOther) {
        state.SkipWithError("no sample (sox missing?)");
        return;
    }
    constexpr int ROUNDS = 9;
    constexpr int BURST = 30;
    const std::vector<InstructionMode> modes = runnableModes();
    Timed plainSong(SongShape{{same}}), monoSong(SongShape{{mono}}), monoOtherSong(SongShape{{monoOther}}),
        monoGainSong(SongShape{{mono}, 1.0, true, 80.0f, 30.0f});
    const std::vector<Timed*> songs{&plainSong, &monoSong, &monoOtherSong, &monoGainSong};
    warmUpAll(modes, songs);
    for (auto _ : state)
        roundsOfBursts(ROUNDS, BURST, modes, songs);
    std::string label;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const std::string suffix = modes[m].suffix;
        const double monoOverPlain = pairedRatio(monoSong, plainSong, m);
        const double otherOverMono = pairedRatio(monoOtherSong, monoSong, m);
        const double gainOverPlain = pairedRatio(monoGainSong, plainSong, m);
        state.counters["mono44_x_plain" + suffix] = monoOverPlain;
        state.counters["mono48_x_mono44" + suffix] = otherOverMono;
        state.counters["mono_fx80_30_x_plain" + suffix] = gainOverPlain;
        state.counters["mono_us" + suffix] = monoSong.median(m);
        char part[160];
        std::snprintf(part, sizeof part, "%smono44_x_plain%s %.2f, mono48_x_mono44%s %.2f, mono_fx80_30_x_plain%s %.2f",
                      label.empty() ? "" : "; ", suffix.c_str(), monoOverPlain, suffix.c_str(), otherOverMono,
                      suffix.c_str(), gainOverPlain);
        label += part;
    }
    state.SetLabel(label);
}
BENCHMARK(monoSamples)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
