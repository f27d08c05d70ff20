// The effect host services that make, replace, read and rename samples.
#include "shell/hosts/EffectHostServices.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/Track.h"
#include "engine/BoxPreview.h"
#include "engine/Players.h"
#include "engine/SongRenderer.h"
#include "engine/plugins/ItemEffects.h"
#include "samples/SamplePool.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/hosts/EffectHostSupport.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/hosts/MajorBoxServices.h"
#include "shell/tracks/ProgressBox.h"
#include "shell/tracks/SongEditGuard.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/tracks/UndoClipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace effecthostsupport {

ProgressScope::ProgressScope(std::string_view title, bool show) : active(show)
{
    if (!active)
        return;
    showProgress(title, false);
    SamplePool::setThreadProgress(reportProgress);
}

ProgressScope::~ProgressScope()
{
    if (!active)
        return;
    SamplePool::setThreadProgress(nullptr);
    hideProgress();
    flushDirtyRegions();
}

bool ProgressScope::advance(float fraction) const { return active && setProgress(fraction); }

void flushDirtyRegions()
{
    if (DirtyRegions* regions = dirtyRegions())
        (void)regions->flush();
}

}  // namespace effecthostsupport

namespace {

using effecthostsupport::ProgressScope;
using effecthostsupport::rendering;
using effecthostsupport::UiLock;

constexpr std::uint32_t DEFAULT_BLOCK_FRAMES = 8820;

Song* currentSong()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->currentSong : nullptr;
}

bool inMemory(Sample* sample)
{
    return sample->functions.isInMemory != nullptr && sample->functions.isInMemory(sample) != 0;
}

std::int32_t frameCountOf(Sample* sample)
{
    return sample->functions.getFrameCount != nullptr ? sample->functions.getFrameCount(sample) : 0;
}

std::int32_t sampleRateOf(Sample* sample)
{
    return sample->functions.getSampleRate != nullptr ? sample->functions.getSampleRate(sample) : 0;
}

// One read of the sample in its own format.
bool readPlain(Sample* sample, std::int32_t start, std::int32_t frames, void* buffer)
{
    const SampleFunctionTable& f = sample->functions;
    if (frames == 0)
        return true;
    if (f.readFrames == nullptr || f.getSampleRate == nullptr || f.getChannels == nullptr ||
        f.getBitsPerSample == nullptr)
        return false;
    SampleReadRequest request;
    request.data = buffer;
    request.frames = frames;
    request.rate = f.getSampleRate(sample);
    request.channels = f.getChannels(sample);
    request.bits = f.getBitsPerSample(sample);
    request.source = SAMPLE_READ_SECONDARY;
    (void)f.readFrames(sample, start, start + frames, &request);
    return true;
}

// The object through its chains (a track: its boxes, then its own chain),
// block by block, as 16-bit stereo. False when the progress box was cancelled.
bool readWithEffects(TimedItem& item, std::int32_t start, std::int32_t frames, void* buffer,
                     const ProgressScope& progress)
{
    std::uint32_t block = playerBufferFrames();
    if (block == 0)
        block = DEFAULT_BLOCK_FRAMES;
    // The renderer and the output threads must not run chains at once.
    stopBoxPreviewPlayer();
    stopPlayback();
    SongRenderer renderer(block, currentSong());
    if (renderer.capacity() == 0 || renderer.data == nullptr)
        return false;
    {
        std::scoped_lock guard(RenderLock::instance());
        resetBoxGroupEffects(item);
    }
    auto* out = static_cast<std::int16_t*>(buffer);
    auto* mix = static_cast<std::int32_t*>(renderer.data);
    for (std::int32_t done = 0; done < frames;) {
        const auto n = std::int32_t(std::min<std::uint32_t>(block, std::uint32_t(frames - done)));
        const std::int32_t from = start + done;
        if (item.isTrack()) {
            (void)renderer.renderTrack(static_cast<Track*>(&item), from, n, AUDIO_BLOCK_OFFLINE, mix);
        } else {
            // Frames the sample read leaves alone come out silent.
            std::memset(mix, 0, std::size_t(n) * 2 * sizeof(std::int32_t));
            renderer.renderBox(&item, from, from + n, AUDIO_BLOCK_OFFLINE, mix);
        }
        renderer.clipper.clip32To16(mix, out, 2, std::uint32_t(n));
        out += std::size_t(n) * 2;
        done += n;
        if (progress.shown()) {
            if (progress.advance(float(double(done) / double(frames))))
                return false;
            effecthostsupport::flushDirtyRegions();
        }
    }
    return true;
}

}  // namespace

namespace effecthost {

void* addSampleFromData(void* baseSample, const char* name, SampleBufferRecord* buffer)
{
    SamplePool* pool = SamplePool::instance();
    if (pool == nullptr || !validSampleBuffer(buffer) || rendering())
        return nullptr;
    stopBoxPreviewPlayer();
    Sample* made = nullptr;
    {
        ProgressScope progress("Creating new sample", true);
        made = pool->createSampleFromBuffer(static_cast<const Sample*>(baseSample), name != nullptr ? name : "",
                                            buffer->rate, buffer->bits, buffer->channels, buffer->frames,
                                            buffer->data, true);
    }
    UiLock lock;
    relayoutTrays();
    return made;
}

void releaseSampleLocked(void* sample)
{
    SamplePool* pool = SamplePool::instance();
    if (pool == nullptr || sample == nullptr || rendering())
        return;
    UiLock lock;
    (void)pool->releaseSample(static_cast<Sample*>(sample));
    relayoutTrays();
}

std::uint8_t readBoxAudio(std::int32_t start, std::int32_t frames, void* buffer, std::int32_t withEffects)
{
    if (frames < 0 || buffer == nullptr || rendering())
        return 0;
    if (std::int64_t(start) + std::int64_t(frames) > INT32_MAX)
        return 0;
    TimedItem* item = effecthostsupport::panelItem();
    Sample* sample = item != nullptr ? item->sample : nullptr;
    if (sample == nullptr || isSampleReadable(sample) == 0)
        return 0;
    const ProgressScope progress("Fetching data", item->isTrack() || !inMemory(sample));
    const bool done = withEffects != 0 ? readWithEffects(*item, start, frames, buffer, progress)
                                       : readPlain(sample, start, frames, buffer);
    return done ? 1 : 0;
}

void replaceBoxSample(void* object, SampleBufferRecord* buffer)
{
    SamplePool* pool = SamplePool::instance();
    if (object == nullptr || pool == nullptr || rendering())
        return;
    stopBoxPreviewPlayer();
    auto* item = static_cast<TimedItem*>(object);
    if (item->isTrack())
        return;
    auto* box = static_cast<SampleBox*>(item);
    Sample* old = box->sample;
    if (old == nullptr || isSampleReadable(old) == 0 || !validSampleBuffer(buffer))
        return;
    Sample* made = nullptr;
    {
        ProgressScope progress("Creating new sample", true);
        made = pool->createSampleFromBuffer(nullptr, old->name, buffer->rate, buffer->bits, buffer->channels,
                                            buffer->frames, buffer->data, true);
    }
    if (made == nullptr)
        return;

    UiLock lock;
    // The box keeps its passes: its time scales with the sample's duration,
    // which the frame counts alone give only at one rate (an edit through the
    // effects comes back at 44100 Hz). An old sample of no frames gives no ratio.
    const std::int32_t oldFrames = frameCountOf(old);
    const std::int32_t oldRate = sampleRateOf(old);
    const double ratio = oldFrames > 0 && oldRate > 0
                             ? (double(buffer->frames) / double(buffer->rate)) / (double(oldFrames) / double(oldRate))
                             : 1.0;
    {
        SongEditGuard guard;
        const double length = box->lengthSeconds();
        box->sample = made;
        box->offset = 0.0;
        box->speed *= ratio;
        (void)box->setLength(length * ratio);
    }
    // The song's length follows the box, as after an edit in an editor: the
    // song opened again gets it recomputed.
    if (TrackInterface* ti = trackInterface(); ti != nullptr && ti->currentSong != nullptr) {
        hostservices::updateSongLength(ti->currentSong);
        hostservices::updateSongScrollBars(ti->currentSong);
    }
    // The undo level may hold the box as it was (old sample, old length): an
    // Undo now would bring back a length that no longer fits.
    clearUndo();
    PluginSystem& plugins = pluginSystem();
    if (EffectRecord* effect = plugins.currentEffect()) {
        setEffectViewRange(effect, box);
        plugins.fillEffectHostFields(*effect);
        if (effect->open != nullptr)
            effect->open();
    }
    if (MajorPluginRecord* major = plugins.currentMajor(); major != nullptr && major->boxSampleReplaced != nullptr)
        major->boxSampleReplaced(box, old, made);
    (void)pool->releaseSample(old);
    relayoutTrays();
}

void renameSample(void* sample, char* name)
{
    if (sample == nullptr || name == nullptr || rendering())
        return;
    // The caller's string is only read: at most the first 259 characters.
    const std::string kept(name, strnlen(name, SAMPLE_NAME_LIMIT));
    {
        UiLock lock;
        static_cast<Sample*>(sample)->name = kept;
        PluginSystem& plugins = pluginSystem();
        for (int i = 0; i < MAJOR_SLOTS; ++i) {
            MajorPluginRecord* major = plugins.major(i);
            if (major != nullptr && major->sampleNameChanged != nullptr)
                major->sampleNameChanged(sample);
        }
        relayoutTrays();
    }
    redrawMainViews();
}

void* createMemorySample(const char* name, void* const* functions)
{
    if (name == nullptr || functions == nullptr)
        return nullptr;
    // Slots 1 to 13 are called without a check by everyone who reads samples.
    for (int i = 1; i < 14; ++i)
        if (functions[i] == nullptr)
            return nullptr;
    auto* sample = new (std::nothrow) Sample;
    if (sample == nullptr)
        return nullptr;
    sample->name.assign(name, strnlen(name, SAMPLE_NAME_LIMIT));
    sample->kind = SAMPLE_KIND_PLUGIN;
    // The table is 14 function pointers in a row; getKind (slot 0) stays ours.
    static_assert(sizeof(SampleFunctionTable) == 14 * sizeof(void*));
    std::memcpy(reinterpret_cast<unsigned char*>(&sample->functions) + sizeof(void*), functions + 1,
                13 * sizeof(void*));
    return sample;
}

}  // namespace effecthost
