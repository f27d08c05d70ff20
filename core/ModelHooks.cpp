/*
 * Keeps one process-wide pointer for each of four interfaces, null until an install function
 * stores an object, so the song model can call upward without knowing who implements them. The
 * pointers own nothing: replacing or clearing one deletes no object, so the installer must keep it
 * alive while a caller may still be using it.
 */
#include "core/EffectChainHooks.h"
#include "core/SampleQueries.h"
#include "core/SongHost.h"
#include "core/SongUndo.h"

#include <atomic>

// The upper layers' implementations of the song model's small interfaces.
namespace {

std::atomic<EffectChainHooks*> installedEffectChainHooks{nullptr};
std::atomic<SampleQueries*> installedSampleQueries{nullptr};
std::atomic<SongHost*> installedSongHost{nullptr};
std::atomic<SongUndo*> installedSongUndo{nullptr};

} // namespace

void installEffectChainHooks(EffectChainHooks* hooks)
{
    // Release pairs with the acquire load in the getter: a thread that sees the new pointer also
    // sees what was written to the object before.
    installedEffectChainHooks.store(hooks, std::memory_order_release);
}

EffectChainHooks* effectChainHooks()
{
    return installedEffectChainHooks.load(std::memory_order_acquire);
}

void installSampleQueries(SampleQueries* queries)
{
    installedSampleQueries.store(queries, std::memory_order_release);
}

SampleQueries* sampleQueries()
{
    return installedSampleQueries.load(std::memory_order_acquire);
}

void installSongHost(SongHost* host)
{
    installedSongHost.store(host, std::memory_order_release);
}

SongHost* songHost()
{
    return installedSongHost.load(std::memory_order_acquire);
}

void installSongUndo(SongUndo* undo)
{
    installedSongUndo.store(undo, std::memory_order_release);
}

SongUndo* songUndo()
{
    return installedSongUndo.load(std::memory_order_acquire);
}
