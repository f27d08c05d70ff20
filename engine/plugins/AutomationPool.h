#pragma once
// The pool of automation envelope nodes.
//
// 10000 nodes allocated zero-filled once; a node is handed out by next-fit
// from the last slot handed out. When the pool is full (or not set up) nodes
// come from the heap and carry POINT_HEAP, so freeing one deletes it and the
// pool count is unchanged. Envelope headers live inside their instance and
// are never freed here.
//
// Threads: the UI thread and the song load/save threads; an internal mutex
// makes take/return safe between them. The audio threads never take nodes.

#include <cstddef>
#include <mutex>

#include "engine/plugins/PluginInterface.h"

class AutomationPool {
public:
    static constexpr int capacity = 10000;

    AutomationPool() = default;
    ~AutomationPool();
    AutomationPool(const AutomationPool&) = delete;
    AutomationPool& operator=(const AutomationPool&) = delete;

    // Allocates the zero-filled nodes; false when memory runs out.
    [[nodiscard]] bool setUp();
    // Frees the nodes; nodes still handed out must not be used afterwards.
    void release();
    [[nodiscard]] bool isSetUp() const;

    // A node from the pool, else from the heap; null only when the heap fails.
    // The caller fills time, value and next.
    [[nodiscard]] AutomationPoint* take();
    // Returns a pool node (zeroed) or deletes a heap node; ignores null,
    // headers and free nodes.
    void give(AutomationPoint* point);

    [[nodiscard]] int used() const;
    [[nodiscard]] int hint() const;
    [[nodiscard]] bool holds(const AutomationPoint* point) const;

    // The process-wide pool the instance operations use.
    [[nodiscard]] static AutomationPool& shared();

private:
    mutable std::mutex mutex;
    AutomationPoint* nodes = nullptr;
    int nextHint = 0;
    int inUse = 0;
};
