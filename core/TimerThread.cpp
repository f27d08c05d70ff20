/*
 * Runs a loop that sleeps, calls the registered listeners under a lock, calls the object's own
 * onTick and then polls the stop event. Stopping only signals that event, so the thread ends after
 * its current sleep and pass. join merely waits, so stop has to come before it.
 */
#include "core/TimerThread.h"

#include <algorithm>
#include <chrono>
#include <thread>

TimerThread::~TimerThread()
{
    stop();
    join();
}

bool TimerThread::start(std::uint32_t periodMs, std::int32_t priority)
{
    // Cleared before the running check, so a thread that has not yet seen a stop carries on, with
    // its old period and priority.
    stopEvent.reset();
    if (Thread::join(false))
        return true;
    if (!Thread::start(false, periodMs))
        return false;
    (void)setPriority(priority);
    return true;
}

void TimerThread::stop()
{
    (void)stopEvent.signal();
}

void TimerThread::join()
{
    (void)Thread::join(true);
}

void TimerThread::addListener(TimerListener* listener)
{
    CriticalSectionLock guard(listenerLock);
    listeners.push_back(listener);
}

void TimerThread::removeListener(TimerListener* listener)
{
    CriticalSectionLock guard(listenerLock);
    std::erase(listeners, listener);
}

void TimerThread::onTick()
{
}

std::uint32_t TimerThread::run(std::uintptr_t periodMs)
{
    if (stopEvent.wait(0))
        return 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
        {
            CriticalSectionLock guard(listenerLock);
            // By index: a tick that breaks the rule and changes the list
            // (the lock is recursive) must not leave a dangling iterator.
            for (std::size_t i = 0; i < listeners.size(); ++i)
                listeners[i]->onTick();
        }
        onTick();
        if (stopEvent.wait(0))
            return 0;
    }
}
