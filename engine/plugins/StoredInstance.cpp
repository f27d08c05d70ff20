#include "engine/plugins/StoredInstance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"

namespace {

// The first thing lost is the one told.
void markPointsLost(InstanceRestore& result) {
    if (result == InstanceRestore::whole) result = InstanceRestore::pointsLost;
}

}  // namespace

bool isStoredInstance(const EffectInstance& instance, bool saveSmallerFiles) {
    if (instance.effect == nullptr || instance.effect->notStored != 0) return false;
    return !saveSmallerFiles || instance.active != 0;
}

InstanceRecord storedInstanceRecord(const EffectInstance& instance, uint32_t nameIndex) {
    InstanceRecord record;
    record.nameIndex = nameIndex;
    const int values = instanceValueCount(&instance);
    for (int j = 0; j < values; ++j) record.values.push_back(std::bit_cast<uint32_t>(instance.values[j]));
    const int knobs = instanceKnobCount(&instance);
    record.envelopes.resize(static_cast<std::size_t>(knobs));
    for (int k = 0; k < knobs; ++k) {
        for (const AutomationPoint* p = &instance.envelopes[k]; p != nullptr; p = p->next) {
            record.envelopes[k].push_back({p->time, p->value});
        }
    }
    record.enabled = instance.active != 0 ? 1 : 0;
    return record;
}

EffectInstance* restoreStoredInstance(EffectRecord* effect, const InstanceRecord& record,
                                      EffectInstance** chain, InstanceRestore* kept) {
    InstanceRestore ignored = InstanceRestore::whole;
    InstanceRestore& result = kept != nullptr ? *kept : ignored;
    result = InstanceRestore::notMade;
    if (effect == nullptr || chain == nullptr || record.values.size() > PLUGIN_MAX_VALUES ||
        record.envelopes.size() > PLUGIN_MAX_KNOBS) {
        return nullptr;
    }
    EffectInstance* instance = createEffectInstance(effect, chain);
    if (instance == nullptr) return nullptr;
    result = InstanceRestore::whole;

    // A record written by another version of the effect may hold more or
    // fewer controls: take what both have. Values are kept as stored, also
    // outside their control's range (a scroll bar that was never moved keeps
    // 0 below its range), so a song reads back as it was written; the effects
    // limit what they use. Only a value that is no number at all is left at
    // the control's default.
    // What the effect has no control for is not kept: a save would write
    // the song without it.
    if (record.values.size() > static_cast<std::size_t>(instanceValueCount(instance)) ||
        record.envelopes.size() > static_cast<std::size_t>(instanceKnobCount(instance))) {
        result = InstanceRestore::controlsLost;
    }
    const int values = std::min(instanceValueCount(instance), static_cast<int>(record.values.size()));
    for (int j = 0; j < values; ++j) {
        const float stored = std::bit_cast<float>(record.values[j]);
        if (std::isfinite(stored)) instance->values[j] = stored;
    }
    const int knobs = std::min(instanceKnobCount(instance), static_cast<int>(record.envelopes.size()));
    for (int k = 0; k < knobs; ++k) {
        const auto& points = record.envelopes[k];
        std::size_t i = 0;
        if (!points.empty()) {
            if (std::isfinite(points[0].time) && std::isfinite(points[0].value)) {
                instance->envelopes[k].time = points[0].time;
                instance->envelopes[k].value = points[0].value;
            }
            i = 1;
        }
        // Stored envelopes are in time order. While the list is, a point at or
        // after its last one is linked there directly: insertAutomationPoint
        // would put it at the same place after walking the whole list, which
        // makes long envelopes quadratic to load.
        AutomationPoint* last = &instance->envelopes[k];
        bool inOrder = last->next == nullptr;
        while (last->next != nullptr) last = last->next;
        for (; i < points.size(); ++i) {
            if (!std::isfinite(points[i].time) || !std::isfinite(points[i].value)) continue;
            const float value = points[i].value;
            if (!inOrder || points[i].time < last->time) {
                inOrder = false;
                if (insertAutomationPoint(instance, k, points[i].time, value) == nullptr) {
                    markPointsLost(result);
                    break;
                }
                continue;
            }
            AutomationPoint* point = allocAutomationPoint();
            if (point == nullptr) {
                markPointsLost(result);
                break;
            }
            point->time = points[i].time;
            point->value = value;
            point->selected = 0;
            point->next = nullptr;
            {
                std::scoped_lock guard(RenderLock::instance());
                last->next = point;
            }
            last = point;
        }
    }
    if (record.enabled != 0) (void)setEffectInstanceActive(instance, true);
    return instance;
}
