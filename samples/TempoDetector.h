#pragma once

class Sample;

// Estimates how many beats a sample holds and its tempo, and gives it a colour
// from the loudness of its low and high bands: a window of the sample is read
// as mono 16-bit, run through "Resonance filter" (low band) and "High cutoff
// filter" (high band) when they are registered, turned into a peak envelope
// of up to 2048 points and handed to the period estimators.
//
// Threads: the sample's analysis thread, or the thread that adds the sample
// when the analysis is not asynchronous. Reads through the secondary handle;
// stores beats, tempo and colour without a lock.
//
// True when beats and tempo were stored. False when the sample's
// stopAnalysis flag was seen (beats and tempo untouched), when it has no
// frames or no positive rate (nothing stored), or when the work buffer could
// not be had (the current song's tempo is stored, beats stay unknown).
[[nodiscard]] bool detectBpm(Sample* sample);
