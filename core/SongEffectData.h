#pragma once

// What the song file writer and reader need of effect chains, which the
// effect host owns: the instances of an item's chain that go into a song
// file, and the rebuilding of an instance from its record by effect name.
// The effect host implements it; the song file code knows instances only
// through these records.
//
// Called on the song load or save thread while the song is not rendered.

#include "core/SongFileFormat.h"

#include <cstdint>
#include <string>
#include <vector>

class TimedItem;

// One stored instance of an item's effect chain.
struct StoredEffectInstance {
    int registrySlot = -1;   // the effect's slot in the registry: orders the name table
    std::string name;
    std::vector<std::uint32_t> values;                         // raw f32 bits, by value index
    std::vector<std::vector<EnvelopePointRecord>> envelopes;   // per knob, header node first
    bool active = false;
};

// What rebuilding a stored instance kept of its record.
enum class InstanceRestore {
    whole,          // all of it (controls the record lacks keep their defaults)
    controlsLost,   // made, but the record holds values or envelopes the effect has no control for
    pointsLost,     // made, but envelope points could not be had for want of memory
    notMade,        // not made (no memory); the chain is unchanged
};

class SongEffectData {
public:
    virtual ~SongEffectData() = default;
    // The instances of the item's effect chain (never its tool list) that a
    // song file keeps, in chain order: effects not marked as never stored,
    // and with "Save smaller files" on only the switched-on ones.
    [[nodiscard]] virtual std::vector<StoredEffectInstance> storedInstances(const TimedItem& item) = 0;
    // A handle of the registered effect with exactly this name, or -1.
    [[nodiscard]] virtual int findEffect(const std::string& name) = 0;
    // Appends an instance of the effect to the end of the item's effect chain,
    // filled from the record (values, envelopes, on/off), and says what of
    // the record it could not keep.
    [[nodiscard]] virtual InstanceRestore appendInstance(TimedItem& item, int effect, const InstanceRecord& record) = 0;
};
