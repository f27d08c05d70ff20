#include "core/ThreadRegistry.h"

#include "core/Thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Runs the exit sweep when the statics are destroyed.
struct ExitSweep {
    ThreadRegistry& registry;
    ~ExitSweep() { (void)registry.sweepAtExit(); }
};

} // namespace

ThreadRegistry& ThreadRegistry::instance()
{
    // Never destroyed: Thread objects that outlive the sweep still unregister.
    static ThreadRegistry* const registry = new ThreadRegistry();
    static ExitSweep sweep{*registry};
    return *registry;
}

int ThreadRegistry::sweepAtExit(std::uint32_t waitMs)
{
    for (int pass = 0; pass < 1000; ++pass) {
        if (reap(false) == 0)
            return 0;
        std::this_thread::yield();
    }
    // Stragglers are asked to stop and waited for a while; whatever still
    // runs is reported and left to the end of the process.
    return reap(true, waitMs);
}

int ThreadRegistry::reapFinished()
{
    std::erase_if(threads, [](const Thread* thread) { return !thread->isRunning(); });
    return static_cast<int>(threads.size());
}

int ThreadRegistry::reap(bool force, std::uint32_t waitMs)
{
    if (!force) {
        CriticalSectionLock guard(lock);
        return reapFinished();
    }
    {
        // Listed objects stay alive while the lock is held: ~Thread takes
        // itself out under it.
        CriticalSectionLock guard(lock);
        for (Thread* thread : threads)
            thread->requestStop();
    }
    // Polled rather than joined, so that no object is touched outside the
    // lock and the lock is never held while waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        {
            CriticalSectionLock guard(lock);
            if (reapFinished() == 0)
                return 0;
            if (std::chrono::steady_clock::now() >= deadline) {
                for (const Thread* thread : threads)
                    std::fprintf(stderr, "marvane: thread %u still running; left running\n",
                                 static_cast<unsigned>(thread->id()));
                return static_cast<int>(threads.size());
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ThreadRegistry::add(Thread* thread)
{
    CriticalSectionLock guard(lock);
    if (std::find(threads.begin(), threads.end(), thread) == threads.end())
        threads.push_back(thread);
}

void ThreadRegistry::remove(const Thread* thread)
{
    CriticalSectionLock guard(lock);
    std::erase(threads, thread);
}

bool ThreadRegistry::contains(const Thread* thread)
{
    CriticalSectionLock guard(lock);
    return std::find(threads.begin(), threads.end(), thread) != threads.end();
}

int ThreadRegistry::count()
{
    CriticalSectionLock guard(lock);
    return static_cast<int>(threads.size());
}
