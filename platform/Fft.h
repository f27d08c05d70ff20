#pragma once

#include <complex>
#include <span>

// One-dimensional single-precision complex FFTs over the system FFT library.
// The library's planner and its wisdom are process-wide, so plan creation,
// destruction, wisdom import and forgetting are serialised by one mutex; the
// transform itself runs outside it. Any thread.
class Fft {
public:
    // Forward transform of in.size() points into out (same size), planned
    // with estimation and the use of wisdom, out of place. False when no plan
    // can be made or the sizes differ.
    [[nodiscard]] static bool forward(std::span<const std::complex<float>> in,
                                      std::span<std::complex<float>> out);

    // Adds the wisdom text to the planner's knowledge; false when the library
    // refuses it (a header of another release, a damaged text).
    [[nodiscard]] static bool importWisdom(const char* text);

    // Forgets all wisdom (at shut-down).
    static void forgetWisdom();
};
