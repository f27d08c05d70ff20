#pragma once
// Renders a song between its loop markers into a new pool sample (the
// major plug-in host's bounce): 44100 Hz, 16-bit stereo, through every box
// and track chain and the master gain, soft-clipped to 16 bits as the sound
// device would receive it. The new sample's beats are the whole-beat part of
// the right marker and its tempo the song's.
//
// Threads: UI thread (it stops the song player first). The caller re-lays
// the sample trays afterwards.

#include <string_view>

class Sample;
class SamplePool;
class Song;

// A new sample of `pool` named after `name` (made unique as for any sample made
// from data), or null when the range is empty, too long for one sample, or
// memory or the pool refuses it.
[[nodiscard]] Sample* bounceRangeToSample(SamplePool& pool, Song& song, std::string_view name);
