#pragma once
// Where a row dragged from the sample tray or the file browser goes when it
// reaches the track area: the editor that owns the track area takes the
// sound over (then the rest of the drag is its own) or is handed it at the
// release. Without a target installed, the current major plug-in's
// dropOnMain and dropOnTray callbacks are used when it has them; with no
// major plug-in nothing takes the sound (a released sound still joins the
// pool).
//
// Threads: UI thread, under the UI lock. Ownership: the target is the
// installer's and must outlive its installation.

#include <cstdint>

class Sample;

struct TrayDropTarget {
    // Asked at every move over the track area until it answers true; the
    // sound is added to the pool whatever the answer.
    bool (*dragOver)(Sample* sample, std::int32_t x, std::int32_t y) = nullptr;
    // The row was released over the track area (the sound is in the pool).
    void (*dropped)(Sample* sample, std::int32_t x, std::int32_t y) = nullptr;
};

// Null restores the default (the current major plug-in's callbacks).
void setTrayDropTarget(const TrayDropTarget* target);
[[nodiscard]] const TrayDropTarget& trayDropTarget();
