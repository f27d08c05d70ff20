#include "core/SoftClipper.h"

#include "core/Saturate.h"

#include <cmath>
#include <cstring>

SoftClipper::Curve SoftClipper::curveCoefficients() const
{
    // Computed once per call, held as 32-bit floats.
    const float h = curve * 0.01f * 0.5f;
    const float c = 1.0f / (1.0f - h);
    const float k = 1.0f / ((knee - 100.0f) * 0.01f * static_cast<float>(limit) * (1.0f - h));
    return Curve{h, c, k, limit};
}

std::int16_t SoftClipper::Curve::apply(std::int32_t sample) const
{
    const float x = std::fabs(static_cast<float>(sample));
    const float y = x * (h + 1.0f / (k * x + c));
    std::int32_t v = saturateToInt<std::int32_t>(y);
    if (v > limit)
        v = limit;
    // A limit above the 16-bit range is still stored as a valid 16-bit value.
    if (v > 32767)
        v = 32767;
    return static_cast<std::int16_t>(sample >= 0 ? v : -v);
}

std::int16_t SoftClipper::clipSample(std::int32_t sample) const
{
    return curveCoefficients().apply(sample);
}

void SoftClipper::clip32To16(const std::int32_t* source, std::int16_t* destination,
                             std::uint32_t channels, std::uint32_t frames) const
{
    if (source == nullptr)
        return;
    const Curve curve = curveCoefficients();
    const std::size_t count = std::size_t{frames} * (channels == 1 ? 1 : 2);
    // In place the 16-bit results overwrite the 32-bit sources from the front;
    // byte copies keep that well defined (result i lands before source i + 1
    // is read and never past source i).
    const auto* in = reinterpret_cast<const unsigned char*>(source);
    auto* out = destination != nullptr ? reinterpret_cast<unsigned char*>(destination)
                                       : const_cast<unsigned char*>(in);
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t s;
        std::memcpy(&s, in + i * 4, 4);
        const std::int16_t v = curve.apply(s);
        std::memcpy(out + i * 2, &v, 2);
    }
}
