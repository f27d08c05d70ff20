#pragma once
// The two mixdowns of a song: its range between the loop markers rendered
// block by block (offline mode: every box and track chain, the master gain,
// soft-clipped to 16 bits as the sound device would receive it) into a RIFF
// WAVE file of 44100 Hz 16-bit stereo, or through the selected MP3 encoder
// system into an MP3 file.
//
// The range is ordered (markers set the wrong way round still give their
// range; equal markers give a file without frames). The file is written
// under a temporary name in the target's folder and renamed over the target
// only when every write succeeded; a failure or a cancel removes it and
// leaves an existing target as it was.
//
// Threads: the song save thread (or a test's). The song is not edited
// meanwhile (the interface drops song commands while a job runs) and the
// players are stopped; each rendered block holds the render lock.

#include <cstdint>
#include <functional>
#include <string>

class Song;

enum class MixdownResult {
    written,
    cancelled,  // the progress report asked to stop; nothing is left behind
    failed,     // the file or the encoder could not be made or written
};

// Called after each block but the last with the part done (0 to 1); true
// stops the mixdown. Called once with 0 before the first block.
using MixdownProgress = std::function<bool(float fraction)>;

// Renders in blocks of `blockFrames` (0: a tenth of a second).
[[nodiscard]] MixdownResult exportSongWav(Song& song, const std::string& path, std::uint32_t blockFrames,
                                          const MixdownProgress& progress);
// Renders in pieces that fill the encoder's input buffer at the rate the
// encoder chose.
[[nodiscard]] MixdownResult exportSongMp3(Song& song, const std::string& path, const MixdownProgress& progress);

// The song's range in frames at 44100 Hz, ordered: [start, end).
void mixdownRange(const Song& song, std::int64_t& start, std::int64_t& end);
