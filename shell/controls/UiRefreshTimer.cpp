#include "shell/controls/UiRefreshTimer.h"

#include "core/Thread.h"
#include "engine/BoxPreview.h"
#include "engine/Players.h"
#include "platform/window/WindowLayer.h"
#include "shell/commands/ApplicationServices.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/controls/InfoTicker.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"

#include <vector>

namespace {
constexpr std::uintptr_t EVENT_LEFT_DRAG = 2;

void addDirty(const ui::Rect& rect)
{
    if (DirtyRegions* regions = dirtyRegions())
        regions->addRect(rect);
}
}  // namespace

UiRefreshTimer::~UiRefreshTimer()
{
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
    uiRefreshTimer().join();
}

void UiRefreshTimer::startHoverFade(std::int32_t controlId, const ui::Rect& rect, std::int32_t direction)
{
    CriticalSectionLock guard(animationLock);
    fades.start(controlId, rect, direction);
}

void UiRefreshTimer::endHoverFade(std::int32_t controlId)
{
    CriticalSectionLock guard(animationLock);
    fades.end(controlId);
}

bool UiRefreshTimer::hoverFade(std::int32_t controlId, HoverFade* entry)
{
    CriticalSectionLock guard(animationLock);
    const HoverFade* found = fades.find(controlId);
    if (found == nullptr)
        return false;
    *entry = *found;
    return true;
}

void UiRefreshTimer::onTick()
{
    SkinUi* skin = skinUi();
    if (skin == nullptr)
        return;
    // A held control or scroll-bar part repeats its edit: not while a song
    // file thread reads or fills the song (the start of one ends the hold).
    if (const std::int32_t control = repeatControl.load(); control != 0) {
        CriticalSectionLock guard(skin->lock);
        if (isSongFileThreadIdle())
            dispatchCommand(CMD_CLICK_CONTROL, EVENT_LEFT_DRAG, std::uintptr_t(control));
    }
    if (const std::int32_t area = repeatSliderArea.load(); area != 0) {
        CriticalSectionLock guard(skin->lock);
        if (Slider* slider = Slider::findForArea(area); slider != nullptr && isSongFileThreadIdle())
            Slider::onMouse(slider, 2, 0, 0);
    }
    if (isPlaying() || isBoxPreviewPlaying()) {
        CriticalSectionLock guard(skin->lock);
        skin->meterUpdate = 1;
        skin->invalidateArea(AREA_ID_LEVEL_METER);
    }
    if (InfoTicker* line = ticker.load()) {
        const Clock now = clock.load();
        if (line->tick(now != nullptr ? now() : ui::tickCount()))
            if (const SkinRect* r = line->rect())
                addDirty(ui::Rect{r->left, r->top, r->right, r->bottom});
    }
    // Fades: the UI lock first (the finished buttons' lookup needs it), then
    // animationLock; an empty list takes neither.
    if (fades.size() != 0) {
        CriticalSectionLock uiGuard(skin->lock);
        std::vector<ui::Rect> dirty;
        std::vector<HoverFades::Finished> finished;
        {
            CriticalSectionLock fadeGuard(animationLock);
            finished = fades.advance(dirty);
        }
        for (const ui::Rect& rect : dirty)
            addDirty(rect);
        if (const FadeFinishedHook hook = fadeFinished.load())
            for (const HoverFades::Finished& f : finished)
                hook(f.controlId, f.outwards);
    }
    // The play time the stream's tick noted reaches the major plug-in here,
    // outside the listener lock, so Play and Stop (UI lock, then listener
    // lock) never meet the opposite order.
    if (double seconds = 0.0; takeTickedPlayTime(&seconds)) {
        CriticalSectionLock guard(skin->lock);
        deliverPlayTime(seconds);
    }
    // The listeners (the play-time display) add to this thread's region too;
    // a tick that added nothing invalidates nothing.
    if (DirtyRegions* regions = dirtyRegions(); regions != nullptr && regions->hasPending())
        (void)regions->flush();
}
