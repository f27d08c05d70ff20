#pragma once

#include "core/CriticalSection.h"
#include "core/Event.h"
#include "core/Thread.h"
#include "core/TimerListener.h"

#include <cstdint>
#include <vector>

// A thread that wakes up at a fixed period and calls onTick of every
// registered listener (in the order they were added), then its own onTick.
// The period is a plain sleep between passes, so ticks come every period plus
// the time the pass takes.
//
// Threads: start, stop and join on the owner's thread; addListener and
// removeListener on any thread (they wait while a pass runs the listeners).
// Listeners are not owned. A derived class whose onTick uses its own members
// calls stop and join in its own destructor; ~TimerThread stops and joins
// before it lets go of the listener list, so no pass runs during destruction.
class TimerThread : public Thread {
public:
    TimerThread() = default;
    ~TimerThread() override;

    // Owner's thread. Starts the thread with the period in ms and applies the
    // priority (best effort). True when it is running already; false only
    // when no thread can be made. A stop still pending is discarded.
    [[nodiscard]] bool start(std::uint32_t periodMs, std::int32_t priority);
    // Any thread. The thread ends at the end of its current pass.
    void stop();
    // Owner's thread. Waits until the thread has ended.
    void join();

    // Any thread. A listener added twice is ticked twice per pass.
    void addListener(TimerListener* listener);
    // Any thread. Removes every entry of the listener; once this returns it
    // is not ticked any more.
    void removeListener(TimerListener* listener);

protected:
    // On the timer thread, once per pass after the listeners, without the
    // listener lock. No effect here.
    virtual void onTick();

private:
    std::uint32_t run(std::uintptr_t periodMs) override;

    Event stopEvent;
    CriticalSection listenerLock;
    std::vector<TimerListener*> listeners;
};
