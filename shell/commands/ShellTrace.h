#pragma once
// A window into the shell for tests and diagnostics: the start-up and
// shut-down steps, the handlers the dispatcher reaches (with the UI lock
// depth they run at) and the flushes are reported to an installed sink, and a
// sink may make a start-up step fail to exercise its failure path. Without a
// sink (the program as shipped) every report is a no-op and no step fails.
//
// Threads: reports come from whichever thread runs the step (the UI thread,
// the refresh timer, song file threads); a sink synchronises itself. Install
// and remove the sink only while no other thread runs shell code.

#include <string_view>

class ShellTraceSink {
public:
    virtual ~ShellTraceSink() = default;
    // One step, e.g. "SamplePool::init" or "SkinUi::onKey".
    virtual void step(std::string_view name) = 0;
    // True to make the named start-up step fail (the default never does).
    [[nodiscard]] virtual bool failStep(std::string_view name)
    {
        (void)name;
        return false;
    }
};

void installShellTrace(ShellTraceSink* sink);
// Reports a step to the sink, if any.
void traceStep(std::string_view name);
// A sink is installed (callers that build a step's name skip the work otherwise).
[[nodiscard]] bool traceActive();
// True when the sink asks the named step to fail.
[[nodiscard]] bool traceFailStep(std::string_view name);
