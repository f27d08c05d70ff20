#pragma once
// The box preview's transport state shared by the UI thread (Play, Stop,
// the panel's paint), the preview's output thread (every block) and the
// refresh timer thread (the cursor): the audible position, the cursor
// columns, the effects switch the range function gave and the range function
// in use. Each field is an atomic: writers do not lock, readers take the
// latest value.

#include <atomic>
#include <cstdint>

// (start, end, effectsOn): the range to preview in seconds and whether a
// tool's preview runs the object's effect chain; the signature of an
// effect's previewRange. Writes nothing when there is nothing to preview.
using PreviewRangeFn = void (*)(double* start, double* end, std::uint32_t* effectsOn);

struct BoxPreviewState {
    // The preview position in seconds on the axis of the range.
    std::atomic<double> previewPosition{0.0};
    // The window column at which the panel draws the cursor.
    std::atomic<std::int32_t> cursorColumn{0};
    // The column the panel last drew the cursor at; 0 when none is drawn.
    std::atomic<std::int32_t> drawnCursorColumn{0};
    // Nonzero: a tool's preview renders the object with its effect chain.
    std::atomic<std::uint32_t> previewEffectsOn{0};
    std::atomic<PreviewRangeFn> previewRangeFn{nullptr};
    // The envelope panel's rectangle as the preview last started (a cursor
    // is drawn only with a width above 0).
    std::atomic<std::int32_t> panelLeft{0};
    std::atomic<std::int32_t> panelTop{0};
    std::atomic<std::int32_t> panelWidth{0};
    std::atomic<std::int32_t> panelHeight{0};
};

// The process-wide state. Any thread.
[[nodiscard]] BoxPreviewState& boxPreviewState();

// The three range functions of the preview; each reads the plug-in system's
// current effect and its object and writes nothing without them.
// Real-time effects: from one second before the object to its end, no chain.
void realTimePreviewRange(double* start, double* end, std::uint32_t* effectsOn);
// Tools that name an object: the whole object, no chain.
void objectPreviewRange(double* start, double* end, std::uint32_t* effectsOn);
