#pragma once
// The interface's one clock: a timer thread that wakes every 30 ms at
// below-normal priority, runs its listeners (the playback streams' position
// ticks) and then its own tick: the auto-repeat of a held control, the level
// meter while something plays, then one flush of its dirty region.
//
// One static instance (uiRefreshTimer()), started by MainWindow::onCreate
// and stopped first by Application::exit.
//
// Threads: start/stop on the UI thread; onTick on the timer thread, taking
// the UI lock for the steps that touch the interface (UI lock first, then
// animationLock, never the other way round).
//
// Still to come with the skinned interface: the scroll-bar auto-repeat, the
// information line and the hover fades (animationLock guards their list).

#include "core/CriticalSection.h"
#include "core/TimerThread.h"

#include <atomic>
#include <cstdint>

class UiRefreshTimer final : public TimerThread {
public:
    static constexpr std::uint32_t PERIOD_MS = 30;

    ~UiRefreshTimer() override;

    // The small control held down for auto-repeat (0 none) and the owner area
    // of the held scroll-bar part (0 none).
    std::atomic<std::int32_t> repeatControl{0};
    std::atomic<std::int32_t> repeatSliderArea{0};
    CriticalSection animationLock;

protected:
    void onTick() override;
};

[[nodiscard]] UiRefreshTimer& uiRefreshTimer();
[[nodiscard]] bool startUiRefreshTimer();
void stopUiRefreshTimer();
