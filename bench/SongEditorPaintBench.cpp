// The Song Editor's repaint of its track area with 16 tracks of 100 boxes,
// each with a waveform from its sample's overview, as a multiple of copying
// the 800 x 600 frame once (counter "x_frame_copy"). Two zooms: all 100
// boxes of a track in view (narrow boxes, waveforms without labels) and 10
// of them (wide boxes with handles and labels). Target: at most 20x for
// either, so that a repaint during a box drag stays well inside the 30 ms
// refresh tick. A third figure moves one box a little and repaints, as each
// tick of a box drag does ("ms_per_step", within the 30 ms tick).
#include "FrameCopy.h"

#include "core/SampleQueries.h"
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "platform/window/Surface.h"
#include "samples/Sample.h"
#include "samples/SampleModelQueries.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int BOXES_PER_TRACK = 100;
constexpr double BOX_SECONDS = 1.0;
// Points of a one-second sample's overview for an overview 633 wide.
constexpr int OVERVIEW_POINTS = 6330;

std::unique_ptr<Sample> makeSample(int index)
{
    auto sample = std::make_unique<Sample>();
    if (!Sample::initFunctionTable(sample.get()))
        return nullptr;
    sample->name = "loop" + std::to_string(index) + ".wav";
    sample->readState->rate = 44100;
    sample->readState->frames = int32_t(44100 * BOX_SECONDS);
    sample->readState->inMemory = 1;
    sample->overview = static_cast<std::uint8_t*>(std::malloc(OVERVIEW_POINTS));
    if (sample->overview == nullptr)
        return nullptr;
    // A decaying tone with some noise, as a drum loop's overview looks.
    unsigned seed = 12345u + unsigned(index);
    for (int i = 0; i < OVERVIEW_POINTS; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int envelope = 127 - (i % 1580) * 127 / 1580;
        sample->overview[i] = std::uint8_t(std::int8_t(int((seed >> 16) % 255u) - 127) * envelope / 127);
    }
    sample->overviewLength = OVERVIEW_POINTS;
    sample->overviewDone = 1;
    sample->colour = 0x336677u + std::uint32_t(index) * 0x0A0300u;
    return sample;
}

// The editor started on a song of 16 tracks x 100 boxes, the view showing
// `visibleBoxes` seconds (one box a second).
class PaintedSong {
public:
    explicit PaintedSong(benchmark::State& state, int visibleBoxes) : song(SongEditor::songLength)
    {
        installSampleQueries(&SampleModelQueries::shared());
        record.mainRect = PluginRect{148, 80, 781, 480};
        record.mainWidth = 633;
        record.mainHeight = 400;
        record.overviewRect = PluginRect{631, 10, 778, 58};
        record.rulerRect = PluginRect{148, 67, 781, 76};
        if (SongEditor::init(&record) != 1) {
            state.SkipWithError("the editor did not start");
            return;
        }
        started = true;
        record.song = &song;
        song.view.setPixelRange(148, 781);
        for (int t = 0; t < Song::TRACK_COUNT; ++t) {
            samples.push_back(makeSample(t));
            if (samples.back() == nullptr) {
                state.SkipWithError("no sample");
                return;
            }
            for (int b = 0; b < BOXES_PER_TRACK; ++b) {
                MusicalTime start;
                (void)start.setTempo(song.bpm, song.grid);
                (void)start.setSeconds(b * BOX_SECONDS);
                SampleBox* box = song.addBox(start, t, samples.back().get());
                if (box == nullptr) {
                    state.SkipWithError("the song refused a box");
                    return;
                }
                boxes.push_back(box);
            }
        }
        song.updateLength(SongEditor::songLength);
        SongEditor::layoutTrackRows();
        if (!song.view.setVisibleRange(0.0, double(visibleBoxes) * BOX_SECONDS)) {
            state.SkipWithError("the view refused its range");
            return;
        }
        ready = true;
    }
    ~PaintedSong()
    {
        song.clear();
        if (started)
            SongEditor::shutdown();
        installSampleQueries(nullptr);
    }
    PaintedSong(const PaintedSong&) = delete;
    PaintedSong& operator=(const PaintedSong&) = delete;

    MajorPluginRecord record{};
    Song song;
    std::vector<std::unique_ptr<Sample>> samples;
    std::vector<SampleBox*> boxes;
    bool started = false;
    bool ready = false;
};

void BM_TrackAreaRepaint(benchmark::State& state)
{
    PaintedSong painted(state, int(state.range(0)));
    if (!painted.ready)
        return;
    ui::Surface buffer(800, 600);
    const double copy = secondsPerFrameCopy();
    double spent = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SongEditor::paintTrackArea(&buffer, nullptr);
        benchmark::DoNotOptimize(buffer.pixels());
        benchmark::ClobberMemory();
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
    }
    if (frames > 0 && copy > 0.0)
        state.counters["x_frame_copy"] = spent / double(frames) / copy;
}
BENCHMARK(BM_TrackAreaRepaint)->Arg(BOXES_PER_TRACK)->Arg(10)->Unit(benchmark::kMicrosecond);

// One step of a drag: a box on the middle track moves by a small amount
// (back and forth) and the whole track area is repainted.
void BM_BoxDragStep(benchmark::State& state)
{
    PaintedSong painted(state, 10);
    if (!painted.ready)
        return;
    SampleBox* dragged = painted.boxes[std::size_t(8 * BOXES_PER_TRACK + 4)];
    dragged->selected = true;
    ui::Surface buffer(800, 600);
    double spent = 0.0;
    std::int64_t steps = 0;
    double delta = 0.05;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (void)SongEditor::moveBox(dragged, delta, 0, &painted.song);
        SongEditor::paintTrackArea(&buffer, nullptr);
        benchmark::DoNotOptimize(buffer.pixels());
        benchmark::ClobberMemory();
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++steps;
        delta = -delta;
    }
    if (steps > 0)
        state.counters["ms_per_step"] = spent / double(steps) * 1000.0;
}
BENCHMARK(BM_BoxDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
