#pragma once

#include <atomic>
#include <cstdint>

// The time base of the null sound device: microseconds from an arbitrary
// start. Any thread may read it.
class AudioDeviceClock {
public:
    virtual ~AudioDeviceClock() = default;
    [[nodiscard]] virtual std::uint64_t nowMicroseconds() const = 0;
};

// The system's steady clock.
class AudioDeviceSteadyClock : public AudioDeviceClock {
public:
    [[nodiscard]] std::uint64_t nowMicroseconds() const override;
};

// A clock that moves only when told (tests): set and advance from any thread.
class AudioDeviceManualClock : public AudioDeviceClock {
public:
    [[nodiscard]] std::uint64_t nowMicroseconds() const override { return now.load(); }
    void set(std::uint64_t microseconds) { now.store(microseconds); }
    void advance(std::uint64_t microseconds) { now.fetch_add(microseconds); }

private:
    std::atomic<std::uint64_t> now{0};
};
