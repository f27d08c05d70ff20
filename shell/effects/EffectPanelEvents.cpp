// The effect panel's events: its controls, sliders and areas in use, the
// effect's value callbacks, knob moves recorded while the box preview plays,
// and a value typed over a readout.
#include "shell/effects/EffectPanel.h"

#include "core/CriticalSection.h"
#include "core/TimedItem.h"
#include "engine/BoxPreview.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/commands/ControlActions.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/tracks/InPlaceEditor.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Turns mouse events on the effect panel into control values and passes them to the effect. A
// gesture is matched to its control record, the new value is stored through setPanelControlValue,
// and callControlCallback then lets the effect react and takes over the values it changed in
// return. Knobs work in two ways chosen at the press: a drag moves the envelope's points, while a
// press during the box preview records new points along the playing time. The state between press,
// drag and release, and the readout being edited, live in effectPanelState(), so the events of one
// gesture must arrive in order.
constexpr std::int32_t MAJOR_GROUP = 6;
constexpr std::int32_t SKIN_READOUT = 12;
// A change of the recorded slope by more than this share makes a new point.
constexpr double RECORD_SLOPE_CHANGE = 0.5;

// Compares addresses only and never reads through control, so a pointer kept from an earlier
// moment can be tested here before it is used. The cap ends the walk on a list that loops; a
// control behind the cap counts as foreign.
bool controlOfEffect(const EffectRecord* effect, const ControlRecord* control)
{
    if (effect == nullptr || control == nullptr)
        return false;
    std::int32_t walked = 0;
    for (const ControlRecord* c = effect->controls; c != nullptr && walked < maxControlsPerEffect;
         c = c->next, ++walked)
        if (c == control)
            return true;
    return false;
}

// Gives 0 for a control whose limits are equal, so a caller that divides by it has to test first,
// as knobEvent does.
float rangeOf(const ControlRecord& c) { return c.maxValue - c.minValue; }

// A control's new value as the panel takes it: a knob without a selected
// point gets its whole envelope selected, becomes the selected knob and
// enables the point buttons; the panel's own instance shows the new value
// on the knob and repaints the envelopes and the ruler.
void setPanelControlValue(EffectInstance* instance, ControlRecord* control, float value)
{
    // The last control of the link chain decides: a field linked to a knob acts on that knob's
    // envelope. k stays -1 when the chain does not end in a knob.
    ControlRecord* c = lastLinkedControl(control);
    const int k = c != nullptr && c->type == CONTROL_KNOB ? c->knobIndex : -1;
    const bool knob = instance != nullptr && k >= 0 && k < instanceKnobCount(instance);
    // Read before setControlValue, which may select the whole envelope; read afterwards, the case
    // without a selection would be lost and the point buttons would not be enabled.
    bool selected = false;
    for (const AutomationPoint* p = knob ? &instance->envelopes[k] : nullptr; p != nullptr; p = p->next)
        selected = selected || p->selected != 0;
    setControlValue(instance, control, value);
    if (!knob)
        return;
    if (!selected) {
        setSelectedKnob(k);
        enablePanelButton(BUTTON_POINT_ADD, true);
        enablePanelButton(BUTTON_POINT_DELETE, true);
    }
    if (instance == panelInstance()) {
        showValueOnControl(c);
        if (SkinUi* ui = skinUi()) {
            ui->invalidateArea(AREA_ENVELOPE);
            ui->invalidateArea(AREA_RULER_BAR);
        }
    }
}

// One step of recording knob k at preview time t (seconds on the object's axis).
void recordKnob(EffectInstance& instance, TimedItem& object, ControlRecord& knob, float value, double t)
{
    EffectPanelState& s = effectPanelState();
    // Written as a negated comparison so that a NaN time is turned away too, along with times past
    // the object's end.
    if (!(t <= object.lengthSeconds()))
        return;
    const int k = knob.knobIndex;
    if (k < 0 || k >= instanceKnobCount(&instance))
        return;
    // What was recorded before between the last point and now is replaced.
    for (AutomationPoint* p = instance.envelopes[k].next; p != nullptr;) {
        // Fetched before p can be removed. The walk starts behind the envelope's first point, so
        // that one is never removed here.
        AutomationPoint* next = p->next;
        if (p->time == 0.0)
            break;
        // Open at the start, closed at the end: with recordTime 2.0 and t 2.5, points at 2.1 and
        // 2.5 go and the one at 2.0 stays. That keeps the point set by the previous step and
        // clears the place for a new one at t.
        if (p->time > s.recordTime && p->time <= t) {
            // The current point falls back to the envelope's first one before its node goes, or it
            // would refer to a removed point.
            if (instance.currentPoint[k] == p)
                setCurrentPoint(&instance, k, &instance.envelopes[k]);
            (void)removeAutomationPoint(&instance, k, p);
        }
        p = next;
    }
    if (countSelectedAutomationPoints(&instance) == 0)
        enablePanelButton(BUTTON_POINT_DELETE, false);
    // The change since the previous event, not divided by time. It relies on the callers updating
    // recordValue only after this function has run.
    const float d = value - s.recordValue;
    if (t > 0.0) {
        // With recordDelta 0.10, a step of 0.14 differs by a share of 0.4 and adds nothing, while
        // 0.16 differs by 0.6 and makes a point. A knob that stops (share 1) or turns back (share
        // 2) makes one as well. A zero recordDelta cannot be divided by, so there any movement
        // counts.
        const bool insert = s.recordDelta == 0.0f
                                ? d != 0.0f
                                : std::fabs((double(d) - s.recordDelta) / double(s.recordDelta)) > RECORD_SLOPE_CHANGE;
        if (insert)
            if (AutomationPoint* p = insertAutomationPoint(&instance, k, t, value)) {
                setCurrentPoint(&instance, k, p);
                showValueOnControl(&knob);
                setSelectedKnob(k);
                // Changes only with a new point, so later steps are measured against the step that
                // made the last point and a slow drift adds up. After a failed insertion the old
                // value stays and the next event can try again.
                s.recordDelta = d;
            }
    }
    // Advances without a new point too, so the next step replaces only what lies after this
    // moment.
    s.recordTime = t;
}

void knobEvent(EffectInstance& instance, TimedItem& object, ControlRecord& knob, std::int32_t event)
{
    // Event 1 is the press, 2 the drag and 3 the release. The press sets knobDrag, and the later
    // events follow that flag rather than the preview, so a gesture ends in the way it began even
    // if the preview starts meanwhile.
    EffectPanelState& s = effectPanelState();
    const float value = knobControlValue(&knob);
    const bool previewing = boxPreviewPlaying();
    if (event == 1) {
        if (previewing) {
            beginKnobRecording(&knob, value, boxPreviewPosition());
        } else {
            s.knobDrag = true;
            s.knobDragStart = value;
            beginKnobDrag(&instance, knob.knobIndex);
        }
    } else if (event == 2) {
        showControlValue(&knob, value);
        if (s.knobDrag) {
            const float span = rangeOf(knob);
            // Measured from the press, not from the last event: on a range of 200, going from 50
            // to 100 gives (50 - 100) / 200 = -0.25, so turning up is negative. Equal limits give
            // no movement.
            movePointDrag(&instance, 0.0, span != 0.0f ? double(s.knobDragStart - value) / double(span) : 0.0);
        } else {
            recordKnob(instance, object, knob, value, boxPreviewPosition());
        }
    } else if (event == 3) {
        showControlValue(&knob, value);
        if (s.knobDrag) {
            endPointDrag(&instance);
            s.knobDrag = false;
        } else {
            recordKnob(instance, object, knob, value, boxPreviewPosition());
        }
    }
    // Has to follow recordKnob, which needs the previous value to work out the step.
    s.recordValue = value;
    callControlCallback(&instance, &knob);
    if ((event == 2 || event == 3) && !previewing)
        markOverviewDirty();
}

// The handle's place along its field as a share of the way.
double fieldFraction(const SkinControl& handle)
{
    const std::int32_t way = handle.maximumX - handle.minimumX;
    // A handle at 150 on a way from 100 to 300 gives 0.25. A field without any way gives 0 instead
    // of a division by zero.
    return way > 0 ? std::clamp(double(handle.left - handle.minimumX) / double(way), 0.0, 1.0) : 0.0;
}

void commitEditedValue(double typed)
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return;
    // The in-place editor calls back on its own, so the lock is taken here rather than expected
    // from the caller.
    CriticalSectionLock guard(ui->lock);
    EffectPanelState& s = effectPanelState();
    EffectRecord* effect = panelEffect();
    ControlRecord* readout = s.editedControl;
    // Cleared before any check, so a commit is used up even when it is refused, and a second one
    // finds nothing to change.
    s.editedControl = nullptr;
    // The panel may show another effect by the time the value is typed; the readout must still be
    // in the current effect's list before it is read.
    if (!controlOfEffect(effect, readout))
        return;
    ControlRecord* last = lastLinkedControl(readout);
    if (last == nullptr)
        return;
    // The limits are those of the control at the end of the chain, as the readout only displays
    // that one's value.
    const float value = clampToControl(last, float(typed));
    EffectInstance* instance = panelInstance();
    // Without an instance there is no envelope to change and no callback to run, so the value is
    // only shown.
    if (instance == nullptr) {
        showControlValue(last, value);
        ui->invalidateArea(AREA_CONTROLS);
        return;
    }
    // A knob's selected points take the value (all of them when none is selected).
    setPanelControlValue(instance, last, value);
    showValueOnControl(last);
    callControlCallback(instance, last);
    refreshControlDisplays(instance, nullptr);
    markOverviewDirty();
    repaintEffectPanel();
}

}  // namespace

void dispatchEffectControlEvent(SkinControl* control, Slider* slider, SkinArea* area, std::int32_t event)
{
    // Coordinates are used for custom areas alone, so a caller with a control or slider can leave
    // them out.
    dispatchEffectControlEvent(control, slider, area, 0, 0, event);
}

void dispatchEffectControlEvent(SkinControl* control, Slider* slider, SkinArea* area, std::int32_t x, std::int32_t y,
                                std::int32_t event)
{
    // Handled before the panel's effect is looked up, so this group works with no effect in the
    // panel.
    if ((control != nullptr && control->group == MAJOR_GROUP) || (area != nullptr && area->state == MAJOR_GROUP)) {
        majorPluginActions().notifyMajorPlugin(control, area, event);
        return;
    }
    EffectRecord* effect = panelEffect();
    ControlRecord* c = panelRecordOf(control, slider, area);
    auto* object = effect != nullptr ? static_cast<TimedItem*>(effect->object) : nullptr;
    EffectInstance* instance = object != nullptr ? object->currentInstance : nullptr;
    // The object's current instance must belong to the effect shown; otherwise the record's knob
    // index would be applied to another effect's envelopes.
    if (c == nullptr || instance == nullptr || instance->effect != effect)
        return;
    pluginSystem().fillEffectHostFields(*effect);
    switch (c->type) {
    case CONTROL_FIELD:
        if (control != nullptr) {
            // With limits -1 and 1, a handle a quarter of the way along gives -1 + 2 * 0.25 =
            // -0.5.
            setPanelControlValue(instance, c, float(double(c->minValue) + double(rangeOf(*c)) * fieldFraction(*control)));
            callControlCallback(instance, c);
        }
        break;
    case CONTROL_SCROLL_BAR:
        if (slider != nullptr) {
            setPanelControlValue(instance, c, float(Slider::thumbValue(slider, 0)));
            callControlCallback(instance, c);
        }
        break;
    case CONTROL_CUSTOM_AREA:
        if (area != nullptr && c->areaMouse != nullptr) {
            const ui::Rect r = area->rect;
            // The effect gets positions relative to its area, held inside it: in an area 100 wide
            // starting at 40, x 200 becomes 99 and x 10 becomes 0. The inner max keeps the upper
            // limit from falling below 0 for an empty area, which std::clamp does not allow.
            const std::int32_t ax = std::clamp(x - r.left, 0, std::max(0, r.width() - 1));
            const std::int32_t ay = std::clamp(y - r.top, 0, std::max(0, r.height() - 1));
            c->areaMouse(ax, ay, event);
        }
        break;
    case CONTROL_LABEL:
    case CONTROL_SMALL_BUTTON:
    case CONTROL_PUSH_BUTTON:
        if (event == 3)
            callControlCallback(instance, c);
        break;
    case CONTROL_SWITCH:
        if (event == 3) {
            // The state is read at the end of the link chain. From 0.5 upwards it counts as on and
            // flips to 0, below that to 1.
            const ControlRecord* last = lastLinkedControl(c);
            const float now = last != nullptr ? last->value : c->value;
            setPanelControlValue(instance, c, now >= 0.5f ? 0.0f : 1.0f);
            showValueOnControl(c);
            callControlCallback(instance, c);
        }
        break;
    case CONTROL_KNOB: knobEvent(*instance, *object, *c, event); break;
    default: break;
    }
    if (SkinUi* ui = skinUi()) {
        ui->invalidateArea(AREA_CONTROLS);
        ui->invalidateArea(AREA_ENVELOPE);
    }
}

void callControlCallback(EffectInstance* instance, ControlRecord* control)
{
    // Copies all control values, runs the effect's handler, then compares to find what the handler
    // changed. Types outside the switch below, such as readouts and custom areas, leave without a
    // call.
    EffectRecord* effect = panelEffect();
    if (instance == nullptr || control == nullptr || control->onChange == nullptr || effect == nullptr)
        return;
    switch (control->type) {
    case CONTROL_FIELD:
    case CONTROL_KNOB:
    case CONTROL_SMALL_BUTTON:
    case CONTROL_SCROLL_BAR:
    case CONTROL_SWITCH:
    case CONTROL_LABEL:
    case CONTROL_PUSH_BUTTON: break;
    default: return;
    }
    std::int32_t count = 0;
    for (const ControlRecord* c = effect->controls; c != nullptr && count < maxControlsPerEffect; c = c->next)
        ++count;
    // At least one element is asked for, since malloc may return null for zero bytes and that
    // would look like a failure.
    auto* before = static_cast<float*>(std::malloc(sizeof(float) * std::size_t(std::max(count, 1))));
    if (before == nullptr)
        return;
    std::int32_t i = 0;
    for (const ControlRecord* c = effect->controls; c != nullptr && i < count; c = c->next)
        before[i++] = c->value;
    pluginSystem().fillEffectHostFields(*effect);
    // These three types may open a dialog from their handler, so the UI lock, which the caller
    // must hold, is given up for the call. The others run with it held.
    const bool mayShowDialogs = control->type == CONTROL_SMALL_BUTTON || control->type == CONTROL_LABEL ||
                                control->type == CONTROL_PUSH_BUTTON;
    SkinUi* ui = skinUi();
    if (mayShowDialogs && ui != nullptr) {
        CriticalSectionRelease released(ui->lock);
        control->onChange();
    } else {
        control->onChange();
    }
    // With the lock left the panel may have moved on: only its own effect's values are taken.
    if (panelEffect() != effect || panelInstance() != instance) {
        std::free(before);
        return;
    }
    i = 0;
    for (ControlRecord* c = effect->controls; c != nullptr && i < count; c = c->next, ++i) {
        const bool valued = c->type == CONTROL_FIELD || c->type == CONTROL_SCROLL_BAR ||
                            c->type == CONTROL_SWITCH || c->type == CONTROL_KNOB;
        // Values are matched by position in the list, and an unchanged one is skipped so that its
        // envelope is left alone.
        if (!valued || c->value == before[i])
            continue;
        const ControlRecord* last = lastLinkedControl(c);
        // Set without another callControlCallback from here, so a handler that changes other
        // controls, or its own, does not start a chain of calls.
        setPanelControlValue(instance, c, clampToControl(c, last != nullptr ? last->value : c->value));
        showValueOnControl(c);
    }
    std::free(before);
    if (ui != nullptr)
        ui->invalidateArea(AREA_CONTROLS);
}

void onEffectValueDoubleClick(std::int32_t x, std::int32_t y, std::int32_t event)
{
    SkinUi* ui = skinUi();
    EffectRecord* effect = panelEffect();
    ui::Rect panel;
    ui::Rect picture;
    if (event != 4 || ui == nullptr || effect == nullptr || !ui->areaRect(AREA_CONTROLS, panel) ||
        !ui->areaRect(SKIN_READOUT, picture))
        return;
    std::int32_t walked = 0;
    for (ControlRecord* c = effect->controls; c != nullptr && walked < maxControlsPerEffect; c = c->next, ++walked) {
        if (c->type != CONTROL_READOUT)
            continue;
        // The position comes from the effect's record; the clamp keeps the sums below from
        // overflowing on extreme values.
        const std::int32_t left = panel.left + std::clamp(c->x, -4096, 4096);
        const std::int32_t top = panel.top + std::clamp(c->y, -4096, 4096);
        const ui::Rect r{left, top, left + picture.width(), top + picture.height()};
        if (!r.contains(ui::Point{x, y}))
            continue;
        // Stored before the editor opens, because commitEditedValue finds its target only through
        // this field.
        effectPanelState().editedControl = c;
        const ControlRecord* last = lastLinkedControl(c);
        // Static because the editor is given its address, which stays valid after this function
        // returns.
        static float shown = 0.0f;
        shown = last != nullptr ? last->value : c->value;
        const DirtyRegions* regions = dirtyRegions();
        // The editor leaves the UI lock while its box opens.
        editValueInPlace(regions != nullptr ? regions->mainWindow() : 0, &commitEditedValue, &shown, EDIT_VALUE_FLOAT,
                         r);
        // The first match in list order wins where readouts overlap.
        return;
    }
}

void beginKnobRecording(ControlRecord* knob, float value, double seconds)
{
    (void)knob;
    EffectPanelState& s = effectPanelState();
    s.knobDrag = false;
    s.recordValue = value;
    // Zero makes the first real movement add a point: after a press at 0.3, a move to 0.31 is
    // enough, while a still knob adds none.
    s.recordDelta = 0.0f;
    s.recordTime = seconds;
}

void endPanelKnobGesture()
{
    EffectPanelState& s = effectPanelState();
    // Ends a drag whose release never came. Without a drag it does nothing, so it can be called at
    // any time.
    if (s.knobDrag)
        endPointDrag(panelInstance());
    s.knobDrag = false;
}

void recordKnobValue(ControlRecord* knob, float value, double seconds)
{
    TimedItem* object = panelObject();
    EffectInstance* instance = panelInstance();
    if (knob == nullptr || object == nullptr || instance == nullptr || knob->type != CONTROL_KNOB)
        return;
    // Needs beginKnobRecording first, which sets the value and time this step is measured from.
    // recordValue follows afterwards, as in knobEvent. The effect's callback is not run.
    recordKnob(*instance, *object, *knob, value, seconds);
    effectPanelState().recordValue = value;
}

void commitEffectValueEdit(double value) { commitEditedValue(value); }

// Set by the double click on a readout and null again once a value has been committed.
ControlRecord* editedEffectControl() { return effectPanelState().editedControl; }

void effectPanelMouse(SkinControl* control, SkinArea* area, std::int32_t x, std::int32_t y, std::int32_t event)
{
    if (control != nullptr) {
        // Buttons report their release as a click of their own; a knob's
        // release comes now, as its press and its drag do.
        const bool clickReleases = control->type == SKIN_CONTROL_BUTTON;
        // Passing on a button's release here as well would act twice on one click, and a switch
        // would flip back at once.
        if (event == 1 || event == 2 || (event == 3 && !clickReleases))
            dispatchEffectControlEvent(control, nullptr, nullptr, x, y, event);
        return;
    }
    if (area == nullptr)
        return;
    // The range covers custom areas and labels, which receive every event, double clicks included.
    // The control plate itself reacts only to a double click.
    if (area->id >= PANEL_CUSTOM_AREA_ID && area->id <= PANEL_LAST_AREA_ID)
        dispatchEffectControlEvent(nullptr, nullptr, area, x, y, event);
    else if (area->id == AREA_CONTROLS && event == 4)
        onEffectValueDoubleClick(x, y, event);
}
