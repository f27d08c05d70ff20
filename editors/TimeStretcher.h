#pragma once
// "TimeStretcher": a tool of the effect panel (no audio processing, boxes
// only, never stored, dropped from the box when the panel closes) that makes
// a stretched copy of the box's sample so that a loop recorded at one tempo
// plays at another without a change of pitch. "From BPM" starts at the
// sample's tempo, "To BPM" at the song's, each from half to double; "Stretch"
// replaces the box's sample by one trunc(frames x from / to) frames long.
//
// Threads: everything on the UI thread, inside the panel's callbacks. It
// reaches the host only through its record's services; the progress of a
// stretch goes to the hooks given to setProgress (none by default).
// Ownership: the control list belongs to the tool from init to destroy.

#include "engine/effects/TimeStretch.h"
#include "engine/plugins/PluginInterface.h"

#include <cstdint>

class TimeStretcher {
public:
    // Control list indices.
    static constexpr int FROM_BPM = 0;
    static constexpr int TO_BPM = 2;
    static constexpr int STRETCH = 4;

    // Fills the record; 0 when the control block cannot be allocated.
    static std::int32_t init(EffectRecord* record);
    static void open();
    static void destroy();
    // The "Stretch" button.
    static void stretch();

    // What shows the "Stretching" progress (the window's progress box).
    static void setProgress(const timestretch::Progress& progress);
};
