#include "engine/FrameTime.h"

#include "core/Saturate.h"

double framesToSeconds(std::int64_t frames)
{
    return static_cast<double>(frames) / ENGINE_RATE;
}

std::int64_t secondsToFrames(double seconds)
{
    // The 0.01 keeps positions that are whole frames from falling one short
    // after a round trip through seconds.
    return saturateToInt<std::int64_t>(ENGINE_RATE * seconds + 0.01);
}
