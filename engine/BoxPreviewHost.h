#pragma once
// What the box preview asks of the window layer above it: the effect panel's
// instance switch and loop flag, repainting the envelope panel (area 7) and
// the preview's transport buttons, the cursor column, and posting mStop when
// a range ends. The shell installs its implementation at start-up; without
// one (tests, tools) every step does nothing and the panel's rectangle is
// unknown, so no cursor is drawn.
//
// Threads: as each function says. Ownership: the installer keeps the object
// alive until it installs null again.

#include <cstdint>

class BoxPreviewHost {
public:
    virtual ~BoxPreviewHost() = default;

    // UI thread, under the UI lock: a real-time preview starts; the panel's
    // instance is switched on with a cleared private state.
    virtual void activatePanelInstance() {}
    // UI thread: the panel's preview loop flag (envelopes hidden while on).
    [[nodiscard]] virtual bool previewLoop() { return false; }
    virtual void setPreviewLoop(bool on) { (void)on; }
    // UI thread: the envelope panel is repainted.
    virtual void repaintEnvelopePanel() {}
    // UI thread, after the player stopped: mPlay and mStop are shown
    // released, the envelope panel is repainted (the cursor goes).
    virtual void previewStopped() {}
    // Output thread, under the render lock: mStop is posted to the main
    // window. Must neither wait nor take the UI lock.
    virtual void postPreviewStop() {}
    // UI thread: the envelope panel's rectangle in window columns and rows;
    // false when there is none.
    [[nodiscard]] virtual bool envelopePanelRect(std::int32_t& left, std::int32_t& top, std::int32_t& width,
                                                 std::int32_t& height)
    {
        (void)left;
        (void)top;
        (void)width;
        (void)height;
        return false;
    }
    // Refresh timer thread: the one-pixel column at x, rows [top, top +
    // height), joins the calling thread's dirty region. Must not wait for the
    // UI lock.
    virtual void invalidateColumn(std::int32_t x, std::int32_t top, std::int32_t height)
    {
        (void)x;
        (void)top;
        (void)height;
    }
};

// Installs (or, with null, removes) the implementation. Start-up and shut-down only.
void installBoxPreviewHost(BoxPreviewHost* host);
// The installed implementation, or one that does nothing. Any thread.
[[nodiscard]] BoxPreviewHost& boxPreviewHost();
