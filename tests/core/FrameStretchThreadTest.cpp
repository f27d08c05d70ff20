// Resampling on several threads at once, as the players' output threads and
// a mixdown do: each thread's reads of the shapes they share, stereo and
// mono, give the plain formula's values, whichever thread last worked a
// shape's passes out.

#include "core/FrameStretch.h"

#include "core/BlockLoops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Output frame i at i x step, frame n's neighbour n + 1 (held frames).
std::vector<std::int32_t> plainResample(const std::vector<std::int16_t>& src, std::uint32_t srcFrames,
                                        std::uint32_t dstFrames, int channels)
{
    const std::uint32_t last = srcFrames;  // one frame held after the run
    const double step = double(srcFrames) / double(dstFrames);
    std::vector<std::int32_t> out(std::size_t{dstFrames} * std::size_t(channels));
    const auto at = [&](std::uint32_t frame, int c) {
        return src[std::size_t{frame} * std::size_t(channels) + std::size_t(c)];
    };
    for (std::uint32_t i = 0; i < dstFrames; ++i) {
        const double p = double(i) * step;
        std::uint32_t n = std::uint32_t(p);
        if (n > last)
            n = last;
        const std::uint32_t n1 = n < last ? n + 1 : last;
        const double w0 = (double(n) + 1.0) - p;
        const double w1 = p - double(n);
        for (int c = 0; c < channels; ++c)
            out[std::size_t{i} * std::size_t(channels) + std::size_t(c)] = std::int32_t(at(n, c) * w0 + at(n1, c) * w1);
    }
    return out;
}

TEST(FrameStretchThread, ThreadsSharingShapesEachGetTheFormulasFrames)
{
    struct Shape {
        std::uint32_t srcFrames;
        std::uint32_t dstFrames;
    };
    // More shapes than are kept, shared by every thread.
    const std::vector<Shape> shapes{{9600, 8820}, {9601, 8820}, {8202, 8820}, {12083, 8820}, {4800, 4410}, {9599, 8820}};
    constexpr int THREADS = 4;
    std::vector<std::vector<std::int16_t>> sources;
    // Per thread, per shape: the stereo frames, then the mono ones.
    std::vector<std::vector<std::vector<std::int32_t>>> expected(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        std::vector<std::int16_t> src(2 * 12100);
        std::uint32_t seed = 1234u + std::uint32_t(t);
        for (auto& v : src) {
            seed = seed * 1664525u + 1013904223u;
            v = std::int16_t(seed >> 16);
        }
        for (const Shape& shape : shapes)
            for (int channels : {2, 1})
                expected[std::size_t(t)].push_back(plainResample(src, shape.srcFrames, shape.dstFrames, channels));
        sources.push_back(std::move(src));
    }
    for (const bool avx512 : {false, true}) {
        blockloops::allowAvx512(avx512);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&, t] {
                std::vector<std::int32_t> out;
                for (int round = 0; round < 40; ++round) {
                    const std::size_t k = std::size_t(round / 2 + t) % shapes.size();
                    const std::uint16_t channels = (round + t) % 2 ? 1 : 2;
                    out.assign(std::size_t{shapes[k].dstFrames} * channels, 0);
                    framestretch::resample(sources[std::size_t(t)].data(), shapes[k].srcFrames,
                                           shapes[k].srcFrames + 1, channels, out.data(), shapes[k].dstFrames,
                                           channels);
                    if (out != expected[std::size_t(t)][2 * k + (channels == 1 ? 1 : 0)])
                        wrong.fetch_add(1);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0) << (avx512 ? "AVX-512 allowed" : "AVX2 forms");
    }
    blockloops::allowAvx512(true);
}

}  // namespace
