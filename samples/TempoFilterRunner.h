#pragma once

#include <cstdint>
#include <span>

// How the tempo detector reaches the built-in filter effects ("Resonance
// filter", "High cutoff filter"), which live in the engine above the sample
// layer. The plug-in system installs its implementation at set-up and removes
// it at shut-down; without one each band analyses the unfiltered signal.
//
// Threads: runTempoFilter is called by analysis threads (any number at once)
// and holds a shared lock for the whole run; installing and removing take it
// exclusively, so a shut-down waits for the runs in progress and later runs
// find nothing installed.
class TempoFilterRunner {
public:
    virtual ~TempoFilterRunner() = default;

    // Runs the effect called `name` once over `buffer` (mono 32-bit values at
    // `rate` Hz) in place on a private block: knob 0 holds `knob0` and knob 1
    // holds `knob1` for every frame, value control 0 is `value0`, every other
    // value and the filter state are zero. False when there is no such effect
    // or its work arrays cannot be had; the buffer is then unchanged.
    [[nodiscard]] virtual bool runFilter(const char* name, std::span<std::int32_t> buffer, std::int32_t rate,
                                         float knob0, float knob1, float value0) = 0;
};

// Installs (or, with null, removes) the implementation. Set-up and shut-down;
// waits for the filter runs in progress.
void installTempoFilterRunner(TempoFilterRunner* runner);

// Runs the filter through the installed implementation; false when none is
// installed or it refused. Any thread.
[[nodiscard]] bool runTempoFilter(const char* name, std::span<std::int32_t> buffer, std::int32_t rate, float knob0,
                                  float knob1, float value0);
