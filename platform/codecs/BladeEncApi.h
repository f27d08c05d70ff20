#pragma once
/* The MP3 encoder library interface (BladeEnc style): five C entry points
 * looked up by name in a library loaded at run time. Shared by our encoder
 * library (platform/encoder) and the binding that loads it (samples/).
 *
 * Records are packed, little-endian, as the interface fixes them. The stream
 * handle is pointer-wide. Functions of one stream are called by one thread at
 * a time; different streams may run on different threads. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Configuration kinds. */
#define BE_CONFIG_MP3 0u

/* Channel modes of the MP3 configuration. */
#define BE_MP3_MODE_STEREO 0u
#define BE_MP3_MODE_JSTEREO 1u
#define BE_MP3_MODE_DUALCHANNEL 2u
#define BE_MP3_MODE_MONO 3u

/* Results. */
#define BE_ERR_SUCCESSFUL 0u
#define BE_ERR_INVALID_FORMAT 1u
#define BE_ERR_INVALID_FORMAT_PARAMETERS 2u
#define BE_ERR_NO_MORE_HANDLES 3u
#define BE_ERR_INVALID_HANDLE 4u

typedef uint32_t BeErr;
typedef uintptr_t BeStream;

#pragma pack(push, 1)

/* What beInitStream is given (27 bytes). */
typedef struct BeConfig {
    uint32_t format;     /* BE_CONFIG_MP3 */
    uint32_t sampleRate; /* Hz */
    uint8_t mode;        /* BE_MP3_MODE_* */
    uint16_t bitrate;    /* kbit/s */
    uint32_t flags[4];   /* private, CRC, copyright, original: 0 */
} BeConfig;

/* What beVersion fills. */
typedef struct BeVersion {
    uint8_t libraryMajor;
    uint8_t libraryMinor;
    uint8_t engineMajor;
    uint8_t engineMinor;
    uint8_t day;
    uint8_t month;
    uint16_t year;
    char homepage[129];
    uint8_t alphaLevel;
    uint8_t betaLevel;
    uint8_t mmxEnabled;
    uint8_t reserved[125];
} BeVersion;

#pragma pack(pop)

/* samples: 16-bit values (all channels) per chunk; outputBufferSize: the
 * bytes the caller's output buffer must hold for one chunk or the flush. */
typedef BeErr (*BeInitStreamFn)(const BeConfig* config, uint32_t* samples,
                                uint32_t* outputBufferSize, BeStream* stream);
typedef BeErr (*BeEncodeChunkFn)(BeStream stream, uint32_t sampleCount, const int16_t* samples,
                                 uint8_t* output, uint32_t* outputBytes);
typedef BeErr (*BeDeinitStreamFn)(BeStream stream, uint8_t* output, uint32_t* outputBytes);
typedef BeErr (*BeCloseStreamFn)(BeStream stream);
typedef void (*BeVersionFn)(BeVersion* version);

#ifdef __cplusplus
}

#include <cstddef>
static_assert(sizeof(BeConfig) == 27);
static_assert(offsetof(BeConfig, sampleRate) == 4);
static_assert(offsetof(BeConfig, mode) == 8);
static_assert(offsetof(BeConfig, bitrate) == 9);
static_assert(offsetof(BeConfig, flags) == 11);
static_assert(sizeof(BeVersion) == 265);
static_assert(offsetof(BeVersion, year) == 6);
static_assert(offsetof(BeVersion, homepage) == 8);
static_assert(offsetof(BeVersion, reserved) == 140);
#else
_Static_assert(sizeof(BeConfig) == 27, "BeConfig layout");
_Static_assert(sizeof(BeVersion) == 265, "BeVersion layout");
#endif
