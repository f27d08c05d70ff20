// The SkinUi's mouse dispatch: hover and tooltips, hit tests against the
// skin mask, and what each kind of control and the window areas do with
// press, drag and release.
#include "engine/Players.h"
#include "platform/window/WindowLayer.h"
#include "shell/commands/ControlActions.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/effects/EffectPicker.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/effects/EnvelopePanelState.h"
#include "shell/tracks/InPlaceEditor.h"
#include "shell/hosts/MajorAreaMouse.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/MouseTracker.h"
#include "shell/commands/UserCommand.h"
#include "shell/commands/ShellTrace.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/Trays.h"
#include "shell/controls/UiRefreshTimer.h"

#include "core/Song.h"

namespace {

constexpr std::int32_t AREA_PICKER_LIST = 23;
constexpr std::int32_t AREA_PICKER_SCROLL = 27;
constexpr std::int32_t AREA_PICKER_BUTTON = 84;
// Where the PlugPick control and the effect title open the picker.
constexpr std::int32_t AREA_EFFECT_PICKER_PLACE = 20;
constexpr std::int32_t AREA_TRAY = 32;
constexpr std::int32_t AREA_TRAY_SCROLL = 33;
constexpr std::int32_t AREA_BROWSER = 34;
constexpr std::int32_t AREA_BROWSER_SCROLL = 35;
constexpr std::int32_t CONTROL_PLUG_PICK = 42;
// The zoom buttons Plus1, Minus1, Plus2, Minus2.
constexpr std::int32_t CONTROL_FIRST_ZOOM = 43;
constexpr std::int32_t CONTROL_LAST_ZOOM = 46;

bool isPress(std::int32_t event) { return event == 1 || event == 5; }
bool isWheel(std::int32_t event) { return event == 13 || event == 14; }

// What a press or the wheel may still reach while a song file thread runs:
// buttons (their commands sort themselves, Cancel of the progress box among
// them), the window background, the effect picker, and the browser list with
// its scroll bar, which only shows the folder. The tray's rows are built
// from the pool, which a song load fills meanwhile without a lock: the tray
// scrolls again once the thread is done.
bool takesInputDuringSongThread(const SkinControl* control, std::int32_t areaId)
{
    if (control != nullptr)
        return control->type == SKIN_CONTROL_BUTTON;
    switch (areaId) {
    case AREA_ID_WINDOW:
    case AREA_PICKER_LIST:
    case AREA_PICKER_SCROLL:
    case AREA_PICKER_BUTTON:
    case AREA_BROWSER:
    case AREA_BROWSER_SCROLL: return true;
    default: return false;
    }
}

void clearHover(SkinControl& control)
{
    control.hoverShown = 0;
    control.hoverDirection = 0;
    control.hoverStep = 0;
}

}  // namespace

void SkinUi::hover(std::int32_t x, std::int32_t y, SkinControl*& hovered)
{
    const MouseTracker* tracker = mouseTracker();
    if (tracker != nullptr && (tracker->relativeDragActive() || tracker->relativeDragRequested()))
        return;
    // From the last control to the first: the one found last lies lowest in the list.
    for (SkinControl* c = lastControl(); c != nullptr; c = c->prev) {
        if (c->enabled == 0)
            continue;
        const bool under = c->hitTest(skin, x, y);
        if (under)
            hovered = c;
        if (c->type != SKIN_CONTROL_BUTTON)
            continue;
        if (under && c->currentFrame == c->initialFrame) {
            c->hoverDirection = 1;
            c->hoverShown = 1;
            c->currentFrame = c->frames;
            startHoverFade(*c);
            invalidateControl(*c);
        } else if (!under && c->currentFrame == c->frames && c->hoverShown != 0) {
            c->hoverDirection = -1;
            startHoverFade(*c);
            c->currentFrame = c->state;
            invalidateControl(*c);
        }
    }
}

void SkinUi::showTooltip(std::uintptr_t instance, std::uintptr_t window, const SkinTooltip* tip)
{
    if (ticker != nullptr && tip->text != nullptr && ticker->setText(tip->text))
        invalidateArea(AREA_ID_INFO_LINE);
    if (tip->cursorKind != cursorKind)
        setCursorKind(instance, window, tip->cursorKind);  // releases the lock around the send
}

std::int32_t SkinUi::onMouse(std::uintptr_t window, std::uintptr_t instance, std::int32_t x, std::int32_t y,
                             std::int32_t event)
{
    ++mouseDepth;
    const std::int32_t handled = dispatchMouse(window, instance, x, y, event);
    // A box that a handler opened took the mouse: the gesture ends now that
    // the handler is done with it.
    if (--mouseDepth == 0 && modalEndPending) {
        modalEndPending = false;
        (void)endHeldGesture(pendingGesture, GestureEnd::modalBox);
    }
    return handled;
}

std::int32_t SkinUi::dispatchMouse(std::uintptr_t window, std::uintptr_t instance, std::int32_t x, std::int32_t y,
                                   std::int32_t event)
{
    traceStep("SkinUi::onMouse");
    MouseTracker* tracker = mouseTracker();
    SkinControl* hovered = nullptr;
    if (event == 0)
        hover(x, y, hovered);

    // Tooltip, by increasing precedence: control, area, a control on top, an area that goes first.
    SkinArea* pointArea = nullptr;
    for (SkinArea* a = areas; a != nullptr; a = a->next)
        if (a->id != AREA_ID_WINDOW && a->contains(x, y)) {
            pointArea = a;
            break;
        }
    SkinTooltipFn tipFn = nullptr;
    std::int32_t tipId = 0;
    // A source without a callback does not hide one of lower precedence.
    auto choose = [&](bool when, SkinTooltipFn fn, std::int32_t id) {
        if (when && fn != nullptr) {
            tipFn = fn;
            tipId = id;
        }
    };
    choose(hovered != nullptr, hovered != nullptr ? hovered->tooltip : nullptr, hovered != nullptr ? hovered->id : 0);
    choose(pointArea != nullptr, pointArea != nullptr ? pointArea->tooltip : nullptr,
           pointArea != nullptr ? pointArea->id : 0);
    choose(hovered != nullptr && hovered->onTop != 0, hovered != nullptr ? hovered->tooltip : nullptr,
           hovered != nullptr ? hovered->id : 0);
    choose(pointArea != nullptr && pointArea->tooltipFirst != 0, pointArea != nullptr ? pointArea->tooltip : nullptr,
           pointArea != nullptr ? pointArea->id : 0);
    bool tipShown = false;
    if (tipFn != nullptr)
        if (const SkinTooltip* tip = tipFn(instance, tipId, x, y)) {
            showTooltip(instance, window, tip);
            tipShown = true;
        }
    if (!tipShown && (event == 2 || event == 6) && tracker != nullptr)
        if (SkinArea* hotArea = findArea(tracker->hotArea()); hotArea != nullptr && hotArea->tooltip != nullptr)
            if (const SkinTooltip* tip = hotArea->tooltip(instance, hotArea->id, x, y)) {
                showTooltip(instance, window, tip);
                tipShown = true;
            }
    if (!tipShown && cursorKind != 0)
        setCursorKind(instance, window, 0);

    if (tracker == nullptr)
        return 0;
    if (isPress(event) || isWheel(event)) {
        tracker->setHotControl(0);
        tracker->setHotArea(0);
        if (pickerOpen != 0) {
            if (isWheel(event)) {
                tracker->setHotArea(AREA_PICKER_LIST);
            } else {
                for (const std::int32_t id : {AREA_PICKER_LIST, AREA_PICKER_SCROLL, AREA_PICKER_BUTTON})
                    if (const SkinArea* a = findArea(id); a != nullptr && a->contains(x, y))
                        tracker->setHotArea(id);
                const SkinControl* pick = findControl(CONTROL_PLUG_PICK);
                if (tracker->hotArea() == 0 && (pick == nullptr || !pick->hitTest(skin, x, y)))
                    closeEffectPicker();
            }
        }
        // The popup lies over the effect panel: its controls do not take presses through it.
        const bool onPicker = pickerOpen != 0 && (tracker->hotArea() == AREA_PICKER_LIST ||
                                                  tracker->hotArea() == AREA_PICKER_SCROLL);
        if (isPress(event) && tracker->hotControl() == 0 && !onPicker) {
            // The topmost control takes the press; disabled ones too (they then ignore it).
            for (SkinControl* c = lastControl(); c != nullptr; c = c->prev)
                if (c->hitTest(skin, x, y)) {
                    tracker->setHotControl(c->id);
                    break;
                }
        }
        if (tracker->hotControl() == 0 && tracker->hotArea() == 0)
            for (const SkinArea* a = areas; a != nullptr; a = a->next)
                if (a->contains(x, y)) {
                    tracker->setHotArea(a->id);
                    break;
                }
        // A press that would start an edit while a song file thread runs
        // starts nothing: its drag and release, even after the thread, go
        // nowhere.
        if (!isSongFileThreadIdle()) {
            if (tracker->hotControl() != 0 && !takesInputDuringSongThread(findControl(tracker->hotControl()), 0))
                tracker->setHotControl(0);
            if (tracker->hotArea() != 0 && !takesInputDuringSongThread(nullptr, tracker->hotArea()))
                tracker->setHotArea(0);
        }
    }

    std::int32_t handled = 0;
    if (SkinControl* hot = tracker->hotControl() != 0 ? findControl(tracker->hotControl()) : nullptr;
        hot != nullptr && hot->enabled != 0) {
        bool redraw = false;
        // Read first: the handlers of other controls may delete the control.
        const bool panelControl = hot->group == 3;
        // The song file thread reads the song meanwhile: the panel's knobs
        // and fields wait for it, its buttons spring back (their click is
        // skipped as every song command is).
        const bool panelWaits = panelControl && !isSongFileThreadIdle();
        const std::int32_t type = panelWaits && hot->type != SKIN_CONTROL_BUTTON ? 0 : hot->type;
        switch (type) {
        case SKIN_CONTROL_BUTTON: redraw = buttonMouse(*hot, event, x, y); break;
        case SKIN_CONTROL_KNOB: redraw = knobMouse(*hot, event, y); break;
        case SKIN_CONTROL_DIVIDER: redraw = dividerMouse(*hot, event, x, y); break;
        case SKIN_CONTROL_SMALL: redraw = smallControlMouse(*hot, event, x, y); break;
        default: break;
        }
        if (panelControl && !panelWaits)
            effectPanelMouse(hot, nullptr, x, y, event);
        if (redraw) {
            invalidateControl(*hot);
            return 1;
        }
    }
    if (SkinArea* hotArea = tracker->hotArea() != 0 ? findArea(tracker->hotArea()) : nullptr;
        hotArea != nullptr && ((event >= 1 && event <= 7) || isWheel(event))) {
        onAreaMouse(*hotArea, event, x, y, window);
        handled = 1;
    }
    return handled;
}

bool SkinUi::buttonMouse(SkinControl& control, std::int32_t event, std::int32_t x, std::int32_t y)
{
    switch (event) {
    case 1:
        control.clicked = 0;
        endHoverFade(control.id);
        control.currentFrame = control.state + 1;
        clearHover(control);
        return true;
    case 2:
        control.clicked = 0;
        endHoverFade(control.id);
        // Tested against the resting picture: the pressed one may be shaped differently.
        control.currentFrame = control.state;
        if (control.hitTest(skin, x, y))
            control.currentFrame = control.state + 1;
        return true;
    case 3:
        if (control.hitTest(skin, x, y)) {
            control.clicked = 1;
            control.currentFrame = control.state;
            clearHover(control);
            return true;
        }
        // Released elsewhere: nothing runs, but the pressed picture does not stay.
        if (control.currentFrame != control.state) {
            control.currentFrame = control.state;
            invalidateControl(control);
        }
        return false;
    default: return false;
    }
}

bool SkinUi::knobMouse(SkinControl& control, std::int32_t event, std::int32_t y)
{
    // The knobs set the volume, the song's tempo and gain and what the
    // editors bind them to: they wait for a song file thread.
    if (!isSongFileThreadIdle())
        return false;
    MouseTracker* tracker = mouseTracker();
    const double height = windowHeight > 0 ? windowHeight : SKIN_WINDOW_HEIGHT;
    const std::int32_t low = 8 * control.initialFrame;
    const std::int32_t high = 8 * control.frames;
    switch (event) {
    case 1:
        // The cursor's height over the whole window stands for the knob's value.
        if (tracker != nullptr)
            tracker->requestRelativeDrag(std::int32_t(height) -
                                         std::int32_t(control.knobFraction() * (height - 1) + 1));
        if (control.group == 6)
            majorPluginActions().notifyMajorPlugin(&control, nullptr, event);
        return false;
    case 2: {
        if (tracker != nullptr && tracker->hasMoved() == 0)
            return true;
        const std::int32_t state = std::int32_t((height - y) / height * double(high - low) + double(low));
        // Clamped: a drag beyond the window's edges keeps the picture in its strip.
        control.state = std::clamp(state, std::min(low, high), std::max(low, high));
        control.currentFrame = control.state / 8;
        // A major plug-in's knob edits what the plug-in binds it to.
        if (control.group == 6)
            majorPluginActions().notifyMajorPlugin(&control, nullptr, event);
        const double f = control.knobFraction();
        if (control.id == CONTROL_ID_VOLUME) {
            setMasterVolume(std::int32_t(f * 65535.0));
        } else if (control.id == CONTROL_ID_TEMPO) {
            (void)setBpm(double(std::int32_t(f * 150.0 + 50.0)));
        } else if (control.id == CONTROL_ID_GAIN) {
            setSongGain(std::int32_t(f * 32768.0));
        }
        return true;
    }
    case 3:
        // Passed on now: the click that follows reaches no plug-in again.
        if (control.group == 6)
            majorPluginActions().notifyMajorPlugin(&control, nullptr, event);
        control.clicked = 1;
        return false;
    default: return false;
    }
}

bool SkinUi::dividerMouse(SkinControl& control, std::int32_t event, std::int32_t x, std::int32_t y)
{
    switch (event) {
    case 1:
        control.pressOffsetX = x - control.left;
        control.pressOffsetY = y - control.top;
        control.currentFrame = control.frames;
        break;
    case 2:
        control.previousLeft = control.left;
        control.previousTop = control.top;
        control.previousRight = control.right;
        control.previousBottom = control.bottom;
        control.left = x - control.pressOffsetX;
        control.top = y - control.pressOffsetY;
        control.right = control.left + control.width;
        control.bottom = control.top + control.height;
        break;
    case 3: control.currentFrame = control.initialFrame; break;
    default: return false;
    }
    // The trays keep the divider within their limits and take the dropped rows.
    return onTrayItemDropped(control.id, x, y, event);
}

bool SkinUi::smallControlMouse(SkinControl& control, std::int32_t event, std::int32_t x, std::int32_t y)
{
    if (event < 1 || event > 8)
        return false;
    UiRefreshTimer& timer = uiRefreshTimer();
    if (isPress(event)) {
        control.pressOffsetX = x - control.left;
        control.pressOffsetY = y - control.top;
    }
    const bool trayControl = control.id >= 100 && control.id <= 199;
    if (trayControl && (isPress(event) || event == 2 || event == 6)) {
        timer.repeatControl.store(control.id);
        control.repeating = 1;
    }
    if (trayControl && (event == 3 || event == 7) && timer.repeatControl.load() == control.id) {
        timer.repeatControl.store(0);
        control.repeating = 0;
    }
    // Group 6 and group 3 controls, and the zoom buttons, belong to the major
    // plug-ins and the effect panel, which take them when they are there.
    if (control.group == 6)
        majorPluginActions().notifyMajorPlugin(&control, nullptr, event);
    if (control.group == 6 || control.group == 3)
        return true;
    // The zoom buttons zoom what the current major plug-in shows.
    if (event == 1 && control.id >= CONTROL_FIRST_ZOOM && control.id <= CONTROL_LAST_ZOOM) {
        majorPluginActions().notifyMajorPlugin(&control, nullptr, event);
        return true;
    }
    if (isSampleTrayRowId(control.id) || isBrowserRowId(control.id))
        return trayRowMouse(control, event, x, y);
    if (event == 1)
        control.currentFrame = control.frames;
    else if (event == 3)
        control.currentFrame = control.initialFrame;
    return true;
}

void SkinUi::onAreaMouse(SkinArea& area, std::int32_t event, std::int32_t x, std::int32_t y, std::uintptr_t window)
{
    // The panel's scroll bars edit the song: they wait for a song file thread too.
    const bool songFileThreadIdle = isSongFileThreadIdle();
    for (Slider* slider = Slider::first(); slider != nullptr; slider = slider->next)
        if (slider->owner == &area && (songFileThreadIdle || slider->savedOwnerState != AREA_STATE_EFFECT_CONTROL))
            Slider::onMouse(slider, event, x, y);
    // The effect panel's own areas and the double click over a readout.
    // The save thread reads the song meanwhile: the panel waits for it.
    if ((area.id >= 120 && area.id <= 179) || area.id == 8) {
        if (isSongFileThreadIdle())
            effectPanelMouse(nullptr, &area, x, y, event);
        return;
    }
    if (area.id == AREA_ID_TEMPO && event == 4) {
        if (isSongFileThreadIdle())
            editTempoInPlace(window, area.rect);
        return;
    }
    if (isWheel(event)) {
        const double delta = event == 13 ? -1.0 : 1.0;
        auto scroll = [&](std::int32_t sliderArea, double step) {
            if (Slider* slider = Slider::findForArea(sliderArea)) {
                Slider::moveBy(slider, delta * step);
                invalidateArea(sliderArea);
            }
        };
        if (area.id == AREA_BROWSER) {
            scroll(AREA_BROWSER_SCROLL, 32.0);
            buildBrowserRows();
        } else if (area.id == AREA_TRAY) {
            scroll(AREA_TRAY_SCROLL, 32.0);
            buildSampleTrayRows();
        }
        else if (area.id == AREA_PICKER_LIST) {
            scroll(AREA_PICKER_SCROLL, 1.0);
            invalidateArea(AREA_PICKER_LIST);
        }
    }
    if (area.id == AREA_PICKER_LIST && event == 3) {
        effectPickerClick(x, y);  // may delete the area
        return;
    }
    if (area.id == AREA_PICKER_BUTTON && event == 1) {
        ui::Rect at;
        if (pickerOpen != 0)
            effectPanelActions().closeEffectPicker();
        else if (areaRect(AREA_EFFECT_PICKER_PLACE, at))
            effectPanelActions().openEffectPicker(at.left, at.top);
        return;
    }
    if (area.id == AREA_ID_ENVELOPE_PANEL) {
        if (isSongFileThreadIdle())
            onEffectChainMouse(event, x, y);
        return;
    }
    if (passAreaMouseToMajor(area.id, event, x, y))
        return;
    if (area.state == 6) {
        majorPluginActions().notifyMajorPlugin(nullptr, &area, event);
        return;
    }
    if (area.id != AREA_ID_WINDOW)
        return;
    // A drag on the window background moves the window.
    const ui::WindowHandle handle = ui::windowFromParam(window);
    if (event == 1 && !(fullscreen & 1u)) {
        ui::Rect outer;
        if (!ui::windowRect(handle, &outer))
            return;
        // The pointer on the screen, not relative to the window that moves.
        const ui::Point cursor = ui::globalCursorPos();
        dragPressX = cursor.x;
        dragPressY = cursor.y;
        dragWindowX = outer.left;
        dragWindowY = outer.top;
        dragActive = 1;
    } else if ((event == 2 || event == 3) && dragActive) {
        // The release places the window where it was let go.
        if (event == 3)
            dragActive = 0;
        const ui::Point cursor = ui::globalCursorPos();
        CriticalSectionRelease released(lock);
        (void)ui::moveWindow(handle, cursor.x + dragWindowX - dragPressX, cursor.y + dragWindowY - dragPressY,
                             windowWidth, windowHeight);
    } else if (event == 3) {
        dragActive = 0;
    }
}

SkinUi::HeldGesture SkinUi::heldGesture()
{
    HeldGesture held;
    if (const MouseTracker* tracker = mouseTracker()) {
        held.left = tracker->leftDown();
        held.right = tracker->rightDown();
        held.at = tracker->lastPosition();
        held.hotControl = tracker->hotControl();
        held.hotArea = tracker->hotArea();
    }
    return held;
}

void SkinUi::stopRepeats(GestureEnd why)
{
    UiRefreshTimer& timer = uiRefreshTimer();
    if (SkinControl* repeating = findControl(timer.repeatControl.exchange(0)))
        repeating->repeating = 0;
    if (const std::int32_t area = timer.repeatSliderArea.load();
        area != 0 && (why == GestureEnd::modalBox || !takesInputDuringSongThread(nullptr, area)))
        timer.repeatSliderArea.store(0);
}

void SkinUi::endGesturesForSongThread(std::uintptr_t window)
{
    traceStep("SkinUi::endGesturesForSongThread");
    stopRepeats(GestureEnd::songThread);
    if (editBox != 0)
        dispatchCommand(CMD_EDIT_CLOSE, 0, editBox);
    MouseTracker* tracker = mouseTracker();
    if (tracker == nullptr)
        return;
    const auto [controlEnded, areaEnded] = endHeldGesture(heldGesture(), GestureEnd::songThread);
    if (controlEnded)
        tracker->setHotControl(0);
    if (areaEnded)
        tracker->setHotArea(0);
    if (tracker->hotControl() == 0 && tracker->hotArea() == 0) {
        if (ui::captureWindow() == ui::windowFromParam(window))
            (void)ui::releaseCapture();
        tracker->endRelativeDrag(window);
    }
}

void SkinUi::endGesturesForModalBox()
{
    traceStep("SkinUi::endGesturesForModalBox");
    // Nothing repeats while the box is up, whoever opened it.
    stopRepeats(GestureEnd::modalBox);
    const HeldGesture held = heldGesture();
    if (mouseDepth > 0) {
        // The handler of the event that opened the box is still running:
        // its control or area hears the release once it returns.
        pendingGesture = held;
        modalEndPending = true;
        return;
    }
    (void)endHeldGesture(held, GestureEnd::modalBox);
}

std::pair<bool, bool> SkinUi::endHeldGesture(const HeldGesture& held, GestureEnd why)
{
    const bool modal = why == GestureEnd::modalBox;
    // Before a song file thread starts the song is about to be read; while
    // one runs (a box a worker asked for) it is being read.
    const bool songRead = !modal || !isSongFileThreadIdle();
    auto exempt = [&](const SkinControl* control, std::int32_t areaId) {
        return !modal && takesInputDuringSongThread(control, areaId);
    };
    const std::int32_t release = held.left ? 3 : 7;
    const ui::Point at = held.at;
    // Held sliders let go and their users hear the release; while the song
    // is read the panel's own scroll bars only let go (their value stays as
    // it was dragged). For a song file thread the lists' scroll bars only
    // show: they go on.
    for (Slider *slider = Slider::first(), *next = nullptr; slider != nullptr; slider = next) {
        next = slider->next;  // a release may rebuild the slider it reaches
        const std::int32_t owner = slider->owner != nullptr ? slider->owner->id : 0;
        if ((slider->active == 0 && slider->repeating == 0) || exempt(nullptr, owner))
            continue;
        if (held.left && (!songRead || slider->savedOwnerState != AREA_STATE_EFFECT_CONTROL)) {
            Slider::onMouse(slider, 3, at.x, at.y);
            continue;
        }
        std::fill(std::begin(slider->pressed), std::end(slider->pressed), 0u);
        if (slider->repeating != 0 && owner != 0 && uiRefreshTimer().repeatSliderArea.load() == owner)
            uiRefreshTimer().repeatSliderArea.store(0);
        slider->active = 0;
        slider->repeating = 0;
        invalidateArea(owner);
    }
    if (!held.left && !held.right)
        return {false, false};
    bool controlEnded = false;
    bool areaEnded = false;
    // For a song file thread buttons keep their press: the command of their
    // click sorts itself. A box ends their press without a click.
    if (SkinControl* hot = held.hotControl != 0 ? findControl(held.hotControl) : nullptr;
        hot != nullptr && !exempt(hot, 0)) {
        switch (hot->type) {
        case SKIN_CONTROL_BUTTON:
            hot->clicked = 0;
            hot->currentFrame = hot->state;
            clearHover(*hot);
            invalidateControl(*hot);
            break;
        case SKIN_CONTROL_KNOB:
            hot->clicked = 0;
            if (hot->group == 3)
                endPanelKnobGesture();
            else if (hot->group == 6)
                majorPluginActions().notifyMajorPlugin(hot, nullptr, release);
            break;
        case SKIN_CONTROL_DIVIDER:
            // A dragged row is let go nowhere: a pool sound stays, another is discarded.
            (void)dividerMouse(*hot, 3, -1, -1);
            break;
        case SKIN_CONTROL_SMALL:
            // A press in the free zone frees nothing without its own
            // release; before a song file thread no row acts at all.
            if (isSampleTrayRowId(hot->id) && (!modal || hot->pressOffsetX >= hot->width - TRAY_ROW_ZONE)) {
                hot->currentFrame = hot->initialFrame;
                invalidateControl(*hot);
            } else if (smallControlMouse(*hot, release, at.x, at.y)) {
                invalidateControl(*hot);
            }
            break;
        default: break;
        }
        controlEnded = true;
    }
    if (SkinArea* hotArea = held.hotArea != 0 ? findArea(held.hotArea) : nullptr;
        hotArea != nullptr && !exempt(nullptr, hotArea->id)) {
        // The editor's gesture, the envelope drag and the panel's areas end
        // with their release now, before the thread reads the song. The
        // picker's list picks on its release: a box lets it go unpicked.
        if (hotArea->id == AREA_ID_WINDOW)
            dragActive = 0;
        else if (hotArea->id == AREA_ID_ENVELOPE_PANEL)
            onEffectChainMouse(release, at.x, at.y);
        else if ((hotArea->id >= 120 && hotArea->id <= 179) || hotArea->id == 8)
            effectPanelMouse(nullptr, hotArea, at.x, at.y, release);
        else if (hotArea->id != AREA_PICKER_LIST && !passAreaMouseToMajor(hotArea->id, release, at.x, at.y) &&
                 hotArea->state == 6)
            majorPluginActions().notifyMajorPlugin(nullptr, hotArea, release);
        areaEnded = true;
    }
    return {controlEnded, areaEnded};
}

bool SkinUi::holdsGesture() const
{
    const UiRefreshTimer& timer = uiRefreshTimer();
    if (timer.repeatControl.load() != 0 || timer.repeatSliderArea.load() != 0 || modalEndPending || dragActive != 0)
        return true;
    for (const Slider* slider = Slider::first(); slider != nullptr; slider = slider->next)
        if (slider->active != 0 || slider->repeating != 0)
            return true;
    if (const MouseTracker* tracker = mouseTracker(); tracker != nullptr && tracker->relativeDragActive())
        return true;
    return findControl(CONTROL_ID_DRAG_COPY) != nullptr || effectPanelState().knobDrag || pointDragActive() ||
           envelopeState().rubberBand != 0;
}
