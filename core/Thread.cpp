#include "core/Thread.h"

#include "core/ThreadRegistry.h"

#include <chrono>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Nice value for a priority of the program's scale.
int niceFor(std::int32_t priority)
{
    if (priority >= THREAD_PRIORITY_TIME_CRITICAL)
        return -20;
    if (priority >= THREAD_PRIORITY_HIGHEST)
        return -10;
    if (priority == THREAD_PRIORITY_ABOVE_NORMAL)
        return -5;
    if (priority == THREAD_PRIORITY_NORMAL)
        return 0;
    if (priority == THREAD_PRIORITY_BELOW_NORMAL)
        return 5;
    if (priority > THREAD_PRIORITY_IDLE)
        return 10;
    return 19;
}

void applyPriority(std::uint32_t tid, std::int32_t priority)
{
    // Best effort: raising above normal needs privileges the process rarely
    // has; the thread then keeps its priority.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceFor(priority));
}

} // namespace

std::uint32_t currentThreadId()
{
    return static_cast<std::uint32_t>(::gettid());
}

void setCurrentThreadPriority(std::int32_t priority)
{
    applyPriority(currentThreadId(), priority);
}

Thread::Thread()
{
    // Makes the registry before this object, so it is destroyed after it.
    (void)ThreadRegistry::instance();
}

Thread::~Thread()
{
    // A body that deletes its own object must not wait for itself.
    const bool onOwnThread = running.load() && threadId.load() == currentThreadId();
    if (!onOwnThread)
        (void)waitForEnd(WAIT_FOREVER);
    joinHandle();
    ThreadRegistry::instance().remove(this);
}

bool Thread::start(bool onCallerThread, std::uintptr_t startParam)
{
    {
        // Claims the object: a second start fails from here on.
        std::lock_guard lock(stateMutex);
        if (running.load())
            return false;
        running.store(true);
    }
    startedEvent.reset();
    stopFlag.store(false);
    // The previous run has returned; let its system thread end.
    joinHandle();

    ThreadRegistry& registry = ThreadRegistry::instance();
    (void)registry.reap(false);
    param = startParam;
    registry.add(this);

    if (onCallerThread) {
        body();
        return true;
    }
    bool launched = true;
    {
        std::lock_guard lock(handleMutex);
        try {
            handle = std::thread(&Thread::threadTrampoline, this);
        } catch (const std::system_error&) {
            launched = false;
        }
    }
    if (!launched) {
        {
            std::lock_guard state(stateMutex);
            running.store(false);
            endedChanged.notify_all();
        }
        registry.remove(this);
        return false;
    }
    (void)startedEvent.wait(WAIT_FOREVER);
    return true;
}

void Thread::threadTrampoline(Thread* self)
{
    self->body();
}

void Thread::body()
{
    onStart(param);
    threadId.store(currentThreadId());
    (void)startedEvent.signal();
    (void)run(param);
    std::lock_guard lock(stateMutex);
    running.store(false);
    endedChanged.notify_all();
}

bool Thread::join(bool wait)
{
    ThreadRegistry& registry = ThreadRegistry::instance();
    (void)registry.reap(false);
    const bool registered = registry.contains(this);
    if (registered && wait)
        (void)waitForEnd(WAIT_FOREVER);
    return registered;
}

bool Thread::waitForEnd(std::uint32_t timeoutMs)
{
    {
        std::unique_lock lock(stateMutex);
        auto ended = [this] { return !running.load(); };
        if (timeoutMs == WAIT_FOREVER)
            endedChanged.wait(lock, ended);
        else if (!endedChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended))
            return false;
    }
    joinHandle();
    return true;
}

bool Thread::setPriority(std::int32_t priority)
{
    if (!ThreadRegistry::instance().contains(this))
        return false;
    // While running is set under stateMutex the system id still names this thread.
    std::lock_guard lock(stateMutex);
    if (running.load() && threadId.load() != 0)
        applyPriority(threadId.load(), priority);
    return true;
}

void Thread::requestStop()
{
    stopFlag.store(true);
}

bool Thread::stopRequested() const
{
    return stopFlag.load();
}

bool Thread::isRunning() const
{
    return running.load();
}

std::uint32_t Thread::id() const
{
    return threadId.load();
}

void Thread::onStart(std::uintptr_t)
{
}

void Thread::joinHandle()
{
    std::lock_guard lock(handleMutex);
    if (!handle.joinable())
        return;
    if (handle.get_id() == std::this_thread::get_id())
        handle.detach();
    else
        handle.join();
}
