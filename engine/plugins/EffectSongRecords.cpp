/*
 * Translates between an item's live effect chain and the records kept in a song. Saving walks the
 * chain and pairs each instance it keeps with the effect's name and registry slot; loading looks
 * the slot up by name and then appends a rebuilt instance to the item.
 */
#include "engine/plugins/EffectSongRecords.h"

#include "core/TimedItem.h"
#include "engine/plugins/PluginSystem.h"
#include "engine/plugins/StoredInstance.h"

#include <cstring>

std::vector<StoredEffectInstance> EffectSongRecords::storedInstances(const TimedItem& item) {
    std::vector<StoredEffectInstance> stored;
    PluginSystem& system = pluginSystem();
    const bool smaller = system.saveSmallerFiles() != 0;
    for (const EffectInstance* instance = item.effectChain; instance != nullptr; instance = instance->next) {
        if (!isStoredInstance(*instance, smaller))
            continue;
        // An instance of an effect that is no longer registered has no name
        // to be found by; it cannot be stored.
        const int slot = system.indexOfEffect(instance->effect);
        if (slot < 0)
            continue;
        InstanceRecord record = storedInstanceRecord(*instance, 0);
        StoredEffectInstance s;
        s.registrySlot = slot;
        // The name is a fixed-size array, so the length is bounded by its size in case the text
        // fills it without a terminating zero.
        s.name.assign(instance->effect->name, strnlen(instance->effect->name, sizeof instance->effect->name));
        s.values = std::move(record.values);
        s.envelopes = std::move(record.envelopes);
        s.active = record.enabled != 0;
        stored.push_back(std::move(s));
    }
    return stored;
}

int EffectSongRecords::findEffect(const std::string& name) {
    PluginSystem& system = pluginSystem();
    EffectRecord* record = system.findEffectByName(name.c_str());
    return record != nullptr ? system.indexOfEffect(record) : -1;
}

// `notMade` stands when the slot holds no effect. Otherwise the outcome is reported through
// `kept`, which is why the returned instance can be ignored.
InstanceRestore EffectSongRecords::appendInstance(TimedItem& item, int effect, const InstanceRecord& record) {
    InstanceRestore kept = InstanceRestore::notMade;
    if (EffectRecord* rec = pluginSystem().effect(effect))
        (void)restoreStoredInstance(rec, record, &item.effectChain, &kept);
    return kept;
}
