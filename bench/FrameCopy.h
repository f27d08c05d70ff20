#pragma once
// The yardstick the drawing benchmarks are measured against: the seconds one
// copy of the 800 x 600 window picture takes on this machine.
#include "platform/window/Surface.h"

#include <benchmark/benchmark.h>

#include <chrono>

inline double secondsPerFrameCopy()
{
    ui::Surface source(800, 600);
    ui::Surface dest(800, 600);
    source.fillRect(source.bounds(), ui::rgb(10, 20, 30));
    constexpr int rounds = 400;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        dest.blit(0, 0, source, source.bounds());
        benchmark::DoNotOptimize(dest.pixels());
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}
