#pragma once
// The effect host's side of song files: which instances of an item's effect
// chain a song file keeps, and the rebuilding of an instance by effect name
// (SongEffectData, declared by the song file code in core).
//
// Effects are found in the process-wide registry (pluginSystem()); a handle
// is a registry slot. Threads: the song load and save threads while the song
// is not rendered (list edits take the render lock inside).

#include "core/SongEffectData.h"

class EffectSongRecords final : public SongEffectData {
public:
    [[nodiscard]] std::vector<StoredEffectInstance> storedInstances(const TimedItem& item) override;
    [[nodiscard]] int findEffect(const std::string& name) override;
    [[nodiscard]] InstanceRestore appendInstance(TimedItem& item, int effect, const InstanceRecord& record) override;
};
