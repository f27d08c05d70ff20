#pragma once

#include <cstdint>
#include <string>

class Song;
class TimedItem;
class Track;
struct Sample;

// What a song asks of the application around it: the track render sources,
// the selection's interface side, the track select buttons, the player's
// position, the track area's columns and the program folder. The shell
// installs its implementation once at start-up.
//
// Without one (tests, tools) a song does only its own part: tracks have no
// render source, selection changes only the items' flags, the play position
// is set on the song alone, the view spans the columns 0 to 1 and the song
// folder is empty.
class SongHost {
public:
    virtual ~SongHost() = default;

    // Makes the track's render source (a sample of the track kind) and sets
    // it up; null when it cannot be made.
    virtual Sample* createTrackSource(Track& track, std::int32_t index) = 0;
    // Sets the track's render source up again after the song length changed.
    virtual void refreshTrackSource(Track& track, std::int32_t index) = 0;
    // Frees a render source made by createTrackSource.
    virtual void destroyTrackSource(Sample* source) = 0;

    // An item's `selected` flag was just changed by the song (the interface
    // moves the keyboard focus to the track area).
    virtual void itemSelectionChanged(TimedItem& item) = 0;
    // Shows track select button `index` (control 1500 + index) released and
    // redraws it.
    virtual void releaseTrackButton(std::int32_t index) = 0;

    // Moves the song's play position (the players push a marker for it and
    // the time display follows).
    virtual void setPlayPosition(Song& song, std::int64_t frames) = 0;

    // The horizontal extent of the track area (skin area 2): left column and
    // left + width.
    virtual void trackAreaColumns(std::int32_t& left, std::int32_t& right) const = 0;
    // The program folder, without a trailing '/'.
    [[nodiscard]] virtual std::string programFolder() const = 0;
};

// Installs (or, with null, removes) the implementation. Start-up and shut-down only.
void installSongHost(SongHost* host);
// The installed implementation, or null. Any thread.
[[nodiscard]] SongHost* songHost();
