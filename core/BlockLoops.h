#pragma once
// The plain per-sample loops of the mixing path (widening 16-bit samples,
// wrapping 32-bit sums, Q15 gain), each compiled twice: for the baseline
// x86-64 instruction set and for AVX2, chosen once at run time by what the
// processor has. Integer arithmetic only, so both give the same bits.
//
// Pure functions on caller memory; any thread; nothing allocated. Source and
// destination are either the same or do not overlap.

#include <cstddef>
#include <cstdint>

namespace blockloops {

// destination[i] = source[i], sign-extended.
void widen16To32(const std::int16_t* source, std::int32_t* destination, std::size_t count);

// destination[i] += source[i], wrapping as 32-bit two's complement.
void addWrapping(std::int32_t* destination, const std::int32_t* source, std::size_t count);

// destination[i] = ((destination[i] + source[i], wrapped) x gain) >> 15 with
// a 64-bit product and an arithmetic shift, truncated to 32 bits: a last
// addition and the gain of scaleSamplesQ15 in one pass.
void addWrappingScaledQ15(std::int32_t* destination, const std::int32_t* source, std::size_t count,
                          std::int32_t gain);

// destination[i] = the wrapping sum of destination[i] (0 when `replace`)
// and sources[0][i] .. sources[sourceCount - 1][i], then with the Q15 gain
// when `scaled`: several track sums in one pass over the destination (the
// same bits as adding them one after the other). sourceCount 1 to 4.
void sumWrapping(std::int32_t* destination, const std::int32_t* const* sources, std::size_t sourceCount,
                 std::size_t count, bool replace, bool scaled, std::int32_t gain);

// destination[i] = (source[i] x gain) >> 15, as scaleSamplesQ15.
void scaleQ15(const std::int32_t* source, std::int32_t* destination, std::size_t count, std::int32_t gain);

// A mono block made stereo in place: the first `frames` values of `data`
// become frames of two equal values (data[2i] = data[2i + 1] = the old
// data[i]); `data` holds 2 x frames values.
void monoToStereoInPlace(std::int32_t* data, std::size_t frames);

// True when the AVX2 versions run: the processor has AVX2 and they are
// allowed. Other engine loops with AVX2 forms follow the same choice.
[[nodiscard]] bool usesAvx2();
// Tests run the baseline forms too by disallowing AVX2 for a while.
void allowAvx2(bool allowed);
// True when the few loops with AVX-512 forms run them: the processor has
// AVX-512F and both AVX2 and AVX-512 are allowed. Tests disallow it to run
// the AVX2 forms on such a processor.
[[nodiscard]] bool usesAvx512();
void allowAvx512(bool allowed);

}  // namespace blockloops
