/*
 * Checks the Fft wrapper with the built-in FFTW wisdom: the text must be complete and importable,
 * damaged text must be refused, and a forward transform must put a cosine in the right bin. FFTW
 * keeps wisdom for the whole process, so the tests that import the built-in text forget it again
 * at their end.
 */
#include "platform/Fft.h"
#include "resources/FftWisdom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

TEST(Fft, BuiltInWisdomIsAcceptedByTheInstalledLibrary)
{
    const std::string text = fftWisdomText();
    ASSERT_EQ(text.rfind("(FFTW-", 0), 0u);
    for (int n = 2; n <= 8192; n *= 2) {
        // g++ 12 at -O3 reports an overlapping copy inside "(" + std::string&& that
        // cannot happen: a false positive of that compiler's -Wrestrict.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        EXPECT_NE(text.find("(" + std::to_string(n) + " "), std::string::npos) << n;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    }
    // One entry per size and direction: "(n flags direction ...)".
    std::set<std::pair<int, int>> entries;
    int count = 0;
    // The search starts at 1 to pass over the bracket that opens the whole text.
    for (std::size_t at = text.find('(', 1); at != std::string::npos; at = text.find('(', at + 1)) {
        std::istringstream fields(text.substr(at + 1));
        int n = 0, flags = 0, direction = 0;
        ASSERT_TRUE(fields >> n >> flags >> direction) << at;
        entries.insert({n, direction});
        ++count;
    }
    // 13 sizes, 2 to 8192, times two directions make 26. With the loop below this rules out
    // duplicates and entries for other sizes.
    EXPECT_EQ(count, 26);
    for (int n = 2; n <= 8192; n *= 2) {
        EXPECT_EQ(entries.count({n, 1}), 1u) << n;
        EXPECT_EQ(entries.count({n, -1}), 1u) << n;
    }
    // The pool loads the text through a buffer of 4096 characters.
    EXPECT_LE(text.size(), 4096u);
    EXPECT_TRUE(Fft::importWisdom(fftWisdomText()));
    Fft::forgetWisdom();
}

TEST(Fft, DamagedWisdomIsRefused)
{
    EXPECT_FALSE(Fft::importWisdom("(FFTW-1.0 (garbage"));
    EXPECT_FALSE(Fft::importWisdom(nullptr));
}

TEST(Fft, ForwardTransformFindsTheCycleCount)
{
    ASSERT_TRUE(Fft::importWisdom(fftWisdomText()));
    // 768 is no power of two, so the built-in text has no entry for it.
    for (int n : {8, 768, 1024, 2048}) {
        std::vector<std::complex<float>> in(n), out(n);
        const int cycles = 3;
        for (int i = 0; i < n; ++i) {
            in[i] = {static_cast<float>(std::cos(2 * std::numbers::pi * cycles * i / n)), 0.0f};
        }
        ASSERT_TRUE(Fft::forward(in, out)) << n;
        // A real cosine splits its sum between bins 3 and n - 3, n / 2 in each: for n = 8, bin 3
        // holds 4, within 0.0008.
        EXPECT_NEAR(out[cycles].real(), n / 2.0, n * 1e-4) << n;
        EXPECT_NEAR(std::abs(out[0]), 0.0, n * 1e-4) << n;
    }
    std::vector<std::complex<float>> a(4), b(5);
    // Input and output of different lengths are refused.
    EXPECT_FALSE(Fft::forward(a, b));
    Fft::forgetWisdom();
}
