#pragma once

#include "core/SyncHandle.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// The program's lock: recursive, so a thread that holds it may take it again;
// each entry needs its own leave. Usable with std::lock_guard/std::scoped_lock
// (lock/unlock/try_lock) or CriticalSectionLock. Any thread.
class CriticalSection final : public SyncHandle {
public:
    CriticalSection() = default;

    // Enters; the time-out is ignored. Always true.
    [[nodiscard]] bool wait(std::uint32_t timeoutMs) override;
    // Leaves once. False when the calling thread does not hold the lock.
    bool release(std::int32_t count, std::int32_t* previous) override;
    // Leaves once, as release.
    bool signal() override;

    void lock();
    [[nodiscard]] bool try_lock();
    // Leaves once; a leave by a thread that does not hold the lock is ignored.
    void unlock();

private:
    bool leave();

    std::recursive_mutex mutex;
    // The holder and its entry count; depth is touched only by the holder.
    std::atomic<std::thread::id> owner{};
    std::uint32_t depth = 0;
};

// Holds a CriticalSection for its scope.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : section(section) { section.lock(); }
    ~CriticalSectionLock() { section.unlock(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section;
};
