#pragma once
// The interface's one clock: a timer thread that wakes every 30 ms at
// below-normal priority, runs its listeners (the playback streams' position
// ticks) under the listener lock only, and then its own tick: the play time
// those ticks noted, handed to the major plug-in under the UI lock, the
// auto-repeat of a held small control (CMD_CLICK_CONTROL with a left drag)
// and of a held scroll-bar part, the level meter while something plays, the
// information line's scrolling and the buttons' hover fades, then one flush
// of its dirty region.
//
// One static instance (uiRefreshTimer()), started by MainWindow::onCreate
// and stopped first by Application::exit.
//
// Threads: start/stop on the UI thread; onTick on the timer thread, taking
// the UI lock for the steps that touch the interface. Lock order: the UI
// lock, then animationLock, never the other way round; the fade list is
// changed (startHoverFade / endHoverFade) with the UI lock held. The repeat
// ids, the ticker pointer and the fade count are atomics, read without a
// lock, so a tick with nothing to do takes no lock and invalidates nothing.

#include "core/CriticalSection.h"
#include "core/TimerThread.h"
#include "shell/controls/HoverFades.h"

#include <atomic>
#include <cstdint>

class InfoTicker;

class UiRefreshTimer final : public TimerThread {
public:
    static constexpr std::uint32_t PERIOD_MS = 30;

    // Called under the UI lock for every button whose fade ended: clear its
    // hover fields (hoverShown too when it faded out) and redraw it, if it
    // still exists.
    using FadeFinishedHook = void (*)(std::int32_t controlId, bool outwards);
    // The millisecond clock the ticker steps by; tests install a fake one.
    using Clock = std::uint32_t (*)();

    ~UiRefreshTimer() override;

    // The small control held down for auto-repeat (0 none) and the owner area
    // of the held scroll-bar part (0 none).
    std::atomic<std::int32_t> repeatControl{0};
    std::atomic<std::int32_t> repeatSliderArea{0};
    CriticalSection animationLock;

    // Enters or renews a button in the fade list / takes it out; they take
    // animationLock themselves (call with the UI lock held, or none).
    void startHoverFade(std::int32_t controlId, const ui::Rect& rect, std::int32_t direction);
    void endHoverFade(std::int32_t controlId);
    [[nodiscard]] std::size_t hoverFadeCount() const { return fades.size(); }
    // A copy of a control's fade entry; false when it has none.
    [[nodiscard]] bool hoverFade(std::int32_t controlId, HoverFade* entry);

    void setFadeFinishedHook(FadeFinishedHook hook) { fadeFinished.store(hook); }
    // The information line the tick scrolls; null for none.
    void setTicker(InfoTicker* ticker) { this->ticker.store(ticker); }
    void setClock(Clock clock) { this->clock.store(clock); }

    // The periodic work once, on the calling thread (the timer's pass; tests).
    void tickNow() { onTick(); }

protected:
    void onTick() override;

private:
    HoverFades fades;
    std::atomic<FadeFinishedHook> fadeFinished{nullptr};
    std::atomic<InfoTicker*> ticker{nullptr};
    std::atomic<Clock> clock{nullptr};
};

[[nodiscard]] UiRefreshTimer& uiRefreshTimer();
[[nodiscard]] bool startUiRefreshTimer();
void stopUiRefreshTimer();
