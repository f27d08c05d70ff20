#include "engine/BoxPreviewSource.h"

#include "core/BlockLoops.h"
#include "core/Saturate.h"
#include "core/TimedItem.h"
#include "core/Track.h"
#include "engine/BoxPreviewHost.h"
#include "engine/BoxPreviewState.h"
#include "engine/DenormalGuard.h"
#include "engine/FrameTime.h"
#include "engine/PlaybackStream.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t STEREO_FRAME_BYTES = 8;  // 2 channels of 32 bits

void silence(std::int32_t* out, std::int64_t frames)
{
    if (out && frames > 0)
        std::memset(out, 0, std::size_t(frames) * STEREO_FRAME_BYTES);
}

// Mono frames at the start of `out` become stereo ones.
void widenToStereo(std::int32_t* out, std::int32_t frames)
{
    if (frames > 0)
        blockloops::monoToStereoInPlace(out, std::size_t(frames));
}

// The sample's channels when it can be read at all, else 0.
std::int32_t readableChannels(const Sample* sample)
{
    if (!sample || !sample->functions.readFrames || !sample->functions.getDuration ||
        !sample->functions.getChannels || !sample->functions.getFrameCount)
        return 0;
    auto* s = const_cast<Sample*>(sample);
    const std::int32_t channels = sample->functions.getChannels(s);
    if ((channels != 1 && channels != 2) || sample->functions.getFrameCount(s) <= 0)
        return 0;
    return channels;
}

// Frames [start, end) of the sample, counted at 44100 Hz, as `frames` stereo
// frames. The preview reads through the secondary handle under the sample's
// lock: the song player's output thread owns the primary one, and both may
// play the same sample at once. False (and silence) when nothing came.
bool readStereo(Sample* sample, std::int32_t start, std::int32_t end, std::int32_t* out, std::int32_t frames)
{
    const std::int32_t channels = readableChannels(sample);
    if (channels == 0 || start < 0 || end < start) {
        silence(out, frames);
        return false;
    }
    SampleReadRequest request;
    request.data = out;
    request.frames = frames;
    request.rate = ENGINE_RATE;
    request.channels = channels;
    request.bits = 32;
    request.source = SAMPLE_READ_SECONDARY;
    if (sample->functions.readFrames(sample, start, end, &request) == 0) {
        silence(out, frames);
        return false;
    }
    if (channels == 1)
        widenToStereo(out, frames);
    return true;
}

// The sample range [start, end) behind object frames [pos, pos + frames):
// the box's offset and playback ratio, as the song renderer maps them.
// False for an object that cannot be played (a speed that is not a positive
// finite number, a negative offset, a sample of no duration).
bool mapToSample(const TimedItem& object, std::int64_t pos, std::int32_t frames, std::int32_t& start,
                 std::int32_t& end)
{
    Sample* sample = object.sample;
    if (readableChannels(sample) == 0)
        return false;
    const double duration = sample->functions.getDuration(sample);
    if (!std::isfinite(object.speed) || object.speed <= 0.0 || !std::isfinite(object.offset) ||
        object.offset < 0.0 || !std::isfinite(duration) || duration <= 0.0)
        return false;
    // Positions for readFrames count at 44100 frames a second whatever the
    // sample's own rate.
    const double ratio = duration / object.speed;
    const double base = ENGINE_RATE * object.offset;
    start = saturateToInt<std::int32_t>(base + ratio * static_cast<double>(pos));
    end = saturateToInt<std::int32_t>(base + ratio * static_cast<double>(pos + frames));
    end = std::max(end, start);
    return true;
}

// The value panel knob k shows now: the knob's control at the end of its
// link chain; the envelope's base value for a knob without a control.
float shownKnobValue(const EffectInstance& instance, int k)
{
    if (const ControlRecord* control = lastLinkedControl(instance.knobControls[k]))
        return control->value;
    return instance.envelopes[k].value;
}

// Runs one instance on a stereo block in place; a mono result is widened
// back, since the block goes to the device as stereo.
void runOnStereo(EffectInstance* instance, float** arrays, std::int32_t* out, std::int32_t frames)
{
    AudioBlock block{out, frames, ENGINE_RATE, 2, 32, AUDIO_BLOCK_PLAYBACK};
    runEffectInstance(instance, arrays, &block);
    if (block.channels == 1)
        widenToStereo(out, frames);
}

}  // namespace

BoxPreviewSource::BoxPreviewSource(std::uint32_t frames) : AudioBuffer(2, 4, ENGINE_RATE)
{
    resize(frames);
}

void BoxPreviewSource::resize(std::uint32_t frames)
{
    capacityFrames = allocate(frames) ? frames : 0;
    this->frames = 0;
}

void BoxPreviewSource::pushMarker(std::uint32_t written, std::int64_t songPos)
{
    if (PlaybackStream* s = stream.load())
        s->pushMarkerAt(static_cast<std::int32_t>(written), songPos);
}

void BoxPreviewSource::setPosition(std::int64_t frames) { seek(frames); }

bool BoxPreviewSource::endHeard(std::int64_t written)
{
    PlaybackStream* s = stream.load();
    if (!s)
        return true;
    // The block is rendered up to three chunks before it is heard: stopping
    // as soon as the end is rendered would cut off the object's last part.
    std::int64_t at = endStreamFrame.load();
    if (at < 0) {
        at = std::int64_t{s->streamWrittenFrames()} + written;
        endStreamFrame.store(at);
    }
    return s->playedSamples() >= at;
}

void BoxPreviewSource::seek(std::int64_t frames)
{
    endStreamFrame.store(-1);
    positionFrames.store(frames);
    if (PlaybackStream* s = stream.load())
        s->pushMarker(frames);
    boxPreviewState().previewPosition.store(framesToSeconds(frames));
}

std::int64_t BoxPreviewSource::markerSamples(std::int32_t i)
{
    if (i == 0)
        return rangeStart.load();
    if (i == 1)
        return rangeEnd.load();
    return 0;
}

bool BoxPreviewSource::setMarkerSamples(std::int32_t i, std::int64_t frames)
{
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(frames));
    if (i == 0)
        rangeStart.store(low);
    else if (i == 1)
        rangeEnd.store(low);
    else
        return false;
    return true;
}

void BoxPreviewSource::readRange()
{
    BoxPreviewState& state = boxPreviewState();
    const PreviewRangeFn range = state.previewRangeFn.load();
    if (!range)
        return;
    double start = 0.0;
    double end = 0.0;
    std::uint32_t effectsOn = 0;
    range(&start, &end, &effectsOn);
    state.previewEffectsOn.store(effectsOn);
    if (start != end) {
        (void)setMarkerSamples(0, secondsToFrames(start));
        (void)setMarkerSamples(1, secondsToFrames(end));
    }
}

void BoxPreviewSource::render(std::uint32_t count)
{
    count = std::min(count, capacityFrames);
    auto* out = static_cast<std::int32_t*>(data);
    frames = out ? count : 0;
    bytesPerSample = 4;
    channels = 2;
    if (!out)
        return;
    EffectRecord* record = pluginSystem().currentEffect();
    TimedItem* object = record ? static_cast<TimedItem*>(record->object) : nullptr;
    readRange();
    // What is not rendered below is silence.
    silence(out, count);
    // Nothing to play: the block is silent and the position stays.
    if (!record || !object)
        return;

    BoxPreviewState& state = boxPreviewState();
    const bool looping = loop.load() != 0;
    std::int64_t start = rangeStart.load();
    std::int64_t end = rangeEnd.load();
    std::int64_t pos = positionFrames.load();
    std::int64_t rest = count;
    std::int64_t written = 0;
    do {
        std::int64_t piece = rest;
        if (looping && start >= end) {
            // An empty or inverted range has nothing to wrap to: the block
            // stays silent and a position past the end goes back to the start.
            if (pos >= end && pos != start) {
                pushMarker(static_cast<std::uint32_t>(written), start);
                pos = start;
                endStreamFrame.store(-1);
                state.previewPosition.store(framesToSeconds(start));
            }
            break;
        }
        if (pos + piece > end)
            piece = end - pos;
        if (pos >= end) {
            piece = 0;
            if (!looping) {
                // The UI thread stops the preview as if mStop were pressed,
                // once the end is heard; every block from then on asks
                // again until it has.
                if (endHeard(written))
                    boxPreviewHost().postPreviewStop();
                break;
            }
        }
        // The silent lead-in ends exactly at frame 0.
        if (pos < 0 && pos + piece > 0)
            piece = -pos;
        if (piece > 0 && pos >= 0)
            renderBox(out + 2 * written, static_cast<std::int32_t>(pos), static_cast<std::int32_t>(piece), record,
                      object);
        rest -= piece;
        written += piece;
        pos += piece;
        if (looping && pos >= end) {
            readRange();
            start = rangeStart.load();
            end = rangeEnd.load();
            // The wrap's own marker pairs the range start with the exact
            // stream frame; the position is set directly, since a seek would
            // queue a second marker at the block's start behind it.
            pushMarker(static_cast<std::uint32_t>(written), start);
            pos = start;
            endStreamFrame.store(-1);
            state.previewPosition.store(framesToSeconds(start));
        }
    } while (rest > 0);
    positionFrames.store(pos);
}

void BoxPreviewSource::renderBox(std::int32_t* out, std::int32_t pos, std::int32_t n, EffectRecord* record,
                                 TimedItem* object)
{
    if (!out || n <= 0)
        return;
    if (!record || !object) {
        silence(out, n);
        return;
    }
    DenormalGuard denormals;
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (record->realTime) {
        if (!mapToSample(*object, pos, n, start, end)) {
            silence(out, n);
            return;
        }
        renderRealTime(out, start, end, n, record, object);
        return;
    }

    const bool effectsOn = boxPreviewState().previewEffectsOn.load() != 0;
    if (effectsOn && object->isTrack()) {
        // Borrowed memory: the renderer has no buffers of its own.
        SongRenderer renderer(out, AudioSpan(2, 4, ENGINE_RATE, std::uint32_t(n)), nullptr);
        (void)renderer.renderTrack(static_cast<Track*>(object), pos, n, AUDIO_BLOCK_OFFLINE, out);
        return;
    }
    if (record->rulerOnSample) {
        // pos counts on the sample's own time axis.
        start = pos;
        end = pos + n;
    } else if (!mapToSample(*object, pos, n, start, end)) {
        silence(out, n);
        return;
    }
    if (!readStereo(object->sample, start, end, out, n))
        return;
    if (effectsOn)
        runChain(out, n, framesToSeconds(start), framesToSeconds(end), object);
}

void BoxPreviewSource::renderRealTime(std::int32_t* out, std::int32_t start, std::int32_t end, std::int32_t frames,
                                      EffectRecord* record, TimedItem* object)
{
    PluginSystem& system = pluginSystem();
    EffectInstance* instance = object->effectChain;
    while (instance && instance->effect != record)
        instance = instance->next;
    // Without its instance, or with the instance off (no private state yet),
    // there is nothing of this effect to hear; the panel stops the preview
    // when it closes the effect or switches the instance off.
    if (!instance || instance->active == 0 || (record->stateBytes > 0 && !instance->privateState) ||
        !system.isSetUp() || frames > PluginSystem::chainCapacityFrames) {
        silence(out, frames);
        return;
    }
    if (!readStereo(object->sample, start, end, out, frames))
        return;
    // Every knob is held where the panel shows it, so turns are heard at once.
    float** arrays = system.mixKnobArrays();
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k)
        std::fill_n(arrays[k], frames, shownKnobValue(*instance, k));
    system.forgetMixKnobFills();
    runOnStereo(instance, arrays, out, frames);
}

void BoxPreviewSource::runChain(std::int32_t* out, std::int32_t frames, double fromSeconds, double toSeconds,
                                TimedItem* object)
{
    PluginSystem& system = pluginSystem();
    if (!system.isSetUp() || frames > PluginSystem::chainCapacityFrames)
        return;
    float** arrays = system.mixKnobArrays();
    // The song player's chain runs leave marks of knobs they knew constant in
    // these arrays; the envelopes written here are not constant.
    system.forgetMixKnobFills();
    for (EffectInstance* instance = object->effectChain; instance; instance = instance->next) {
        if (instance->active == 0 || !instance->effect || instance->effect->realTime == 0)
            continue;
        const int knobs = instanceKnobCount(instance);
        for (int k = 0; k < knobs; ++k)
            fillAutomationArray(&instance->envelopes[k], arrays[k], fromSeconds, toSeconds, frames);
        runOnStereo(instance, arrays, out, frames);
    }
    system.forgetMixKnobFills();
}
