#pragma once
// The PCM format an MP3 encoding starts from. The encoder systems may change
// rate and channel count to what their encoder accepts; callers read them back
// and deliver PCM in the changed format.

#include <cstdint>

struct Mp3EncoderFormat {
    uint32_t rate = 44100;      // Hz
    uint8_t bitsPerSample = 16; // the encoders take 16-bit PCM
    uint8_t channels = 2;
    uint32_t frames = 0;        // length of the whole sound, informative
};

// Every encoder system takes PCM in chunks of this many frames.
inline constexpr int32_t MP3_CHUNK_FRAMES = 1152;
// Bytes of each system's input and output buffers: 1152 frames of 16-bit
// stereo is 4608 bytes; the buffers hold twice that.
inline constexpr uint32_t MP3_BUFFER_BYTES = 9216;
