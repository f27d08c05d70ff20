#pragma once
// The shell's view of the song being worked on: which Song is current, the
// songs of the box clipboard and the undo level, the track area's window
// rectangle, two option bytes and the progress box's state.
//
// One record in the start-up block; reached through trackInterface().
// Threads: UI thread, and the song file threads under the UI lock; the
// tempo copy is read by any thread (the sample preview's output thread).
// Ownership: the current song is the current major plug-in's song; while
// there is none (no editor is registered) the track interface owns it. Either
// way the previous current song is destroyed by setCurrentSong.
// The track buttons, the song scroll bars and the track sources live in
// TrackButtons, TrackScrollBars and TrackSource.

#include "platform/window/Region.h"

#include <atomic>
#include <cstdint>

class Song;
class TimedItem;
struct PixelView;
struct MajorPluginRecord;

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
// Makes `song` current (its owner is the caller until now): it becomes the
// current major plug-in's song (or the interface's own), the song source,
// knobs, Loop button, scroll bars and track buttons follow, and the previous
// song is cleared, its samples released up to its pool mark, and destroyed.
// Null only closes the effect and redraws.
void setCurrentSong(Song* song);
// A major plug-in becomes current: its song becomes the current song (none
// for a plug-in without one; the interface's own song, if it had one, is
// freed). Before the plug-in's activate, from the plug-in system's hooks.
void adoptMajorPluginSong(MajorPluginRecord& current);
// The tempo knob, the Loop control and the Gain knob show the current song.
void showSongOnMainControls();
// The current song's tempo (0 without a song); setBpm changes it within
// [50, 200] and returns the tempo in force; the knob and display follow.
[[nodiscard]] double currentBpm();
double setBpm(double bpm);
// The Gain knob: the current song's master gain (Q15), under the render lock.
void setSongGain(std::int32_t gainQ15);
// The tempo display: the current tempo rounded to a whole number, drawn
// with the LED digits into area 5 (nothing without a song).
[[nodiscard]] std::uint32_t bpmDisplayValue();
void drawBpmDisplay(PixelView& dest);

// The New command after the user confirmed: the current major plug-in clears
// its song (nothing without one); clipboard, undo and unused samples go.
void newSong();

// Track buttons beside the visible track rows: on/off 1532 + i, select 1500 + i.
void buildTrackOnoffButtons();
void buildTrackSelectButtons();
void removeTrackOnoffButtons();
void removeTrackSelectButtons();
// Sets the frames of the existing buttons of every track of `song` and redraws them.
void updateTrackButtons(Song* song);
// Inverts the on/off state of every track of the current song except `track`.
void toggleOtherTracks(std::int32_t track);
// Turns a track of the current song on (non-zero) or off.
void setTrackOn(std::int32_t track, std::uint8_t on);

// Selection of a box or track; both give the key focus to the track area.
void selectBox(TimedItem* item);
void deselectBox(TimedItem* item);
