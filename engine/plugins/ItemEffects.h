#pragma once
// Effect chains of song items (sample boxes and tracks): freeing, copying,
// resetting on a new play position and the stop variant, and running an
// item's chain on a block.
//
// Threads: destroy/copy/reset on the UI thread and the song threads (chain
// edits take the render lock inside); processItemEffects on the rendering
// threads under the render lock held by the caller.

#include <cstdint>

#include "engine/plugins/PluginInterface.h"

class SampleBox;
class Song;
class TimedItem;
class Track;

// Frees the item's effect chain and tool list.
void destroyEffectChain(TimedItem& item);
// Appends copies of the source's effect chain (not its tools) to the target's.
void copyEffectChain(SampleBox& source, SampleBox& destination);
// Resets every instance of the item's chain; a track first resets its items,
// nested tracks included.
void resetBoxGroupEffects(TimedItem& item);
// The stop variant for one track: the chains of the items directly on it,
// then its own.
void stopTrackEffects(Track& track);
// Every instance of every item of every track (nested tracks included),
// then each track's own chain: a renderer's position was set.
void resetSongEffects(Song& song);
// The stop variant over the song's tracks: playback of the song stopped.
void stopSongEffects(Song& song);
// Runs the panel's instance of the item (its currentInstance) over `frames`
// mono overview samples spread over the item's length (processOverviewPreview).
// The rate: overview points per second of a box's sample, or `frames` per
// second of a track's source; `ownRate` (the sample's own rate) when that
// comes out as 0. UI thread.
[[nodiscard]] bool processItemOverviewPreview(TimedItem& item, const int32_t* samples, int32_t frames,
                                              int32_t ownRate);
// Runs the item's effect chain on the block (see processBoxEffects).
[[nodiscard]] bool processItemEffects(TimedItem& item, int32_t from, int32_t to, AudioBlock* block);
