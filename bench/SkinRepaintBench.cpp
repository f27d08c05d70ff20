// A full repaint of the main window into the back buffer: every control and
// area of the default skin, the sliders of the tray, browser and song bars,
// every button fading (blended), the meter lit and the information line, as
// a multiple of copying the 800 x 600 frame once (counter "x_frame_copy").
// Target: at most 20x, so painting never holds the UI lock for a noticeable
// part of the 30 ms refresh tick.
#include "FrameCopy.h"

#include "platform/window/Surface.h"
#include "shell/commands/MouseTracker.h"
#include "shell/controls/SkinTables.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

void fullLevels(std::uint8_t* left, std::uint8_t* right)
{
    *left = 255;
    *right = 200;
}

void BM_FrameCopy(benchmark::State& state)
{
    ui::Surface source(800, 600);
    ui::Surface dest(800, 600);
    for (auto _ : state) {
        dest.blit(0, 0, source, source.bounds());
        benchmark::DoNotOptimize(dest.pixels());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy);

void BM_FullRepaint(benchmark::State& state)
{
    SkinUi ui;
    MouseTracker tracker;
    setSkinUi(&ui);
    setMouseTracker(&tracker);
    if (!ui.init() || ui.loadSkin(0, MARVANE_DEFAULT_SKIN, false) != 1 || !ui.isReady()) {
        state.SkipWithError("the default skin did not load");
        return;
    }
    ui.setLevelSource(&fullLevels);
    struct Bar {
        std::int32_t area;
        std::int32_t orientation;
        std::int32_t kind;
        SkinSliderParts parts;
    };
    const Bar bars[] = {
        {33, SLIDER_VERTICAL, SLIDER_SCROLL_BAR, SKIN_SLIDER_SCROLL_BAR},
        {35, SLIDER_VERTICAL, SLIDER_SCROLL_BAR, SKIN_SLIDER_SCROLL_BAR},
        {70, SLIDER_HORIZONTAL, SLIDER_RANGE, SKIN_SLIDER_HORIZONTAL_RANGE},
        {71, SLIDER_VERTICAL, SLIDER_RANGE, SKIN_SLIDER_VERTICAL_RANGE},
        {72, SLIDER_HORIZONTAL, SLIDER_SCROLL_BAR, SKIN_SLIDER_SCROLL_BAR},
    };
    for (const Bar& bar : bars) {
        SliderDesc desc;
        desc.orientation = bar.orientation;
        desc.kind = bar.kind;
        std::copy(std::begin(bar.parts.parts), std::end(bar.parts.parts), std::begin(desc.parts));
        desc.owner = ui.findArea(bar.area);
        desc.minimum = 0.0;
        desc.maximum = 100.0;
        desc.value0 = 20.0;
        desc.value1 = 60.0;
        (void)Slider::create(desc, nullptr);
    }
    // Every button fades (blends) and shows a label.
    for (SkinControl* c = ui.controls; c != nullptr; c = c->next)
        if (c->type == SKIN_CONTROL_BUTTON)
            c->hoverDirection = 1;
    (void)ui.ticker->setText("Alter wave volume, a text long enough to scroll along the information line");
    ui::Surface buffer(800, 600);
    const ui::Rect all{0, 0, 800, 600};
    const ui::Region region(all);
    const double copy = secondsPerFrameCopy();
    double painted = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        ui.meterUpdate = 1;
        const auto start = std::chrono::steady_clock::now();
        ui.paint(buffer, region, all);
        painted += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        benchmark::DoNotOptimize(buffer.pixels());
        benchmark::ClobberMemory();
    }
    if (frames > 0 && copy > 0.0)
        state.counters["x_frame_copy"] = painted / double(frames) / copy;
    for (const Bar& bar : bars)
        Slider::destroyForArea(ui.findArea(bar.area));
    ui.shutdown();
    setMouseTracker(nullptr);
    setSkinUi(nullptr);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
