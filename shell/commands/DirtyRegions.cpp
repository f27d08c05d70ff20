/*
 * Collects the rectangles to redraw separately for each thread and hands them to the window
 * together. addRect claims a slot by writing the caller's thread id into it; flushing and pending
 * find the slot by the same id, so each thread works on its own region without a lock. A flush
 * empties the region but keeps the slot, which is freed by discard, by clearAll or, through
 * SlotGuard, when the thread ends. The register of live instances tells SlotGuard which ones it
 * may still touch.
 */
#include "shell/commands/DirtyRegions.h"

#include "core/Thread.h"
#include "platform/window/WindowLayer.h"
#include "shell/commands/ShellTrace.h"
#include "shell/commands/UserCommand.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {
std::atomic<DirtyRegions*> theRegions{nullptr};

// The instances alive, by serial; guards release slots only of these.
std::mutex liveMutex;
// The serial tells apart instances that had the same address: after {A, 1} is deleted, a new one
// at A registers as {A, 2}, and an old guard entry for {A, 1} no longer matches.
std::set<std::pair<const DirtyRegions*, std::uint64_t>>& liveInstances()
{
    static auto* live = new std::set<std::pair<const DirtyRegions*, std::uint64_t>>();
    return *live;
}
std::atomic<std::uint64_t> nextSerial{1};

// One per thread that ever claimed a slot: at the thread's end, frees its
// slot in every instance still alive.
class SlotGuard {
public:
    void add(DirtyRegions* regions, std::uint64_t serial, std::uint32_t threadId)
    {
        // A thread that discards its slot and claims another comes here again; one entry is
        // enough, since the release goes by thread id.
        for (const Entry& e : entries)
            if (e.regions == regions && e.serial == serial)
                return;
        entries.push_back({regions, serial, threadId});
    }
    ~SlotGuard()
    {
        // Held across lookup and release, so an instance found alive cannot finish its destructor
        // in between.
        std::lock_guard lock(liveMutex);
        for (const Entry& e : entries)
            if (liveInstances().count({e.regions, e.serial}) != 0)
                e.regions->releaseEndingThread(e.threadId);
    }

private:
    struct Entry {
        DirtyRegions* regions;
        std::uint64_t serial;
        std::uint32_t threadId;
    };
    std::vector<Entry> entries;
};

thread_local SlotGuard slotGuard;
}  // namespace

DirtyRegions::DirtyRegions() : serial(nextSerial.fetch_add(1))
{
    std::lock_guard lock(liveMutex);
    liveInstances().insert({this, serial});
}

DirtyRegions::~DirtyRegions()
{
    std::lock_guard lock(liveMutex);
    liveInstances().erase({this, serial});
}

void DirtyRegions::releaseEndingThread(std::uint32_t threadId)
{
    for (Slot& slot : slots) {
        if (slot.threadId.load(std::memory_order_acquire) != threadId)
            continue;
        slot.region.clear();
        slot.hasRegion = false;
        // Freed last, with release order, so that the next thread to claim the slot sees the
        // region already emptied.
        slot.threadId.store(0, std::memory_order_release);
    }
}

bool DirtyRegions::hasPending() const
{
    const Slot* slot = ownSlot();
    return slot != nullptr && slot->hasRegion;
}

int DirtyRegions::ownedSlots() const
{
    int owned = 0;
    for (const Slot& slot : slots)
        owned += slot.threadId.load(std::memory_order_acquire) != 0 ? 1 : 0;
    return owned;
}

DirtyRegions* dirtyRegions() { return theRegions.load(); }

void createDirtyRegions()
{
    traceStep("DirtyRegions::create");
    if (theRegions.load() == nullptr)
        theRegions.store(new DirtyRegions());
}

void deleteDirtyRegions()
{
    traceStep("DirtyRegions::delete");
    // The pointer is withdrawn first, so later calls of dirtyRegions get null; a thread that
    // fetched it earlier must be done with it by now.
    DirtyRegions* regions = theRegions.exchange(nullptr);
    if (regions != nullptr)
        regions->clearAll();
    delete regions;
}

DirtyRegions::Slot* DirtyRegions::ownSlot() const
{
    const std::uint32_t self = currentThreadId();
    for (Slot& slot : slots)
        if (slot.threadId.load(std::memory_order_acquire) == self)
            return &slot;
    return nullptr;
}

DirtyRegions::Slot* DirtyRegions::claimSlot()
{
    if (Slot* own = ownSlot())
        return own;
    const std::uint32_t self = currentThreadId();
    for (Slot& slot : slots) {
        // Set anew for each slot, because a failed exchange overwrites it with the owner's id, and
        // the next comparison would look for that id instead of 0.
        std::uint32_t free = 0;
        if (slot.threadId.compare_exchange_strong(free, self, std::memory_order_acq_rel)) {
            slot.region.clear();
            slot.hasRegion = false;
            slotGuard.add(this, serial, self);
            return &slot;
        }
    }
    return nullptr;
}

void DirtyRegions::addRect(const ui::Rect* rect)
{
    // Tested before claimSlot, so that an empty rectangle takes no slot.
    if (rect == nullptr || rect->isEmpty())
        return;
    Slot* slot = claimSlot();
    // With all slots held by other threads the rectangle is dropped.
    if (slot == nullptr)
        return;
    slot->region.add(*rect);
    slot->hasRegion = true;
}

bool DirtyRegions::flushSlot(bool update)
{
    traceStep("DirtyRegions::flush");
    Slot* slot = ownSlot();
    if (slot == nullptr || !slot->hasRegion)
        return false;
    const std::uintptr_t target = window.load();
    bool delivered = false;
    // With no window set the region is still emptied below, and the result is false, the same as
    // with nothing pending.
    if (target != 0) {
        (void)ui::invalidateRegion(ui::windowFromParam(target), slot->region, false);
        if (update) {
            // Painting belongs to the UI thread: a worker asks it and waits.
            if (ui::isUiThread())
                (void)ui::updateWindow(ui::windowFromParam(target));
            else
                (void)ui::sendMessage(ui::windowFromParam(target), MSG_UPDATE_NOW, 0, 0);
        }
        delivered = true;
    }
    slot->region.clear();
    slot->hasRegion = false;
    return delivered;
}

bool DirtyRegions::flush() { return flushSlot(false); }

// Off the UI thread this waits for the painting, so the caller must hold no lock that painting
// takes.
bool DirtyRegions::flushAndUpdate() { return flushSlot(true); }

// Id 0 means the calling thread. Another thread named here must not be adding or flushing
// meanwhile, as no lock is taken around its region.
void DirtyRegions::discard(std::uint32_t threadId)
{
    const std::uint32_t owner = threadId != 0 ? threadId : currentThreadId();
    for (Slot& slot : slots) {
        if (slot.threadId.load(std::memory_order_acquire) != owner)
            continue;
        slot.region.clear();
        slot.hasRegion = false;
        slot.threadId.store(0, std::memory_order_release);
    }
}

void DirtyRegions::clearAll()
{
    for (Slot& slot : slots) {
        slot.region.clear();
        slot.hasRegion = false;
        slot.threadId.store(0, std::memory_order_release);
    }
}

ui::Region DirtyRegions::pending() const
{
    const Slot* slot = ownSlot();
    return slot != nullptr ? slot->region : ui::Region{};
}
