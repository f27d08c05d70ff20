/*
 * Owns the preview's source and player and turns the panel's buttons into calls on them.
 * playBoxPreview picks a range function from the current effect's record, has the source read its
 * markers, seeks to the left one, stores the panel's rectangle and starts the player. From then on
 * the player's ticks and the panel's paint exchange position and cursor columns through the shared
 * state, which the queries at the end read. createBoxPreview must have run before anything can
 * play.
 */
#include "engine/BoxPreview.h"

#include "core/TimedItem.h"
#include "engine/BoxPreviewHost.h"
#include "engine/BoxPreviewPlayer.h"
#include "engine/BoxPreviewSource.h"
#include "engine/BoxPreviewState.h"
#include "engine/FrameTime.h"
#include "engine/RenderLock.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/PluginSystem.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The first block holds two default chunks of the output.
constexpr std::uint32_t SOURCE_FRAMES = 8820;

BoxPreviewHost doNothingHost;
std::atomic<BoxPreviewHost*> installedHost{nullptr};
BoxPreviewState state;
// A plain pointer for the UI thread; the queries open to any thread use thePlayer or the state
// instead.
BoxPreviewSource* theSource = nullptr;
// Read by the queries on any thread.
std::atomic<BoxPreviewPlayer*> thePlayer{nullptr};

TimedItem* currentObject()
{
    EffectRecord* record = pluginSystem().currentEffect();
    return record ? static_cast<TimedItem*>(record->object) : nullptr;
}

}  // namespace

void installBoxPreviewHost(BoxPreviewHost* host) { installedHost.store(host); }

BoxPreviewHost& boxPreviewHost()
{
    BoxPreviewHost* host = installedHost.load();
    return host ? *host : doNothingHost;
}

BoxPreviewState& boxPreviewState() { return state; }

void realTimePreviewRange(double* start, double* end, std::uint32_t* effectsOn)
{
    // Without an object the outputs stay untouched, so the caller must have set them. A 4-second
    // object gives -1 to 4, one second more in front than objectPreviewRange.
    const TimedItem* object = currentObject();
    if (!object)
        return;
    *start = -1.0;
    *end = object->lengthSeconds();
    *effectsOn = 0;
}

void objectPreviewRange(double* start, double* end, std::uint32_t* effectsOn)
{
    const TimedItem* object = currentObject();
    if (!object)
        return;
    *start = 0.0;
    *end = object->lengthSeconds();
    *effectsOn = 0;
}

BoxPreviewSource* boxPreviewSource() { return theSource; }
BoxPreviewPlayer* boxPreviewPlayer() { return thePlayer.load(); }

bool createBoxPreview()
{
    if (thePlayer.load())
        return true;
    auto source = std::make_unique<BoxPreviewSource>(SOURCE_FRAMES);
    // A different capacity means the block was not allocated; the source is freed on return.
    if (source->capacity() != SOURCE_FRAMES)
        return false;
    // Chunk 0: the output's default chunk until the settings give the mix-buffer length.
    auto* player = new BoxPreviewPlayer(0, source.get());
    // The output asks for whole chunks: the block must hold one.
    if (source->capacity() < player->bufferFrames())
        source->resize(player->bufferFrames());
    source->setStream(player);
    theSource = source.release();
    // Published last, so a thread that sees the player finds it fully built.
    thePlayer.store(player);
    return true;
}

void deleteBoxPreview()
{
    // Cleared before the deletion, so that queries made from now on find no player.
    BoxPreviewPlayer* player = thePlayer.exchange(nullptr);
    if (player && theSource)
        theSource->setStream(nullptr);
    // The player goes before the source, because its output thread renders from the source until
    // the destructor ends it.
    delete player;
    delete theSource;
    theSource = nullptr;
}

void setBoxPreviewBufferFrames(std::uint32_t frames)
{
    // Reopening also resizes the source's block.
    if (BoxPreviewPlayer* player = thePlayer.load(); player && frames != player->bufferFrames())
        player->reopen(frames);
}

bool playBoxPreview()
{
    EffectRecord* record = pluginSystem().currentEffect();
    if (!record || !record->object)
        return false;
    PreviewRangeFn range = nullptr;
    // previewObject takes precedence over the record's own previewRange, and its refusal cancels
    // the preview. The real-time case comes last and overrides both. With neither flag set the
    // range stays null and nothing starts.
    if (record->transportAlways) {
        if (record->previewObject) {
            if (!record->previewObject())
                return false;
            range = objectPreviewRange;
        } else if (record->previewRange) {
            range = record->previewRange;
        }
    }
    if (record->realTime) {
        boxPreviewHost().activatePanelInstance();
        range = realTimePreviewRange;
    }
    BoxPreviewPlayer* player = thePlayer.load();
    BoxPreviewSource* source = theSource;
    if (!range || !player || !source)
        return false;
    {
        // A playing preview renders with these: its next block sees all of
        // them or none.
        std::scoped_lock guard(RenderLock::instance());
        state.previewRangeFn.store(range);
        player->setSource(source);
        source->readRange();
        // An empty or inverted range plays nothing.
        if (source->markerSamples(0) >= source->markerSamples(1))
            return false;
        source->seek(source->markerSamples(0));
    }
    std::int32_t left = 0, top = 0, width = 0, height = 0;
    if (!boxPreviewHost().envelopePanelRect(left, top, width, height))
        width = height = 0;
    // Stored before the start so that the first tick already has the rectangle. A zero size turns
    // the cursor off, while the position is still tracked.
    state.panelLeft.store(left);
    state.panelTop.store(top);
    state.panelWidth.store(width);
    state.panelHeight.store(height);
    return player->start();
}

void stopBoxPreview()
{
    if (BoxPreviewPlayer* player = thePlayer.load())
        player->stop();
}

bool isBoxPreviewPlaying()
{
    const BoxPreviewPlayer* player = thePlayer.load();
    return player && player->isPlaying();
}

bool toggleBoxPreviewLoop()
{
    EffectRecord* record = pluginSystem().currentEffect();
    if (!record)
        return false;
    BoxPreviewHost& host = boxPreviewHost();
    if (record->realTime) {
        if (!record->loopPreview)
            return false;
        // For a real-time effect the button switches the panel between the
        // envelopes and the effect's own drawing; the source keeps its loop.
        if (countKnobs(record) > 0) {
            const bool on = !host.previewLoop();
            host.setPreviewLoop(on);
            host.repaintEnvelopePanel();
            return on;
        }
        // Without knobs there are no envelopes to switch back to, so the flag is only ever set and
        // repeated presses return true.
        host.setPreviewLoop(true);
        return true;
    }
    if (!record->transportAlways)
        return false;
    BoxPreviewSource* source = theSource;
    if (!source)
        return false;
    source->setLoop(!source->isLoop());
    return source->isLoop();
}

bool boxPreviewLooping()
{
    BoxPreviewSource* source = boxPreviewSource();
    return source != nullptr && source->isLoop();
}

bool boxPreviewPlaying() { return isBoxPreviewPlaying(); }

double boxPreviewPosition() { return state.previewPosition.load(); }

void stopBoxPreviewPlayer() { stopBoxPreview(); }

std::int32_t boxPreviewCursorColumn() { return state.cursorColumn.load(); }

// The next tick takes this column, has it repainted and resets it to 0.
void setBoxPreviewDrawnCursorColumn(std::int32_t column) { state.drawnCursorColumn.store(column); }
