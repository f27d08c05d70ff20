#pragma once

#include <cstdint>

class Song;

// The kinds of the single undo level.
enum class UndoKind : std::int32_t {
    Deletion = 1,   // the selected boxes move into the undo song (that is the deletion)
    Move = 2,       // copies of the selected boxes as they were before a move
    Insertion = 4,  // an add or paste: the undo level is cleared
};

// The single undo level the song's edits save into. The undo and clipboard
// module installs its implementation; without one (or with a current editor
// that has no undo) nothing is saved, and a deletion through
// Song::deleteSelection removes nothing, as with an editor without undo.
class SongUndo {
public:
    virtual ~SongUndo() = default;
    virtual void saveUndoState(Song& song, UndoKind kind) = 0;
};

// Installs (or, with null, removes) the implementation. Start-up and shut-down only.
void installSongUndo(SongUndo* undo);
// The installed implementation, or null. Any thread.
[[nodiscard]] SongUndo* songUndo();
