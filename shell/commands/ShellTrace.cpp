/*
 * Forwards reports to one installed sink; each call loads the atomic pointer once, so the null
 * test and the use see the same sink.
 */
#include "shell/commands/ShellTrace.h"

#include <atomic>

namespace {
std::atomic<ShellTraceSink*> installed{nullptr};
}

void installShellTrace(ShellTraceSink* sink) { installed.store(sink); }

void traceStep(std::string_view name)
{
    if (ShellTraceSink* sink = installed.load())
        sink->step(name);
}

bool traceFailStep(std::string_view name)
{
    ShellTraceSink* sink = installed.load();
    return sink != nullptr && sink->failStep(name);
}

bool traceActive() { return installed.load() != nullptr; }
