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
#include <mutex>

namespace {

// The first block holds two default chunks of the output.
constexpr std::uint32_t SOURCE_FRAMES = 8820;

BoxPreviewHost doNothingHost;
std::atomic<BoxPreviewHost*> installedHost{nullptr};
BoxPreviewState state;
BoxPreviewSource* theSource = nullptr;
// Read by the queries on any thread.
std::atomic<BoxPreviewPlayer*> thePlayer{nullptr};
// The mix-buffer length the player takes when made; 0 for the output's default.
std::uint32_t playerChunk = 0;

TimedItem* currentObject()
{
    EffectRecord* record = pluginSystem().currentEffect();
    return record ? static_cast<TimedItem*>(record->object) : nullptr;
}

BoxPreviewSource* ensureSource()
{
    if (!theSource)
        theSource = new BoxPreviewSource(std::max(SOURCE_FRAMES, playerChunk));
    return theSource;
}

BoxPreviewPlayer* ensurePlayer()
{
    if (!thePlayer.load()) {
        BoxPreviewSource* source = ensureSource();
        auto* player = new BoxPreviewPlayer(playerChunk, source);
        // The output asks for whole chunks: the block must hold one.
        if (source->capacity() < player->bufferFrames())
            source->resize(player->bufferFrames());
        source->setStream(player);
        thePlayer.store(player);
    }
    return thePlayer.load();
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

void deleteBoxPreview()
{
    BoxPreviewPlayer* player = thePlayer.exchange(nullptr);
    if (player && theSource)
        theSource->setStream(nullptr);
    delete player;
    delete theSource;
    theSource = nullptr;
}

void setBoxPreviewBufferFrames(std::uint32_t frames)
{
    playerChunk = frames;
    if (BoxPreviewPlayer* player = thePlayer.load()) {
        if (frames != player->bufferFrames())
            player->reopen(frames);
    } else if (theSource && theSource->capacity() < frames) {
        theSource->resize(frames);
    }
}

bool playBoxPreview()
{
    EffectRecord* record = pluginSystem().currentEffect();
    if (!record || !record->object)
        return false;
    PreviewRangeFn range = nullptr;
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
    if (!range)
        return false;
    BoxPreviewPlayer* player = ensurePlayer();
    BoxPreviewSource* source = ensureSource();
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
        host.setPreviewLoop(true);
        return true;
    }
    if (!record->transportAlways)
        return false;
    BoxPreviewSource* source = ensureSource();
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

void setBoxPreviewDrawnCursorColumn(std::int32_t column) { state.drawnCursorColumn.store(column); }
