#pragma once

#include "core/Event.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Thread priorities in the program's scale. They are a hint: the system may
// refuse a raise (an unprivileged process cannot go above normal), and a
// refused priority is not an error.
inline constexpr std::int32_t THREAD_PRIORITY_IDLE = -15;
inline constexpr std::int32_t THREAD_PRIORITY_LOWEST = -2;
inline constexpr std::int32_t THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr std::int32_t THREAD_PRIORITY_NORMAL = 0;
inline constexpr std::int32_t THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr std::int32_t THREAD_PRIORITY_HIGHEST = 2;
inline constexpr std::int32_t THREAD_PRIORITY_TIME_CRITICAL = 15;

// The system id of the calling thread (gettid), the key of per-thread tables.
[[nodiscard]] std::uint32_t currentThreadId();

// Gives the calling thread a priority of the scale above, as far as the
// system allows.
void setCurrentThreadPriority(std::int32_t priority);

// A thread object. Every thread starts through one common procedure that calls
// onStart, records the system id, signals that the thread has begun and then
// runs run(); start returns only after that signal. Started threads are listed
// in the ThreadRegistry until a reap after they finished. An object can be
// started again once its run has returned.
//
// Threads: start, join, waitForEnd and setPriority are called by the owner's
// thread (one at a time); requestStop, isRunning and id by any thread.
//
// Ownership and destruction: the object must outlive its thread. A derived
// class whose run uses its own members must stop its thread and wait for it
// (join or waitForEnd) in its own destructor: by the time ~Thread runs, the
// derived parts are gone. ~Thread still waits for a thread that runs, as a
// last guard.
class Thread {
public:
    Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // Owner's thread. Runs the body on a new thread (onCallerThread false) and
    // returns once it has begun, or runs the whole body now on the calling
    // thread (onCallerThread true). False when the thread is running already
    // (nothing changes) or no thread can be made. The parameter is
    // pointer-wide: it may carry an address to the body.
    [[nodiscard]] bool start(bool onCallerThread, std::uintptr_t param);

    // Owner's thread. Reaps the registry, then tells whether this thread is
    // still registered (running, or finished and not yet reaped); with wait
    // set, waits without limit for a running thread to end.
    bool join(bool wait);

    // Owner's thread. Waits up to timeoutMs (WAIT_FOREVER: no limit) for the
    // thread to end; true when it is not running (any more).
    [[nodiscard]] bool waitForEnd(std::uint32_t timeoutMs);

    // Owner's thread. Applies a priority of the scale above to the running
    // thread as far as the system allows. False only when the thread is not
    // registered.
    bool setPriority(std::int32_t priority);

    // Any thread. Asks the body to end; bodies that loop poll stopRequested.
    // Cleared by start.
    void requestStop();
    [[nodiscard]] bool stopRequested() const;

    // Any thread. True from start until run has returned.
    [[nodiscard]] bool isRunning() const;
    // Any thread. The system id of the thread, set before start returns; 0
    // before the first start.
    [[nodiscard]] std::uint32_t id() const;

protected:
    // On the new thread, first; no effect by default.
    virtual void onStart(std::uintptr_t param);
    // On the new thread: the body. Its result is the thread's exit code.
    virtual std::uint32_t run(std::uintptr_t param) = 0;

private:
    static void threadTrampoline(Thread* self);
    void body();
    void joinHandle();

    std::thread handle;
    std::uintptr_t param = 0;
    std::atomic<std::uint32_t> threadId{0};
    std::atomic<bool> running{false};
    Event startedEvent;

    std::atomic<bool> stopFlag{false};
    // running goes false under stateMutex, with endedChanged notified: waiters
    // and setPriority rely on it.
    mutable std::mutex stateMutex;
    std::condition_variable endedChanged;
    // Serialises joins and replacements of handle.
    std::mutex handleMutex;
};
