/* A stand-in encoder library for the binding tests: the five entry points,
 * configurable through compile definitions, writing recognisable bytes. */

#include "platform/codecs/BladeEncApi.h"
#include "tests/samples/fakeenc/FakeEncoderState.h"

#include <string.h>

#ifndef FAKE_ID
#define FAKE_ID 0
#endif
#ifndef FAKE_SAMPLES_PER_CHANNEL
/* Counted per channel: beInitStream multiplies it by the channel count, so the default asks for
   2304 samples in stereo and 1152 in mono. */
#define FAKE_SAMPLES_PER_CHANNEL 1152
#endif
#ifndef FAKE_OUTPUT_BUFFER
#define FAKE_OUTPUT_BUFFER 4000
#endif
/* Bytes reported per chunk; written too, unless it exceeds the buffer. */
#ifndef FAKE_CHUNK_BYTES
#define FAKE_CHUNK_BYTES FAKE_OUTPUT_BUFFER
#endif
#define FAKE_FLUSH_BYTES 7

#define EXPORT __attribute__((visibility("default")))

/* Positional, so it must follow the field order of FakeEncoderState; the -1 is lastNonZero.
   Nothing here resets the counts, so they add up over successive streams. */
static FakeEncoderState state = {FAKE_ID, 0, 0, 0, 0, 0, 0, -1, {0}};
static uint32_t channels = 2;

EXPORT FakeEncoderState* fakeEncoderState(void)
{
    return &state;
}

EXPORT BeErr beInitStream(const BeConfig* config, uint32_t* samples, uint32_t* outputBufferSize, BeStream* stream)
{
    /* Copies the raw leading 27 bytes, so the caller's config must be at least that long. */
    memcpy(state.lastConfig, config, sizeof state.lastConfig);
    ++state.inits;
    channels = config->mode == BE_MP3_MODE_MONO ? 1u : 2u;
    *samples = FAKE_SAMPLES_PER_CHANNEL * channels;
    *outputBufferSize = FAKE_OUTPUT_BUFFER;
    *stream = 77;
    return BE_ERR_SUCCESSFUL;
}

EXPORT BeErr beEncodeChunk(BeStream stream, uint32_t sampleCount, const int16_t* samples, uint8_t* output,
                           uint32_t* outputBytes)
{
    /* A wrong handle returns before the counters or the output are touched. */
    if (stream != 77) {
        return BE_ERR_INVALID_HANDLE;
    }
    ++state.chunks;
    state.lastSampleCount = sampleCount;
    /* Read every sample the caller says it passes (AddressSanitizer checks). */
    state.lastNonZero = -1;
    for (uint32_t i = 0; i < sampleCount; ++i) {
        if (samples[i] != 0) {
            state.lastNonZero = (int32_t)i;
        }
    }
    /* With 5000 chunk bytes and a 4000 byte buffer, 4000 are written but 5000 are still reported,
       which lets a test see how the caller treats an oversized count. */
    const uint32_t written = FAKE_CHUNK_BYTES <= FAKE_OUTPUT_BUFFER ? FAKE_CHUNK_BYTES : FAKE_OUTPUT_BUFFER;
    /* The first chunk is filled with 0x41, the second with 0x42; the sixteenth wraps to 0x40. */
    memset(output, 0x40 + (state.chunks & 0x0F), written);
    *outputBytes = FAKE_CHUNK_BYTES;
    return BE_ERR_SUCCESSFUL;
}

EXPORT BeErr beDeinitStream(BeStream stream, uint8_t* output, uint32_t* outputBytes)
{
    if (stream != 77) {
        return BE_ERR_INVALID_HANDLE;
    }
    ++state.deinits;
    /* Chunk fills stay within 0x40 to 0x4F, so 0x7E marks flushed bytes unmistakably. */
    memset(output, 0x7E, FAKE_FLUSH_BYTES);
    *outputBytes = FAKE_FLUSH_BYTES;
    return BE_ERR_SUCCESSFUL;
}

#ifndef FAKE_NO_CLOSE
EXPORT BeErr beCloseStream(BeStream stream)
{
    /* Counted before the handle is checked, so closes with a wrong handle show up too. */
    ++state.closes;
    return stream == 77 ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}
#endif

#ifndef FAKE_NO_VERSION
EXPORT void beVersion(BeVersion* version)
{
    ++state.versions;
    memset(version, 0, sizeof *version);
    version->libraryMajor = 1;
    version->engineMajor = (uint8_t)FAKE_ID;
}
#endif
