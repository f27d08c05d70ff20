#pragma once

#include "samples/TempoFilterRunner.h"

class PluginSystem;

// The tempo detector's way to the registered filter effects: looks the effect
// up by name in the plug-in system and calls its process callback once over
// the whole buffer with a ProcessBlock of its own (knob arrays made for the
// call), touching no effect instance.
//
// Threads: runFilter on analysis threads, several at once; it reads the
// effect slots, which change only while the plug-in system sets up or shuts
// down (the runner is installed in between). Owned by the plug-in system's
// set-up code as a process-wide object.
class PluginFilterRunner final : public TempoFilterRunner {
public:
    explicit PluginFilterRunner(PluginSystem& system) : bound(&system) {}

    // The runner of the process-wide plug-in system, looked up at each run
    // (the application places a new one in each start-up block).
    [[nodiscard]] static PluginFilterRunner& shared();

    // Analysis thread.
    [[nodiscard]] bool runFilter(const char* name, std::span<std::int32_t> buffer, std::int32_t rate, float knob0,
                                 float knob1, float value0) override;

private:
    PluginFilterRunner() = default;
    PluginSystem* bound = nullptr;  // null: the process-wide one
};
