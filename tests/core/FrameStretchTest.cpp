// The interpolation of 16-bit frames onto another length gives, bit for
// bit, what the plain per-frame formula gives, with accumulated positions
// (stretch) and with positions i x step (resample): positions, every channel
// combination, both output widths, in every instruction-set mode.

#include "core/FrameStretch.h"

#include "core/BlockLoops.h"
#include "core/Saturate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// heldFrames (at least srcFrames) frames readable: the last of them is its
// own neighbour.
// With `multiplied` frame i sits at i x step, else at the sum of i steps.
template <typename Out>
std::vector<Out> plainStretch(const std::vector<std::int16_t>& src, std::uint32_t srcFrames, std::uint16_t sc,
                              std::uint32_t dstFrames, std::uint16_t dc, std::uint32_t heldFrames = 0,
                              bool multiplied = false)
{
    std::vector<Out> dst(std::size_t{dstFrames} * dc, Out{0});
    const double step = static_cast<double>(srcFrames) / static_cast<double>(dstFrames);
    const std::uint32_t lastFrame = std::max(srcFrames, heldFrames) - 1;
    double p = 0.0;
    for (std::uint32_t i = 0; i < dstFrames; ++i) {
        if (multiplied)
            p = static_cast<double>(i) * step;
        std::uint32_t n = saturateToInt<std::uint32_t>(p);
        if (n > lastFrame)
            n = lastFrame;
        const std::uint32_t n1 = n < lastFrame ? n + 1 : lastFrame;
        const double w0 = (static_cast<double>(n) + 1.0) - p;
        const double w1 = p - static_cast<double>(n);
        const std::int16_t* a = src.data() + std::size_t{n} * sc;
        const std::int16_t* b = src.data() + std::size_t{n1} * sc;
        Out* o = dst.data() + std::size_t{i} * dc;
        if (sc == dc) {
            for (std::uint16_t c = 0; c < sc; ++c)
                o[c] = static_cast<Out>(saturateToInt<std::int32_t>(a[c] * w0 + b[c] * w1));
        } else if (sc == 2) {
            o[0] = static_cast<Out>(
                saturateToInt<std::int32_t>(((a[0] * w0 + b[0] * w1) + (a[1] * w0 + b[1] * w1)) * 0.5));
        } else {
            o[0] = o[1] = static_cast<Out>(saturateToInt<std::int32_t>(a[0] * w0 + b[0] * w1));
        }
        p += step;
    }
    return dst;
}

std::vector<std::int16_t> noise(std::size_t n, std::uint32_t seed)
{
    std::vector<std::int16_t> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<std::int16_t>(seed >> 16);
    }
    // Full scale at both ends of the range.
    if (n >= 4) {
        v[0] = 32767;
        v[1] = -32768;
        v[n - 1] = -32768;
        v[n - 2] = 32767;
    }
    return v;
}

TEST(FrameStretch, PositionsAreTheAccumulatedSums)
{
    const std::vector<std::pair<double, double>> starts{
        {0.0, 0.5}, {0.0, 4411.0 / 8820.0}, {0.0, 8820.0 / 9600.0}, {0.0, 1.0 / 3.0}, {0.0, 2.0},
        {0.0, 17641.0 / 8820.0}, {1e9, 0.1}, {3.0, 0x1p-30 + 0x1p-52},  // ties at the unit of [2, 4)
        {1.0, 1.5 * 0x1p-52}, {0.0, 1e-7}, {2147483000.0, 1.0000001}};
    for (auto [start, step] : starts) {
        std::vector<double> got(5000);
        const double next = framestretch::positions(start, step, got.data(), got.size());
        double p = start;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], p) << "start " << start << " step " << step << " frame " << i;
            p += step;
        }
        EXPECT_EQ(next, p);
    }
}

// The kernels keep only w1 = p - n and take w0 = (n + 1) - p as 1 - w1:
// the same bits at every position they see, from below 1/2 (where neither
// difference is exact) to the top of a long read.
TEST(FrameStretch, TheFirstWeightIsOneLessTheSecond)
{
    for (double step : {48000.0 / 44100.0, 8820.0 / 9600.0, 0.93, 1.37, 0.1, 1.0 / 3.0, 1.5999}) {
        for (double start : {0.0, 1e-7, 0.3, 12345.678}) {
            double p = start;
            for (int j = 0; j < 200000; ++j, p = start + j * step) {
                const double n = static_cast<double>(static_cast<std::int32_t>(p));
                const double w0 = (n + 1.0) - p;
                const double w1 = p - n;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(w0), std::bit_cast<std::uint64_t>(1.0 - w1))
                    << "p " << p << " step " << step;
            }
        }
    }
}

TEST(FrameStretch, EveryCombinationMatchesThePlainFormula)
{
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> lengths{
        {1, 1},       {1, 5},       {2, 4},       {3, 7},         {7, 3},         {100, 257},
        {4410, 8820}, {4411, 8820}, {8820, 9600}, {9600, 8820},   {8103, 8820},   {17641, 8820},
        {5000, 8820}, {2, 1000},    {1000, 2},    {88200, 44100}, {44100, 88201}, {12345, 12346},
        {2205, 8820}, {1000, 8000}, {3, 24},      {1, 2},         {2, 4},         {4410, 8821},
        // 48 kHz at 44.1 kHz stretched by 0.93 and 1.37, 44.1 kHz stretched by both.
        {8928, 8820}, {13151, 8820}, {8202, 8820}, {12083, 8820}, {17639, 8820}, {17, 9},
        // Where the widest form stops short of the end and the next one goes on.
        {1107, 4607}, {7, 638}, {329, 5786}, {1694, 918}, {3042, 6422}};
    // The fastest forms, AVX2 without AVX-512, and the baseline.
    for (int mode = 0; mode < 3; ++mode) {
        blockloops::allowAvx512(mode == 0);
        blockloops::allowAvx2(mode < 2);
        for (auto [srcFrames, dstFrames] : lengths) {
            for (std::uint16_t sc : {1, 2}) {
                for (std::uint16_t dc : {1, 2}) {
                    // Without a frame after the source, and with one (or a few).
                    for (std::uint32_t extra : {0u, 1u, 9u}) {
                        const std::uint32_t held = srcFrames + extra;
                        const std::vector<std::int16_t> src = noise(std::size_t{held} * sc, srcFrames + sc);
                        std::vector<std::int32_t> wide(std::size_t{dstFrames} * dc);
                        framestretch::stretchHeld(src.data(), srcFrames, held, sc, wide.data(), dstFrames, dc);
                        ASSERT_EQ(wide, plainStretch<std::int32_t>(src, srcFrames, sc, dstFrames, dc, held))
                            << srcFrames << " to " << dstFrames << ", " << sc << " to " << dc << " channels, held "
                            << held << ", mode " << mode;
                        std::vector<std::int16_t> narrow(std::size_t{dstFrames} * dc);
                        framestretch::stretchHeld(src.data(), srcFrames, held, sc, narrow.data(), dstFrames, dc);
                        ASSERT_EQ(narrow, plainStretch<std::int16_t>(src, srcFrames, sc, dstFrames, dc, held))
                            << srcFrames << " to " << dstFrames << ", " << sc << " to " << dc << " channels, held "
                            << held << ", mode " << mode;
                        std::vector<std::int32_t> wideAtProducts(std::size_t{dstFrames} * dc);
                        framestretch::resample(src.data(), srcFrames, held, sc, wideAtProducts.data(), dstFrames, dc);
                        ASSERT_EQ(wideAtProducts,
                                  plainStretch<std::int32_t>(src, srcFrames, sc, dstFrames, dc, held, true))
                            << "at i x step: " << srcFrames << " to " << dstFrames << ", " << sc << " to " << dc
                            << " channels, held " << held << ", mode " << mode;
                        std::vector<std::int16_t> narrowAtProducts(std::size_t{dstFrames} * dc);
                        framestretch::resample(src.data(), srcFrames, held, sc, narrowAtProducts.data(), dstFrames,
                                               dc);
                        ASSERT_EQ(narrowAtProducts,
                                  plainStretch<std::int16_t>(src, srcFrames, sc, dstFrames, dc, held, true))
                            << "at i x step: " << srcFrames << " to " << dstFrames << ", " << sc << " to " << dc
                            << " channels, held " << held << ", mode " << mode;
                        if (extra != 0)
                            continue;
                        std::vector<std::int32_t> plain(std::size_t{dstFrames} * dc);
                        framestretch::stretch(src.data(), srcFrames, sc, plain.data(), dstFrames, dc);
                        ASSERT_EQ(plain, wide) << srcFrames << " to " << dstFrames << ", mode " << mode;
                    }
                }
            }
        }
    }
    blockloops::allowAvx2(true);
    blockloops::allowAvx512(true);
}

TEST(FrameStretch, RepeatedShapesReadTheirOwnFrames)
{
    // The same shapes again and again, more of them than are kept, each time
    // over other frames: what a block's tracks and the blocks after it do.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> shapes{
        {9600, 8820}, {9601, 8820}, {8202, 8820}, {12083, 8820}, {9599, 8820}, {8203, 8820}, {4800, 4410}};
    for (int mode = 0; mode < 3; ++mode) {
        blockloops::allowAvx512(mode == 0);
        blockloops::allowAvx2(mode < 2);
        for (std::uint32_t round = 0; round < 3; ++round) {
            for (std::size_t k = 0; k < shapes.size(); ++k) {
                const auto [srcFrames, dstFrames] = shapes[k];
                for (std::uint32_t extra : {1u, 0u}) {
                    for (std::uint16_t channels : {2, 1}) {
                        const std::uint32_t held = srcFrames + extra;
                        const std::vector<std::int16_t> src =
                            noise(std::size_t{held} * channels, 97 * round + 7 * k + extra + channels);
                        std::vector<std::int32_t> got(std::size_t{dstFrames} * channels);
                        framestretch::resample(src.data(), srcFrames, held, channels, got.data(), dstFrames, channels);
                        ASSERT_EQ(got,
                                  plainStretch<std::int32_t>(src, srcFrames, channels, dstFrames, channels, held, true))
                            << srcFrames << " to " << dstFrames << ", " << channels << " channels, held " << held
                            << ", round " << round << ", mode " << mode;
                    }
                }
            }
        }
    }
    blockloops::allowAvx2(true);
    blockloops::allowAvx512(true);
}

TEST(FrameStretch, ResamplingTheFirstFramesKeepsTheStepOfAll)
{
    // A run cut short (the last chunk of a read whose roundings overshoot):
    // the frames written are the first ones of the whole run, at its step,
    // and nothing after them is touched. Steps of 1/2 and 1/8 too, whose
    // frames the binary-step kernels write.
    const std::vector<std::array<std::uint32_t, 3>> cuts{{12280, 13367, 13361}, {12280, 13367, 1},
                                                         {32768, 35666, 35000}, {4410, 8820, 8819},
                                                         {1000, 8000, 3999},   {7, 3, 2},
                                                         {9600, 8820, 0}};
    for (int mode = 0; mode < 3; ++mode) {
        blockloops::allowAvx512(mode == 0);
        blockloops::allowAvx2(mode < 2);
        for (const auto& [srcFrames, dstFrames, write] : cuts) {
            for (std::uint32_t extra : {1u, 0u}) {
                for (std::uint16_t sc : {2, 1}) {
                    for (std::uint16_t dc : {2, 1}) {
                        const std::uint32_t held = srcFrames + extra;
                        const std::vector<std::int16_t> src = noise(std::size_t{held} * sc, srcFrames + write + sc);
                        std::vector<std::int32_t> expected =
                            plainStretch<std::int32_t>(src, srcFrames, sc, dstFrames, dc, held, true);
                        std::fill(expected.begin() + std::ptrdiff_t(write) * dc, expected.end(), 0x5A5A5A5A);
                        std::vector<std::int32_t> wide(std::size_t{dstFrames} * dc, 0x5A5A5A5A);
                        framestretch::resampleFirst(src.data(), srcFrames, held, sc, wide.data(), dstFrames, dc,
                                                    write);
                        ASSERT_EQ(wide, expected) << srcFrames << " to " << dstFrames << " writing " << write << ", "
                                                  << sc << " to " << dc << " channels, mode " << mode;
                        std::vector<std::int16_t> narrow(std::size_t{dstFrames} * dc, 0x5A5A);
                        framestretch::resampleFirst(src.data(), srcFrames, held, sc, narrow.data(), dstFrames, dc,
                                                    write);
                        for (std::size_t i = 0; i < narrow.size(); ++i)
                            ASSERT_EQ(narrow[i], i < std::size_t{write} * dc ? std::int16_t(expected[i]) : 0x5A5A)
                                << srcFrames << " to " << dstFrames << " writing " << write << ", value " << i
                                << ", mode " << mode;
                    }
                }
            }
        }
    }
    blockloops::allowAvx2(true);
    blockloops::allowAvx512(true);
}

}  // namespace
