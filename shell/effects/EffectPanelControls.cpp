// The effect panel's controls: the skin controls, sliders and areas of group
// 3 made from the current effect's control list, their removal, and showing
// an instance's values on them.
#include "shell/effects/EffectPanel.h"

#include "engine/plugins/ControlList.h"
#include "engine/plugins/EffectInstance.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Skin areas whose pictures the controls use.
constexpr std::int32_t SKIN_FIELD = 9;
constexpr std::int32_t SKIN_FIELD_HANDLE = 10;
constexpr std::int32_t SKIN_KNOB = 11;
constexpr std::int32_t SKIN_READOUT = 12;
constexpr std::int32_t SKIN_SMALL_BUTTON = 13;
constexpr std::int32_t SKIN_PANEL_BACKGROUND = 14;
constexpr std::int32_t SKIN_PUSH_BUTTON = 19;
constexpr std::int32_t SKIN_SWITCH = 30;
// Vertical scroll bar parts: start arrow, start cap, body, end cap, end arrow.
constexpr std::int32_t SCROLL_PARTS[5] = {52, 56, 63, 57, 53};
constexpr std::int32_t KNOB_FRAMES = 60;
// A custom area's buffer is made only for a sane size.
constexpr std::int32_t MAX_CUSTOM_SIDE = 4096;
// Per kind, how many objects its id range holds.
constexpr std::int32_t FIELD_IDS = 20;
constexpr std::int32_t KNOB_IDS = 40;
constexpr std::int32_t SMALL_BUTTON_IDS = 20;
constexpr std::int32_t SWITCH_IDS = 120;
constexpr std::int32_t PUSH_BUTTON_IDS = 100;
constexpr std::int32_t SCROLL_IDS = 30;
constexpr std::int32_t AREA_IDS = 30;

// One entry per control record walked, also for readouts and for controls whose ids ran out; those
// have no UI pointers. The entry owns nothing: skin controls and areas belong to the SkinUi lists.
struct PanelObject {
    ControlRecord* control = nullptr;
    SkinControl* skinControl = nullptr;
    SkinArea* area = nullptr;
    Slider* slider = nullptr;
};

// Kept in the order of the effect's control list. Not empty means that controls are built, and
// buildEffectPanelControls then takes them down first. The entries point at the effect's records,
// which must stay alive until closeEffectView has run.
std::vector<PanelObject> objects;

ui::Rect skinAreaRect(const SkinUi& ui, std::int32_t id)
{
    ui::Rect rect;
    if (!ui.areaRect(id, rect))
        return {};
    return rect;
}

// The picture rectangle gives the source position and the size of one frame; width and height are
// separate, because a push button takes them from its record. closeEffectView later finds the
// control by PANEL_GROUP.
SkinControl* makeControl(SkinUi& ui, std::int32_t type, std::int32_t id, std::int32_t x, std::int32_t y,
                         std::int32_t width, std::int32_t height, const ui::Rect& pictures, std::int32_t frames,
                         std::int32_t states)
{
    SkinControlDesc desc{};
    desc.type = type;
    desc.id = id;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.initialFrame = 0;
    desc.frames = frames;
    desc.sourceX = pictures.left;
    desc.sourceY = pictures.top;
    desc.frameWidth = pictures.width();
    desc.frameHeight = pictures.height();
    desc.states = states;
    desc.layout = SKIN_LAYOUT_ROWS;
    desc.group = PANEL_GROUP;
    SkinControl* control = ui.createControl();
    control->setup(desc);
    ui.invalidateControl(*control);
    return control;
}

// closeEffectView checks both the id range and the state set here before it deletes an area, so
// the two have to agree.
SkinArea* makeArea(SkinUi& ui, std::int32_t id, const ui::Rect& rect)
{
    SkinArea* area = ui.createArea();
    area->id = id;
    area->rect = rect;
    area->state = AREA_STATE_EFFECT_CONTROL;
    area->kind = 1;
    ui.invalidateRect(rect);
    return area;
}

void sliderChanged(Slider* slider, std::int32_t event)
{
    dispatchEffectControlEvent(nullptr, slider, nullptr, event);
}

PanelObject* objectOf(const ControlRecord* control)
{
    for (PanelObject& o : objects)
        if (o.control == control)
            return &o;
    return nullptr;
}

// Sizes come from plug-ins: kept to what a window can show.
std::int32_t side(std::int32_t v, std::int32_t least) { return std::clamp(v, least, MAX_CUSTOM_SIDE); }

// Negative sizes become 0 and large ones 4096: at x 10 a width of -5 gives right 10, and a width
// of 5000 gives right 4106.
ui::Rect sized(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    return {x, y, x + side(w, 0), y + side(h, 0)};
}

// Control positions come from plug-ins: kept well inside the 32-bit range.
std::int32_t coordinate(std::int32_t origin, std::int32_t offset)
{
    // Adding in 64 bits keeps the sum from overflowing before the clamp: origin 200 with offset
    // 2147483647 gives 32767.
    return std::int32_t(std::clamp<std::int64_t>(std::int64_t(origin) + offset, -32768, 32767));
}

}  // namespace

// Builds the panel from scratch: it removes old objects, repaints the background, then walks the
// control list once, drawing names and fixed pictures into the skin image and making UI objects
// for the kinds that need one. Only scroll bars get their value here; refreshControlDisplays shows
// the others.
void buildEffectPanelControls()
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return;
    if (!objects.empty())
        closeEffectView(panelEffect());
    // Has to come before any name or picture is drawn, because it paints over them. It also
    // empties the panel when there is no effect.
    redrawTray();
    EffectRecord* effect = panelEffect();
    const ui::Rect panel = skinAreaRect(*ui, AREA_CONTROLS);
    if (effect == nullptr || panel.isEmpty())
        return;
    const ui::Rect field = skinAreaRect(*ui, SKIN_FIELD);
    const ui::Rect handle = skinAreaRect(*ui, SKIN_FIELD_HANDLE);
    const ui::Rect knob = skinAreaRect(*ui, SKIN_KNOB);
    const ui::Rect readout = skinAreaRect(*ui, SKIN_READOUT);
    const ui::Rect small = skinAreaRect(*ui, SKIN_SMALL_BUTTON);
    const ui::Rect push = skinAreaRect(*ui, SKIN_PUSH_BUTTON);
    const ui::Rect toggle = skinAreaRect(*ui, SKIN_SWITCH);
    const ui::Rect arrow = skinAreaRect(*ui, SCROLL_PARTS[0]);

    std::int32_t fields = 0, knobs = 0, smalls = 0, switches = 0, pushes = 0, scrolls = 0, customs = 0,
                 labels = 0;
    // Bounds the walk, so that a list whose links form a ring still ends.
    std::int32_t walked = 0;
    for (ControlRecord* c = effect->controls; c != nullptr && walked < maxControlsPerEffect; c = c->next, ++walked) {
        const std::int32_t x = coordinate(panel.left, c->x);
        const std::int32_t y = coordinate(panel.top, c->y);
        PanelObject made;
        made.control = c;
        switch (c->type) {
        case CONTROL_FIELD: {
            // With the ids used up the control gets no UI object, but its entry is still pushed
            // below, as break leaves only the switch.
            if (fields >= FIELD_IDS)
                break;
            blitFromSkin(nullptr, x, y, field.width(), field.height(), field.left, field.top);
            drawPanelName(c->name, ui::Rect{x, y - 14, panel.right, y - 2}, false);
            SkinControl* h = makeControl(*ui, SKIN_CONTROL_DIVIDER, PANEL_FIELD_ID + fields++, x, y + 1,
                                         handle.width(), handle.height(), handle, 0, 1);
            // Limits for the handle's left edge: a field at 100, 80 wide, with a handle 10 wide
            // gives 100 to 170. The max keeps the range from turning over when the handle is wider
            // than the field.
            h->minimumX = x;
            h->maximumX = std::max(x, x + field.width() - handle.width());
            made.skinControl = h;
            break;
        }
        case CONTROL_KNOB: {
            if (knobs >= KNOB_IDS)
                break;
            drawPanelName(c->name, ui::Rect{x - 10, y - 12, x + knob.width() + 10, y}, true);
            SkinControl* k = makeControl(*ui, SKIN_CONTROL_KNOB, PANEL_KNOB_ID + knobs++, x, y, knob.width(),
                                         knob.height(), knob, KNOB_FRAMES, KNOB_FRAMES + 1);
            k->tooltip = &effectChainTooltipFor;
            made.skinControl = k;
            break;
        }
        case CONTROL_READOUT:
            drawPanelName(c->name, ui::Rect{x, y - 14, panel.right, y - 2}, false);
            blitFromSkin(nullptr, x, y, readout.width(), readout.height(), readout.left, readout.top);
            break;
        case CONTROL_SMALL_BUTTON: {
            if (smalls >= SMALL_BUTTON_IDS)
                break;
            made.skinControl = makeControl(*ui, SKIN_CONTROL_BUTTON, PANEL_SMALL_BUTTON_ID + smalls++, x, y,
                                           small.width(), small.height(), small, 2, 3);
            drawPanelName(c->name, ui::Rect{x + small.width() + 1, y, panel.right, y + small.height()}, false);
            break;
        }
        case CONTROL_SWITCH: {
            if (switches >= SWITCH_IDS)
                break;
            drawPanelName(c->name, ui::Rect{x - 20, y - 15, x + toggle.width() + 20, y - 3}, true);
            made.skinControl = makeControl(*ui, SKIN_CONTROL_BUTTON, PANEL_SWITCH_ID + switches++, x, y,
                                           toggle.width(), toggle.height(), toggle, 4, 5);
            break;
        }
        case CONTROL_PUSH_BUTTON: {
            if (pushes >= PUSH_BUTTON_IDS)
                break;
            SkinControl* b = makeControl(*ui, SKIN_CONTROL_BUTTON, PANEL_PUSH_BUTTON_ID + pushes++, x, y,
                                         side(c->width, 1), side(c->height, 1), push, 2, 3);
            // Copies no more than the smaller array holds, then ends the text by force, as a name
            // may fill the array without a terminator.
            std::memcpy(b->name, c->name, std::min(sizeof(b->name), sizeof(c->name)));
            b->name[sizeof(b->name) - 1] = '\0';
            b->showLabel = 1;
            b->paint = &drawSkinBevel;
            made.skinControl = b;
            break;
        }
        case CONTROL_SCROLL_BAR: {
            if (scrolls >= SCROLL_IDS)
                break;
            // The slider works inside an area of its own, which has to exist before desc.owner can
            // name it. The width is that of the arrow picture; only the height comes from the
            // record.
            SkinArea* owner = makeArea(*ui, PANEL_SCROLL_AREA_ID + scrolls++, sized(x, y, arrow.width(), c->height));
            SliderDesc desc;
            desc.orientation = SLIDER_VERTICAL;
            desc.kind = SLIDER_SINGLE;
            std::copy(std::begin(SCROLL_PARTS), std::end(SCROLL_PARTS), desc.parts);
            desc.owner = owner;
            desc.minimum = c->minValue;
            desc.maximum = c->maxValue;
            const ControlRecord* last = lastLinkedControl(c);
            desc.value0 = last != nullptr ? last->value : c->value;
            made.area = owner;
            made.slider = Slider::create(desc, &sliderChanged);
            break;
        }
        case CONTROL_CUSTOM_AREA: {
            if (customs >= AREA_IDS)
                break;
            made.area = makeArea(*ui, PANEL_CUSTOM_AREA_ID + customs++, sized(x, y, c->width, c->height));
            // The area is clamped but the buffer is not: a side of 5000 gives an area of 4096 and
            // no buffer. The limit keeps a buffer to 4096 x 4096 x 4 bytes, 64 MiB. calloc zeroes
            // it and returns null when memory runs out.
            if (c->width > 0 && c->height > 0 && c->width <= MAX_CUSTOM_SIDE && c->height <= MAX_CUSTOM_SIDE)
                c->areaPixels = static_cast<std::uint32_t*>(
                    std::calloc(std::size_t(c->width) * std::size_t(c->height), sizeof(std::uint32_t)));
            break;
        }
        case CONTROL_LABEL:
            if (labels >= AREA_IDS)
                break;
            made.area = makeArea(*ui, PANEL_LABEL_AREA_ID + labels++, sized(x, y, c->width, c->height));
            break;
        default: break;
        }
        // A scroll bar has both a slider and an area; the slider is tested first and becomes its
        // uiObject.
        if (made.skinControl != nullptr)
            c->uiObject = made.skinControl;
        else if (made.slider != nullptr)
            c->uiObject = made.slider;
        else if (made.area != nullptr)
            c->uiObject = made.area;
        objects.push_back(made);
    }
    ui->invalidateArea(AREA_CONTROLS);
}

// Undoes buildEffectPanelControls: first the records in objects, even when there is no skin UI,
// then the SkinUi lists. The records are written to, so this has to run before an effect's control
// list goes away.
void closeEffectView(EffectRecord* effect)
{
    SkinUi* ui = skinUi();
    for (PanelObject& o : objects) {
        if (o.control != nullptr) {
            o.control->uiObject = nullptr;
            // The pointer is cleared after the free because the walk over effect->controls below
            // can meet the same record again.
            std::free(o.control->areaPixels);
            o.control->areaPixels = nullptr;
        }
    }
    objects.clear();
    if (ui == nullptr)
        return;
    // Everything of group 3 goes, whoever made it.
    for (SkinControl* c = ui->controls; c != nullptr;) {
        SkinControl* next = c->next;
        if (c->group == PANEL_GROUP && c->id >= PANEL_FIELD_ID) {
            ui->invalidateControl(*c);
            ui->deleteControl(c);
        }
        c = next;
    }
    for (SkinArea* a = ui->areas; a != nullptr;) {
        SkinArea* next = a->next;
        // The id range alone is not enough: the area must also carry the state makeArea gives or
        // the slider one.
        const bool panelArea = a->id >= PANEL_SCROLL_AREA_ID && a->id <= PANEL_LAST_AREA_ID &&
                               (a->state == AREA_STATE_EFFECT_CONTROL || a->state == AREA_STATE_SLIDER);
        if (panelArea) {
            // The slider goes before the area, since it is looked up and destroyed through it.
            if (Slider::findForArea(a->id) != nullptr)
                Slider::destroyForArea(a);
            ui->deleteArea(a);
        }
        a = next;
    }
    // The custom buffers of controls no longer shown (a list the effect changed).
    std::int32_t walked = 0;
    // Records already handled above turn up here with null buffers, which free accepts.
    if (effect != nullptr)
        for (ControlRecord* c = effect->controls; c != nullptr && walked < maxControlsPerEffect;
             c = c->next, ++walked) {
            c->uiObject = nullptr;
            std::free(c->areaPixels);
            c->areaPixels = nullptr;
        }
    ui->invalidateArea(AREA_CONTROLS);
}

// Null for controls shown without a skin control, such as readouts, labels, custom areas and
// scroll bars; panelKnobValue uses that to choose where it reads the value.
SkinControl* panelControlOf(const ControlRecord* control)
{
    const PanelObject* o = objectOf(control);
    return o != nullptr ? o->skinControl : nullptr;
}

ControlRecord* panelRecordOf(const SkinControl* control, const Slider* slider, const SkinArea* area)
{
    // An area that belongs to a slider is passed over in this pass, so a direct match comes first;
    // the second pass then lets a scroll bar's area lead to its record.
    for (const PanelObject& o : objects)
        if ((control != nullptr && o.skinControl == control) || (slider != nullptr && o.slider == slider) ||
            (area != nullptr && o.area == area && o.slider == nullptr))
            return o.control;
    if (area != nullptr)
        for (const PanelObject& o : objects)
            if (o.area == area)
                return o.control;
    return nullptr;
}

// Reads the position the knob is turned to, scaled to the record's range, and not the stored
// value. Without a skin control the stored value is returned, and 0 for a null control.
float knobControlValue(const ControlRecord* control)
{
    const PanelObject* o = objectOf(control);
    if (o == nullptr || o->skinControl == nullptr)
        return control != nullptr ? control->value : 0.0f;
    return float(o->skinControl->knobValue(control->minValue, control->maxValue));
}

// The value shown is the last linked record's, or the control's own without one, so callers update
// the records before they call this.
void showValueOnControl(ControlRecord* control)
{
    PanelObject* o = objectOf(control);
    SkinUi* ui = skinUi();
    if (o == nullptr || ui == nullptr)
        return;
    const ControlRecord* last = lastLinkedControl(control);
    const float value = last != nullptr ? last->value : control->value;
    const double span = double(control->maxValue) - double(control->minValue);
    switch (control->type) {
    case CONTROL_KNOB:
        if (SkinControl* k = o->skinControl) {
            (void)k->setKnobValue(control->minValue, control->maxValue, value);
            ui->invalidateControl(*k);
        }
        break;
    case CONTROL_FIELD:
        if (SkinControl* h = o->skinControl) {
            // An empty or reversed range puts the handle at the left end, which also avoids a
            // division by zero.
            const double f = span > 0.0 ? std::clamp((double(value) - control->minValue) / span, 0.0, 1.0) : 0.0;
            h->previousLeft = h->left;
            h->previousTop = h->top;
            h->previousRight = h->right;
            h->previousBottom = h->bottom;
            // Rounds to the nearest pixel: value 0.25 in a range of 0 to 1 with limits 100 and 170
            // gives 17.5 + 0.5 = 18, so left becomes 118.
            h->left = h->minimumX + std::int32_t(f * double(h->maximumX - h->minimumX) + 0.5);
            h->right = h->left + h->width;
            ui->invalidateControl(*h);
        }
        break;
    case CONTROL_SWITCH:
        if (SkinControl* s = o->skinControl) {
            s->state = value >= 0.5f ? 2 : 0;
            s->currentFrame = s->state;
            ui->invalidateControl(*s);
        }
        break;
    case CONTROL_SCROLL_BAR:
        if (o->slider != nullptr) {
            Slider::setThumbValue(o->slider, 0, value);
            if (o->area != nullptr)
                ui->invalidateRect(o->area->rect);
        }
        break;
    default: break;
    }
}

void refreshControlDisplays(EffectInstance* instance, const ControlRecord* only)
{
    EffectRecord* effect = panelEffect();
    // The controls on screen belong to the current effect, so another effect's instance would be
    // read through indices that are not meant for it.
    if (instance == nullptr || effect == nullptr || instance->effect != effect)
        return;
    const int knobCount = instanceKnobCount(instance);
    const int valueCount = instanceValueCount(instance);
    std::int32_t walked = 0;
    for (ControlRecord* c = effect->controls; c != nullptr && walked < maxControlsPerEffect; c = c->next, ++walked) {
        if (only != nullptr && c != only)
            continue;
        if (c->type == CONTROL_KNOB && c->knobIndex >= 0 && c->knobIndex < knobCount) {
            // A knob shows its current point; without one, the point that envelopes holds for that
            // knob.
            const AutomationPoint* point = instance->currentPoint[c->knobIndex];
            if (point == nullptr)
                point = &instance->envelopes[c->knobIndex];
            showControlValue(c, point->value);
        } else if (isValueControlType(c) != 0 && c->valueIndex >= 0 && c->valueIndex < valueCount) {
            showControlValue(c, instance->values[c->valueIndex]);
        }
        showValueOnControl(c);
    }
    if (SkinUi* ui = skinUi())
        ui->invalidateArea(AREA_CONTROLS);
}

void redrawTray()
{
    SkinUi* ui = skinUi();
    if (ui == nullptr)
        return;
    const ui::Rect panel = skinAreaRect(*ui, AREA_CONTROLS);
    const ui::Rect background = skinAreaRect(*ui, SKIN_PANEL_BACKGROUND);
    // The null target stands for the skin image itself, so names and pictures drawn there earlier
    // are gone until buildEffectPanelControls draws them again.
    blitFromSkin(nullptr, panel.left, panel.top, panel.width(), panel.height(), background.left, background.top);
    ui->invalidateRect(panel);
}
