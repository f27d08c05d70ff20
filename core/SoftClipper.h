#pragma once

#include <cstdint>

// Turns 32-bit mixing sums into 16-bit samples through a soft knee: slope 1
// at zero, progressively compressed, reaching `limit` at an input magnitude
// of 48040 for the limit 32760 every buffer uses. The clipper holds only
// constants; clip32To16 may run on any thread (the audio thread calls it for
// every block) and allocates nothing.
class SoftClipper {
public:
    static constexpr float KNEE = 400.0f;   // percent of the limit where the curve flattens
    static constexpr float CURVE = 6.25f;   // percent slope left above the knee, x 2
    static constexpr std::int32_t BUFFER_LIMIT = 32760;

    explicit SoftClipper(std::int32_t limit) : limit(limit) {}
    SoftClipper(const SoftClipper&) = default;
    SoftClipper& operator=(const SoftClipper&) = default;
    virtual ~SoftClipper() = default;

    // Converts channels x frames samples (one per frame for 1 channel, two
    // otherwise) from 32-bit `source` into 16-bit `destination`. A null
    // destination writes in place over the source, packed from its start.
    void clip32To16(const std::int32_t* source, std::int16_t* destination, std::uint32_t channels,
                    std::uint32_t frames) const;

    // The curve for one sample (the same arithmetic as clip32To16).
    [[nodiscard]] std::int16_t clipSample(std::int32_t sample) const;

    float knee = KNEE;
    float curve = CURVE;
    std::int32_t limit;

private:
    friend class AudioBuffer;
    struct Curve {
        float h, c, k;
        std::int32_t limit;
        [[nodiscard]] std::int16_t apply(std::int32_t sample) const;
    };
    [[nodiscard]] Curve curveCoefficients() const;
};
