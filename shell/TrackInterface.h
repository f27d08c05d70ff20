#pragma once
// The shell's view of the song being worked on: which Song is current, the
// songs of the box clipboard and the undo level, the track area's window
// rectangle, two option bytes and the progress box's state.
//
// One record in the start-up block; reached through trackInterface().
// Threads: UI thread, and the song file threads under the UI lock; the
// tempo copy is read by any thread (the sample preview's output thread).
// Ownership: the current song belongs to the current major plug-in; while
// there is none (no editor is registered) the track interface owns it and
// frees it when another song becomes current.
//
// Still to come with the track controls: the track buttons, the song scroll
// bars, the tempo display and the track sources; setCurrentSong does not yet
// hand the song to a major plug-in.

#include "platform/Region.h"

#include <atomic>
#include <cstdint>

class Song;

class TrackInterface {
public:
    std::uint32_t reserved[4]{};
    Song* currentSong = nullptr;
    Song* clipboardSong = nullptr;
    Song* undoSong = nullptr;
    std::uint32_t undoAvailable = 0;
    std::int32_t undoKind = 0;
    std::uint32_t redoAvailable = 0;
    std::int32_t trackAreaLeft = 0;
    std::int32_t trackAreaTop = 0;
    std::int32_t trackAreaRight = 0;
    std::int32_t trackAreaBottom = 0;
    std::int32_t pitchBoxLock = 0;
    std::uint8_t fasterNavigation = 1;
    std::uint8_t playFollow = 0;
    // The progress box (ProgressBox.h). The title is written and drawn under
    // the UI lock; the rest is read by any thread without it.
    char progressTitle[102]{};
    std::atomic<float> progressFraction{0.0f};
    std::atomic<std::uint8_t> progressVisible{0};
    std::atomic<std::uint8_t> cancelPressed{0};

    // The current song's tempo, kept for readers off the UI thread (125 without a song).
    std::atomic<double> tempoCopy{125.0};
    // The current song is the track interface's own (no major plug-in holds it).
    bool ownsCurrentSong = false;
};

// The record, null outside start-up to exit.
[[nodiscard]] TrackInterface* trackInterface();
void setTrackInterface(TrackInterface* record);

// Main-window creation, after the plug-in system: the track-area rectangle,
// an empty current song when no major plug-in gives one. False when no song
// can be made.
[[nodiscard]] bool initTrackInterface();
// Exit: frees the clipboard, undo and own current songs.
void shutdownTrackInterface();
// Makes `song` current (its owner is the caller until now: the track
// interface takes it over and frees the previous own song); null only
// redraws. The song source follows.
void setCurrentSong(Song* song);
// The current song's tempo (0 without a song); setBpm changes it within [50, 200].
[[nodiscard]] double currentBpm();
double setBpm(double bpm);
