/*
 * Repeats a held control and refreshes the level meter on the timer's ticks, taking the UI lock
 * separately for each step and flushing after both have let it go.
 */
#include "shell/UiRefreshTimer.h"

#include "core/Thread.h"
#include "engine/Players.h"
#include "shell/CommandDispatcher.h"
#include "shell/DirtyRegions.h"
#include "shell/ShellTrace.h"
#include "shell/SkinUi.h"

namespace {
constexpr std::uintptr_t EVENT_LEFT_DRAG = 2;
}

UiRefreshTimer::~UiRefreshTimer()
{
    // The thread must end before this class's members do, because onTick uses them; the base
    // destructor would be too late.
    stop();
    join();
}

UiRefreshTimer& uiRefreshTimer()
{
    static UiRefreshTimer timer;
    return timer;
}

bool startUiRefreshTimer()
{
    traceStep("startUiRefreshTimer");
    return uiRefreshTimer().start(UiRefreshTimer::PERIOD_MS, THREAD_PRIORITY_BELOW_NORMAL);
}

void stopUiRefreshTimer()
{
    traceStep("stopUiRefreshTimer");
    uiRefreshTimer().stop();
    // Waits for a running tick, which may itself be waiting for the UI lock, so the caller must
    // not hold that lock.
    uiRefreshTimer().join();
}

void UiRefreshTimer::onTick()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    bool changed = false;
    // One load serves both test and use, so a release in between cannot send control 0.
    if (const std::int32_t control = repeatControl.load(); control != 0) {
        changed = true;
        CriticalSectionLock guard(skin->lock);
        dispatchCommand(CMD_CLICK_CONTROL, EVENT_LEFT_DRAG, std::uintptr_t(control));
    }
    if (isPlaying()) {
        changed = true;
        CriticalSectionLock guard(skin->lock);
        skin->meterUpdate = 1;
        skin->invalidateArea(AREA_ID_LEVEL_METER);
    }
    // A tick with nothing to do invalidates nothing.
    if (DirtyRegions* regions = dirtyRegions(); regions != nullptr && changed)
        (void)regions->flush();
}
