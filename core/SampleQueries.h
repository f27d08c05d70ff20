#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct Sample;

// What the song model asks of a `Sample`, which the sample layer owns: its
// duration in seconds (the function table's duration) and its 8-bit waveform
// overview. The sample layer installs its implementation when the sample
// pool starts and removes it at shut-down; without it boxes see a duration
// of 0 and no overview.
class SampleQueries {
public:
    virtual ~SampleQueries() = default;
    [[nodiscard]] virtual double duration(const Sample& sample) const = 0;
    // The overview points, empty while the sample has none. The span stays
    // valid while the sample lives and its overview is not rebuilt.
    [[nodiscard]] virtual std::span<const std::int8_t> overview(const Sample& sample) const = 0;
    // How many of those points are written and may be read now: the
    // analysis may still be building the overview on its own thread. The
    // points after them read as silence.
    [[nodiscard]] virtual std::size_t overviewBuilt(const Sample& sample) const { return overview(sample).size(); }
};

// Installs (or, with null, removes) the implementation. Start-up and shut-down only.
void installSampleQueries(SampleQueries* queries);
// The installed implementation, or null. Any thread.
[[nodiscard]] SampleQueries* sampleQueries();
