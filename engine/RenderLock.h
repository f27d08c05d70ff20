#pragma once
// The one engine-wide render lock.
//
// Rendering a block (every chain run, box and track mix, preview block) and
// every edit of what is rendered (boxes, tracks, effect chains, instances,
// automation points, knob arrays) exclude each other through this lock. The
// knob arrays of the plug-in system are shared by every renderer, so two
// chains never run at once either.
//
// Lock order: the UI lock first, then the render lock. Code holding the render
// lock never asks for the UI lock, never waits for another thread, never shows
// a box. Renderers hold it for one block; edits hold it briefly (allocate
// before, free after). It is recursive so that an edit made of smaller edits
// can hold it around all of them.
//
// Threads: any. Use through std::scoped_lock / std::unique_lock.

#include <mutex>

class RenderLock {
public:
    // The process-wide instance.
    [[nodiscard]] static RenderLock& instance();

    void lock() {
        mutex.lock();
        ++depth;
    }
    void unlock() {
        --depth;
        mutex.unlock();
    }
    [[nodiscard]] bool try_lock() {
        if (!mutex.try_lock()) return false;
        ++depth;
        return true;
    }
    // The calling thread holds the lock: it renders or edits what is
    // rendered, and must not ask for the UI lock now (lock order). Any thread.
    [[nodiscard]] static bool heldByThisThread() { return depth > 0; }

private:
    std::recursive_mutex mutex;
    static thread_local int depth;
};
