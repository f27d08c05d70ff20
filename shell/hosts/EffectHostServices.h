#pragma once
// The 23 services every effect record gets from the host (built-in effects,
// the editors' tools and plug-in effects alike): work on the object the
// effect panel is bound to (the current effect's `object`, a SampleBox or a
// Track) and on its sample, make and replace samples with a progress box,
// rename samples, lend plug-in samples to the pool, switch the panel to
// another effect and take the UI lock.
//
// Threads: the thread that calls into the effect, normally the UI thread
// inside an effect callback (often under the UI lock already; the lock is
// recursive). Nothing here may be called from `process` or any other render
// callback: there the render lock is held, and the services that would take
// the UI lock, stop a player or render refuse and do nothing (lock order:
// the UI lock before the render lock, never the other way round).
//
// Input from plug-ins is checked: null pointers, sample buffer records
// whose rate, bits (8 or 16), channels (1 or 2), frames (at least 1) or data
// are not usable, negative frame counts.

#include "engine/plugins/PluginInterface.h"

#include <cstdint>

// Writes the 23 service pointers into the record, in the interface's slot
// order. The panel view, size and image are the plug-in system's.
void fillEffectHostServices(EffectRecord& record);

namespace effecthost {

// Names kept for a sample: at most this many characters.
inline constexpr std::size_t SAMPLE_NAME_LIMIT = 259;

// Slot by slot (see the interface's EffectRecord).
void* addSampleFromData(void* baseSample, const char* name, SampleBufferRecord* buffer);
void releaseSampleLocked(void* sample);
std::uint8_t readBoxAudio(std::int32_t start, std::int32_t frames, void* buffer, std::int32_t withEffects);
void replaceBoxSample(void* box, SampleBufferRecord* buffer);
void redrawEffectControl(ControlRecord* control);
std::int32_t isSampleReadable(void* sample);
void selectEffectByName(const char* name);
std::int32_t isTrackObject(void* object);
void renameSample(void* sample, char* name);
std::int32_t sampleBeats();
void setSampleBeats(std::int32_t beats);
double sampleBpm();
void setSampleBpm(double bpm);
double songBpm();
double setBpm(double bpm);
void addSampleToPool(void* sample);
void removeSampleFromPool(void* sample);
void* createMemorySample(const char* name, void* const* functions);
MajorPluginRecord* currentMajorPlugin();
void lockUi();
void unlockUi();

// A buffer record a plug-in handed over can be made into a sample.
[[nodiscard]] bool validSampleBuffer(const SampleBufferRecord* buffer);

}  // namespace effecthost
