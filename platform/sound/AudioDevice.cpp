/*
 * Turns hundredths of a decibel into a linear gain and checks ring formats.
 */
#include "platform/sound/AudioDevice.h"

#include <cmath>

double audioVolumeGain(std::int32_t hundredthsDb) {
    if (hundredthsDb <= AUDIO_VOLUME_MIN) return 0.0;
    if (hundredthsDb >= AUDIO_VOLUME_MAX) return 1.0;
    // For example, -2000 gives 0.1 and -600 about 0.5.
    return std::pow(10.0, hundredthsDb / 2000.0);
}

bool audioRingFormatValid(const AudioRingFormat& f) {
    return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) &&
           f.sampleRate >= 1000 && f.sampleRate <= 192000;
}
