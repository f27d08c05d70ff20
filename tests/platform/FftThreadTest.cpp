#include "platform/Fft.h"
#include "resources/FftWisdom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// A sum of two cosines whose transform has two known lines.
std::vector<std::complex<float>> twoTones(int n, int a, int b)
{
    std::vector<std::complex<float>> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        v[std::size_t(i)] = {static_cast<float>(std::cos(a * t) + 0.5 * std::cos(b * t)), 0.0f};
    }
    return v;
}

}  // namespace

// Analysis threads plan and transform at once while start-up and shut-down
// import and forget wisdom: every transform still gives its lines.
TEST(FftThreads, ConcurrentPlansTransformsAndWisdomChanges)
{
    // The envelope sizes of 1 to 16 blocks of 128 points, and the powers of two.
    const int sizes[] = {128, 256, 384, 768, 1024, 1664, 2048, 4096, 8192};
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> wrong{0};
    std::atomic<int> unplanned{0};
    std::atomic<bool> transforming{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                const int n = sizes[std::size_t(t + r) % std::size(sizes)];
                const int a = 3 + (t + r) % 20;
                const int b = a + 7;
                const auto in = twoTones(n, a, b);
                std::vector<std::complex<float>> out(in.size());
                if (!Fft::forward(in, out)) {
                    ++unplanned;
                    continue;
                }
                const double tolerance = n * 1e-3;
                if (std::abs(out[std::size_t(a)].real() - n / 2.0) > tolerance ||
                    std::abs(out[std::size_t(b)].real() - n / 4.0) > tolerance || std::abs(out[0]) > tolerance)
                    ++wrong;
            }
        });
    }
    std::thread wisdom([&] {
        while (transforming) {
            EXPECT_TRUE(Fft::importWisdom(fftWisdomText()));
            Fft::forgetWisdom();
        }
    });
    for (std::thread& t : threads) t.join();
    transforming = false;
    wisdom.join();
    EXPECT_EQ(unplanned.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}
