#pragma once
// The box preview: a second playback stream that plays the effect panel's
// object (a sample box or track) between two markers, through the current
// effect or the object's chain, with its own transport (mPlay, mStop, mLoop).
//
// Threads: started and stopped on the UI thread; its source renders on the
// output thread under the render lock.

// True while the preview plays.
[[nodiscard]] bool boxPreviewPlaying();
// The audible preview position in seconds on the axis of the range.
[[nodiscard]] double boxPreviewPosition();
// Stops the preview player (nothing when it is not playing).
void stopBoxPreviewPlayer();
