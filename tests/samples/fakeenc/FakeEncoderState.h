#pragma once
/* What a fake encoder library records about the calls it gets; read by the
 * binding tests through the library's fakeEncoderState export. */

#include <stdint.h>

typedef struct FakeEncoderState {
    int32_t id;           /* which variant this library is */
    int32_t versions;     /* beVersion calls */
    int32_t inits;
    int32_t chunks;
    int32_t deinits;
    int32_t closes;
    uint32_t lastSampleCount;
    int32_t lastNonZero;  /* index of the last nonzero sample of the last chunk, -1 when none */
    uint8_t lastConfig[27];
} FakeEncoderState;

typedef FakeEncoderState* (*FakeEncoderStateFn)(void);
