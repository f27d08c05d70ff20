/*
 * Keeps one flag under a mutex: signal sets it and wakes a waiter, and a successful wait clears
 * it, so signals repeated before a wait merge into one.
 */
#include "core/Event.h"

#include <chrono>

bool Event::wait(std::uint32_t timeoutMs)
{
    std::unique_lock lock(mutex);
    // As the wait predicate, this absorbs spurious wake-ups and passes an already pending signal
    // without blocking.
    auto isSignalled = [this] { return signalled; };
    if (timeoutMs == WAIT_FOREVER) {
        signalledChanged.wait(lock, isSignalled);
    } else if (!signalledChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSignalled)) {
        return false;
    }
    signalled = false;
    return true;
}

bool Event::release(std::int32_t, std::int32_t*)
{
    return signal();
}

bool Event::signal()
{
    // Notified under the lock: a woken waiter may destroy the event at once.
    std::lock_guard lock(mutex);
    signalled = true;
    signalledChanged.notify_one();
    return true;
}

void Event::reset()
{
    std::lock_guard lock(mutex);
    signalled = false;
}
