/*
 * Passes filter calls on to one installed object behind a shared lock. The object is not owned:
 * replacing or removing it deletes nothing.
 */
#include "samples/TempoFilterRunner.h"

#include <mutex>
#include <shared_mutex>

namespace {

std::shared_mutex& runnerLock()
{
    // Made on first use, so a call during static initialisation finds it ready.
    static std::shared_mutex lock;
    return lock;
}

TempoFilterRunner* installed = nullptr;  // guarded by runnerLock

}  // namespace

void installTempoFilterRunner(TempoFilterRunner* runner)
{
    std::unique_lock guard(runnerLock());
    installed = runner;
}

bool runTempoFilter(const char* name, std::span<std::int32_t> buffer, std::int32_t rate, float knob0, float knob1,
                    float value0)
{
    std::shared_lock guard(runnerLock());
    return installed != nullptr && installed->runFilter(name, buffer, rate, knob0, knob1, value0);
}
