/*
 * Supplies steady-clock time in whole microseconds, unaffected by changes to the system's date.
 */
#include "platform/sound/AudioDeviceClock.h"

#include <chrono>

std::uint64_t AudioDeviceSteadyClock::nowMicroseconds() const {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
