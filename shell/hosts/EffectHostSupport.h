#pragma once
// What the effect host services share: the panel's object and its sample,
// the UI lock taken only where a service may take it, and the progress box
// of a long sample job.
//
// Threads: as the services (the thread that calls into an effect).

#include "core/TimedItem.h"
#include "engine/RenderLock.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "shell/controls/SkinUi.h"

#include <string_view>

namespace effecthostsupport {

// The object the current effect is bound to; null without one.
[[nodiscard]] inline TimedItem* panelItem()
{
    const EffectRecord* effect = pluginSystem().currentEffect();
    return effect != nullptr ? static_cast<TimedItem*>(effect->object) : nullptr;
}

[[nodiscard]] inline Sample* panelSample()
{
    TimedItem* item = panelItem();
    return item != nullptr ? item->sample : nullptr;
}

// The calling thread renders (or edits what is rendered): services that take
// the UI lock, stop players or render must refuse.
[[nodiscard]] inline bool rendering() { return RenderLock::heldByThisThread(); }

// Holds the UI lock for a scope (nothing without the skinned interface).
class UiLock {
public:
    UiLock() : skin(skinUi())
    {
        if (skin != nullptr)
            skin->lock.lock();
    }
    ~UiLock()
    {
        if (skin != nullptr)
            skin->lock.unlock();
    }
    UiLock(const UiLock&) = delete;
    UiLock& operator=(const UiLock&) = delete;

private:
    SkinUi* skin;
};

// The progress box with `title` and no Cancel, and this thread's sample
// read progress reported to it, for the guard's scope; then the box is
// hidden and the dirty regions are flushed. `show` false does nothing.
class ProgressScope {
public:
    ProgressScope(std::string_view title, bool show);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    // Sets the part done; true when the box's Cancel was pressed.
    [[nodiscard]] bool advance(float fraction) const;
    [[nodiscard]] bool shown() const { return active; }

private:
    bool active;
};

void flushDirtyRegions();

}  // namespace effecthostsupport
