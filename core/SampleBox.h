#pragma once

#include "core/TimedItem.h"

#include <cstdint>
#include <span>

// One sample placed on a track between a start and an end time, played from
// `offset` seconds into the sample at the ratio duration / `speed`.
//
// Owned by its track (through the track's TimeList) or by whoever holds it
// outside a list; owns its list node and effect chains, not its sample.
// Edited under the UI lock; read by the renderer while edits are excluded.
class SampleBox : public TimedItem {
public:
    // Zeroed item; `speed` is set by every creator (the sample's duration).
    SampleBox() = default;
    ~SampleBox() override = default;

    // The target takes the source's times, offset, speed, pitch, sample,
    // selection and edit mark; its links, node, chains and panel instance
    // are cleared; target.copiedFrom = source, source.latestCopy = target.
    // A target with a node or chains must be out of any list; its node and
    // chains are freed.
    static void copyInto(SampleBox& target, SampleBox& source);

    // end - start (MusicalTime::difference).
    [[nodiscard]] MusicalTime lengthTime() const override;
    // End seconds - start seconds; 1.0 when either cannot be read.
    [[nodiscard]] double lengthSeconds() const override;
    [[nodiscard]] bool isTrack() const override { return false; }
    // The next box's start when it begins before this box ends, else the
    // end: boxes of one track never sound at once.
    [[nodiscard]] double playEnd() const override;
    // end = start + seconds (in seconds); false when the start cannot be read.
    [[nodiscard]] bool setLength(double seconds) override;
    // Peaks of the part of the sample the box plays (the whole sample when
    // the effect shown on the box draws its ruler over the sample), looping
    // through the sample; nothing without an overview.
    virtual void renderOverview(std::span<std::int32_t> out) const;

    bool editMark = false;              // set by the Song Editor during an edit; never stored
    SampleBox* copiedFrom = nullptr;    // the box this one was copied from
    SampleBox* latestCopy = nullptr;    // the latest copy made of this box
};
