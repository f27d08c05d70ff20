#pragma once
// The box preview: a second playback stream that plays the effect panel's
// object (a sample box or track) between two markers, through the current
// effect or the object's chain, with its own transport (mPlay, mStop, mLoop).
// The source and the player live from the plug-in system's set-up to its
// shut-down; the source's markers and loop persist between previews.
//
// Threads: everything here on the UI thread under the UI lock, except the
// queries, which any thread may call. Its source renders on the output
// thread under the render lock.

#include <cstdint>

class BoxPreviewPlayer;
class BoxPreviewSource;

// The singletons; null before createBoxPreview and after deleteBoxPreview.
[[nodiscard]] BoxPreviewSource* boxPreviewSource();
[[nodiscard]] BoxPreviewPlayer* boxPreviewPlayer();
// Set-up: the source with a block of 8820 frames, then the player on the
// output's default chunk (its device opened now). False, with nothing made,
// when the block cannot be allocated; true when they exist already.
[[nodiscard]] bool createBoxPreview();
// Ends the player (first) and frees the source. Shut-down.
void deleteBoxPreview();
// The mix-buffer length in frames: the player is reopened with it (which
// resizes the source's block) unless it has that length already.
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
