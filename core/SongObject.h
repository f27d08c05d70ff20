#pragma once

#include "core/MusicalTime.h"

// Abstract root of the things on a song's time line (sample boxes, tracks).
// Owned by whoever holds the item (a track owns its boxes, a song its tracks).
class SongObject {
public:
    SongObject() = default;
    SongObject(const SongObject&) = delete;
    SongObject& operator=(const SongObject&) = delete;
    virtual ~SongObject() = default;

    // The item's length as a time.
    [[nodiscard]] virtual MusicalTime lengthTime() const = 0;
    // The item's length in seconds.
    [[nodiscard]] virtual double lengthSeconds() const = 0;
};
