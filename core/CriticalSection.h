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

    // Leaves every level the calling thread holds and returns how many there
    // were (0 when it holds none), so that a wait for another thread that
    // needs the lock cannot deadlock on a level left behind. restore takes
    // the lock again that many times. Any thread, for its own levels.
    [[nodiscard]] std::uint32_t releaseAll();
    void restore(std::uint32_t levels);
    // Levels the calling thread holds (0 for any other thread).
    [[nodiscard]] std::uint32_t heldLevels() const;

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

// Leaves every level of a CriticalSection the calling thread holds for its
// scope (around a wait for another thread) and takes them again at its end.
class CriticalSectionRelease {
public:
    explicit CriticalSectionRelease(CriticalSection& section) : section(section), levels(section.releaseAll()) {}
    ~CriticalSectionRelease() { section.restore(levels); }
    CriticalSectionRelease(const CriticalSectionRelease&) = delete;
    CriticalSectionRelease& operator=(const CriticalSectionRelease&) = delete;

private:
    CriticalSection& section;
    std::uint32_t levels;
};
