#pragma once
// The services of the major plug-in host table whose logic belongs to the
// host: box selection and deletion, the "Volume / Panning" instance of a box
// or track, pitch in semitones and the re-timing it causes, the song's scroll
// bars and length. Their signatures are those of the HostServiceTable slots
// (objects travel as untyped pointers: a SampleBox or a Track, addressed as
// its TimedItem).
//
// Threads: the UI thread, under the UI lock of the command or paint that
// calls the plug-in. Every change of a song the players may render takes the
// render lock after the UI lock (SongEditGuard).

#include "engine/plugins/PluginInterface.h"

#include <cstdint>

class SampleBox;

namespace hostservices {

void* addBoxToCurrentSong(void* start, void* sample, int32_t track);                   // 24
EffectInstance* volumePanningInstance(void* object);                                   // 25
void* trackRecord(int32_t index);                                                      // 26
EffectInstance* openVolumePanningFor(void* object, float* volume, float* pan);         // 27
void openEffectChainFor(void* object);                                                 // 28
void deselectObject(void* object);                                                     // 31
uint8_t deselectAllInCurrentSong();                                                    // 32
void setBoxVolumePan(void* object, float volume, float pan);                           // 33
void setBoxSample(void* box, void* sample);                                            // 34
void deleteBoxObject(void* object);                                                    // 35
int32_t trackIndexOfBox(void* box, void* song);                                        // 36
int32_t trackRowAtY(int32_t y, void* song);                                            // 37
float boxPitch(void* box);                                                             // 38
void setSelectedBoxesPitch(float semitones);                                           // 39
void setBoxPitch(void* box, float semitones);                                          // 40
void pitchSelectedBoxesUp();                                                           // 41
void pitchSelectedBoxesDown();                                                         // 42
double boxStretchSemitones(void* box);                                                 // 43
void updateSongScrollBars(void* song);                                                 // 61
void updateSongLength(void* song);                                                     // 62

}  // namespace hostservices

// -12 x log2(box speed / the sample's duration); 0 when either is not a
// positive finite number (the song reader restores pitch with it).
[[nodiscard]] double semitonesOfBox(const SampleBox* box);
// Flips the track interface's pitch-box lock; true when it is now on.
[[nodiscard]] bool togglePitchBoxLock();
