#pragma once
// The per-thread collections of changed window rectangles. Every thread that
// changes what the main window shows (the UI thread, the refresh timer, the
// song file threads, analysis threads and the plug-ins running on them) adds
// rectangles to its own slot and, at the end of a unit of work, hands the
// whole region to the window in one invalidation (flush). The UI thread then
// repaints the union from the back buffer.
//
// One instance, created by Application::init before the main window exists
// and deleted last by Application::exit; reached through dirtyRegions().
//
// Threads: a slot's region is used only by its owner (or by discard and
// clearAll naming it), so adding and flushing take no lock; claiming a free
// slot is an atomic exchange on its thread id. Invalidating the window is
// allowed from any thread; the paint happens on the UI thread. A thread
// that ends gives its slot back (a thread-local guard frees it), so threads
// that end without discard do not use the slots up.

#include "platform/window/Region.h"

#include <array>
#include <atomic>
#include <cstdint>

class DirtyRegions {
public:
    static constexpr int SLOT_COUNT = 16;

    DirtyRegions();
    ~DirtyRegions();
    DirtyRegions(const DirtyRegions&) = delete;
    DirtyRegions& operator=(const DirtyRegions&) = delete;

    // The main window (the layer's window id); 0 until the window exists.
    void setWindow(std::uintptr_t window) { this->window.store(window); }
    [[nodiscard]] std::uintptr_t mainWindow() const { return window.load(); }

    // Unites the rectangle with the calling thread's region, claiming the
    // lowest free slot on first use. Nothing for a null or empty rectangle,
    // or when 16 other threads own every slot.
    void addRect(const ui::Rect* rect);
    void addRect(const ui::Rect& rect) { addRect(&rect); }
    // Invalidates the calling thread's region in the window (no erase) and
    // drops it; false when there was nothing, or no window yet (then the
    // region is dropped). The slot stays owned.
    bool flush();
    // As flush, and the window is painted before the call returns.
    bool flushAndUpdate();
    // Frees the slot of a thread (0: the calling thread) without invalidating.
    void discard(std::uint32_t threadId);
    // Frees every slot; exit only.
    void clearAll();

    // The calling thread's pending region (empty when none); tests and paint checks.
    [[nodiscard]] ui::Region pending() const;
    // The calling thread has collected something since its last flush.
    [[nodiscard]] bool hasPending() const;
    // Slots owned by some thread; tests.
    [[nodiscard]] int ownedSlots() const;

    // Frees the slot of an ending thread; called by that thread's guard.
    void releaseEndingThread(std::uint32_t threadId);

private:
    struct Slot {
        std::atomic<std::uint32_t> threadId{0};
        ui::Region region;
        bool hasRegion = false;
    };

    [[nodiscard]] Slot* ownSlot() const;
    [[nodiscard]] Slot* claimSlot();
    bool flushSlot(bool update);

    mutable std::array<Slot, SLOT_COUNT> slots{};
    std::atomic<std::uintptr_t> window{0};
    // Tells this instance from a later one at the same address.
    std::uint64_t serial = 0;
};

// The instance, null outside start-up to exit. Any thread.
[[nodiscard]] DirtyRegions* dirtyRegions();
// Creates / deletes the instance (Application::init / Application::exit).
void createDirtyRegions();
void deleteDirtyRegions();
