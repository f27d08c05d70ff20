/*
 * A lock that one thread may take several times, with the owner and the number of levels recorded
 * beside the mutex. All ways of giving it up go through leave, which refuses a thread that is not
 * the owner.
 */
#include "core/CriticalSection.h"

bool CriticalSection::wait(std::uint32_t)
{
    lock();
    return true;
}

bool CriticalSection::release(std::int32_t, std::int32_t*)
{
    return leave();
}

bool CriticalSection::signal()
{
    return leave();
}

void CriticalSection::lock()
{
    mutex.lock();
    // Only the first level records the owner; depth changes only while the mutex is held.
    if (depth++ == 0)
        owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool CriticalSection::try_lock()
{
    if (!mutex.try_lock())
        return false;
    if (depth++ == 0)
        owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void CriticalSection::unlock()
{
    (void)leave();
}

bool CriticalSection::leave()
{
    // Unlocking a mutex the caller does not hold is undefined: refuse it.
    if (owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return false;
    // The owner is cleared before the last unlock, since afterwards another thread may already
    // have stored its own id.
    if (--depth == 0)
        owner.store(std::thread::id{}, std::memory_order_relaxed);
    mutex.unlock();
    return true;
}

// Held three times, leave succeeds three times and then finds no owner, giving 3 to pass to
// restore; a thread without the lock gets 0.
std::uint32_t CriticalSection::releaseAll()
{
    std::uint32_t levels = 0;
    while (leave())
        ++levels;
    return levels;
}

void CriticalSection::restore(std::uint32_t levels)
{
    for (std::uint32_t i = 0; i < levels; ++i)
        lock();
}

std::uint32_t CriticalSection::heldLevels() const
{
    // depth belongs to the holder: only the holder reads it.
    if (owner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return 0;
    return depth;
}
