/*
 * Builds, edits and frees linked lists of effect instances, each with one automation envelope per
 * knob. An envelope starts with a header node embedded in the instance, and further points are
 * pool nodes chained behind it. List and point edits get their memory first, hold the render lock
 * while they relink, and free what they unlinked after releasing it. Creating an instance also
 * numbers the controls of its effect, and setControlValue later uses those numbers to find the
 * envelope or value slot to write.
 */
#include "engine/plugins/EffectInstance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/RenderLock.h"
#include "engine/plugins/AutomationPool.h"
#include "engine/plugins/ControlList.h"

namespace {

// The header is part of the instance's own memory, so just the nodes behind it go back to the
// pool.
void freeEnvelopePoints(AutomationPoint& header) {
    AutomationPoint* p = header.next;
    header.next = nullptr;
    while (p != nullptr) {
        // Read before the node is given back, because the pool may hand it out again from then on.
        AutomationPoint* next = p->next;
        AutomationPool::shared().give(p);
        p = next;
    }
}

// The instance must already be out of its list. The loop covers the whole envelope array, even
// slots beyond the effect's knobs; those were zeroed at allocation, so they have no points to
// free.
void freeInstance(EffectInstance* instance) {
    for (auto& envelope : instance->envelopes) freeEnvelopePoints(envelope);
    std::free(instance->privateState);
    std::free(instance);
}

// Last instance of a list (null for an empty one).
EffectInstance* lastOf(EffectInstance* list) {
    while (list != nullptr && list->next != nullptr) list = list->next;
    return list;
}

// `first` may head a whole chain, which is attached with one pointer write. The walk to the tail
// happens under the lock so that the tail cannot change before it is written. Null, as after a
// failed allocation, leaves the list alone.
void appendAll(EffectInstance** list, EffectInstance* first) {
    if (first == nullptr) return;
    std::scoped_lock guard(RenderLock::instance());
    if (EffectInstance* last = lastOf(*list)) {
        last->next = first;
    } else {
        *list = first;
    }
}

// Makes an instance that is not yet in any list.
EffectInstance* makeInstance(EffectRecord* effect) {
    int knob = 0;
    int value = 0;
    int steps = 0;
    // The first pass writes the numbers into the effect's shared controls. They follow list order,
    // so another instance of the same effect gets the same ones. Knobs and value controls count
    // separately: the first and second knob get knobIndex 0 and 1, whatever value controls stand
    // between them. The step limit ends the walk even if the list is circular.
    for (ControlRecord* c = effect->controls; c != nullptr && steps < maxControlsPerEffect;
         c = c->next, ++steps) {
        if (c->type == CONTROL_KNOB) c->knobIndex = knob++;
        if (isValueControlType(c)) c->valueIndex = value++;
    }
    auto* instance = static_cast<EffectInstance*>(std::calloc(1, sizeof(EffectInstance)));
    if (instance == nullptr) return nullptr;
    instance->effect = effect;
    knob = 0;
    value = 0;
    steps = 0;
    for (ControlRecord* c = effect->controls; c != nullptr && steps < maxControlsPerEffect;
         c = c->next, ++steps) {
        // A knob beyond PLUGIN_MAX_KNOBS was numbered in the first pass but gets no slot here;
        // validKnob later rejects its number.
        if (c->type == CONTROL_KNOB && knob < PLUGIN_MAX_KNOBS) {
            instance->knobControls[knob] = c;
            instance->knobRanges[knob] = {c->minValue, c->maxValue};
            instance->envelopes[knob].time = 0.0;
            instance->envelopes[knob].value = lastLinkedControl(c)->value;
            // This points into the instance itself, so an instance must not be duplicated byte by
            // byte: the copy would refer to the original's header.
            instance->currentPoint[knob] = &instance->envelopes[knob];
            ++knob;
        }
        if (isValueControlType(c) && value < PLUGIN_MAX_VALUES) {
            instance->values[value++] = lastLinkedControl(c)->value;
        }
    }
    return instance;
}

// instanceKnobCount is capped at the array size, so an accepted k is a valid index into the
// instance's knob arrays as well as a knob of the effect.
bool validKnob(const EffectInstance* instance, int k) {
    return instance != nullptr && k >= 0 && k < instanceKnobCount(instance);
}

void clearFilterState(ProcessBlock& block) {
    std::memset(block.filterState.regions.cleared, 0, sizeof block.filterState.regions.cleared);
    std::memset(block.filterState.regions.clearedTail, 0,
                sizeof block.filterState.regions.clearedTail);
}

}  // namespace

int instanceKnobCount(const EffectInstance* instance) {
    if (instance == nullptr) return 0;
    return std::min(countKnobs(instance->effect), static_cast<int>(PLUGIN_MAX_KNOBS));
}

int instanceValueCount(const EffectInstance* instance) {
    if (instance == nullptr) return 0;
    return std::min(countValueControls(instance->effect), static_cast<int>(PLUGIN_MAX_VALUES));
}

EffectInstance* createEffectInstance(EffectRecord* effect, EffectInstance** list) {
    if (effect == nullptr || list == nullptr) return nullptr;
    EffectInstance* instance = makeInstance(effect);
    appendAll(list, instance);
    return instance;
}

void destroyEffectList(EffectInstance** list) {
    if (list == nullptr) return;
    EffectInstance* first = nullptr;
    {
        // Once the head is cleared under the lock, a renderer that takes the lock next finds an
        // empty list, so the detached instances can be freed without holding it.
        std::scoped_lock guard(RenderLock::instance());
        first = *list;
        *list = nullptr;
    }
    while (first != nullptr) {
        EffectInstance* next = first->next;
        freeInstance(first);
        first = next;
    }
}

bool removeEffectInstance(EffectInstance** list, EffectInstance* instance) {
    if (list == nullptr || instance == nullptr) return false;
    {
        std::scoped_lock guard(RenderLock::instance());
        // `link` is the address of the pointer that leads to the instance, either the head or some
        // `next` field, so removing the first instance needs no special case.
        EffectInstance** link = list;
        while (*link != nullptr && *link != instance) link = &(*link)->next;
        if (*link == nullptr) return false;
        *link = instance->next;
    }
    instance->next = nullptr;
    freeInstance(instance);
    return true;
}

void copyEffectList(EffectInstance** source, EffectInstance** destination) {
    if (source == nullptr || destination == nullptr) return;
    // The copies form a private chain that is appended in one step at the end. Copying a list onto
    // itself therefore terminates: A, B becomes A, B, A, B, because the walk does not meet the new
    // instances.
    EffectInstance* first = nullptr;
    EffectInstance* last = nullptr;
    for (const EffectInstance* from = *source; from != nullptr; from = from->next) {
        EffectInstance* copy = makeInstance(from->effect);
        if (copy == nullptr) continue;
        const int knobs = instanceKnobCount(copy);
        for (int k = 0; k < knobs; ++k) {
            copy->knobRanges[k] = from->knobRanges[k];
            copy->envelopes[k].time = from->envelopes[k].time;
            copy->envelopes[k].value = from->envelopes[k].value;
            AutomationPoint* tail = &copy->envelopes[k];
            for (const AutomationPoint* p = from->envelopes[k].next; p != nullptr; p = p->next) {
                AutomationPoint* node = AutomationPool::shared().take();
                if (node == nullptr) break;
                node->time = p->time;
                node->value = p->value;
                node->selected = p->selected;
                node->next = nullptr;
                tail->next = node;
                tail = node;
            }
        }
        std::copy(std::begin(from->values), std::end(from->values), std::begin(copy->values));
        copy->active = from->active;
        if (copy->active != 0 && copy->effect->stateBytes != 0) {
            copy->privateState = std::calloc(1, copy->effect->stateBytes);
        }
        if (last != nullptr) {
            last->next = copy;
        } else {
            first = copy;
        }
        last = copy;
    }
    appendAll(destination, first);
}

bool setEffectInstanceActive(EffectInstance* instance, bool on) {
    if (instance == nullptr) return false;
    const uint32_t bytes = instance->effect != nullptr ? instance->effect->stateBytes : 0;
    if (on) {
        void* state = instance->privateState;
        // Allocated before the lock is taken. `state` stays null both when the effect needs no
        // state and when memory runs out; the return value tells the two apart.
        if (state == nullptr && bytes != 0) state = std::calloc(1, bytes);
        {
            std::scoped_lock guard(RenderLock::instance());
            // Cleared under the lock, since an instance that is already on may be in use by a
            // renderer.
            if (state != nullptr) std::memset(state, 0, bytes);
            instance->privateState = state;
            instance->active = 1;
        }
        return bytes == 0 || state != nullptr;
    }
    void* state = nullptr;
    {
        std::scoped_lock guard(RenderLock::instance());
        state = instance->privateState;
        instance->privateState = nullptr;
        // The block has its own copy of the pointer, set by a reset or stop, which must not
        // outlive the memory freed below.
        instance->block.privateState = nullptr;
        instance->active = 0;
    }
    std::free(state);
    return true;
}

void resetEffectInstance(EffectInstance* instance) {
    if (instance == nullptr || instance->effect == nullptr || instance->effect->realTime == 0) return;
    // Refreshed before the effect's function is called, because switching the instance off and on
    // may have replaced the state since the last reset or stop.
    instance->block.privateState = instance->privateState;
    if (instance->privateState != nullptr) {
        std::memset(instance->privateState, 0, instance->effect->stateBytes);
    }
    if (instance->effect->reset != nullptr) {
        instance->effect->reset();
        return;
    }
    clearFilterState(instance->block);
}

void stopEffectInstance(EffectInstance* instance) {
    if (instance == nullptr || instance->effect == nullptr || instance->effect->realTime == 0) return;
    instance->block.privateState = instance->privateState;
    if (instance->effect->stop != nullptr) {
        instance->effect->stop();
        return;
    }
    clearFilterState(instance->block);
}

void resetEffectList(EffectInstance* list) {
    for (; list != nullptr; list = list->next) resetEffectInstance(list);
}

void stopEffectList(EffectInstance* list) {
    for (; list != nullptr; list = list->next) stopEffectInstance(list);
}

AutomationPoint* allocAutomationPoint() { return AutomationPool::shared().take(); }

void freeAutomationPoint(AutomationPoint* point) { AutomationPool::shared().give(point); }

AutomationPoint* insertAutomationPoint(EffectInstance* instance, int k, double time, float value) {
    if (!validKnob(instance, k)) return nullptr;
    AutomationPoint* point = allocAutomationPoint();
    if (point == nullptr) return nullptr;
    // The node is filled in before it is linked, so the lock is held just for the search and two
    // pointer writes.
    point->time = time;
    point->value = value;
    point->selected = 0;
    std::scoped_lock guard(RenderLock::instance());
    // The search starts at the header, so a new point never goes in front of it. With points at 0,
    // 1, 1 and 3 seconds, inserting at 1 passes the first 1, whose successor is not later, and
    // stops at the second, whose successor is 3.
    AutomationPoint* n = &instance->envelopes[k];
    while (n->next != nullptr && !(n->time <= time && n->next->time > time)) n = n->next;
    point->next = n->next;
    n->next = point;
    return point;
}

bool removeAutomationPoint(EffectInstance* instance, int k, AutomationPoint* point) {
    if (!validKnob(instance, k) || point == nullptr) return false;
    {
        std::scoped_lock guard(RenderLock::instance());
        // The comparison is with `n->next`, so the header can never match; it is not a pool node
        // and must not be given to the pool.
        AutomationPoint* n = &instance->envelopes[k];
        while (n->next != nullptr && n->next != point) n = n->next;
        if (n->next == nullptr) return false;
        n->next = point->next;
        // The current point falls back to the header, which lives as long as the instance, so it
        // does not refer to a freed node.
        if (instance->currentPoint[k] == point) instance->currentPoint[k] = &instance->envelopes[k];
    }
    freeAutomationPoint(point);
    return true;
}

// The header counts as a node, so a valid knob gives at least 1 and 0 means the knob or instance
// was invalid.
int countAutomationNodes(const EffectInstance* instance, int k) {
    if (!validKnob(instance, k)) return 0;
    int count = 0;
    for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) ++count;
    return count;
}

int countSelectedAutomationPoints(const EffectInstance* instance) {
    const int knobs = instanceKnobCount(instance);
    int count = 0;
    for (int k = 0; k < knobs; ++k) {
        for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) {
            count += p->selected != 0 ? 1 : 0;
        }
    }
    return count;
}

// `from` itself is tested too; to continue after a hit, pass the `next` of the point found.
AutomationPoint* firstSelectedPoint(AutomationPoint* from) {
    while (from != nullptr && from->selected == 0) from = from->next;
    return from;
}

void showControlValue(ControlRecord* control, float value) {
    ControlRecord* last = lastLinkedControl(control);
    if (last == nullptr) return;
    last->value = clampToControl(last, value);
}

// The caller must pass a point of envelope k, as membership is not checked. The control written
// belongs to the effect and is shared by its instances.
void setCurrentPoint(EffectInstance* instance, int k, AutomationPoint* point) {
    if (!validKnob(instance, k) || point == nullptr) return;
    instance->currentPoint[k] = point;
    showControlValue(instance->knobControls[k], point->value);
}

void selectWholeEnvelope(EffectInstance* instance, int k) {
    if (!validKnob(instance, k)) return;
    for (AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) p->selected = 1;
    setCurrentPoint(instance, k, &instance->envelopes[k]);
}

// Works on all knobs of the instance: each current point returns to its header, and each knob's
// control takes that header's value.
void clearEnvelopeSelection(EffectInstance* instance) {
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        for (AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) p->selected = 0;
        setCurrentPoint(instance, k, &instance->envelopes[k]);
    }
}

// The value is stored as given, so the caller limits it first, as setControlValue does. The header
// is changed too when it is selected.
void setSelectedPointsValue(EffectInstance* instance, int k, float value) {
    if (!validKnob(instance, k)) return;
    std::scoped_lock guard(RenderLock::instance());
    for (AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) {
        if (p->selected != 0) p->value = value;
    }
}

void setControlValue(EffectInstance* instance, ControlRecord* control, float value) {
    ControlRecord* c = lastLinkedControl(control);
    if (instance == nullptr || c == nullptr) return;
    const float limited = clampToControl(c, value);
    c->value = limited;
    if (c->type == CONTROL_KNOB) {
        const int k = c->knobIndex;
        if (!validKnob(instance, k)) return;
        bool anySelected = false;
        for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) {
            anySelected = anySelected || p->selected != 0;
        }
        // With header 0.2, a point at 0.6 and nothing selected, a new value of 0.9 selects both
        // nodes, briefly puts 0.2 in the control, then sets both nodes to 0.9. The selection
        // remains afterwards, so the next change moves the same nodes.
        if (!anySelected) selectWholeEnvelope(instance, k);
        setSelectedPointsValue(instance, k, limited);
        // Showing the header above wrote its old value into the control;
        // the control shows what the envelope now holds.
        c->value = limited;
    } else if (isValueControlType(c)) {
        const int j = c->valueIndex;
        // Numbering does not stop at the size of `values`, so a control's index can lie beyond the
        // array and is checked here.
        if (j < 0 || j >= instanceValueCount(instance)) return;
        std::scoped_lock guard(RenderLock::instance());
        instance->values[j] = limited;
    }
}
