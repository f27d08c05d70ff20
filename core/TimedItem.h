#pragma once

#include "core/MusicalTime.h"
#include "core/SongObject.h"

#include <cstdint>

struct Sample;
struct EffectInstance;
struct TimeListNode;

// An item of a track's time line: its start and end, the sample it plays and
// where inside it, its stretch and pitch, its effect chains, its selection
// and its place in the track's time order (kept by `TimeList`).
//
// Ownership: the item owns its list node and its effect instances (freed
// through the effect host's EffectChainHooks); it never owns its sample.
// Used under the UI lock; the renderer reads items while edits are excluded.
class TimedItem : public SongObject {
public:
    TimedItem() = default;
    ~TimedItem() override;

    [[nodiscard]] virtual bool isTrack() const = 0;
    // Where the item stops sounding, in seconds.
    [[nodiscard]] virtual double playEnd() const = 0;
    // Sets the length in seconds; false when the item cannot take it.
    [[nodiscard]] virtual bool setLength(double seconds) = 0;

    double offset = 0.0;       // seconds into the sample where the sound begins
    double speed = 0.0;        // seconds one pass through the whole sample takes
    float pitch = 0.0f;        // semitones
    MusicalTime start;
    MusicalTime end;
    Sample* sample = nullptr;  // for a track: its render source
    TimedItem* nextInTrack = nullptr;
    TimedItem* prevInTrack = nullptr;
    TimeListNode* listNode = nullptr;
    EffectInstance* effectChain = nullptr;      // instances that process audio
    EffectInstance* toolChain = nullptr;        // instances that do not
    EffectInstance* currentInstance = nullptr;  // shown by the effect panel
    bool selected = false;

protected:
    // Frees both chains (through the effect host) and clears them.
    void freeEffectChains();
};
