#pragma once

#include "core/OverviewItem.h"
#include "core/TimeList.h"

#include <cstdint>
#include <span>

// One of a song's 16 rows: an on/off switch, its screen row, its own effect
// chain and, as a TimeList, its sample boxes in time order. Its start is 0
// and its end the song length (set by Song::updateLength); its `sample` is
// the track's render source, made and freed by the song through SongHost.
//
// Owned by its song; owns its boxes and chains. UI lock; the renderer reads
// it while edits are excluded.
class Track : public OverviewItem, public TimeList {
public:
    Track() = default;
    ~Track() override = default;

    // A copy of `end` (the song length).
    [[nodiscard]] MusicalTime lengthTime() const override;
    [[nodiscard]] double lengthSeconds() const override;
    [[nodiscard]] bool isTrack() const override { return true; }
    // The end seconds.
    [[nodiscard]] double playEnd() const override;
    // A track's length follows the song: no effect, false.
    [[nodiscard]] bool setLength(double seconds) override;
    // Zeros `out`, then draws every box's peaks over its place in the song
    // (the song length across the whole span), cut at the song end.
    void renderOverview(std::span<std::int32_t> out) const override;

    // The names the song model uses for the two length operations.
    [[nodiscard]] MusicalTime endTime() const { return lengthTime(); }
    [[nodiscard]] double endSeconds() const { return lengthSeconds(); }

    // Frees the track's own effect chains (its boxes keep theirs).
    void freeEffects() { freeEffectChains(); }

    bool on = true;
    std::int32_t rowTop = 0;
    std::int32_t rowHeight = 0;
};
