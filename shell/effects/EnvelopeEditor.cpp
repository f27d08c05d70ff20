// The envelope panel's state, the binding it reads, the geometry its parts
// share, and the buttons mAdd and mDel.
#include "shell/effects/EnvelopeEditor.h"

#include "core/TimedItem.h"
#include "core/TimelineView.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/controls/SkinUi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::int32_t AREA_ID_CONTROL_AREA = 8;
// The test is a strict "less than", so a point is hit up to 3 pixels away on each axis.
constexpr std::int32_t HIT_DISTANCE = 4;

// The rows between the top margin and the bottom margin that values span.
std::int32_t valueRows(const ui::Rect& area) { return area.height() - 4; }

// (v - min) / (max - min) over the rows, truncated; 0 for an empty range.
std::int32_t valueOffset(const ui::Rect& area, const KnobRange& range, float v)
{
    // Works in double, so a very wide float range doesn't overflow. With 69 rows and a range of 0
    // to 1, the value 0.5 gives 34.5, cut to 34.
    const double span = double(range.max) - double(range.min);
    if (!(span != 0.0) || !std::isfinite(span))
        return 0;
    const double rows = std::trunc((double(v) - double(range.min)) / span * double(valueRows(area)));
    if (!std::isfinite(rows))
        return 0;
    // Values outside the range may come from files: keep the rows within reach.
    return std::int32_t(std::clamp(rows, -100000.0, 100000.0));
}

}  // namespace

// One state shared by the panel's files, made on first use and kept until the program ends.
EnvelopePanelState& envelopeState()
{
    static EnvelopePanelState state;
    return state;
}

// Gives the current effect only while it has an object, so callers need a single null check for
// "not set up", "no effect" and "not bound".
EffectRecord* boundEffect()
{
    PluginSystem& system = pluginSystem();
    if (!system.isSetUp())
        return nullptr;
    EffectRecord* effect = system.currentEffect();
    return effect != nullptr && effect->object != nullptr ? effect : nullptr;
}

TimedItem* boundObject(const EffectRecord* effect)
{
    // The cast is unchecked: the effect's object must really be a TimedItem.
    return effect != nullptr ? static_cast<TimedItem*>(effect->object) : nullptr;
}

EffectInstance* boundInstance(const EffectRecord* effect)
{
    TimedItem* object = boundObject(effect);
    // The object's current instance may belong to another effect; it is refused here so that the
    // panel never edits the wrong envelopes.
    if (object == nullptr || object->currentInstance == nullptr || object->currentInstance->effect != effect)
        return nullptr;
    return object->currentInstance;
}

// The time the ruler covers: the object's own length, or its sample's full duration when the
// effect asks for that and the object is not a track. A missing sample, a missing duration
// function and a length that is negative or not finite all give 0.
double objectRulerLength(const EffectRecord* effect, const TimedItem* object)
{
    if (object == nullptr)
        return 0.0;
    double length = object->lengthSeconds();
    if (effect != nullptr && effect->rulerOnSample != 0 && !object->isTrack()) {
        Sample* sample = object->sample;
        length = sample != nullptr && sample->functions.getDuration != nullptr ? sample->functions.getDuration(sample)
                                                                               : 0.0;
    }
    return std::isfinite(length) && length > 0.0 ? length : 0.0;
}

ui::Rect envelopePanelRect()
{
    // These numbers stand when there is no skin.
    ui::Rect rect{414, 519, 761, 592};
    if (const SkinUi* skin = skinUi())
        (void)skin->areaRect(AREA_ID_ENVELOPE_PANEL, rect);
    return rect;
}

// Higher values lie higher up, so the offset is subtracted. In an area from 519 to 592 (73 high,
// 69 rows), the minimum is drawn at 589, the maximum at 520 and the middle value at 555.
std::int32_t nodeDrawY(const ui::Rect& area, const KnobRange& range, float v)
{
    return area.top + 1 + valueRows(area) - valueOffset(area, range, v);
}

// One row above nodeDrawY for the same value: 554 where the other gives 555.
std::int32_t nodeHitY(const ui::Rect& area, const KnobRange& range, float v)
{
    return area.top + valueRows(area) - valueOffset(area, range, v);
}

// The first match wins, by knob and then by place in the list, so among overlapping points the
// lower knob is taken. knob and point are written only on a hit.
bool hitTestNode(EffectInstance* instance, const TimelineView& ruler, const ui::Rect& area, std::int32_t x,
                 std::int32_t y, std::int32_t& knob, AutomationPoint*& point)
{
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k)
        for (AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) {
            // Differences are taken in 64 bits, so a point far outside the view can't overflow the
            // subtraction.
            const std::int64_t dx = std::int64_t(x) - ruler.timeToPixel(p->time);
            const std::int64_t dy = std::int64_t(y) - nodeHitY(area, instance->knobRanges[k], p->value);
            if (std::llabs(dx) < HIT_DISTANCE && std::llabs(dy) < HIT_DISTANCE) {
                knob = k;
                point = p;
                return true;
            }
        }
    return false;
}

// Brings the current points, knobs and buttons in line with the selection, so it has to run after
// the selected flags have changed.
void selectionChanged(EffectInstance* instance)
{
    if (instance == nullptr)
        return;
    EnvelopePanelState& state = envelopeState();
    bool anyPoint = false;
    bool anyNode = false;
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        AutomationPoint* header = &instance->envelopes[k];
        AutomationPoint* first = firstSelectedPoint(header);
        // Each knob shows its first selected point, or its header when none is selected.
        AutomationPoint* current = first != nullptr ? first : header;
        setCurrentPoint(instance, k, current);
        showPanelKnobValue(k, current->value);
        // The lowest knob with a selection becomes the selected one: with points selected on knobs
        // 2 and 4 it is 2. With no selection the earlier choice stays.
        if (first != nullptr && !anyNode)
            state.selectedKnob = k;
        anyNode = anyNode || first != nullptr;
        anyPoint = anyPoint || firstSelectedPoint(header->next) != nullptr;
    }
    // mDel only has points after a header to delete.
    enablePanelButton(CONTROL_ID_POINT_DELETE, anyPoint);
    // The add button is only ever switched on here; losing the selection doesn't switch it off.
    if (anyNode)
        enablePanelButton(CONTROL_ID_POINT_ADD, true);
}

void invalidateEnvelopeArea(std::int32_t areaId)
{
    if (SkinUi* skin = skinUi())
        skin->invalidateArea(areaId);
}

void markOverviewDirty() { envelopeState().overviewDirty = 1; }
void clearArmedPointAdd() { envelopeState().armedAdd = 0; }
bool pointAddArmed() { return envelopeState().armedAdd != 0; }
std::int32_t selectedKnob() { return envelopeState().selectedKnob; }
void setSelectedKnob(std::int32_t knob) { envelopeState().selectedKnob = knob; }

// Only sets the flag; no point is made here. Without a bound effect the request is dropped.
void armEnvelopePointAdd()
{
    if (boundEffect() != nullptr)
        envelopeState().armedAdd = 1;
}

// Removes the selected points of every envelope, then selects the point after the last one
// removed, so that repeated presses delete along the envelope.
void deleteSelectedEnvelopePoints()
{
    EffectRecord* effect = boundEffect();
    EffectInstance* instance = boundInstance(effect);
    if (instance == nullptr)
        return;
    EnvelopePanelState& state = envelopeState();
    AutomationPoint* follower = nullptr;
    int followerKnob = -1;
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        AutomationPoint* header = &instance->envelopes[k];
        // Starts after the header, which is part of the instance and is never deleted.
        AutomationPoint* p = header->next;
        while (p != nullptr) {
            // Read before the removal, after which p must not be used.
            AutomationPoint* next = p->next;
            if (p->selected != 0) {
                // Cleared before the removal, so the hover state can't point at a removed point.
                if (state.hoverPoint == p)
                    state.hoverPoint = nullptr;
                if (removeAutomationPoint(instance, k, p)) {
                    // Each removal replaces the follower. Deleting points 2 and 3 of 1, 2, 3, 4
                    // sets it to 3, then to 4, so it never names a point removed by this loop. It
                    // is null when the last one removed ended its envelope.
                    follower = next;
                    followerKnob = k;
                }
            }
            p = next;
        }
    }
    if (follower != nullptr && follower->selected == 0) {
        follower->selected = 1;
        // Can't be null, since the follower was just selected, but it may be an earlier point,
        // such as a selected header.
        AutomationPoint* first = firstSelectedPoint(&instance->envelopes[followerKnob]);
        setCurrentPoint(instance, followerKnob, first);
        showPanelKnobValue(followerKnob, first->value);
        enablePanelButton(CONTROL_ID_POINT_DELETE, true);
        enablePanelButton(CONTROL_ID_POINT_ADD, true);
    } else if (countSelectedAutomationPoints(instance) == 0) {
        enablePanelButton(CONTROL_ID_POINT_DELETE, false);
    }
    // The overview is rebuilt at the next paint, and the controls, envelopes and ruler are all
    // redrawn.
    markOverviewDirty();
    invalidateEnvelopeArea(AREA_ID_CONTROL_AREA);
    invalidateEnvelopeArea(AREA_ID_ENVELOPE_PANEL);
    invalidateEnvelopeArea(AREA_ID_EFFECT_RULER);
}
