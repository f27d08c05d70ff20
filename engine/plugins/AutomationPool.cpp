/*
 * Hands out automation nodes from one fixed array and falls back to the heap, with the kind stored
 * in each node deciding how give disposes of it. A slot counts as free when its kind reads
 * POINT_FREE, so zeroed memory is what both setUp and give leave for take to find. The mutex
 * guards the array pointer, the hint and the count.
 */
#include "engine/plugins/AutomationPool.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

AutomationPool::~AutomationPool() { release(); }

bool AutomationPool::setUp() {
    std::lock_guard guard(mutex);
    if (nodes != nullptr) return true;
    nodes = static_cast<AutomationPoint*>(std::calloc(capacity, sizeof(AutomationPoint)));
    nextHint = 0;
    inUse = 0;
    return nodes != nullptr;
}

void AutomationPool::release() {
    std::lock_guard guard(mutex);
    std::free(nodes);
    nodes = nullptr;
    nextHint = 0;
    inUse = 0;
}

bool AutomationPool::isSetUp() const {
    std::lock_guard guard(mutex);
    return nodes != nullptr;
}

AutomationPoint* AutomationPool::take() {
    {
        std::lock_guard guard(mutex);
        if (nodes != nullptr && inUse < capacity) {
            int found = -1;
            for (int i = nextHint; i < capacity; ++i) {
                if (nodes[i].kind == POINT_FREE) {
                    found = i;
                    break;
                }
            }
            // The first scan ran from the hint to the end; this one wraps round to the start. With
            // the hint at 9998 and the last two slots taken, it looks at slots 0 to 9998.
            if (found < 0) {
                for (int i = 0; i <= nextHint && i < capacity; ++i) {
                    if (nodes[i].kind == POINT_FREE) {
                        found = i;
                        break;
                    }
                }
            }
            if (found >= 0) {
                nodes[found].kind = POINT_POOL;
                nextHint = found;
                ++inUse;
                return &nodes[found];
            }
        }
    }
    // The inner scope has ended, so the heap is called without the mutex held.
    auto* point = new (std::nothrow) AutomationPoint{};
    if (point != nullptr) point->kind = POINT_HEAP;
    return point;
}

void AutomationPool::give(AutomationPoint* point) {
    if (point == nullptr) return;
    if (point->kind == POINT_HEAP) {
        delete point;
        return;
    }
    std::lock_guard guard(mutex);
    if (point->kind != POINT_POOL || nodes == nullptr) return;
    // std::less orders unrelated pointers too, which a plain < does not promise; a node outside
    // the array is left alone and not counted.
    std::less<const AutomationPoint*> before;
    if (before(point, nodes) || !before(point, nodes + capacity)) return;
    std::memset(static_cast<void*>(point), 0, sizeof(AutomationPoint));
    --inUse;
}

int AutomationPool::used() const {
    std::lock_guard guard(mutex);
    return inUse;
}

int AutomationPool::hint() const {
    std::lock_guard guard(mutex);
    return nextHint;
}

bool AutomationPool::holds(const AutomationPoint* point) const {
    std::lock_guard guard(mutex);
    std::less<const AutomationPoint*> before;
    return nodes != nullptr && !before(point, nodes) && before(point, nodes + capacity);
}

AutomationPool& AutomationPool::shared() {
    static AutomationPool pool;
    return pool;
}
