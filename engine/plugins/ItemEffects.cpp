/*
 * Applies effect list operations and block processing to the items, tracks and songs that own the
 * chains. Resets descend through nested tracks, while processing hands an item's chain, or its
 * current instance for a preview, to the effect chain runner.
 */
#include "engine/plugins/ItemEffects.h"

#include <algorithm>

#include "core/SampleBox.h"
#include "core/SampleQueries.h"
#include "core/Saturate.h"
#include "core/Song.h"
#include "core/Track.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/EffectInstance.h"

namespace {

// Tracks nest only a few levels; a deeper (or circular) nesting is cut.
constexpr int maxNesting = 16;

// Children are reset before the track's own chain. The item passed in has depth 0, so depths 0 to
// 16 are handled and anything deeper is left as it is.
void resetItem(TimedItem& item, int depth) {
    if (depth > maxNesting) return;
    if (item.isTrack()) {
        auto& track = static_cast<Track&>(item);
        for (TimedItem* child = track.first(); child != nullptr; child = child->nextInTrack) {
            resetItem(*child, depth + 1);
        }
    }
    resetEffectList(item.effectChain);
}

}  // namespace

void destroyEffectChain(TimedItem& item) {
    // Cleared first so that it is not left pointing to an instance freed below.
    item.currentInstance = nullptr;
    destroyEffectList(&item.effectChain);
    destroyEffectList(&item.toolChain);
}

void copyEffectChain(SampleBox& source, SampleBox& destination) {
    copyEffectList(&source.effectChain, &destination.effectChain);
}

void resetBoxGroupEffects(TimedItem& item) { resetItem(item, 0); }

void stopTrackEffects(Track& track) {
    for (TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack) {
        stopEffectList(item->effectChain);
    }
    stopEffectList(track.effectChain);
}

void resetSongEffects(Song& song) {
    // The count is limited to the size of the track array, so a negative or oversized value cannot
    // index outside it.
    const int tracks = std::clamp(song.trackCount, 0, Song::TRACK_COUNT);
    for (int t = 0; t < tracks; ++t) resetItem(song.tracks[t], 0);
}

void stopSongEffects(Song& song) {
    const int tracks = std::clamp(song.trackCount, 0, Song::TRACK_COUNT);
    for (int t = 0; t < tracks; ++t) stopTrackEffects(song.tracks[t]);
}

bool processItemOverviewPreview(TimedItem& item, const int32_t* samples, int32_t frames,
                                int32_t ownRate) {
    int32_t rate = 0;
    const SampleQueries* queries = sampleQueries();
    if (item.sample != nullptr && queries != nullptr) {
        const double duration = queries->duration(*item.sample);
        const double points = item.isTrack() ? static_cast<double>(frames)
                                             : static_cast<double>(queries->overview(*item.sample).size());
        // An overview of 1000 points for a 4 second sample gives a rate of 250. Without a sample,
        // a query service or a positive duration the rate stays 0, and `ownRate` is used instead.
        if (duration > 0.0) rate = saturateToInt<int32_t>(points / duration);
    }
    if (rate == 0) rate = ownRate;
    return processOverviewPreview(item.currentInstance, samples, frames, item.lengthSeconds(), rate);
}

bool processItemEffects(TimedItem& item, int32_t from, int32_t to, AudioBlock* block) {
    return processBoxEffects(&item, item.effectChain, from, to, block);
}
