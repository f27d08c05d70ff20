#pragma once
// "TimeControl": a tool of the effect panel (no audio processing, boxes
// only, never stored) that edits the beat count and tempo stored with the
// box's sample, each kept consistent with the other through the sample's
// duration, and hands the tempo to the song ("Transfer BPM").
//
// Threads: everything on the UI thread, inside the panel's callbacks; it
// reaches the host only through its record's services.
// Ownership: the control list belongs to the tool from init to destroy.

#include "engine/plugins/PluginInterface.h"

#include <cstdint>

class TimeControl {
public:
    // Control list indices.
    static constexpr int BEATS = 0;
    static constexpr int BPM = 2;
    static constexpr int TRANSFER = 4;
    static constexpr float MIN_BPM = 50.0f;
    static constexpr float MAX_BPM = 200.0f;

    // Fills the record; 0 when the control block cannot be allocated.
    static std::int32_t init(EffectRecord* record);
    static void open();
    static void destroy();
    // The controls' callbacks.
    static void beatsChanged();
    static void tempoChanged();
    static void transferTempo();
};
