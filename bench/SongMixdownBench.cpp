// A three-minute mixdown of sixteen tracks through exportSongWav, each track
// one sound file read block by block: 48 kHz files against 44.1 kHz files of
// the same song (target: within 1.5x), and against `sox -m` mixing the same
// 48 kHz files in the same run (target: at least 5x faster), in every
// instruction-set mode the processor can run (counters named _avx512, _avx2
// or _scalar; those without a suffix are the mode chosen at run time). The
// files are made with sox; without sox the benchmark skips with a message.
// The mixdowns take turns over a few rounds, so that a busy moment of a
// shared machine does not fall on one of them alone. The 48 against 44.1 kHz
// ratio is the median of each round's pair, the two run one after the other
// (the first in turn) so that both meet the machine as it is at that moment;
// the times, the sox ratio and 48k_x_44k_fastest are the fastest of the
// rounds.

#include "core/SampleBox.h"
#include "core/Song.h"
#include "engine/SongMixdown.h"
#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include "InstructionModes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int TRACKS = 16;
constexpr int SECONDS = 180;
// The fastest of several rounds: a shared machine slows single rounds at random.
constexpr int ROUNDS = 6;
constexpr std::uint32_t BLOCK = 8820;  // the song player's default buffer

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class MixdownFixture {
public:
    MixdownFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-mixdown-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            folder = made;
        if (folder.empty())
            return;
        setProgramFolder(folder);
        PluginSetup setup;
        setup.pluginFolder = folder + "/none";
        poolReady = pool.init();
        pluginsReady = pluginSystem().setUp(setup);
        // No tempo analysis of the generated files running beside the timings.
        pool.setAnalysisStart(nullptr);
    }
    ~MixdownFixture()
    {
        if (pluginsReady)
            pluginSystem().shutDown();
        if (poolReady)
            pool.shutdown();
        setProgramFolder("");
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    // Sixteen three-minute stereo files at each of the two rates, each track
    // its own tone and noise; false (with `failure`) when sox or the pool
    // fails. The two rates' files are made in turn, track by track: how fast
    // a file reads from the page cache can depend on when it was written
    // (on a virtual machine, markedly), and neither rate should have all the
    // older ones.
    bool makeFiles(int rateA, std::vector<std::string>& pathsA, std::vector<Sample*>& samplesA, int rateB,
                   std::vector<std::string>& pathsB, std::vector<Sample*>& samplesB)
    {
        for (int t = 0; t < TRACKS; ++t)
            if (!makeFile(rateA, t, pathsA, samplesA) || !makeFile(rateB, t, pathsB, samplesB))
                return false;
        return true;
    }

    bool ready() const { return poolReady && pluginsReady; }
    std::string folder;
    std::string failure;

private:
    bool makeFile(int rate, int t, std::vector<std::string>& paths, std::vector<Sample*>& samples)
    {
        const std::string path = folder + "/track" + std::to_string(t) + "-" + std::to_string(rate) + ".wav";
        const std::string command = "sox -R -D -n -r " + std::to_string(rate) + " -c 2 -b 16 '" + path +
                                    "' synth " + std::to_string(SECONDS) + " sine " + std::to_string(110 + 37 * t) +
                                    " synth " + std::to_string(SECONDS) + " pinknoise mix gain -15 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            failure = "sox missing or failed: mixdown benchmark skipped";
            return false;
        }
        std::int32_t error = 0;
        Sample* sample = pool.openSample(path, true, &error, false);
        if (!sample) {
            failure = "cannot open " + path;
            return false;
        }
        paths.push_back(path);
        samples.push_back(sample);
        return true;
    }

    SamplePool pool;
    bool poolReady = false;
    bool pluginsReady = false;
};

// A song of one box per track, each its track's whole file, markers around
// the three minutes.
void buildSong(Song& song, const std::vector<Sample*>& samples)
{
    song.gainQ15 = 8192;
    (void)song.leftMarker.setSeconds(0.0);
    (void)song.rightMarker.setSeconds(SECONDS);
    for (int t = 0; t < TRACKS; ++t) {
        auto* box = new SampleBox;
        box->sample = samples[std::size_t(t)];
        box->speed = box->sample->functions.getDuration(box->sample);
        (void)box->start.setSeconds(0.0);
        (void)box->end.setSeconds(SECONDS);
        if (!song.tracks[std::size_t(t)].insert(box))
            delete box;
    }
}

double timeMixdown(Song& song, const std::string& out)
{
    const auto start = std::chrono::steady_clock::now();
    const MixdownResult result = exportSongWav(song, out, BLOCK, {});
    const double seconds = secondsSince(start);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    return result == MixdownResult::written ? seconds : -1.0;
}

double timeSox(const std::vector<std::string>& paths, const std::string& out)
{
    std::string command = "sox -m";
    for (const std::string& path : paths)
        command += " '" + path + "'";
    command += " '" + out + "' 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double seconds = secondsSince(start);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    return status == 0 ? seconds : -1.0;
}

void mixdownTargets(benchmark::State& state)
{
    if (std::system("sox --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("sox missing: mixdown benchmark skipped");
        return;
    }
    MixdownFixture fixture;
    std::vector<std::string> paths48, paths44;
    std::vector<Sample*> samples48, samples44;
    if (!fixture.ready() || !fixture.makeFiles(48000, paths48, samples48, 44100, paths44, samples44)) {
        state.SkipWithError(fixture.failure.empty() ? "no sample pool" : fixture.failure.c_str());
        return;
    }
    Song song48, song44;
    buildSong(song48, samples48);
    buildSong(song44, samples44);
    const std::string out = fixture.folder + "/mix.wav";
    const std::vector<InstructionMode> modes = runnableModes();
    std::vector<double> mix48(modes.size(), 1e9), mix44(modes.size(), 1e9);
    std::vector<std::vector<double>> pairs(modes.size());
    double sox48 = 1e9;
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < ROUNDS; ++round) {
            for (std::size_t m = 0; m < modes.size(); ++m) {
                InMode in(modes[m]);
                // One after the other, the first in turn: a pair that shares
                // the machine's state of the moment.
                double a = 0.0;
                double b = 0.0;
                if (round % 2 == 0) {
                    a = timeMixdown(song48, out);
                    b = timeMixdown(song44, out);
                } else {
                    b = timeMixdown(song44, out);
                    a = timeMixdown(song48, out);
                }
                failed = failed || a < 0 || b < 0;
                mix48[m] = std::min(mix48[m], a);
                mix44[m] = std::min(mix44[m], b);
                pairs[m].push_back(a / b);
            }
            const double c = timeSox(paths48, out);
            failed = failed || c < 0;
            sox48 = std::min(sox48, c);
        }
    }
    if (failed) {
        state.SkipWithError("a mixdown or sox -m failed");
        return;
    }
    state.counters["sox48_s"] = sox48;
    std::string label;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        std::vector<double>& ratios = pairs[m];
        std::sort(ratios.begin(), ratios.end());
        const double vs44 = ratios[ratios.size() / 2];
        const double vsSox = sox48 / mix48[m];
        const int met = int(vs44 <= 1.5) + int(vsSox >= 5.0);
        auto put = [&](const std::string& suffix) {
            state.counters["mix48_s" + suffix] = mix48[m];
            state.counters["mix44_s" + suffix] = mix44[m];
            state.counters["48k_x_44k" + suffix] = vs44;
            state.counters["48k_x_44k_fastest" + suffix] = mix48[m] / mix44[m];
            state.counters["target_48k_x_44k" + suffix] = 1.5;
            state.counters["sox_x_mix48" + suffix] = vsSox;
            state.counters["target_sox_x_mix48" + suffix] = 5.0;
            state.counters["met" + suffix] = met;
        };
        // The mode chosen at run time also without a suffix.
        if (m == 0)
            put("");
        put(modes[m].suffix);
        char part[200];
        std::snprintf(part, sizeof part, "%s48k mixdown%s %.2fx 44.1k (<=1.5 %s), sox -m %.2fx slower (>=5 %s)",
                      label.empty() ? "" : "; ", modes[m].suffix, vs44, vs44 <= 1.5 ? "met" : "NOT met", vsSox,
                      vsSox >= 5.0 ? "met" : "NOT met");
        label += part;
    }
    state.SetLabel(label);
}
BENCHMARK(mixdownTargets)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
