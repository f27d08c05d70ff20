#pragma once
// The sample layer's answers to the song model's questions about a sample
// (core/SampleQueries.h): its duration through the function table and its
// 8-bit waveform overview. Installed by SamplePool::init, removed by
// SamplePool::shutdown.
//
// Threads: any; the answers read the sample without a lock, as the function
// table's accessors do. Stateless: one instance serves the process.

#include "core/SampleQueries.h"

class SampleModelQueries final : public SampleQueries {
public:
    // The function table's duration in seconds; 0 for a source without a
    // duration slot or with a frame count or rate that gives no finite,
    // positive length.
    [[nodiscard]] double duration(const Sample& sample) const override;
    // The overview points as signed values (the high bytes of 16-bit frames).
    [[nodiscard]] std::span<const std::int8_t> overview(const Sample& sample) const override;
    // The points the analysis has published (all once the overview is done).
    [[nodiscard]] std::size_t overviewBuilt(const Sample& sample) const override;

    // The one instance.
    [[nodiscard]] static SampleModelQueries& shared();
};
