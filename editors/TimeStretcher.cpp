/*
 * Runs an offline stretch from two tempo fields and a button. open sets the fields from the
 * record's sample and song tempo; stretch reads them back, has the box's audio read into a
 * temporary 16-bit buffer, runs stretchSample on it and hands the result to the record. All of
 * this happens within one call, and a failed check or step returns before the box is changed.
 */
#include "editors/TimeStretcher.h"

#include "core/SampleBox.h"
#include "engine/effects/EffectKit.h"
#include "samples/Sample.h"

#include <array>
#include <cstdlib>

namespace {

constexpr std::array<effectkit::ControlSpec, 5> controlSpecs{{
    {"From BPM", CONTROL_FIELD, 9, 22, 0, 0, 0.0f, 0.0f, 0.0f, -1, false},
    effectkit::readout("", 129, 22, 0),
    {"To BPM", CONTROL_FIELD, 9, 56, 0, 0, 0.0f, 0.0f, 0.0f, -1, false},
    effectkit::readout("", 129, 56, 2),
    {"Stretch", CONTROL_PUSH_BUTTON, 168, 55, 70, 16, 0.0f, 0.0f, 0.0f, -1, false},
}};

EffectRecord* record = nullptr;
ControlRecord* controls = nullptr;
timestretch::Progress progressHooks;

// A field from half to double a tempo, at the tempo.
void setTempoField(ControlRecord* field, double bpm)
{
    if (field == nullptr)
        return;
    // 120 BPM gives 60 to 240. A tempo the record cannot supply arrives as 0 and makes all three
    // 0, which stretch refuses.
    field->minValue = float(bpm / 2.0);
    field->maxValue = float(bpm * 2.0);
    field->value = float(bpm);
}

// The box the panel is open on with its sample, or null.
SampleBox* panelBox()
{
    if (record == nullptr || record->object == nullptr || record->isTrackObject == nullptr ||
        record->isTrackObject(record->object) != 0)
        return nullptr;
    // The void pointer becomes a TimedItem first, since only the second cast can adjust the
    // address for SampleBox. That cast does not check the type, so tracks have to be ruled out
    // above.
    return static_cast<SampleBox*>(static_cast<TimedItem*>(record->object));
}

}  // namespace

std::int32_t TimeStretcher::init(EffectRecord* target)
{
    const effectkit::RecordFields fields{0, &TimeStretcher::open, &TimeStretcher::destroy, nullptr};
    if (!effectkit::registerEffect(*target, "TimeStretcher", controlSpecs, controls, fields))
        return 0;
    record = target;
    target->realTime = 0;
    target->boxesOnly = 1;
    target->notStored = 1;
    target->dropOnClose = 1;
    effectkit::controlAt(controls, STRETCH)->onChange = &TimeStretcher::stretch;
    return 1;
}

void TimeStretcher::open()
{
    if (record == nullptr)
        return;
    effectkit::applyDefaults(controls, controlSpecs);
    setTempoField(effectkit::controlAt(controls, FROM_BPM), record->sampleBpm != nullptr ? record->sampleBpm() : 0.0);
    setTempoField(effectkit::controlAt(controls, TO_BPM), record->songBpm != nullptr ? record->songBpm() : 0.0);
}

void TimeStretcher::destroy()
{
    effectkit::releaseControls(controls);
    record = nullptr;
}

void TimeStretcher::setProgress(const timestretch::Progress& progress) { progressHooks = progress; }

void TimeStretcher::stretch()
{
    SampleBox* box = panelBox();
    // A box implies a record, so the services can be read without testing it again.
    if (box == nullptr || record->isSampleReadable == nullptr || record->readBoxAudio == nullptr ||
        record->replaceBoxSample == nullptr)
        return;
    Sample* sample = box->sample;
    if (sample == nullptr || record->isSampleReadable(sample) == 0)
        return;
    const double from = effectkit::controlAt(controls, FROM_BPM)->value;
    const double to = effectkit::controlAt(controls, TO_BPM)->value;
    if (from == 0.0 || to == 0.0)
        return;
    // Above 1 lengthens: from 150 to 100 BPM the ratio is 1.5, and 44100 frames become 66150.
    const double ratio = from / to;

    const SampleFunctionTable& f = sample->functions;
    if (f.getFrameCount == nullptr || f.getChannels == nullptr || f.getSampleRate == nullptr ||
        f.getBitsPerSample == nullptr)
        return;
    const std::int32_t frames = f.getFrameCount(sample);
    const std::int32_t channels = f.getChannels(sample);
    // The read comes in the sample's own width: only 16-bit samples fill the
    // source buffer as the stretch reads it.
    if (frames <= 0 || (channels != 1 && channels != 2) || f.getBitsPerSample(sample) != 16)
        return;
    const std::uint32_t rate = std::uint32_t(f.getSampleRate(sample));
    // Two bytes for each sample of each channel. The casts keep the product out of 32-bit int,
    // which stereo would overflow from 536870912 frames.
    auto* source = static_cast<std::int16_t*>(std::malloc(std::size_t(frames) * std::size_t(channels) * 2));
    if (source == nullptr)
        return;
    if (record->readBoxAudio(0, frames, source, 0) == 0) {
        std::free(source);
        return;
    }
    std::int16_t* result = nullptr;
    const std::int32_t made = stretchSample(source, &result, channels, frames, ratio, progressHooks);
    std::free(source);
    // Without a positive frame count the box keeps its sample.
    if (made > 0) {
        SampleBufferRecord buffer{rate, 16, channels, made, result};
        // The old sample may be gone afterwards.
        record->replaceBoxSample(box, &buffer);
    }
    // The result is still owned here, so the service must be done with the buffer when it returns.
    // If no result was made this is null, which free accepts.
    std::free(result);
}
