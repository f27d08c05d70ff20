#pragma once
// The box preview: a second playback stream that plays the effect panel's
// object (a sample box or track) between two markers, through the current
// effect or the object's chain, with its own transport (mPlay, mStop, mLoop).
// The source and the player are made the first time they are needed (so
// that a second sound device is opened only when the preview is used) and
// deleted at shut-down, before the plug-in system goes.
//
// Threads: everything here on the UI thread under the UI lock, except the
// queries, which any thread may call. Its source renders on the output
// thread under the render lock.

#include <cstdint>

class BoxPreviewPlayer;
class BoxPreviewSource;

// The singletons; null until first needed and after deleteBoxPreview.
[[nodiscard]] BoxPreviewSource* boxPreviewSource();
[[nodiscard]] BoxPreviewPlayer* boxPreviewPlayer();
// Ends the player (first) and frees the source. Shut-down.
void deleteBoxPreview();
// The mix-buffer length in frames: the player is reopened with it (at once
// when it exists, else when it is made).
void setBoxPreviewBufferFrames(std::uint32_t frames);

// mPlay: starts the preview of the current effect's object from the start
// of its range (pressed while playing: back to the range start). False, with
// nothing started, without an effect, object or range, or with an empty or
// inverted range.
[[nodiscard]] bool playBoxPreview();
// mStop, and every caller that must silence the preview.
void stopBoxPreview();
[[nodiscard]] bool isBoxPreviewPlaying();
// mLoop: for a real-time effect the panel's loop flag, for a tool the
// source's loop; the new state (false when the button does not apply).
[[nodiscard]] bool toggleBoxPreviewLoop();
// The source's loop, which mLoop shows for a tool (false before the source exists).
[[nodiscard]] bool boxPreviewLooping();

// Any thread. True while the preview plays.
[[nodiscard]] bool boxPreviewPlaying();
// Any thread. The audible preview position in seconds on the axis of the range.
[[nodiscard]] double boxPreviewPosition();
// UI thread. Stops the preview player (nothing when it is not playing).
void stopBoxPreviewPlayer();
// The envelope panel's paint: the column to draw the cursor at while the
// preview plays, and the column it drew (0: none).
[[nodiscard]] std::int32_t boxPreviewCursorColumn();
void setBoxPreviewDrawnCursorColumn(std::int32_t column);
