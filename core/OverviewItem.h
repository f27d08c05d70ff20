#pragma once

#include "core/TimedItem.h"

#include <cstdint>
#include <span>

// A timed item that can draw a peak overview of what it plays (a track).
class OverviewItem : public TimedItem {
public:
    // Fills `out` with peak values for drawing (overview points x 256); writes
    // nothing when there is no overview to draw from.
    virtual void renderOverview(std::span<std::int32_t> out) const = 0;
};
