// Drags of selected envelope points: from a press on a point in the
// envelope panel (time and value) or from a panel knob (value only).
#include "shell/effects/EnvelopeEditor.h"

#include "core/TimedItem.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopePanelState.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr std::int32_t AREA_ID_CONTROL_AREA = 8;

// Appends the value and time of each selected point in list order, header included. movePointDrag
// walks the same lists in the same order and pairs points with entries by a running index, so the
// two walks must stay alike.
void recordSelected(EnvelopePanelState& state, EffectInstance* instance, int k)
{
    for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next)
        if (p->selected != 0)
            state.dragSnapshot.push_back({p->value, p->time});
}

bool anySelected(const EffectInstance* instance, int k)
{
    for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next)
        if (p->selected != 0)
            return true;
    return false;
}

// The range may run backwards (min above max), so its ends are sorted first, as std::clamp needs.
// NaN is caught separately because std::clamp would pass it through.
float clampToRange(float v, const KnobRange& range)
{
    const float low = std::min(range.min, range.max);
    const float high = std::max(range.min, range.max);
    if (std::isnan(v))
        return low;
    return std::clamp(v, low, high);
}

}  // namespace

void beginPointDrag(EffectInstance* instance)
{
    if (instance == nullptr)
        return;
    EnvelopePanelState& state = envelopeState();
    state.dragSnapshot.clear();
    const EffectRecord* effect = instance->effect;
    const double length = objectRulerLength(effect, boundObject(effect));
    double low = -length;
    // The pressed point may not leave the object's end: pressed at 7 s in an object of 10 s, it
    // can move right by at most 3 s.
    double high = std::min(length, length - state.pressTime);
    bool headerSelected = false;
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        recordSelected(state, instance, k);
        headerSelected = headerSelected || instance->envelopes[k].selected != 0;
        // No selected point may pass an unselected neighbour.
        for (const AutomationPoint* p = &instance->envelopes[k]; p->next != nullptr; p = p->next) {
            // Only pairs with one selected point limit the shift; two selected points keep their
            // distance. An unselected point at 2 s before a selected one at 5 s gives a lower
            // limit of -3; a selected point at 5 s before an unselected one at 6 s gives an upper
            // limit of 1.
            const AutomationPoint* q = p->next;
            if (p->selected == 0 && q->selected != 0)
                low = std::max(low, p->time - q->time);
            else if (p->selected != 0 && q->selected == 0)
                high = std::min(high, q->time - p->time);
        }
    }
    // A header stays at its time, so the whole selection keeps its times.
    if (headerSelected) {
        low = 0.0;
        high = 0.0;
    }
    state.dragMinShift = low;
    state.dragMaxShift = high;
    // -1 makes movePointDrag treat the selection of every envelope, not one knob's.
    state.dragKnob = -1;
    state.dragActive = 1;
}

void beginKnobDrag(EffectInstance* instance, std::int32_t knob)
{
    if (instance == nullptr || knob < 0 || knob >= instanceKnobCount(instance))
        return;
    EnvelopePanelState& state = envelopeState();
    // With nothing selected, turning the knob moves the whole envelope, so it is selected first.
    // This must come before the snapshot, which records selected points only.
    if (!anySelected(instance, knob)) {
        selectWholeEnvelope(instance, knob);
        showPanelKnobValue(knob, instance->envelopes[knob].value);
        state.selectedKnob = knob;
        enablePanelButton(CONTROL_ID_POINT_ADD, true);
        enablePanelButton(CONTROL_ID_POINT_DELETE, true);
    }
    state.dragSnapshot.clear();
    recordSelected(state, instance, knob);
    // Equal limits tell movePointDrag to ignore any time shift, so a knob changes values only.
    state.dragMinShift = 0.0;
    state.dragMaxShift = 0.0;
    state.dragKnob = knob;
    state.dragActive = 1;
}

// Sets the selected points from the snapshot, not from their present state. The shift and fraction
// are therefore totals since the drag began, not steps since the last move.
void movePointDrag(EffectInstance* instance, double shift, double fraction)
{
    EnvelopePanelState& state = envelopeState();
    if (instance == nullptr || state.dragActive == 0)
        return;
    if (shift != 0.0) {
        // A lower limit of -3 s becomes -2.999 s, so points never land on a neighbour's time. When
        // the room is under two margins, low exceeds high and the times stay as they are.
        const double low = state.dragMinShift + DRAG_MARGIN;
        const double high = state.dragMaxShift - DRAG_MARGIN;
        if (state.dragMinShift == state.dragMaxShift || low > high || !std::isfinite(shift))
            shift = 0.0;
        else
            shift = std::clamp(shift, low, high);
    }
    if (!std::isfinite(fraction))
        fraction = 0.0;
    const int knobs = instanceKnobCount(instance);
    const int first = state.dragKnob < 0 ? 0 : state.dragKnob;
    const int last = state.dragKnob < 0 ? knobs : std::min(knobs, state.dragKnob + 1);
    struct Shown {
        int knob;
        float value;
    };
    Shown shown[PLUGIN_MAX_KNOBS];
    int shownCount = 0;
    {
        std::scoped_lock guard(RenderLock::instance());
        std::size_t i = 0;
        for (int k = first; k < last; ++k) {
            const KnobRange& range = instance->knobRanges[k];
            const double span = double(range.max) - double(range.min);
            for (AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) {
                // The index check stops reading past the snapshot if more points are selected now
                // than when the drag began.
                if (p->selected == 0 || i >= state.dragSnapshot.size())
                    continue;
                const EnvelopeDragEntry& was = state.dragSnapshot[i++];
                // A positive fraction lowers the value: in a range of 0 to 200, a point that began
                // at 150 with a fraction of 0.25 goes to 150 - 50 = 100.
                p->value = float(double(was.value) - span * fraction);
                p->time = was.time + shift;
                // A knob being turned shows its own value already.
                if (instance->currentPoint[k] == p && k != state.dragKnob && shownCount < PLUGIN_MAX_KNOBS)
                    shown[shownCount++] = {k, clampToRange(p->value, range)};
            }
        }
        // Covers all points of all envelopes, selected or not, so values that were already out of
        // range are brought in too.
        for (int k = 0; k < knobs; ++k)
            for (AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next)
                p->value = clampToRange(p->value, instance->knobRanges[k]);
    }
    for (int s = 0; s < shownCount; ++s)
        showPanelKnobValue(shown[s].knob, shown[s].value);
    markOverviewDirty();
    invalidateEnvelopeArea(AREA_ID_CONTROL_AREA);
}

// Drops the snapshot and the active flag even without an instance, so a drag can't stay running
// after its instance is gone.
void endPointDrag(EffectInstance* instance)
{
    EnvelopePanelState& state = envelopeState();
    state.dragSnapshot.clear();
    state.dragSnapshot.shrink_to_fit();
    state.dragActive = 0;
    if (instance == nullptr)
        return;
    // A point between two of the same value changes nothing: it goes.
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k) {
        AutomationPoint* p = &instance->envelopes[k];
        // The header and the last point always stay. Values 0.2, 0.7, 0.7, 0.7, 0.1 become 0.2,
        // 0.7, 0.7, 0.1: both ends of the flat stretch are needed to keep the curve.
        while (p->next != nullptr && p->next->next != nullptr) {
            AutomationPoint* middle = p->next;
            if (middle->value == p->value && middle->next->value == middle->value) {
                if (state.hoverPoint == middle)
                    state.hoverPoint = nullptr;
                // After a removal p stays where it is, so its new neighbour is tested as well and
                // a long flat run shrinks to its two ends.
                if (removeAutomationPoint(instance, k, middle))
                    continue;
            }
            p = middle;
        }
    }
}

bool pointDragActive() { return envelopeState().dragActive != 0; }

// Gives the limits as stored, without DRAG_MARGIN; after beginKnobDrag both are 0.
void pointDragBounds(double& minShift, double& maxShift)
{
    minShift = envelopeState().dragMinShift;
    maxShift = envelopeState().dragMaxShift;
}
