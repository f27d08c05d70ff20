/*
 * Registers a panel effect whose two fields, beats and tempo, are computed from each other. open
 * fills both from the record's services and derives the beats range from the sample's duration. A
 * change of either field runs its callback, which recomputes the other and passes both values to
 * the record. The record and the control list are shared by the whole file, so init must succeed
 * before a callback can do its work.
 */
#include "editors/TimeControl.h"

#include "core/TimedItem.h"
#include "engine/effects/EffectKit.h"
#include "samples/Sample.h"

#include <array>
#include <cmath>

namespace {

// Beats a sample of one second holds at 50 and at 200 BPM.
constexpr double BEATS_PER_SECOND_AT_MIN = 0.8333333333333334;
constexpr double BEATS_PER_SECOND_AT_MAX = 3.3333333333333335;

// The order fixes the indices: each field is followed by its readout, so linkReadouts finds a
// readout at the field's index + 1. The beats range is zero here because open sets it from the
// sample.
constexpr std::array<effectkit::ControlSpec, 5> controlSpecs{{
    {"Beats in sample", CONTROL_FIELD, 9, 22, 0, 0, 0.0f, 0.0f, 0.0f, -1, false},
    effectkit::readout("", 129, 22, 0),
    {"BPM in sample", CONTROL_FIELD, 9, 56, 0, 0, TimeControl::MIN_BPM, TimeControl::MAX_BPM, 0.0f, -1, false},
    effectkit::readout("", 129, 56, 2),
    {"Transfer BPM", CONTROL_PUSH_BUTTON, 168, 55, 70, 16, 0.0f, 0.0f, 0.0f, -1, false},
}};

EffectRecord* record = nullptr;
ControlRecord* controls = nullptr;

ControlRecord* control(int index) { return effectkit::controlAt(controls, std::size_t(index)); }

// Readouts: beats as whole numbers, the tempo with decimals.
void linkReadouts()
{
    effectkit::applyDefaults(controls, controlSpecs);
    control(TimeControl::BEATS)->readoutMode = 1;
    control(TimeControl::BEATS + 1)->readoutMode = 1;
    control(TimeControl::BPM)->readoutMode = 3;
    control(TimeControl::BPM + 1)->readoutMode = 3;
}

// The sample of the box the panel is open on, or null.
Sample* panelSample()
{
    if (record == nullptr || record->object == nullptr)
        return nullptr;
    return static_cast<TimedItem*>(record->object)->sample;
}

// The panel's sample's duration in seconds; 0 without one or when it is not
// a positive finite number (no tempo follows from it then).
double sampleDuration()
{
    Sample* sample = panelSample();
    if (sample == nullptr || sample->functions.getDuration == nullptr)
        return 0.0;
    const double d = sample->functions.getDuration(sample);
    return std::isfinite(d) && d > 0.0 ? d : 0.0;
}

void storeInSample(double beats, double bpm)
{
    // Callers have got a non-zero duration first, which implies a record, so only the services are
    // tested.
    if (record->setSampleBeats != nullptr)
        record->setSampleBeats(effectkit::truncSat(beats));
    if (record->setSampleBpm != nullptr)
        record->setSampleBpm(bpm);
}

}  // namespace

std::int32_t TimeControl::init(EffectRecord* target)
{
    const effectkit::RecordFields fields{0, &TimeControl::open, &TimeControl::destroy, nullptr};
    if (!effectkit::registerEffect(*target, "TimeControl", controlSpecs, controls, fields))
        return 0;
    record = target;
    target->realTime = 0;
    target->boxesOnly = 1;
    target->notStored = 1;
    linkReadouts();
    control(BEATS)->onChange = &TimeControl::beatsChanged;
    control(BPM)->onChange = &TimeControl::tempoChanged;
    control(TRANSFER)->onChange = &TimeControl::transferTempo;
    return 1;
}

void TimeControl::open()
{
    if (record == nullptr || record->object == nullptr)
        return;
    const double d = sampleDuration();
    // 10 seconds give 8 to 33 beats (8.33 and 33.3 cut). Without a duration both ends would be 0;
    // the tests below make that 1 to 2.
    auto low = effectkit::truncSat(d * BEATS_PER_SECOND_AT_MIN);
    auto high = effectkit::truncSat(d * BEATS_PER_SECOND_AT_MAX);
    if (low < 1)
        low = 1;
    if (high < low + 1)
        high = low + 1;
    ControlRecord* beats = control(BEATS);
    beats->minValue = float(low);
    beats->maxValue = float(high);
    beats->value = float(record->sampleBeats != nullptr ? record->sampleBeats() : 0);
    ControlRecord* bpm = control(BPM);
    bpm->minValue = MIN_BPM;
    bpm->maxValue = MAX_BPM;
    bpm->value = float(record->sampleBpm != nullptr ? record->sampleBpm() : 0.0);
    linkReadouts();
}

void TimeControl::destroy()
{
    effectkit::releaseControls(controls);
    // Without a record sampleDuration returns 0, so a late callback returns before it touches the
    // released controls.
    record = nullptr;
}

void TimeControl::beatsChanged()
{
    // A sample without a duration gives no tempo (60 / 0).
    const double d = sampleDuration();
    if (d == 0.0)
        return;
    // Only whole beats count: 20.7 is taken as 20, and over 10 seconds 60 / 10 * 20 gives 120 BPM.
    const double beats = std::trunc(double(control(BEATS)->value));
    control(BPM)->value = float(60.0 / d * beats);
    storeInSample(beats, control(BPM)->value);
}

void TimeControl::tempoChanged()
{
    const double d = sampleDuration();
    if (d == 0.0)
        return;
    const double bpm = control(BPM)->value;
    // The inverse of beatsChanged: 125 BPM over 10 seconds is 125 / 6 = 20.83 beats. The field
    // keeps the fraction.
    control(BEATS)->value = float(bpm / (60.0 / d));
    storeInSample(control(BEATS)->value, bpm);
}

void TimeControl::transferTempo()
{
    if (record == nullptr || record->object == nullptr || record->setBpm == nullptr)
        return;
    (void)record->setBpm(control(BPM)->value);
}
