#pragma once
// Effect instances as song files store them, and their rebuilding.
//
// The byte layout is the song file's (core/SongFileFormat.h); this turns an
// instance into its InstanceRecord and an InstanceRecord back into an
// instance on a chain, checking the record against the effect it names: at
// most the effect's own value controls and knobs are taken, finite values
// and points are kept as stored (also outside their control's range: the
// effects limit what they use), a value that is not finite keeps its
// control's default and a point with a non-finite time or value is dropped.
// A record that cannot be used adds nothing.
//
// Threads: the song save and load threads and the UI thread (list edits take
// the render lock inside).

#include <cstdint>

#include "core/SongEffectData.h"
#include "core/SongFileFormat.h"
#include "engine/plugins/PluginInterface.h"

// Whether a chain instance goes into a song file: its effect is stored and,
// with "Save smaller files" on, it is switched on.
[[nodiscard]] bool isStoredInstance(const EffectInstance& instance, bool saveSmallerFiles);

// The stored form of an instance (values in valueIndex order, every knob's
// envelope header first).
[[nodiscard]] InstanceRecord storedInstanceRecord(const EffectInstance& instance, uint32_t nameIndex);

// Appends the instance a record describes to `chain`; null (and nothing
// appended) when the instance cannot be made or the record holds more
// values or envelopes than an instance can. `kept`, when given, says what of
// the record the instance holds: values and envelopes beyond the effect's
// controls are not kept, nor points that could not be had.
[[nodiscard]] EffectInstance* restoreStoredInstance(EffectRecord* effect, const InstanceRecord& record,
                                                    EffectInstance** chain, InstanceRestore* kept = nullptr);
