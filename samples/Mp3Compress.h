#pragma once
// Compression of a sample into an MP3 file for storage in a song file, with
// the selected encoder system.
//
// Called by the thread that stores a song with compressed samples (one
// encoding at a time, as the encoder system requires). The file belongs to
// the sample: it lies in the pool's private temporary folder, is recorded in
// the sample's tempMp3Name (replacing, and deleting, the one of an earlier
// save) and is deleted with the sample.

#include <string>

class Sample;

// Encodes the sample: one chunk of silence, the sound (the last chunk padded
// with silence), then silence up to at least seven chunks in all. Sets the
// sample's alignFlag, firstSoundFrame (counted at the encoder's rate) and
// encoderRate. outputName receives the file's absolute path. False, and no
// file, when the encoder cannot start or the file cannot be written.
[[nodiscard]] bool compressMp3(Sample* sample, std::string& outputName);
