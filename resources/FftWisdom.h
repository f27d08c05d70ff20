#pragma once

// The FFT planner's wisdom for the single-precision complex transforms of
// every power of two from 2 to 8192, both directions, in the text format of
// the FFT library; imported once at start-up so that planning is cheap.
const char* fftWisdomText();
