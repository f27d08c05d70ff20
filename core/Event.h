#pragma once

#include "core/SyncHandle.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

// An auto-reset event, created non-signalled: a successful wait consumes the
// signal, so each signal lets exactly one waiter through (or the next wait
// when nobody waits yet). Any thread may signal, reset or wait; the object
// must outlive every thread that uses it.
class Event final : public SyncHandle {
public:
    Event() = default;

    // Any thread. True when signalled within timeoutMs (0 tests without
    // waiting, WAIT_FOREVER waits without limit); the signal is then consumed.
    [[nodiscard]] bool wait(std::uint32_t timeoutMs) override;

    // Any thread. Signals the event; count and previous are not used. True.
    bool release(std::int32_t count, std::int32_t* previous) override;

    // Any thread. Sets the event (wakes one waiter). True.
    bool signal() override;

    // Any thread. Clears a pending signal.
    void reset();

private:
    std::mutex mutex;
    std::condition_variable signalledChanged;
    bool signalled = false;
};
