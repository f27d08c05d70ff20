#pragma once
// What the players ask of the window layer above them: message boxes, the
// UI refresh timer, the status label, the play-time display, the transport
// buttons and level meter, and the track interface's tempo. The shell
// installs its implementation once at start-up; without one (tests, tools)
// the players show nothing, no stream ticks, and the tempo is 125 BPM.

#include <cstdint>
#include <string_view>

class TimerListener;

class PlayerHost {
public:
    virtual ~PlayerHost() = default;

    // UI thread: an error box under "Marvane Alert" with string-table text `textId`.
    virtual void showAlert(std::uint32_t textId) = 0;
    // UI thread: registers / removes a listener of the 30 ms UI refresh
    // timer; removal waits for a tick in progress.
    virtual void addRefreshListener(TimerListener* listener) = 0;
    virtual void removeRefreshListener(TimerListener* listener) = 0;
    // UI thread: the status label (area 16).
    virtual void setStatusText(std::string_view text) = 0;
    // Refresh timer or UI thread: fills the play-time display (area 85) with
    // black, draws `text` right-aligned 2 pixels from its right edge in the
    // skin font and marks it for repaint. On the timer thread it runs inside
    // the timer's listener lock, which the UI thread waits for when a stream
    // stops: it must not wait for the UI lock (draw into the calling
    // thread's dirty region instead).
    virtual void showPlayTime(std::string_view text) = 0;
    // UI thread, after the song player stopped: redraw the main views, show
    // the Stop and Play buttons released, reset the level meter.
    virtual void songPlaybackStopped() = 0;
    // UI thread: the Loop button shows frame 2 when on, 0 when off, redrawn.
    virtual void showLoopButton(bool on) = 0;
    // Any thread: the song tempo of the track interface in BPM. The sample
    // preview's output thread asks for it every block, so it must not wait
    // for the UI lock (read a copy kept in an atomic).
    [[nodiscard]] virtual double songTempo() = 0;
};

// Installs (or, with null, removes) the implementation. Start-up and shut-down only.
void installPlayerHost(PlayerHost* host);
// The installed implementation, or null. Any thread.
[[nodiscard]] PlayerHost* playerHost();
