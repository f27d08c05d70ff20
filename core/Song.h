#pragma once

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/TimelineView.h"
#include "core/Track.h"

#include <array>
#include <cstdint>
#include <string>

struct Sample;

// A major plug-in's song-length rule: given the end (seconds) of the box that
// ends last, fills `length` (a MusicalTime*, already set to the song's tempo
// and grid). The pointer type matches the plug-in interface's record.
using SongLengthCallback = void (*)(double lastEnd, void* length);

// The whole arrangement one major plug-in edits and the players render: 16
// tracks of sample boxes, the loop markers, play position, loop switch,
// master gain, visible track range, time-line view, grid, title, folder and
// tempo. A tempo change re-times the boxes: beat-anchored ones stay on their
// beats, second-anchored ones keep their place on the new time scale.
//
// Owned by whoever built it (song load, a major plug-in, the track
// interface's clipboard and undo songs); owns its tracks, which own their
// boxes. All operations run under the UI lock; the renderer reads the
// current song on the audio thread while edits are excluded. Calls up into
// the application go through SongHost, SongUndo and EffectChainHooks.
class Song {
public:
    static constexpr std::int32_t TRACK_COUNT = 16;
    static constexpr double MIN_BPM = 50.0;
    static constexpr double MAX_BPM = 200.0;
    static constexpr double DEFAULT_BPM = 125.0;
    static constexpr float DEFAULT_GRID = 8.0f;
    static constexpr std::int32_t DEFAULT_GAIN_Q15 = 16384;
    static constexpr double MIN_VIEW_WIDTH = 0.2;  // seconds
    // Beat-anchored starts snap to this grid before a tempo change.
    static constexpr double RETIME_GRID = 64.0;

    explicit Song(SongLengthCallback songLength = nullptr);
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
    ~Song();

    // Deletes every box and every track's effects, turns every track on,
    // resets gain, title, folder and hasFileName. Markers, play position,
    // loop switch, view, grid and tempo stay.
    void clear();
    // Changes the tempo within [50, 200] (anything else, or the same tempo,
    // changes nothing) and re-times markers, view, play position and boxes.
    // Returns the tempo afterwards. The caller recomputes the length.
    double setBpm(double newBpm);
    // Recomputes the song length from the boxes (through the callback when
    // given) and sets the view's limits and every track's extent.
    void updateLength(SongLengthCallback songLength = nullptr);
    // Sets the grid (subdivisions per beat); false, unchanged, for a grid
    // MusicalTime refuses.
    [[nodiscard]] bool setGrid(double newGrid);

    // Saves the undo state (insertion), then puts a new box of the sample at
    // start, as long as the sample's duration. Null for a track index out of
    // range or a box that cannot be inserted.
    SampleBox* addBox(const MusicalTime& start, std::int32_t track, Sample* sample);
    // With a selected box: saves the undo state of a deletion (which moves
    // the selected boxes out) and closes the current effect.
    void deleteSelection();
    // Deselects every box and track, releases the track select buttons,
    // closes the current effect; true when a box was deselected.
    bool deselectAll();
    // Selects every box, closes the current effect; true when any changed.
    bool selectAll();
    // The only selected item when exactly one box or track is selected.
    [[nodiscard]] TimedItem* singleSelection() const;
    [[nodiscard]] std::int32_t selectedBoxCount() const;
    [[nodiscard]] std::int32_t boxCount() const;
    // The selected box that starts first (ties: tracks in order, boxes in time order).
    [[nodiscard]] SampleBox* firstSelectedBox() const;

    std::int32_t trackCount = TRACK_COUNT;
    std::array<Track, TRACK_COUNT> tracks;
    MusicalTime leftMarker;
    MusicalTime rightMarker;
    std::int64_t playPosition = 0;  // frames at 44100 Hz
    bool loopOn = false;
    std::int32_t gainQ15 = DEFAULT_GAIN_Q15;
    Sample* poolMark = nullptr;  // set only while a song load replaces this song
    std::int32_t firstVisibleTrack = 0;
    std::int32_t lastVisibleTrack = TRACK_COUNT;
    TimelineView view;
    float grid = DEFAULT_GRID;
    std::string title;
    std::string folder;  // ends in '/' (empty without a program folder)
    bool hasFileName = false;
    double bpm = DEFAULT_BPM;

private:
    void resetIdentity();
    void setSelected(TimedItem& item, bool selected);
    static void closeCurrentEffect();
};
