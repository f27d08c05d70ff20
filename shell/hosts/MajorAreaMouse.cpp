/*
 * Routes a mouse event to one of three plug-in callbacks by area number. The result only tells
 * whether the area is one of these three, not whether a callback ran.
 */
#include "shell/hosts/MajorAreaMouse.h"

#include "engine/plugins/PluginInterface.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/commands/MouseTracker.h"
#include "shell/dialogs/SongFileThreads.h"

namespace {
constexpr std::int32_t AREA_TRACKS = 2;
constexpr std::int32_t AREA_RULER = 3;
constexpr std::int32_t AREA_OVERVIEW = 6;
}  // namespace

bool passAreaMouseToMajor(std::int32_t areaId, std::int32_t event, std::int32_t x, std::int32_t y)
{
    if (areaId != AREA_TRACKS && areaId != AREA_RULER && areaId != AREA_OVERVIEW)
        return false;
    if (!isSongFileThreadIdle())
        return true;
    PluginSystem& system = pluginSystem();
    MajorPluginRecord* major = system.isSetUp() ? system.currentMajor() : nullptr;
    // With no current plug-in, or one that left the callback null, the event is dropped and the
    // area still counts as handled.
    if (major == nullptr)
        return true;
    if (areaId == AREA_TRACKS) {
        if (major->mouseMain != nullptr) {
            const MouseTracker* tracker = mouseTracker();
            // The callbacks take x, y, event, whereas this function receives event, x, y. Without
            // a tracker the key flags are 0.
            major->mouseMain(x, y, event, tracker != nullptr ? tracker->keyFlags() : 0);
        }
    } else if (areaId == AREA_OVERVIEW) {
        if (major->mouseOverview != nullptr)
            major->mouseOverview(x, y, event);
    } else if (major->mouseRuler != nullptr) {
        major->mouseRuler(x, y, event);
    }
    return true;
}
