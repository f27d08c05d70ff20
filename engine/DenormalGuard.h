#pragma once
// Sets flush-to-zero and denormals-are-zero on the calling thread for its
// scope and puts the previous mode back at the end. Effects with feedback
// decay into denormal floats, which cost a hundred times a normal operation;
// every render entry point holds one of these so that a block comes out the
// same on the output threads, the job threads and the UI thread.
// The calling thread; allocates nothing.

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

class DenormalGuard {
public:
    DenormalGuard()
    {
#if defined(__SSE__) || defined(__x86_64__)
        saved = _mm_getcsr();
        _mm_setcsr(saved | FLUSH_TO_ZERO | DENORMALS_ARE_ZERO);
#endif
    }
    ~DenormalGuard()
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(saved);
#endif
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    static constexpr std::uint32_t FLUSH_TO_ZERO = 0x8000;
    static constexpr std::uint32_t DENORMALS_ARE_ZERO = 0x0040;
    std::uint32_t saved = 0;
};
