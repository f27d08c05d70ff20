// The mouse in the envelope panel (adding, selecting, dragging and
// band-selecting points, zooming and scrolling the ruler) and its tooltip.
#include "shell/effects/EnvelopeEditor.h"

#include "core/TimedItem.h"
#include "core/TimelineView.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/controls/SkinUi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::int32_t AREA_ID_CONTROL_AREA = 8;
constexpr std::int32_t WHEEL_UP = 13;
constexpr std::int32_t WHEEL_DOWN = 14;
// zoomAt takes the same amounts from the wheel as from a right drag in zoom mode, where they are
// pixels: one step up counts like dragging 25 pixels up, one step down like 40 pixels down.
constexpr std::int32_t WHEEL_UP_ZOOM = 25;
constexpr std::int32_t WHEEL_DOWN_ZOOM = -40;

// Frame 0 of the control means move mode. Without a skin or without the control the answer is also
// true, so a right drag then scrolls instead of zooming.
bool moveModeShown()
{
    const SkinUi* skin = skinUi();
    const SkinControl* moveZoom = skin != nullptr ? skin->findControl(CONTROL_ID_MOVE_ZOOM) : nullptr;
    return moveZoom == nullptr || moveZoom->currentFrame == 0;
}

// A left press does up to three things in order: adds a point if adding is armed, looks for a node
// under the pointer, then starts either a rubber band (no node hit) or a point drag. The hit test
// comes after the insertion so that the same press can pick up the point it has just added.
void leftPress(EffectInstance* instance, TimelineView& ruler, const ui::Rect& area, std::int32_t x, std::int32_t y)
{
    EnvelopePanelState& state = envelopeState();
    state.pressX = state.currentX = x;
    state.pressY = state.currentY = y;
    state.pressTime = ruler.pixelToTime(x);
    if (instance == nullptr)
        return;
    const int knobs = instanceKnobCount(instance);
    if (state.armedAdd != 0 && state.selectedKnob >= 0 && state.selectedKnob < knobs) {
        const KnobRange& range = instance->knobRanges[state.selectedKnob];
        const double rows = double(area.height() - 4);
        // The value scale ends 4 rows above the panel's lower edge. With top 100 and height 104
        // there are 100 rows: y 150 gives 50 / 100 = 0.5, which on a range of 0 to 10 is the value
        // 5. Rows below the scale give a negative fraction, which the clamp turns into range.min.
        const double above = double(area.top + area.height() - 4 - y);
        const double fraction = rows > 0.0 ? above / rows : 0.0;
        // A range may run downwards (min above max). The interpolation keeps that direction, but
        // std::clamp needs its bounds in ascending order.
        const float low = std::min(range.min, range.max);
        const float high = std::max(range.min, range.max);
        const float value = std::clamp(float(double(range.min) + (double(range.max) - range.min) * fraction), low, high);
        (void)insertAutomationPoint(instance, state.selectedKnob, state.pressTime, value);
        // One arming serves one press, whatever the insertion returned.
        state.armedAdd = 0;
        markOverviewDirty();
    }
    std::int32_t knob = 0;
    AutomationPoint* hit = nullptr;
    if (!hitTestNode(instance, ruler, area, x, y, knob, hit)) {
        clearEnvelopeSelection(instance);
        selectionChanged(instance);
        state.hoverPoint = nullptr;
        state.rubberBand = 1;
        return;
    }
    state.hoverPoint = hit;
    // A node that is already selected leaves the selection alone, so a group can be dragged by any
    // of its members; only an unselected node replaces it.
    if (hit->selected == 0) {
        clearEnvelopeSelection(instance);
        hit->selected = 1;
        // The first point of an envelope is embedded in the instance's array, not a separate list
        // node, so delete is offered only for the points after it.
        enablePanelButton(CONTROL_ID_POINT_DELETE, hit != &instance->envelopes[knob]);
        setCurrentPoint(instance, knob, hit);
        showPanelKnobValue(knob, hit->value);
        state.selectedKnob = knob;
        enablePanelButton(CONTROL_ID_POINT_ADD, true);
    }
    beginPointDrag(instance);
}

// Recomputes every point's flag on each move, so points the band has left are deselected again.
// The corners are sorted first: a press at (50, 80) dragged to (20, 30) covers columns 20 to 50
// and rows 30 to 80, edges included.
void bandSelect(EffectInstance* instance, const TimelineView& ruler, const ui::Rect& area)
{
    const EnvelopePanelState& state = envelopeState();
    const std::int32_t left = std::min(state.pressX, state.currentX);
    const std::int32_t right = std::max(state.pressX, state.currentX);
    const std::int32_t top = std::min(state.pressY, state.currentY);
    const std::int32_t bottom = std::max(state.pressY, state.currentY);
    const int knobs = instanceKnobCount(instance);
    for (int k = 0; k < knobs; ++k)
        for (AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) {
            const std::int32_t px = ruler.timeToPixel(p->time);
            const std::int32_t py = nodeDrawY(area, instance->knobRanges[k], p->value);
            p->selected = px >= left && px <= right && py >= top && py <= bottom ? 1 : 0;
        }
    selectionChanged(instance);
}

}  // namespace

// Brings the pointer into the panel, then offers the event to the effect's own callback, and
// handles it here only if the effect does not take it. Edge scrolling comes before that choice, so
// it also happens for effects that handle the mouse themselves.
void onEffectChainMouse(std::int32_t event, std::int32_t x, std::int32_t y)
{
    EffectRecord* effect = boundEffect();
    if (effect == nullptr)
        return;
    PluginSystem& system = pluginSystem();
    TimelineView& ruler = system.ruler();
    EffectInstance* instance = boundInstance(effect);
    EnvelopePanelState& state = envelopeState();
    const ui::Rect area = envelopePanelRect();
    // Beyond the sides the view scrolls, and the pointer counts as on the edge.
    if (x < area.left) {
        ruler.scrollStep(1);
        placeRulerSlider();
        x = area.left;
    } else if (x >= area.right) {
        ruler.scrollStep(2);
        placeRulerSlider();
        x = area.right - 1;
    }
    y = std::clamp(y, area.top, area.bottom - 1);

    const bool effectTakesIt = effectPreviewLoop() || effect->realTime == 0;
    // Codes 1 to 4 go to the left callback and 5 to 8 to the right one. Others, such as the
    // wheel's 13 and 14, have no callback and reach the switch below.
    auto callback = event >= 1 && event <= 4 ? effect->leftMouse : event >= 5 && event <= 8 ? effect->rightMouse : nullptr;
    if (callback != nullptr && effectTakesIt) {
        system.fillEffectHostFields(*effect);
        callback(x - area.left, y - area.top, event);
        invalidateEnvelopeArea(AREA_ID_ENVELOPE_PANEL);
        return;
    }
    switch (event) {
    case WHEEL_UP:
    case WHEEL_DOWN:
        ruler.zoomAt(event == WHEEL_UP ? WHEEL_UP_ZOOM : WHEEL_DOWN_ZOOM, ruler.pixelToTime(x));
        placeRulerSlider();
        break;
    case 5:
        state.pressX = state.currentX = x;
        state.pressY = state.currentY = y;
        state.pressTime = ruler.pixelToTime(x);
        break;
    case 6:
        if (moveModeShown()) {
            if (state.pressX != x)
                ruler.scrollPixels(state.pressX - x);
        } else {
            ruler.zoomAt(state.pressY - y, state.pressTime);
        }
        // The reference moves along, so each event applies only the step since the last one.
        // pressTime stays as the press set it, which keeps a zoom drag centred on the time where
        // it began.
        state.pressX = x;
        state.pressY = y;
        placeRulerSlider();
        break;
    case 1: leftPress(instance, ruler, area, x, y); break;
    case 2:
        state.currentX = x;
        state.currentY = y;
        if (instance == nullptr)
            break;
        if (state.rubberBand != 0) {
            bandSelect(instance, ruler, area);
        } else if (state.dragActive != 0) {
            // Time and row shifts are measured from the press, not from the previous move, so
            // pressTime and pressY must stay unchanged during a left drag. Downwards is positive:
            // 25 pixels down on 100 rows gives 0.25.
            const double shift = ruler.pixelToTime(std::clamp(x, area.left, area.right - 1)) - state.pressTime;
            const double rows = double(area.height() - 4);
            movePointDrag(instance, shift, rows > 0.0 ? double(y - state.pressY) / rows : 0.0);
        }
        break;
    case 3:
        if (state.dragActive != 0)
            endPointDrag(instance);
        state.rubberBand = 0;
        state.hoverPoint = nullptr;
        break;
    default: break;
    }
    invalidateEnvelopeArea(AREA_ID_CONTROL_AREA);
    invalidateEnvelopeArea(AREA_ID_ENVELOPE_PANEL);
}

// Text and record are static so that the returned pointer outlives the call; the next call
// overwrites both. An effect that takes the mouse itself also supplies its own tooltip, or none.
const SkinTooltip* effectPanelTooltip(std::uintptr_t instanceHandle, std::int32_t areaId, std::int32_t x,
                                      std::int32_t y)
{
    (void)instanceHandle;
    static char text[128];
    static SkinTooltip record;
    EffectRecord* effect = boundEffect();
    if (effect == nullptr)
        return nullptr;
    const ui::Rect area = envelopePanelRect();
    if (effectPreviewLoop() || effect->realTime == 0) {
        if (effect->tooltip == nullptr)
            return nullptr;
        pluginSystem().fillEffectHostFields(*effect);
        const TooltipRecord* answer = effect->tooltip(areaId, x - area.left, y - area.top);
        if (answer == nullptr)
            return nullptr;
        record = SkinTooltip{answer->text, answer->kind};
        return &record;
    }
    EffectInstance* instance = boundInstance(effect);
    if (instance == nullptr)
        return nullptr;
    EnvelopePanelState& state = envelopeState();
    std::int32_t knob = state.selectedKnob;
    AutomationPoint* point = state.hoverPoint;
    // The pressed point counts only while it is still a node of the selected knob.
    bool listed = false;
    // The remembered pointer is only compared with the list's nodes and not followed until it is
    // found there, since its point may have been removed meanwhile.
    if (point != nullptr && knob >= 0 && knob < instanceKnobCount(instance))
        for (const AutomationPoint* p = &instance->envelopes[knob]; p != nullptr && !listed; p = p->next)
            listed = p == point;
    if (!listed)
        point = nullptr;
    if (point == nullptr && !hitTestNode(instance, pluginSystem().ruler(), area, x, y, knob, point))
        return nullptr;
    if (knob < 0 || knob >= instanceKnobCount(instance))
        return nullptr;
    const ControlRecord* control = instance->knobControls[knob];
    const char* name = nullptr;
    if (control != nullptr && control->name[0] != '\0')
        name = control->name;
    // A control without a name borrows the first non-empty name among the effect's controls that
    // link to it. If none is found, the tooltip shows a value instead.
    for (const ControlRecord* c = effect->controls; name == nullptr && c != nullptr && control != nullptr; c = c->next)
        if (c->link == control && c->name[0] != '\0')
            name = c->name;
    // Names are fixed-width fields: print at most their width.
    if (name != nullptr)
        std::snprintf(text, sizeof(text), "Adjust %.*s\n", int(strnlen(name, PLUGIN_NAME_LENGTH)), name);
    else
        std::snprintf(text, sizeof(text), "Value %f\n", double(control != nullptr ? control->value : point->value));
    const bool header = point == &instance->envelopes[knob];
    record = SkinTooltip{text, header ? TOOLTIP_KIND_HEADER : TOOLTIP_KIND_POINT};
    return &record;
}
