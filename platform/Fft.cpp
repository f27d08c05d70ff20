/*
 * Runs each transform through a temporary FFTW plan and two local buffers, holding the planner
 * mutex only while the plan is made and destroyed.
 */
#include "platform/Fft.h"

#include <sfftw.h>

#include <mutex>
#include <vector>

namespace {

std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

// Catches an FFTW header built for double, whose complex type would take 16 bytes, not 8.
static_assert(sizeof(fftw_complex) == sizeof(std::complex<float>));

} // namespace

bool Fft::forward(std::span<const std::complex<float>> in, std::span<std::complex<float>> out)
{
    // FFTW takes the length as an int, hence the upper limit.
    if (in.empty() || in.size() != out.size() || in.size() > 0x7fffffff) return false;
    const int n = static_cast<int>(in.size());
    fftw_plan plan;
    {
        std::lock_guard lock(plannerMutex());
        plan = fftw_create_plan(n, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_USE_WISDOM | FFTW_OUT_OF_PLACE);
    }
    if (!plan) return false;
    // The library takes a non-const input even out of place; it does not write it.
    std::vector<fftw_complex> src(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        src[i].re = in[i].real();
        src[i].im = in[i].imag();
    }
    std::vector<fftw_complex> dst(in.size());
    // FFTW does not scale the result: four points of value 1 give 4 in the first output and 0 in
    // the others.
    fftw_one(plan, src.data(), dst.data());
    // Filled only after success, so a failed call leaves out untouched.
    for (size_t i = 0; i < out.size(); ++i) out[i] = {dst[i].re, dst[i].im};
    std::lock_guard lock(plannerMutex());
    fftw_destroy_plan(plan);
    return true;
}

bool Fft::importWisdom(const char* text)
{
    if (!text) return false;
    std::lock_guard lock(plannerMutex());
    return fftw_import_wisdom_from_string(text) == FFTW_SUCCESS;
}

void Fft::forgetWisdom()
{
    std::lock_guard lock(plannerMutex());
    fftw_forget_wisdom();
}
