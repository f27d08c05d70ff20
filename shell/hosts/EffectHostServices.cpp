/*
 * Gives effects their way back into the shell: a record is filled with function pointers, and each
 * call through them is checked before it reaches the effect panel, the sample pool, the tempo or
 * the UI lock. Calls about beats and tempo of a sample work on whatever the panel is bound to at
 * that moment, so their result can change when the panel switches. Services that change shell
 * state refuse on a thread holding the render lock, and a per-thread count keeps refused lock
 * calls paired with their unlocks.
 */
#include "shell/hosts/EffectHostServices.h"

#include "core/TimedItem.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/hosts/EffectHostSupport.h"
#include "shell/effects/EffectPanel.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"

#include <cmath>

namespace {

constexpr std::int32_t AREA_ID_CONTROL_AREA = 8;
// The readout picture, whose size is that of every readout.
constexpr std::int32_t AREA_ID_READOUT_IMAGE = 12;
constexpr std::int32_t READOUT_WIDTH = 28;
constexpr std::int32_t READOUT_HEIGHT = 13;

// The levels of lockUi a render callback asked for and did not get: their
// unlockUi calls release nothing.
thread_local int refusedUiLocks = 0;

// Compares addresses only and does not read through `control`, so a pointer that is not in the
// current effect's list is simply not found.
bool belongsToCurrentEffect(const ControlRecord* control)
{
    const EffectRecord* effect = pluginSystem().currentEffect();
    if (effect == nullptr)
        return false;
    // Plug-in lists are checked for cycles at registration; the bound still
    // keeps a broken list from hanging the UI thread.
    int guard = 0;
    for (const ControlRecord* c = effect->controls; c != nullptr && guard < 4096; c = c->next, ++guard)
        if (c == control)
            return true;
    return false;
}

}  // namespace

namespace effecthost {

void redrawEffectControl(ControlRecord* control)
{
    SkinUi* skin = skinUi();
    DirtyRegions* regions = dirtyRegions();
    // Membership is tested last but before any field of the control is read.
    if (control == nullptr || skin == nullptr || regions == nullptr || !belongsToCurrentEffect(control))
        return;
    ui::Rect origin{0, 0, 0, 0};
    (void)skin->areaRect(AREA_ID_CONTROL_AREA, origin);
    std::int32_t width = 0;
    std::int32_t height = 0;
    // These two types carry their own size, while a readout takes the size of its picture; other
    // types are not redrawn from here.
    if (control->type == CONTROL_CUSTOM_AREA || control->type == CONTROL_PUSH_BUTTON) {
        width = control->width;
        height = control->height;
    } else if (control->type == CONTROL_READOUT) {
        ui::Rect picture{0, 0, READOUT_WIDTH, READOUT_HEIGHT};
        (void)skin->areaRect(AREA_ID_READOUT_IMAGE, picture);
        width = picture.width();
        height = picture.height();
    } else {
        return;
    }
    // Control positions are relative to the control area. With the area at (100, 50), a 28 by 13
    // readout at (10, 20) marks the rectangle from (110, 70) to (138, 83).
    const std::int32_t left = origin.left + control->x;
    const std::int32_t top = origin.top + control->y;
    regions->addRect(ui::Rect{left, top, left + width, top + height});
}

std::int32_t isSampleReadable(void* sample)
{
    return sample != nullptr && Sample::isReadable(static_cast<Sample*>(sample)) ? 1 : 0;
}

void selectEffectByName(const char* name)
{
    // A null name would be read as a string by the panel.
    if (name == nullptr || effecthostsupport::rendering())
        return;
    ::selectEffectByName(name);
}

std::int32_t isTrackObject(void* object)
{
    // The pointer is cast without a check of what it points to, so anything but null must be a
    // TimedItem.
    return object != nullptr && static_cast<TimedItem*>(object)->isTrack() ? 1 : 0;
}

std::int32_t sampleBeats()
{
    Sample* s = effecthostsupport::panelSample();
    // Zero stands for no bound object, no sample or a sample without this function, so callers
    // must not divide by it unchecked.
    return s != nullptr && s->functions.getBeats != nullptr ? s->functions.getBeats(s) : 0;
}

void setSampleBeats(std::int32_t beats)
{
    if (Sample* s = effecthostsupport::panelSample(); s != nullptr && s->functions.setBeats != nullptr)
        s->functions.setBeats(s, beats);
}

double sampleBpm()
{
    Sample* s = effecthostsupport::panelSample();
    return s != nullptr && s->functions.getBpm != nullptr ? s->functions.getBpm(s) : 0.0;
}

void setSampleBpm(double bpm)
{
    if (Sample* s = effecthostsupport::panelSample(); s != nullptr && s->functions.setBpm != nullptr)
        s->functions.setBpm(s, bpm);
}

double songBpm() { return currentBpm(); }

double setBpm(double bpm)
{
    // While rendering, the tempo stays as it is and the caller gets the current one back.
    if (effecthostsupport::rendering())
        return currentBpm();
    effecthostsupport::UiLock lock;
    return ::setBpm(bpm);
}

void addSampleToPool(void* sample)
{
    SamplePool* pool = SamplePool::instance();
    // The refusal comes before the lock, because a thread that holds the render lock must not wait
    // for the UI lock.
    if (sample == nullptr || pool == nullptr || effecthostsupport::rendering())
        return;
    effecthostsupport::UiLock lock;
    pool->append(static_cast<Sample*>(sample));
    // The trays are laid out under the same lock as the pool change, so no other holder of the
    // lock finds them out of step.
    relayoutTrays();
}

void removeSampleFromPool(void* sample)
{
    SamplePool* pool = SamplePool::instance();
    if (sample == nullptr || pool == nullptr || effecthostsupport::rendering())
        return;
    effecthostsupport::UiLock lock;
    pool->unlink(static_cast<Sample*>(sample));
    relayoutTrays();
}

MajorPluginRecord* currentMajorPlugin() { return pluginSystem().currentMajor(); }

void lockUi()
{
    // A render callback runs under the render lock; taking the UI lock there
    // would reverse the lock order and can deadlock with the UI thread.
    if (RenderLock::heldByThisThread()) {
        // The caller is not told of the refusal and will still call unlockUi, so the level is
        // counted for that call to use up.
        ++refusedUiLocks;
        return;
    }
    if (SkinUi* skin = skinUi())
        skin->lock.lock();
}

void unlockUi()
{
    // Refused levels go first, as they are the innermost. With one lock held from before rendering
    // and one refused inside it, the first unlock takes the count from 1 to 0 and the second
    // releases the real lock.
    if (refusedUiLocks > 0) {
        --refusedUiLocks;
        return;
    }
    if (SkinUi* skin = skinUi())
        skin->lock.unlock();
}

bool validSampleBuffer(const SampleBufferRecord* buffer)
{
    if (buffer == nullptr || buffer->data == nullptr)
        return false;
    // The upper limit keeps the rate within a signed 32-bit integer.
    if (buffer->rate < 1 || buffer->rate > 0x7FFFFFFFu)
        return false;
    if (buffer->bits != 8 && buffer->bits != 16)
        return false;
    if (buffer->channels != 1 && buffer->channels != 2)
        return false;
    if (buffer->frames < 1)
        return false;
    // The product is formed in 64 bits because it could wrap in 32. In 16-bit stereo a frame takes
    // 4 bytes, so 0x3FFFFFFF frames give 0xFFFFFFFC bytes and pass, while one frame more gives
    // 0x100000000 and is refused.
    const std::uint64_t bytes =
        std::uint64_t(buffer->frames) * std::uint64_t(buffer->channels) * std::uint64_t(buffer->bits / 8);
    return bytes <= 0xFFFFFFFFu;
}

}  // namespace effecthost

void fillEffectHostServices(EffectRecord& record)
{
    using namespace effecthost;
    record.addSampleFromData = addSampleFromData;
    record.releaseSampleLocked = releaseSampleLocked;
    record.readBoxAudio = readBoxAudio;
    record.replaceBoxSample = replaceBoxSample;
    record.redrawEffectControl = redrawEffectControl;
    record.isSampleReadable = isSampleReadable;
    // The qualifier is needed: the shell's global function of the same name is visible here too,
    // and it lacks the null and render checks.
    record.selectEffectByName = effecthost::selectEffectByName;
    record.isTrackObject = isTrackObject;
    record.renameSample = renameSample;
    record.sampleBeats = sampleBeats;
    record.setSampleBeats = setSampleBeats;
    record.sampleBpm = sampleBpm;
    record.setSampleBpm = setSampleBpm;
    record.songBpm = songBpm;
    record.setBpm = effecthost::setBpm;
    record.addSampleToPool = addSampleToPool;
    record.removeSampleFromPool = removeSampleFromPool;
    record.createMemorySample = createMemorySample;
    record.currentMajorPlugin = currentMajorPlugin;
    record.destroyEffectList = ::destroyEffectList;
    record.copyEffectList = ::copyEffectList;
    record.lockUi = effecthost::lockUi;
    record.unlockUi = effecthost::unlockUi;
}
