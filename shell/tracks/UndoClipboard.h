#pragma once
// The single undo level for box edits and the clipboard of boxes. Both are
// ordinary songs held by the track interface (undoSong, clipboardSong, made
// here when first needed): the undo song holds either the boxes the last
// deletion removed or copies of the boxes as they were before the last move;
// the clipboard song holds copies of the last copied selection. Undo and redo
// move boxes between the undo song and the current song, or swap their
// states, through the copy links of every SampleBox (copiedFrom,
// latestCopy). Only a current major plug-in with undo support takes part;
// for any other every undo operation does nothing.
//
// A copy link may outlive the box it names (a box deleted without an undo
// state of its own): links are only followed to boxes found in the current
// song, so undo and redo skip boxes whose original is gone. Replacing the
// current song clears the level.
//
// Threads: the UI thread (and the song threads under the UI lock). Every
// change of the current song takes the UI lock, then the render lock
// (SongEditGuard). Ownership: boxes belong to the track lists that hold them.

#include <cstdint>

class Sample;
class SampleBox;
class Song;
class SongUndo;
enum class UndoKind : std::int32_t;

// What the song model saves its undo states through (installed at start-up).
[[nodiscard]] SongUndo& shellSongUndo();

// Saves the undo level before an edit of `song` (host service 47): a
// deletion moves the selected boxes into the undo song (that is the
// deletion), a move stores copies of them, an insertion only clears.
void saveUndoState(Song& song, UndoKind kind);
// The Undo (52) and Redo (53) commands; always false (the control's new enabled state).
[[nodiscard]] bool undoLastEdit();
[[nodiscard]] bool redoLastEdit();
// Empties the undo song, undoAvailable 0, Undo and Redo disabled.
void clearUndo();
// Sets undoAvailable and the Undo control; clearing it also disables Redo.
void setUndoAvailable(std::uint8_t available);
// The Undo and Redo controls as the flags and the current editor's undo
// support say (a new editor became current).
void showUndoState();
// Exchanges the state and track of every undo box with the box of `current`
// it was copied from; a second call reverses the first.
void swapWithUndoCopies(Song& undo, Song& current);

// A box is about to be deleted outside the undo level: undo boxes let go of
// their links to it (so a later box at the same address is never taken for it).
void forgetUndoLinksTo(const SampleBox* box);

// Copies the selected boxes of the current song (with their chains) to the
// clipboard, track by track (host service 44); the tracks handled, 0 without
// a current song.
std::int32_t copySelectionToClipboard();
// Pastes the clipboard behind the copied range, selected (host service 45).
void pasteClipboard();
void clearClipboard();
// True when a box of the clipboard song plays the sample.
[[nodiscard]] bool clipboardUsesSample(const Sample& sample);
// Which of the two songs kept here hold the sample: 2 the clipboard, 4 the
// undo level (0 neither). A sample they hold must not be released, or a
// paste or an undo would insert boxes of a freed sample.
[[nodiscard]] std::uint32_t undoClipboardUseBits(const Sample& sample);

// A new box copied from `box` (SampleBox::copyInto), without effects; null when out of memory.
[[nodiscard]] SampleBox* cloneBox(SampleBox& box);
// Index of the track of `song` whose list holds the box (host service 36), -1 when none.
[[nodiscard]] std::int32_t trackIndexOfBox(const SampleBox* box, const Song& song);
// Deletes every box of every track of the song (host service 46).
void clearTrackBoxLists(Song& song);
// Adds the screen rectangle of every visible box of the current major
// plug-in's song that plays the sample to this thread's dirty region;
// without an editor's song, the whole track area. UI lock. The caller
// flushes after leaving the lock (the update waits for the UI thread).
void invalidateBoxesOfSample(const Sample& sample);
