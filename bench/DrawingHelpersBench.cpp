// The primitives painted on every frame of playback: the tempo grid over
// the whole track area at the busiest zoom (the most lines the view lists),
// and a rubber band's dotted outline across it, each as a multiple of
// copying the 800 x 600 frame once (counter "x_frame_copy"). Target: the
// grid at most 2x (200 lines three columns apart touch every cache line
// of the track area, so about one frame copy is the floor), the outline at
// most 0.2x, so that the track area's repaint stays a small part of the
// 30 ms refresh tick.
#include "FrameCopy.h"

#include "core/Song.h"
#include "core/TimelineView.h"
#include "platform/window/Surface.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/tracks/TrackInterface.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace {

// The track area of the default skin.
constexpr ui::Rect TRACK_AREA{148, 80, 781, 480};

template <typename Draw> void timeAgainstFrameCopy(benchmark::State& state, Draw&& draw)
{
    const double copy = secondsPerFrameCopy();
    double spent = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        draw();
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        benchmark::ClobberMemory();
    }
    if (frames > 0 && copy > 0.0)
        state.counters["x_frame_copy"] = spent / double(frames) / copy;
}

void BM_TempoGrid(benchmark::State& state)
{
    TrackInterface tracks;
    Song song;
    tracks.currentSong = &song;
    setTrackInterface(&tracks);
    // A long song zoomed so that a grid of 1 lists its full 200 lines.
    TimelineView view(600.0, TRACK_AREA.left, TRACK_AREA.right);
    if (!view.setVisibleRange(0.0, 200.0 * 60.0 / song.bpm)) {
        state.SkipWithError("the view refused its range");
        return;
    }
    ui::Surface buffer(800, 600);
    buffer.setClipRect(TRACK_AREA);
    timeAgainstFrameCopy(state, [&] {
        drawTempoGrid(&buffer, &view, TRACK_AREA.top, TRACK_AREA.bottom, 1.0);
        benchmark::DoNotOptimize(buffer.pixels());
    });
    setTrackInterface(nullptr);
}
BENCHMARK(BM_TempoGrid)->Unit(benchmark::kMicrosecond);

void BM_DottedRect(benchmark::State& state)
{
    ui::Surface buffer(800, 600);
    buffer.setClipRect(TRACK_AREA);
    std::int8_t phase = 0;
    timeAgainstFrameCopy(state, [&] {
        drawDottedRect(&buffer, TRACK_AREA.left - 40, TRACK_AREA.top + 5, TRACK_AREA.right + 40,
                       TRACK_AREA.bottom - 5, TRACK_AREA.left, TRACK_AREA.right, phase);
        phase = std::int8_t((phase + 1) % 8);
        benchmark::DoNotOptimize(buffer.pixels());
    });
}
BENCHMARK(BM_DottedRect)->Unit(benchmark::kMicrosecond);

// The grid positions alone, without drawing: what the grid costs beyond
// writing its pixels.
void BM_GridLinesOnly(benchmark::State& state)
{
    Song song;
    TimelineView view(600.0, TRACK_AREA.left, TRACK_AREA.right);
    if (!view.setVisibleRange(0.0, 200.0 * 60.0 / song.bpm)) {
        state.SkipWithError("the view refused its range");
        return;
    }
    std::array<std::int32_t, TimelineView::MAX_GRID_LINES> columns{};
    std::array<MusicalTime, TimelineView::MAX_GRID_LINES> times{};
    for (auto _ : state)
        benchmark::DoNotOptimize(view.gridLines(1.0, columns, times, song.bpm));
}
BENCHMARK(BM_GridLinesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
