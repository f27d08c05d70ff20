/* The song model's musical time as a C record: an external editor builds
 * the start of a new box in this form (whole beats plus a fraction, or
 * seconds). The host-service test checks it against the host's own type. */
#pragma once
#ifndef MARVANE_DRIVER_TIME_H
#define MARVANE_DRIVER_TIME_H

#include <stdint.h>

typedef struct DriverTime {
    double bpm;
    double grid;
    uint8_t tempoValid;
    double secondsValue;
    int32_t wholeBeats;
    int32_t numerator;
    int32_t denominator;
    uint8_t secondsValid;
    uint8_t beatValid;
    uint8_t anchoredInSeconds;
} DriverTime;

/* What onCommand does with these ids. */
enum {
    DRIVER_PITCH_UP = 16,       /* the box to +12 semitones */
    DRIVER_VOLUME = 1000,       /* finds the box's Volume / Panning, sets 25 % and reads audio through it */
    DRIVER_DELETE_TRACK = 1001  /* asks for the deletion of a track (which the host refuses) */
};

#endif
