/*
 * Keeps a linked list of sliders and turns mouse events on them into new thumb values. A press is
 * matched to a part by partAt, whose flag and press offset then steer every drag until the release
 * clears them. All movement ends in setValue, which limits the value, stores it in the record or
 * its bound double and derives the thumb's pixel from it. After each event the change callback
 * runs and the owner's rectangle is marked dirty. Arrow repeats are shared with the refresh timer
 * through one atomic area id, so releasing or freeing a slider also has to withdraw that id.
 */
#include "shell/controls/Slider.h"

#include "shell/commands/DirtyRegions.h"
#include "shell/controls/SkinTables.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/UiRefreshTimer.h"

#include <algorithm>

namespace {

// Kept from the end that is not being moved, so the two never meet exactly.
constexpr double END_SEPARATION = 1e-8;
// An arrow steps by this share of the range.
constexpr double ARROW_STEP = 0.02;
// The track of a single-thumb slider steps by this.
constexpr double SINGLE_TRACK_STEP = 1.0;

// Head of the list linked through Slider::next, newest first, so a search by area finds the latest
// slider made for it.
Slider* sliderList = nullptr;
EffectControlEventHook effectControlEventHook = nullptr;

ui::Rect areaBounds(const SkinArea& area) { return area.rect; }

// The default of all zeros stands for a part that takes no room on the track.
struct PartPicture {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Id 0, an unknown id and a negative size all give the empty picture, so the callers can add and
// subtract sizes without checking.
PartPicture partPicture(std::int32_t id)
{
    if (id == 0)
        return {};
    const SkinAreaDesc* desc = findSkinAreaDesc(id);
    if (desc == nullptr || desc->width < 0 || desc->height < 0)
        return {};
    return {desc->x, desc->y, desc->width, desc->height};
}

bool vertical(const Slider& s) { return s.orientation == SLIDER_VERTICAL; }

// Size of a part along the track.
std::int32_t partSize(const Slider& s, std::int32_t index)
{
    // The index follows Slider::parts (0 start arrow, 1 start cap, 2 body, 3 end cap, 4 end
    // arrow), not the SLIDER_PART numbers, which also count the two stretches of bare track.
    const PartPicture p = partPicture(s.parts[index]);
    return vertical(s) ? p.height : p.width;
}

std::int32_t trackStartOf(const Slider& s) { return vertical(s) ? s.trackY : s.trackX; }
// trackLength[0] is the horizontal extent and trackLength[1] the vertical one in both
// orientations; the other entry is the size across the track.
std::int32_t trackLengthOf(const Slider& s) { return s.trackLength[vertical(s) ? 1 : 0]; }

void markOwnerDirty(const Slider& s)
{
    if (s.owner == nullptr)
        return;
    if (DirtyRegions* regions = dirtyRegions())
        regions->addRect(areaBounds(*s.owner));
}

// With a source bound, only the user's double is written and the record's own field keeps its old
// value, so reads must go through thumbValue.
void storeValue(Slider& s, std::int32_t which, double v)
{
    double*& source = which == 0 ? s.value0Source : s.value1Source;
    if (source != nullptr)
        *source = v;
    else
        (which == 0 ? s.value0 : s.value1) = v;
}

// Equal bounds (a source may make them so) put the thumb at the start instead of dividing by zero.
std::int32_t pixelOf(const Slider& s, double v)
{
    const double min = s.effectiveMinimum();
    const double max = s.effectiveMaximum();
    if (max == min)
        return s.pixelStart;
    // Truncates to a whole pixel: with bounds 0 and 1, pixelStart 26 and pixelEnd 174, the value
    // 0.5 gives 74 + 26 = 100.
    return std::int32_t((v - min) / (max - min) * double(s.pixelEnd - s.pixelStart)) + s.pixelStart;
}

// The value under a track position; a track without room gives the minimum.
double valueAtPixel(const Slider& s, std::int32_t p)
{
    const double min = s.effectiveMinimum();
    const double max = s.effectiveMaximum();
    if (s.pixelEnd == s.pixelStart)
        return min;
    // A position outside the track gives a value outside the bounds; setValue brings it back in.
    return double(p - s.pixelStart) / double(s.pixelEnd - s.pixelStart) * (max - min) + min;
}

// First holds the thumb short of its neighbour by the gap, then limits it to the bounds. Only when
// the bounds force it back too close does the neighbour move, and only if mayPush is set. A
// single-thumb slider gets the limits alone.
void setValue(Slider& s, std::int32_t which, double v, bool mayPush)
{
    const double min = s.effectiveMinimum();
    const double max = s.effectiveMaximum();
    const double gap = s.effectiveGap();
    const bool twoEnds = s.kind == SLIDER_RANGE || s.kind == SLIDER_SCROLL_BAR;
    const double first = Slider::thumbValue(&s, 0);
    const double second = Slider::thumbValue(&s, 1);
    if (twoEnds) {
        if (which == 0 && v + gap >= second)
            v = second - (gap + END_SEPARATION);
        else if (which == 1 && v - gap < first)
            v = first + gap + END_SEPARATION;
    }
    // The bounds are put in order first because std::clamp requires low not above high, and the
    // sources may hold them reversed.
    v = std::clamp(v, std::min(min, max), std::max(min, max));
    std::int32_t pushed = -1;
    double pushedValue = 0.0;
    // Example for bounds 0 to 1 and gap 0.2: with the first thumb at 0.95, the second is asked for
    // 1, raised to just over 1.15 and limited to 1. As 1 - 0.2 is below 0.95, the first thumb is
    // pushed to just under 0.8.
    if (twoEnds && mayPush) {
        if (which == 0 && v + gap >= second) {
            pushed = 1;
            pushedValue = v + gap + END_SEPARATION;
        } else if (which == 1 && v - gap < first) {
            pushed = 0;
            pushedValue = v - (gap + END_SEPARATION);
        }
    }
    (which == 0 ? s.pixel0 : s.pixel1) = pixelOf(s, v);
    // Must come before the push, because the nested call reads this value as the neighbour it has
    // to keep clear of.
    storeValue(s, which, v);
    // The pushed end is set the same way; it pushes nothing back.
    if (pushed >= 0)
        setValue(s, pushed, pushedValue, false);
}

// The part under (x, y) at a press; records the press offset.
std::int32_t partAt(Slider& s, std::int32_t x, std::int32_t y)
{
    const bool vert = vertical(s);
    const std::int32_t p = vert ? y : x;
    const PartPicture startArrow = partPicture(s.parts[0]);
    const PartPicture endArrow = partPicture(s.parts[4]);
    const ui::Rect startRect{s.trackX, s.trackY, s.trackX + startArrow.width, s.trackY + startArrow.height};
    // The end arrow is placed back from the track's far end, so it keeps its place whatever the
    // thumbs do.
    const std::int32_t endStart = trackStartOf(s) + trackLengthOf(s) - (vert ? endArrow.height : endArrow.width);
    const std::int32_t endX = vert ? s.trackX : endStart;
    const std::int32_t endY = vert ? endStart : s.trackY;
    if (startRect.contains({x, y})) {
        s.pressOffsetX = x - s.trackX;
        s.pressOffsetY = y - s.trackY;
        return SLIDER_PART_START_ARROW;
    }
    if (x >= endX && y >= endY) {
        s.pressOffsetX = x - endX;
        s.pressOffsetY = y - endY;
        return SLIDER_PART_END_ARROW;
    }
    // Remembers how far the press lies from the thumb's pixel, so that a drag moves the thumb from
    // where it was gripped instead of jumping its edge to the mouse.
    auto offsetFrom = [&](std::int32_t pixel) {
        s.pressOffsetX = vert ? x - s.trackX : x - pixel;
        s.pressOffsetY = vert ? y - pixel : y - s.trackY;
    };
    offsetFrom(s.pixel0);
    // A single thumb has no caps, and its far edge is pixel0 plus the body size; pixel1 plays no
    // part in it.
    if (s.kind == SLIDER_SINGLE) {
        if (p < s.pixel0)
            return SLIDER_PART_TRACK_BEFORE;
        if (p < s.pixel0 + partSize(s, 2))
            return SLIDER_PART_BODY;
        return SLIDER_PART_TRACK_AFTER;
    }
    if (p < s.pixel0)
        return SLIDER_PART_TRACK_BEFORE;
    if (p >= s.pixel1)
        return SLIDER_PART_TRACK_AFTER;
    if (s.kind == SLIDER_SCROLL_BAR)
        return SLIDER_PART_BODY;
    if (p < s.pixel0 + partSize(s, 1))
        return SLIDER_PART_START_CAP;
    // pixel1 is the far edge of the end cap, so the offset is negative here: with pixel1 at 120
    // and a cap of 8, a press at 115 records -5, and a drag to 130 puts the edge at 135.
    if (p >= s.pixel1 - partSize(s, 3)) {
        offsetFrom(s.pixel1);
        return SLIDER_PART_END_CAP;
    }
    return SLIDER_PART_BODY;
}

// Walks the links rather than the records, so removing the head needs no special case. The record
// is not freed and keeps its own next.
void unlink(Slider* slider)
{
    for (Slider** link = &sliderList; *link != nullptr; link = &(*link)->next) {
        if (*link == slider) {
            *link = slider->next;
            return;
        }
    }
}

}  // namespace

void setEffectControlEventHook(EffectControlEventHook hook) { effectControlEventHook = hook; }

Slider* Slider::create(const SliderDesc& desc, SliderChange onChange)
{
    auto* s = new Slider();
    s->orientation = desc.orientation;
    s->kind = desc.kind;
    std::copy(std::begin(desc.parts), std::end(desc.parts), std::begin(s->parts));
    s->owner = desc.owner;
    s->minimumGapSource = desc.minimumGapSource;
    s->minimumSource = desc.minimumSource;
    s->maximumSource = desc.maximumSource;
    s->value0Source = desc.value0Source;
    s->value1Source = desc.value1Source;
    s->onChange = onChange;
    // Equal bounds mean that no range was given: the slider gets 0 to 1 with the thumbs at both
    // ends, and the description's gap and values are ignored. Sources bound above still take
    // precedence.
    if (desc.minimum != desc.maximum) {
        s->minimum = desc.minimum;
        s->maximum = desc.maximum;
        s->minimumGap = desc.minimumGap;
        s->value0 = desc.value0;
        s->value1 = desc.value1;
    } else {
        s->minimum = 0.0;
        s->maximum = 1.0;
        s->minimumGap = 0.0;
        s->value0 = 0.0;
        s->value1 = 1.0;
    }

    ui::Rect bounds{};
    if (desc.owner != nullptr) {
        bounds = areaBounds(*desc.owner);
        // Saved before it is overwritten, since onMouse later decides from it whether the press
        // goes to the effect control hook.
        s->savedOwnerState = desc.owner->state;
        desc.owner->state = AREA_STATE_SLIDER;
    }
    // The margins shorten the track at its ends, while crossOffset shifts and narrows it sideways.
    // A vertical owner with top 100 and height 300 and margins of 10 and 20 gets trackY 110 and
    // length 270.
    if (s->orientation == SLIDER_VERTICAL) {
        s->trackY = bounds.top + desc.startMargin;
        s->trackLength[1] = bounds.height() - desc.endMargin - desc.startMargin;
        s->trackLength[0] = bounds.width() - desc.crossOffset;
        s->trackX = bounds.left + desc.crossOffset;
    } else {
        s->trackX = bounds.left + desc.startMargin;
        s->trackLength[0] = bounds.width() - desc.endMargin - desc.startMargin;
        s->trackLength[1] = bounds.height() - desc.crossOffset;
        s->trackY = bounds.top + desc.crossOffset;
    }
    // The span a thumb's pixel can take lies between the arrows. For a single thumb it also ends
    // one body earlier, because pixel0 is the thumb's leading edge: a track from 10 of length 200,
    // arrows of 16 and a body of 20 give 26 to 174.
    s->pixelStart = trackStartOf(*s) + partSize(*s, 0);
    s->pixelEnd = trackStartOf(*s) + trackLengthOf(*s) - partSize(*s, 4);
    if (s->kind == SLIDER_SINGLE)
        s->pixelEnd -= partSize(*s, 2);

    // Setting each thumb to its present value brings it within the limits, writes it back to any
    // source and fills its pixel. This needs the kind, sources, bounds and pixel span set above.
    setThumbValue(s, 0, thumbValue(s, 0));
    setThumbValue(s, 1, thumbValue(s, 1));

    s->next = sliderList;
    sliderList = s;
    markOwnerDirty(*s);
    return s;
}

void Slider::destroyForArea(const SkinArea* area)
{
    if (area == nullptr)
        return;
    for (Slider* s = sliderList; s != nullptr; s = s->next) {
        if (s->owner == area) {
            unlink(s);
            UiRefreshTimer& timer = uiRefreshTimer();
            // The timer holds one area id for all sliders, so it is cleared only while it still
            // names this one; otherwise another slider's repeat would stop.
            if (s->repeating && timer.repeatSliderArea.load() == area->id)
                timer.repeatSliderArea.store(0);
            delete s;
            // Leaving at once matters, as the loop would otherwise read next from the freed
            // record.
            return;
        }
    }
}

Slider* Slider::findForArea(std::int32_t areaId)
{
    for (Slider* s = sliderList; s != nullptr; s = s->next)
        if (s->owner != nullptr && s->owner->id == areaId)
            return s;
    return nullptr;
}

Slider* Slider::first() { return sliderList; }

double Slider::thumbValue(const Slider* s, std::int32_t which)
{
    if (which == 0)
        return s->value0Source != nullptr ? *s->value0Source : s->value0;
    return s->value1Source != nullptr ? *s->value1Source : s->value1;
}

void Slider::setThumbValue(Slider* s, std::int32_t which, double value)
{
    setValue(*s, which != 0 ? 1 : 0, value, true);
}

// Shifts both thumbs by the same amount. At a bound, the two-ended kinds keep their span: 0.7 to
// 0.9 moved by 0.2 within 0 to 1 becomes 0.8 to 1.
void Slider::moveBy(Slider* s, double delta)
{
    const double min = s->effectiveMinimum();
    const double max = s->effectiveMaximum();
    double first = thumbValue(s, 0) + delta;
    double second = thumbValue(s, 1) + delta;
    if (s->kind == SLIDER_RANGE || s->kind == SLIDER_SCROLL_BAR) {
        const double span = second - first;
        if (first < min) {
            first = min;
            second = min + span;
        }
        if (second > max) {
            second = max;
            first = max - span;
        }
    } else {
        first = std::clamp(first, std::min(min, max), std::max(min, max));
    }
    // The leading thumb goes first, or setValue would stop the trailing one against it: moving 0.2
    // to 0.4 up by 0.5 start first would hold the start just under 0.4 instead of reaching 0.7.
    if (delta < 0) {
        setThumbValue(s, 0, first);
        setThumbValue(s, 1, second);
    } else {
        setThumbValue(s, 1, second);
        setThumbValue(s, 0, first);
    }
}

void Slider::onMouse(Slider* s, std::int32_t event, std::int32_t x, std::int32_t y)
{
    const bool vert = vertical(*s);
    const std::int32_t p = vert ? y : x;
    if (event == 1) {
        s->active = 1;
        const std::int32_t part = partAt(*s, x, y);
        s->pressed[part] = 1;
        const bool arrow = part == SLIDER_PART_START_ARROW || part == SLIDER_PART_END_ARROW;
        // The timer knows a slider only by its owner's area id, so one without an owner cannot
        // repeat.
        if (arrow && !s->repeating && s->owner != nullptr) {
            uiRefreshTimer().repeatSliderArea.store(s->owner->id);
            s->repeating = 1;
        }
        if (s->savedOwnerState == AREA_STATE_EFFECT_CONTROL && effectControlEventHook != nullptr)
            effectControlEventHook(s, event, x, y);
    }
    // A press already moves the slider once; drags then act on the part flagged at the press, even
    // if the mouse has left it.
    if (event == 1 || event == 2) {
        const double range = s->effectiveMaximum() - s->effectiveMinimum();
        // A range pages by its own span, so 0.2 to 0.5 goes on to 0.5 to 0.8. The track flags page
        // only while the mouse is still beyond the thumb, which stops the thumb once it arrives
        // there.
        const double page = s->kind == SLIDER_SINGLE ? SINGLE_TRACK_STEP : thumbValue(s, 1) - thumbValue(s, 0);
        const std::int32_t pressOffset = vert ? s->pressOffsetY : s->pressOffsetX;
        const double underMouse = valueAtPixel(*s, p - pressOffset);
        const std::int32_t thumbEnd = s->kind == SLIDER_SINGLE ? s->pixel0 + partSize(*s, 2) : s->pixel1;
        if (s->pressed[SLIDER_PART_START_ARROW])
            moveBy(s, -ARROW_STEP * range);
        else if (s->pressed[SLIDER_PART_END_ARROW])
            moveBy(s, ARROW_STEP * range);
        else if (s->pressed[SLIDER_PART_TRACK_BEFORE] && p < s->pixel0)
            moveBy(s, -page);
        else if (s->pressed[SLIDER_PART_TRACK_AFTER] && p >= thumbEnd)
            moveBy(s, page);
        else if (s->kind == SLIDER_RANGE && s->pressed[SLIDER_PART_START_CAP])
            setThumbValue(s, 0, underMouse);
        else if (s->kind == SLIDER_RANGE && s->pressed[SLIDER_PART_END_CAP])
            setThumbValue(s, 1, underMouse);
        else if (s->pressed[SLIDER_PART_BODY]) {
            if (s->kind == SLIDER_SINGLE)
                setThumbValue(s, 0, underMouse);
            else
                moveBy(s, underMouse - thumbValue(s, 0));
        }
    } else if (event == 3) {
        if (s->repeating) {
            UiRefreshTimer& timer = uiRefreshTimer();
            if (s->owner != nullptr && timer.repeatSliderArea.load() == s->owner->id)
                timer.repeatSliderArea.store(0);
            s->repeating = 0;
        }
        std::fill(std::begin(s->pressed), std::end(s->pressed), 0u);
        s->active = 0;
    }
    // Runs after the values and flags are updated, so at a release the callback sees no part
    // pressed. It must not free the slider, which is still read below.
    if (s->onChange != nullptr)
        s->onChange(s, event);
    markOwnerDirty(*s);
}
