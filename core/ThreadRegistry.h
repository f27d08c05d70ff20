#pragma once

#include "core/CriticalSection.h"

#include <cstdint>
#include <vector>

class Thread;

// The process-wide list of started Thread objects. Threads are added by
// Thread::start and taken out by a reap once their run has returned, or by
// their destructor. At program exit (when the statics made after its first use
// are gone) sweepAtExit runs: it reaps, then asks the remaining threads to
// stop and waits a bounded time; a thread that still runs then is reported on
// stderr and left running: no thread is ever killed. The registry itself is
// never destroyed, so a Thread destroyed later still finds it; the program
// should use it (instance) before making its static objects.
//
// Threads: every operation may be called from any thread. The lock is held
// only while the list is read or changed, never while waiting for a thread.
class ThreadRegistry {
public:
    // How long the exit waits for stragglers after asking them to stop, in ms.
    static constexpr std::uint32_t EXIT_WAIT_MS = 2000;

    // The one registry; made on first use, so before any Thread object.
    static ThreadRegistry& instance();

    ThreadRegistry(const ThreadRegistry&) = delete;
    ThreadRegistry& operator=(const ThreadRegistry&) = delete;

    // The exit sweep: up to 1000 reaps while threads remain, then a forced
    // reap waiting up to waitMs. Returns how many threads are left running.
    int sweepAtExit(std::uint32_t waitMs = EXIT_WAIT_MS);

    // Takes finished threads out of the list (keeping the order of the
    // others) and returns how many remain. With force, first asks every
    // running thread to stop (Thread::requestStop) and waits up to waitMs for
    // them to end; those still running are reported on stderr and stay listed.
    int reap(bool force, std::uint32_t waitMs = EXIT_WAIT_MS);

    // Appends a thread unless it is listed already.
    void add(Thread* thread);
    // Takes a thread out of the list.
    void remove(const Thread* thread);
    [[nodiscard]] bool contains(const Thread* thread);
    [[nodiscard]] int count();

private:
    ThreadRegistry() = default;
    ~ThreadRegistry() = default;
    // Under lock.
    int reapFinished();

    CriticalSection lock;
    std::vector<Thread*> threads;
};
