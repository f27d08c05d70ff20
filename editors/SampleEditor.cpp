/*
 * Lets the user mark a range of a track's or box's sample with two markers, finds beats in it and
 * gives the range to the host's preview. init allocates the state and controls and puts the
 * callbacks into the EffectRecord; open resets the markers, onMouse moves them, and draw, tooltip
 * and markerRange read them. All of them share one context, so there is one editor at a time and
 * destroy must come before another init. The marker times are what counts; pixel positions are
 * worked out again from them whenever the view may have changed.
 */
#include "editors/SampleEditor.h"

#include "core/SampleBox.h"
#include "core/Track.h"
#include "editors/BeatDetection.h"
#include "editors/SampleEditorState.h"
#include "engine/effects/EffectKit.h"
#include "platform/window/WindowLayer.h"
#include "samples/Sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using effectkit::ControlSpec;

// Push buttons have a fixed height of 15 and no value range; they act through their callback
// alone.
constexpr ControlSpec button(const char* name, int32_t x, int32_t y, int32_t w) {
    return {name, CONTROL_PUSH_BUTTON, x, y, w, 15, 0.0f, 0.0f, 0.0f, -1, false};
}
// Runs from 0 to 1 and starts at 0, which is why the code tests switches with > 0.
constexpr ControlSpec onOff(const char* name, int32_t x, int32_t y) {
    return {name, CONTROL_SWITCH, x, y, 0, 0, 0.0f, 1.0f, 0.0f, -1, true};
}

// The order is fixed: entries are found by the control... indices, and init hands out its handlers
// by position. A new entry needs a matching index and handler in the same place.
constexpr std::array<ControlSpec, sampleEditorControlCount> controlSpecs{{
    button("Reverse", 207, 5, 50),
    button("Cut", 164, 5, 38),
    button("Erase", 121, 5, 38),
    button("Normalize", 207, 25, 50),
    button("Copy", 164, 25, 38),
    button("Paste", 121, 25, 38),
    button("Make Clip", 207, 45, 50),
    {noneMarked, CONTROL_LABEL, 152, 65, 106, 12, 0.0f, 0.0f, 0.0f, -1, false},
    {"Beats/Level", CONTROL_FIELD, 5, 65, 0, 0, 0.0f, 64.0f, 0.0f, -1, true},
    effectkit::readout("", 124, 65, controlBeatLevel),
    button("Clear Beats", 5, 35, 61),
    onOff("Beats", 5, 17),
    onOff("Detect", 38, 17),
    onOff("Efx On", 79, 17),
}};

constexpr int markerGrab = 3;  // a press closer than this to a marker drags it

SampleEditorContext context;
// While these two pointers are null, the message box and the real keyboard are used; setNotice and
// setControlKeyState replace them.
SampleEditor::NoticeFn noticeFn = nullptr;
SampleEditor::KeyStateFn controlKeyFn = nullptr;
// Efx On as the box preview's thread may read it.
std::atomic<uint32_t> effectsOnMirror{0};

// Writable arrays and not literals, because tooltip passes them on as a plain char*.
char leftText[] = "Move left side sample marker";
char rightText[] = "Move right side sample marker";
// The one record that tooltip hands out by pointer; the next tooltip overwrites it.
TooltipRecord tooltipRecord{nullptr, 1};

ControlRecord* control(int index) { return effectkit::controlAt(context.controls, static_cast<std::size_t>(index)); }

// A control that does not exist reads as 0, so a missing switch counts as off.
float controlValue(int index) {
    const ControlRecord* c = control(index);
    return c != nullptr ? c->value : 0.0f;
}

// Writes the value alone: the control's callback is not run and nothing is redrawn.
void setControlValue(int index, float value) {
    if (ControlRecord* c = control(index)) c->value = value;
}

void redraw(ControlRecord* c) {
    if (context.record != nullptr && context.record->redrawEffectControl != nullptr && c != nullptr)
        context.record->redrawEffectControl(c);
}

// Cuts the name to trayNameMax characters and copies it to the label, so state and label agree.
// The caller redraws the label.
void setTrayName(const char* name) {
    SampleEditorState& s = *context.state;
    std::snprintf(s.trayName, sizeof s.trayName, "%.*s", trayNameMax, name);
    if (ControlRecord* label = control(controlLabel)) effectkit::copyName(label->name, s.trayName);
}

// Values of 0 or less are stored as 0, because casting a negative float to an unsigned type is
// undefined.
void mirrorEffectsOn() {
    const float v = controlValue(controlEffectsOn);
    effectsOnMirror.store(v > 0.0f ? static_cast<uint32_t>(v) : 0u);
}

// The UI thread reads the switch itself; the box preview's thread reads the
// mirror that the switch's callback and open keep.
uint32_t effectsOnNow() {
    if (ui::isUiThread()) mirrorEffectsOn();
    return effectsOnMirror.load();
}

void defaultNotice(const char* text) {
    (void)ui::messageBox(ui::mainWindow(), text, "Sample Editor", ui::MB_OK | ui::MB_ICONWARNING);
}

bool controlHeld() { return controlKeyFn != nullptr ? controlKeyFn() : ui::isKeyDown(ui::VK_CONTROL); }

// Needs a sample and the host's reader for box audio; without either, the earlier beats stay as
// they are.
void runDetection() {
    SampleEditorState& s = *context.state;
    Sample* sample = sampleeditor::objectSample();
    if (sample == nullptr || context.record->readBoxAudio == nullptr) return;
    const beats::SourceFormat format{sample->functions.getChannels(sample), sample->functions.getBitsPerSample(sample),
                                     sample->functions.getBlockAlign(sample)};
    // The beats are compacted only after a successful detection.
    if (beats::detectBeats(s, format, context.record->readBoxAudio) == beats::DetectResult::detected)
        beats::compactBeats(s);
    // A new detection may find fewer beats than are shown: with 12 shown and 8 found, 8 remain.
    s.shownBeats = std::clamp(s.shownBeats, 0, s.detectedCount);
}

}  // namespace

SampleEditorContext& sampleEditorContext() { return context; }

namespace sampleeditor {

// The record holds an untyped object, and the host's callback is what tells a track from a box.
// Without that callback the answer is no, and objectSample treats the object as a box.
bool objectIsTrack() {
    const EffectRecord* r = context.record;
    if (r == nullptr || r->object == nullptr) return false;
    return r->isTrackObject != nullptr && r->isTrackObject(r->object) != 0;
}

// The cast relies on objectIsTrack being right. The result may be null, even with an object
// present.
Sample* objectSample() {
    const EffectRecord* r = context.record;
    if (r == nullptr || r->object == nullptr) return nullptr;
    if (objectIsTrack()) return static_cast<Track*>(r->object)->sample;
    return static_cast<SampleBox*>(r->object)->sample;
}

// Divides by the width minus 1, so the last pixel is exactly viewEnd: 101 pixels showing 2 to 4
// seconds put x = 50 at 3 seconds. x is not limited, so a drag beyond the panel gives a time
// outside the view.
double timeAtX(int32_t x) {
    const EffectRecord* r = context.record;
    if (r->panelWidth <= 1) return r->viewStart;
    return r->viewStart + (r->viewEnd - r->viewStart) * x / (static_cast<double>(r->panelWidth) - 1.0);
}

// Times outside the view land on the nearest edge. The negated comparison also catches an empty
// view and NaN, which would otherwise break the division.
int32_t xAtTime(double t) {
    const EffectRecord* r = context.record;
    if (!(r->viewEnd > r->viewStart) || r->panelWidth == 0) return 0;
    t = std::clamp(t, r->viewStart, r->viewEnd);
    const auto width = static_cast<int32_t>(r->panelWidth);
    const auto x = static_cast<int32_t>((t - r->viewStart) / (r->viewEnd - r->viewStart) * width);
    // viewEnd works out as the full width, one past the last pixel, so it is pulled back: in a
    // panel of 101 pixels, 101 becomes 100.
    return x >= width ? width - 1 : x;
}

void recomputeMarkerX() {
    SampleEditorState& s = *context.state;
    for (int i = 0; i < 2; ++i) s.markX[i] = xAtTime(s.markTime[i].load());
}

// Turns marker times into frame numbers, rounding down: 0.5 seconds at 44100 per second is frame
// 22050. Without a sample the rate is 0 and both frames become 0.
void recomputeMarkFrames() {
    SampleEditorState& s = *context.state;
    Sample* sample = objectSample();
    const int32_t rate = sample != nullptr ? sample->functions.getSampleRate(sample) : 0;
    for (int i = 0; i < 2; ++i) {
        const double f = std::floor(static_cast<double>(rate) * s.markTime[i].load());
        // Markers may lie outside the sample when the view reaches past it.
        s.markFrame[i] = static_cast<int32_t>(std::clamp(f, 0.0, static_cast<double>(std::max(s.frames, 0))));
    }
}

void readLength() {
    SampleEditorState& s = *context.state;
    Sample* sample = objectSample();
    if (sample == nullptr) {
        s.frames = 0;
        s.duration = 0.0;
        return;
    }
    // A negative count is taken as an empty sample, which keeps the upper bound of the clamp below
    // valid.
    s.frames = std::max(sample->functions.getFrameCount(sample), 0);
    const int32_t rate = sample->functions.getSampleRate(sample);
    // A rate of 0 gives a duration of 0 instead of a division by zero.
    s.duration = rate > 0 ? static_cast<double>(s.frames) / rate : 0.0;
    // The sample may have become shorter since the frames were worked out, so they are brought
    // back inside it.
    for (int i = 0; i < 2; ++i) s.markFrame[i] = std::clamp(s.markFrame[i], 0, s.frames);
}

}  // namespace sampleeditor

// Returns 1 on success and 0 on failure. The context and the record are touched only after both
// allocations succeeded, so a failure leaves them as they were.
int32_t SampleEditor::init(EffectRecord* record) {
    if (record == nullptr) return 0;
    auto* state = new (std::nothrow) SampleEditorState{};
    if (state == nullptr) return 0;
    ControlRecord* controls = effectkit::buildControls(controlSpecs);
    if (controls == nullptr) {
        delete state;
        return 0;
    }
    context = {record, state, controls};
    effectkit::controlAt(controls, controlBeatLevel)->readoutMode = 1;
    effectkit::controlAt(controls, controlBeatReadout)->readoutMode = 1;
    // In the order of controlSpecs; the null entry belongs to the readout, which is never
    // operated. The loop below has no bound of its own, so the control list must not be longer
    // than this table.
    void (*const handlers[])() = {&onReverse, &onCut,      &onErase,        &onNormalize,  &onCopy,         &onPaste,
                                  &onMakeClip, &onRename,  &onBeatLevel,    nullptr,       &onClearBeats,   &onBeatsSwitch,
                                  &onDetectSwitch, &onEffectsSwitch};
    int i = 0;
    for (ControlRecord* c = controls; c != nullptr; c = c->next) c->onChange = handlers[i++];
    std::snprintf(state->trayName, sizeof state->trayName, "%s", noneMarked);

    effectkit::copyName(record->name, "Sample Editor");
    // The record merely borrows the list: destroy frees it and sets this pointer back to null.
    record->controls = controls;
    record->realTime = 0;
    record->noOverviewPreview = 1;
    record->rulerOnSample = 1;
    record->notStored = 1;
    record->transportAlways = 1;
    record->noTempoGrid = 1;
    record->loopPreview = 0;
    record->open = &open;
    record->destroy = &destroy;
    record->draw = &draw;
    record->leftMouse = &onMouse;
    record->tooltip = &tooltip;
    record->previewRange = &markerRange;
    return 1;
}

// Releases what init allocated and empties the context, so callbacks that arrive later find no
// state and return.
void SampleEditor::destroy() {
    // The copied audio is released with std::free, so it must come from malloc or its relatives,
    // and it has to go before the state that points to it.
    if (context.state != nullptr) std::free(context.state->copy.data);
    delete context.state;
    effectkit::freeControls(context.controls);
    if (context.record != nullptr) context.record->controls = nullptr;
    context = {};
}

// Runs when the editor is shown for an object. It drops the marked range and turns both beat
// switches off, while Efx On keeps its setting and is just mirrored again.
void SampleEditor::open() {
    if (context.state == nullptr || context.record == nullptr) return;
    SampleEditorState& s = *context.state;
    s.markTime[0].store(0.0);
    s.markTime[1].store(0.0);
    s.snapRange[0] = s.snapRange[1] = 0.0;
    s.selecting.store(0);
    s.marked.store(0);
    setControlValue(controlBeats, 0.0f);
    setControlValue(controlDetect, 0.0f);
    s.beatMode = 0;
    mirrorEffectsOn();

    ControlRecord* label = control(controlLabel);
    Sample* sample = sampleeditor::objectSample();
    if (context.record->object != nullptr && sample != nullptr) {
        // Cut to the same length as the label's text. Compared in full, a longer name would differ
        // from the label each time and look like a new sample.
        char name[trayNameMax + 1];
        std::snprintf(name, sizeof name, "%.*s", trayNameMax, sample->name.c_str());
        // The clip counter starts again only when the name changes, so opening the same sample
        // again goes on counting.
        if (label != nullptr && std::strcmp(label->name, name) != 0) {
            setTrayName(name);
            redraw(label);
            s.clipCounter = 0;
        }
        sampleeditor::readLength();
        // Beats are detected for boxes and not for tracks.
        if (!sampleeditor::objectIsTrack()) runDetection();
        return;
    }
    if (label != nullptr) label->value = 0.0f;
    setTrayName(noneMarked);
    redraw(label);
    s.clipCounter = 0;
    // There is no sample on this path, so this sets the length and duration to 0.
    sampleeditor::readLength();
}

// Events 1, 2 and 3 are press, move and release; event 4 puts both markers at one point and snaps
// them to beats. During a drag selecting is 1, after it marked is 1.
void SampleEditor::onMouse(int32_t x, int32_t y, int32_t event) {
    if (context.state == nullptr || context.record == nullptr) return;
    SampleEditorState& s = *context.state;
    const bool hasWidth = context.record->panelWidth != 0;
    // A grabbed marker follows the mouse; in a new selection marker 0 stays at the press and
    // marker 1 follows. They may cross, so readers sort them.
    auto follow = [&](int32_t at) {
        const int moving = s.draggingMarker != 0 ? s.draggedMarker : 1;
        s.markX[moving] = at;
        s.markTime[moving].store(sampleeditor::timeAtX(at));
    };
    auto both = [&](int32_t at) {
        const double t = sampleeditor::timeAtX(at);
        for (int i = 0; i < 2; ++i) {
            s.markX[i] = at;
            s.markTime[i].store(t);
        }
    };
    switch (event) {
    case 1:
        if (s.selecting.load() != 0 || !hasWidth) return;
        s.pressedInside = 0;
        // The view may have scrolled or zoomed since the last event, and the grab test needs the
        // present pixel positions.
        sampleeditor::recomputeMarkerX();
        // With a marker at 50, presses from 48 to 52 grab it. When both are in reach, marker 0 is
        // taken.
        if (std::abs(x - s.markX[0]) < markerGrab || std::abs(x - s.markX[1]) < markerGrab) {
            s.draggingMarker = 1;
            s.draggedMarker = std::abs(x - s.markX[0]) < markerGrab ? 0 : 1;
        } else if (s.marked.load() != 0 && x >= std::min(s.markX[0], s.markX[1]) &&
                   x <= std::max(s.markX[0], s.markX[1])) {
            // A press inside the range leaves it alone while the mouse moves. The position is kept
            // so that the release can tell a click from a drag.
            s.pressX = x;
            s.pressY = y;
            s.pressedInside = 1;
        } else {
            both(x);
        }
        // selecting is raised before marked is cleared, and the release uses the reverse order. At
        // least one of them is thus set throughout, and markerRange on another thread does not see
        // the range vanish for a moment.
        s.selecting.store(1);
        s.marked.store(0);
        break;
    case 2:
        if (s.selecting.load() != 0 && s.pressedInside == 0) {
            follow(x);
            s.marked.store(0);
        }
        break;
    case 3:
        if (s.pressedInside == 0 && s.selecting.load() != 0 && hasWidth) follow(x);
        // A click inside the range without movement collapses it to that point; after any movement
        // the old range stays.
        if (s.pressedInside != 0 && x == s.pressX && y == s.pressY) both(x);
        s.pressedInside = 0;
        s.draggingMarker = 0;
        s.draggedMarker = 0;
        s.marked.store(1);
        s.selecting.store(0);
        break;
    case 4:
        both(x);
        // Snapping works on the state, so the pixel positions are worked out again afterwards.
        beats::snapToBeats(s, controlHeld());
        sampleeditor::recomputeMarkerX();
        break;
    default: break;
    }
}

TooltipRecord* SampleEditor::tooltip(int32_t area, int32_t x, int32_t y) {
    (void)area;
    (void)y;
    if (context.state == nullptr || context.record == nullptr) return nullptr;
    SampleEditorState& s = *context.state;
    const bool marked = s.marked.load() != 0;
    const bool selecting = s.selecting.load() != 0;
    if (!marked && !selecting) return nullptr;
    sampleeditor::recomputeMarkerX();
    // The texts speak of left and right, and the markers may have crossed, so the sides come from
    // the positions and not from the marker numbers.
    const int32_t left = std::min(s.markX[0], s.markX[1]);
    const int32_t right = std::max(s.markX[0], s.markX[1]);
    const auto width = static_cast<int32_t>(context.record->panelWidth);
    if (left < 0 || right > width) return nullptr;
    char* text = nullptr;
    // With a finished range the mouse must be within 2 pixels of a marker. While one is dragged
    // the nearer side is named at any distance, since a fast mouse may run ahead of it.
    if (marked) {
        if (std::abs(x - left) < markerGrab) text = leftText;
        else if (std::abs(x - right) < markerGrab) text = rightText;
    } else if (s.draggingMarker != 0) {
        text = std::abs(x - left) < std::abs(x - right) ? leftText : rightText;
    }
    if (text == nullptr) return nullptr;
    tooltipRecord = {text, 1};
    return &tooltipRecord;
}

// Gives the range in time order, or 0 and 0 when nothing is marked. effectsOn is filled in first,
// so it can be asked for with null range pointers.
void SampleEditor::markerRange(double* start, double* end, uint32_t* effectsOn) {
    if (effectsOn != nullptr) *effectsOn = effectsOnNow();
    if (start == nullptr || end == nullptr) return;
    *start = *end = 0.0;
    const SampleEditorState* s = context.state;
    if (s == nullptr || (s->marked.load() == 0 && s->selecting.load() == 0)) return;
    // Each time is read once into a local, so start and end come from the same two values even if
    // a marker moves meanwhile.
    const double a = s->markTime[0].load();
    const double b = s->markTime[1].load();
    *start = std::min(a, b);
    *end = std::max(a, b);
}

void SampleEditor::draw(uint32_t* pixels) {
    if (context.state == nullptr || context.record == nullptr || pixels == nullptr) return;
    SampleEditorState& s = *context.state;
    const auto width = static_cast<int32_t>(context.record->panelWidth);
    const auto height = static_cast<int32_t>(context.record->panelHeight);
    if (width <= 0 || height <= 0) return;
    if (s.marked.load() != 0 || s.selecting.load() != 0) {
        sampleeditor::recomputeMarkerX();
        const int32_t left = std::clamp(std::min(s.markX[0], s.markX[1]), 0, width);
        const int32_t right = std::clamp(std::max(s.markX[0], s.markX[1]), 0, width);
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
            // Equal markers would give an empty range, so a single white column shows the position
            // instead.
            if (s.markX[0] == s.markX[1]) {
                if (left < width) row[left] = 0xFFFFFF;
            } else {
                // Inverts the colours and leaves the top byte as it is: 0x102030 becomes 0xEFDFCF.
                // The right edge is not included, so markers at 10 and 14 invert columns 10 to 13.
                for (int32_t x = left; x < right; ++x) row[x] ^= 0xFFFFFF;
            }
        }
    }
    // Drawn after the inversion, so the lines keep their own colours, and also when nothing is
    // marked.
    beats::drawBeatLines(s, pixels, width, height, context.record->viewStart, context.record->viewEnd);
}

void SampleEditor::onBeatLevel() {
    if (context.state == nullptr) return;
    beats::setBeatLevel(*context.state, controlValue(controlBeatLevel));
}

void SampleEditor::onClearBeats() {
    if (context.state == nullptr) return;
    // The fraction is dropped, so a level below 1 counts as nothing to clear.
    if (static_cast<int32_t>(controlValue(controlBeatLevel)) <= 0) return;
    setControlValue(controlBeatLevel, 0.0f);
    // Hides the beats by resetting the counts; the detected beats stay, and a new level can bring
    // them back without another detection.
    context.state->shownBeats = 0;
    context.state->evenBeats = 0;
}

namespace {
// Mode 1 is Beats, 2 is Detect and 0 is neither. Beats wins when both are on, so the callbacks
// turn the other switch off first.
void updateBeatMode() {
    context.state->beatMode = controlValue(controlBeats) > 0.0f ? 1 : (controlValue(controlDetect) > 0.0f ? 2 : 0);
}
}  // namespace

// Runs on switching on and on switching off; either way Detect ends up off, which keeps the two
// from being on together.
void SampleEditor::onBeatsSwitch() {
    if (context.state == nullptr) return;
    if (controlValue(controlDetect) > 0.0f) setControlValue(controlDetect, 0.0f);
    updateBeatMode();
}

void SampleEditor::onDetectSwitch() {
    if (context.state == nullptr) return;
    // Must happen before updateBeatMode, which prefers Beats and would otherwise choose mode 1.
    if (controlValue(controlBeats) > 0.0f) setControlValue(controlBeats, 0.0f);
    updateBeatMode();
}

// Only mirrors the switch for the box preview's thread.
void SampleEditor::onEffectsSwitch() { mirrorEffectsOn(); }

// Passing null brings back the message box.
void SampleEditor::setNotice(NoticeFn notice) { noticeFn = notice; }

void SampleEditor::notice(const char* text) { (noticeFn != nullptr ? noticeFn : &defaultNotice)(text); }

void SampleEditor::setControlKeyState(KeyStateFn state) { controlKeyFn = state; }
