// Sample analysis speed: tempo detection plus the waveform overview of WAV
// files read block by block (stereo 16-bit at 44.1 kHz, sox-made clicks over
// pink noise), for lengths from 10 s to 10 min. "s_per_audio_min" is the
// analysis time per minute of audio; tempo and overview also apart.

#include "engine/plugins/PluginSystem.h"
#include "platform/ProgramFolder.h"
#include "samples/Sample.h"
#include "samples/SampleHost.h"
#include "samples/SamplePool.h"
#include "samples/TempoDetector.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

// The envelope panel's width in pixels.
constexpr std::int32_t kOverviewWidth = 347;

// The pool's host for a run without a window: no sample counts as used, the overview width is
// fixed, and the other requests do nothing.
class BenchHost : public SampleHost {
public:
    bool isSampleUsed(const Sample&) override { return false; }
    void dropUndo() override {}
    std::int32_t playerBufferFrames() override { return 0; }
    void flushDirtyRegion() override {}
    void browseFolder(const std::string&) override {}
    std::int32_t overviewWidth() override { return kOverviewWidth; }
    void postToMainWindow(std::uint32_t, std::int32_t) override {}
};

// The folder is created on the first call and stays after the run, so that material() finds its
// files again the next time.
const std::string& folder()
{
    static const std::string dir = [] {
        const std::string d = (std::filesystem::temp_directory_path() / "marvane-analysisbench").string();
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// A click track at 128 BPM over quiet pink noise, `seconds` long.
std::string material(int seconds)
{
    const std::string path = folder() + "/clicks" + std::to_string(seconds) + ".wav";
    // The name carries only the length, so a file of an earlier run is reused. After a change to
    // the recipe below, the old files have to be deleted before it takes effect.
    if (std::filesystem::exists(path)) return path;
    // One beat lasts 60 / 128 = 0.46875 s: a click of 0.01 s and 0.45875 s of silence. For 10 s
    // the beat is repeated 10 * 128 / 60 + 1 = 22 times, which gives 23 beats or 10.78 s, and trim
    // cuts that to length.
    const std::string cmd = "cd '" + folder() + "' && sox -n -r 44100 -c 2 -b 16 beat.wav synth 0.01 sine 1000 pad 0 " +
                            std::to_string(60.0 / 128 - 0.01) + " 2>/dev/null && sox beat.wav long.wav repeat " +
                            std::to_string(seconds * 128 / 60 + 1) + " 2>/dev/null && sox -R long.wav '" + path +
                            "' synth pinknoise mix vol 0.6 trim 0 " + std::to_string(seconds) + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return std::string();
    return path;
}

struct Fixture {
    Fixture()
    {
        setProgramFolder(folder());
        ready = pool.init();
        pool.setHost(&host);
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        ready = ready && pluginSystem().setUp(setup);
    }
    // Takes things down in the reverse order of the set-up, plugins before the pool.
    ~Fixture()
    {
        pluginSystem().shutDown();
        pool.shutdown();
    }
    // Declared before the pool, so it is destroyed after it and the pool's host pointer stays
    // valid.
    BenchHost host;
    SamplePool pool;
    bool ready = false;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

enum class Part { Both, Tempo, Overview };

// Opening the sample and allocating its overview happen before the loop, so that only the analysis
// is timed.
void analyse(benchmark::State& state, Part part)
{
    Fixture& f = fixture();
    const int seconds = int(state.range(0));
    const std::string path = material(seconds);
    std::int32_t error = 0;
    Sample* s = (f.ready && !path.empty()) ? f.pool.openSample(path, false, &error, false) : nullptr;
    if (!s) {
        state.SkipWithError("no material");
        return;
    }
    if (!Sample::allocOverview(s)) {
        state.SkipWithError("no overview");
        return;
    }
    bool detected = true;
    for (auto _ : state) {
        // detectBpm stands first in the && so that it runs in every iteration. The other way
        // round, one failure would skip all later calls and the loop would time nothing.
        if (part != Part::Overview) detected = detectBpm(s) && detected;
        if (part != Part::Tempo) Sample::buildOverview(s);
    }
    if (!detected) state.SkipWithError("detection failed");
    const double minutes = s->functions.getDuration(s) / 60.0;
    // The rate divides by the elapsed seconds and kInvert turns the result over: five passes over
    // 10 minutes in 10 s give 50 / 10 = 5, shown as 0.2 s per audio minute.
    state.counters["s_per_audio_min"] = benchmark::Counter(minutes * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bpm"] = s->functions.getBpm(s);
    state.counters["overview_points"] = s->overviewLength;
    (void)f.pool.deleteIfUnlisted(s);
}

void BM_Analysis(benchmark::State& state) { analyse(state, Part::Both); }
void BM_TempoOnly(benchmark::State& state) { analyse(state, Part::Tempo); }
void BM_OverviewOnly(benchmark::State& state) { analyse(state, Part::Overview); }

BENCHMARK(BM_Analysis)->Arg(10)->Arg(30)->Arg(60)->Arg(180)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TempoOnly)->Arg(10)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverviewOnly)->Arg(10)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
