#pragma once

#include <cstdint>

// Time-out value of SyncHandle::wait meaning "no limit".
inline constexpr std::uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

// Common interface of the program's synchronisation objects (events and locks):
// wait, release and signal. Any thread may call them; what each operation does
// is up to the derived class. The base holds no system object, so its wait fails.
// Not copyable: waiters refer to the object itself.
class SyncHandle {
public:
    SyncHandle() = default;
    SyncHandle(const SyncHandle&) = delete;
    SyncHandle& operator=(const SyncHandle&) = delete;
    virtual ~SyncHandle() = default;

    // Waits up to timeoutMs milliseconds (WAIT_FOREVER: no limit; 0: a test
    // without waiting). True when the object was signalled; false on time-out
    // or when there is nothing to wait on.
    [[nodiscard]] virtual bool wait(std::uint32_t timeoutMs);

    // Releases count units; previous, when not null, receives the count before
    // the release where the object keeps one. True in the base.
    virtual bool release(std::int32_t count, std::int32_t* previous);

    virtual bool signal() = 0;
};
