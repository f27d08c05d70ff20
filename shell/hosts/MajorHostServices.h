#pragma once
// The host side of a major plug-in: fills its 80-slot HostServiceTable and
// the three area rectangles before its init, passes user-interface events to
// the current major plug-in, and keeps the two options it reads.
//
// Threads: the UI thread (commands and paint under the UI lock).
// Ownership: the table points at functions of the host; the record is the
// plug-in system's.

#include "engine/plugins/PluginInterface.h"

#include <cstdint>

class Song;
struct SkinArea;
struct SkinControl;

// Writes every service slot this host provides (the drawing slots 12 and
// 17 to 20 are left as they are), then mainRect (area 2), overviewRect
// (area 6) and rulerRect (area 3) with their sizes.
void fillHostServiceTable(MajorPluginRecord* record);

// Passes a control or area event to the current major plug-in: a control of
// group 6 to onControl, any other control to onCommand (its id), an area to
// onArea. Nothing without a current major plug-in or while a song file
// thread runs. The second, fourth and fifth arguments are ignored.
void notifyMajorPlugin(SkinControl* control, std::uint32_t, SkinArea* area, std::uint32_t, std::uint32_t,
                       std::int32_t event);

// Settings: store the option in the track interface and tell the current
// major plug-in (optionsChanged).
void setFasterNavigation(std::uint8_t on);
void setPlayFollow(std::uint8_t on);

// The registered major plug-in whose own song is `song`, or null.
[[nodiscard]] MajorPluginRecord* majorPluginOfSong(const Song* song);
