// The effect panel's binding: which effect is current, which object it is
// bound to, the instance it shows, the bar's buttons and the onoff switch.
// The controls and painting are in EffectPanelControls.cpp and
// EffectPanelPaint.cpp, the events in EffectPanelEvents.cpp.
#include "shell/effects/EffectPanel.h"

#include "core/Song.h"
#include "engine/BoxPreview.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "shell/commands/ApplicationServices.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TrackInterface.h"

#include <cstring>

namespace {

// Looked up by this exact name when the panel opens with no current effect; if nothing is
// registered under it, the panel stays without one.
constexpr char EFFECT_CHAIN_NAME[] = "Effect chain";

// Shared with the panel's other files through effectPanelState(); the code here writes only
// previewLoop.
EffectPanelState state;

Song* songShown()
{
    const TrackInterface* ti = trackInterface();
    return ti != nullptr ? ti->currentSong : nullptr;
}

// A box whose sample is still analysed has no tempo yet: its ruler and
// envelopes cannot be laid out.
bool tempoKnown(const TimedItem& item)
{
    // Tracks, boxes without a sample and samples without a hasTempo function count as known, so
    // only a sample that answers 0 is held back.
    const Sample* sample = item.sample;
    if (item.isTrack() || sample == nullptr || sample->functions.hasTempo == nullptr)
        return true;
    return sample->functions.hasTempo(const_cast<Sample*>(sample)) != 0;
}

// The object's instance of the effect: the chain's, else the last one in
// the tool list, else a new one where the effect's instances live.
EffectInstance* existingInstanceFor(const EffectRecord& effect, const TimedItem& object)
{
    for (EffectInstance* i = object.effectChain; i != nullptr; i = i->next)
        if (i->effect == &effect)
            return i;
    EffectInstance* last = nullptr;
    // Later matches overwrite earlier ones, so with three instances of one tool the third is
    // taken, while the chain above yields its first.
    for (EffectInstance* i = object.toolChain; i != nullptr; i = i->next)
        if (i->effect == &effect)
            last = i;
    return last;
}

// Creates an instance only when the search finds none, so reopening an effect on an object goes
// back to the instance it has. Real-time effects are put in effectChain, the others in toolChain.
EffectInstance* instanceFor(EffectRecord& effect, TimedItem& object)
{
    if (EffectInstance* found = existingInstanceFor(effect, object))
        return found;
    return createEffectInstance(&effect, effect.realTime != 0 ? &object.effectChain : &object.toolChain);
}

bool anyPointSelected(const EffectInstance* instance)
{
    return countSelectedAutomationPoints(instance) > 0;
}

void disableBarButtons()
{
    for (const std::int32_t id : {BUTTON_PREVIEW_PLAY, BUTTON_PREVIEW_STOP, BUTTON_PREVIEW_LOOP, BUTTON_ON_OFF,
                                  BUTTON_POINT_ADD, BUTTON_POINT_DELETE})
        enablePanelButton(id, false);
}

void redrawTitle()
{
    if (SkinUi* ui = skinUi())
        ui->invalidateArea(AREA_EFFECT_TITLE);
}

// Makes `effect` current (null: none): the old effect and its view close,
// the preview loop goes off, the new controls are built and, for an effect,
// the panel opens on the song's single selected object with its envelope
// selection cleared.
void makeCurrent(EffectRecord* effect)
{
    PluginSystem& plugins = pluginSystem();
    if (!plugins.isSetUp())
        return;
    // Both close calls come before setCurrentEffect: the closing hook works on the outgoing
    // effect's object, and closeEffectView frees the pixel buffers of the outgoing control list.
    closeCurrentEffect();
    closeEffectView(plugins.currentEffect());
    plugins.setCurrentEffect(effect);
    state.previewLoop = false;
    // The controls have to exist before openEffectView, which shows the instance's values on them.
    buildEffectPanelControls();
    if (effect != nullptr) {
        const Song* song = songShown();
        TimedItem* selected = song != nullptr ? song->singleSelection() : nullptr;
        openEffectView(selected);
        // openEffectView may refuse the object, whose currentInstance can then belong to another
        // effect; comparing effect->object leaves that instance's selection alone.
        if (selected != nullptr && effect->object == selected && selected->currentInstance != nullptr) {
            clearEnvelopeSelection(selected->currentInstance);
            refreshControlDisplays(selected->currentInstance, nullptr);
        }
    }
    redrawTitle();
}

}  // namespace

EffectPanelState& effectPanelState() { return state; }

EffectRecord* panelEffect()
{
    PluginSystem& plugins = pluginSystem();
    return plugins.isSetUp() ? plugins.currentEffect() : nullptr;
}

void repaintEffectPanel()
{
    if (SkinUi* ui = skinUi())
        for (const std::int32_t id : {AREA_CONTROLS, AREA_ENVELOPE, AREA_RULER_BAR})
            ui->invalidateArea(id);
}

void showPanelButtonFrame(std::int32_t controlId, std::int32_t frame)
{
    SkinUi* ui = skinUi();
    SkinControl* button = ui != nullptr ? ui->findControl(controlId) : nullptr;
    if (button == nullptr)
        return;
    button->state = frame;
    button->currentFrame = frame;
    ui->invalidateControl(*button);
}

// Works in two stages: it binds or refuses the object, then sets up buttons, values and loop from
// the object's instance. The old binding is cleared first, so opening again on the same object
// simply binds it anew.
void openEffectView(TimedItem* object)
{
    disableBarButtons();
    EffectRecord* effect = panelEffect();
    if (!pluginSystem().isSetUp())
        return;
    // The same steps as in makeCurrent, with the chain effect as the new one; if it is not found,
    // the panel is left with no effect.
    if (effect == nullptr) {
        PluginSystem& plugins = pluginSystem();
        EffectRecord* chain = plugins.findEffectByName(EFFECT_CHAIN_NAME);
        closeCurrentEffect();
        closeEffectView(plugins.currentEffect());
        plugins.setCurrentEffect(chain);
        state.previewLoop = false;
        buildEffectPanelControls();
        if (chain == nullptr) {
            redrawTitle();
            return;
        }
        const Song* song = songShown();
        TimedItem* selected = song != nullptr ? song->singleSelection() : nullptr;
        // Nested one level only: the chain is current by now, so this call skips the branch it
        // stands in.
        openEffectView(selected);
        if (selected != nullptr && selected->currentInstance != nullptr)
            clearEnvelopeSelection(selected->currentInstance);
        redrawTitle();
        effect = chain;
    }

    // Cleared before the checks, so a refused object leaves the effect unbound instead of on its
    // former object.
    effect->object = nullptr;
    clearArmedPointAdd();
    if (object != nullptr) {
        // While a song file thread reads the song no instance is added to
        // it: an effect the object has not got yet opens without it.
        const bool refused = !tempoKnown(*object) || (object->isTrack() && effect->boxesOnly != 0) ||
                             (!isSongFileThreadIdle() && existingInstanceFor(*effect, *object) == nullptr);
        if (!refused) {
            effect->object = object;
            setEffectViewRange(effect, object);
        }
    }
    // Filled before open(), so that the effect's callback finds its host fields and its object
    // already set.
    pluginSystem().fillEffectHostFields(*effect);
    if (effect->open != nullptr)
        effect->open();
    TimedItem* bound = static_cast<TimedItem*>(effect->object);
    if (bound == nullptr) {
        repaintEffectPanel();
        return;
    }

    // May add an instance to the object; while a song file thread runs, the check above lets
    // through only objects that already have one.
    EffectInstance* instance = instanceFor(*effect, *bound);
    bound->currentInstance = instance;
    const bool realTime = effect->realTime != 0;
    const bool always = effect->transportAlways != 0;
    // Example: a tool with transportAlways set gets play, stop and loop but no onoff; a real-time
    // effect with neither transportAlways nor loopPreview gets play, stop and onoff but no loop.
    enablePanelButton(BUTTON_PREVIEW_PLAY, always || realTime);
    enablePanelButton(BUTTON_PREVIEW_STOP, always || realTime);
    enablePanelButton(BUTTON_PREVIEW_LOOP, always || (effect->loopPreview != 0 && realTime));
    enablePanelButton(BUTTON_ON_OFF, realTime);
    // The knob number is tested against the array's range before currentPoint is indexed with it,
    // so the order of the conditions matters.
    const std::int32_t knob = selectedKnob();
    const bool hasCurrent = instance != nullptr && knob >= 0 && knob < PLUGIN_MAX_KNOBS &&
                            instance->currentPoint[knob] != nullptr;
    enablePanelButton(BUTTON_POINT_ADD, realTime && hasCurrent);
    enablePanelButton(BUTTON_POINT_DELETE, realTime && anyPointSelected(instance));
    if (instance != nullptr)
        refreshControlDisplays(instance, nullptr);

    // Three cases: without loopPreview the loop goes off, a tool with it starts looping, and a
    // real-time effect with it keeps the setting it had.
    if (effect->loopPreview == 0)
        state.previewLoop = false;
    else if (!realTime)
        state.previewLoop = true;
    if (!state.previewLoop)
        markOverviewDirty();
    showPanelButtonFrame(BUTTON_ON_OFF, instance != nullptr && instance->active != 0 ? 2 : 0);
    // A real-time effect's loop is the panel's; a tool's is the preview source's.
    if (realTime)
        showPanelButtonFrame(BUTTON_PREVIEW_LOOP, state.previewLoop ? 2 : 0);
    else if (always)
        showPanelButtonFrame(BUTTON_PREVIEW_LOOP, boxPreviewLooping() ? 2 : 0);
    repaintEffectPanel();
}

void openEffect(EffectRecord* effect) { makeCurrent(effect); }

void selectEffectByName(const char* name)
{
    if (!pluginSystem().isSetUp())
        return;
    makeCurrent(name != nullptr ? pluginSystem().findEffectByName(name) : nullptr);
}

void closeCurrentEffect()
{
    PluginSystem& plugins = pluginSystem();
    if (plugins.isSetUp())
        plugins.closeCurrentEffect();  // the plug-in system's hook runs effectPanelClosing
}

// Needs effect.object to name the object still, so it has to run before the binding is cleared. It
// clears the binding itself at the end, even if the instances stay.
void effectPanelClosing(EffectRecord& effect)
{
    // Stopped before any instance is removed, so the player is not left running on one.
    stopBoxPreviewPlayer();
    auto* object = static_cast<TimedItem*>(effect.object);
    if (object == nullptr)
        return;
    // Not while a song file thread reads the chains: the instance then stays.
    if (effect.dropOnClose != 0 && isSongFileThreadIdle()) {
        // The loop takes out every instance of this effect in the list, not just the one shown.
        EffectInstance** list = effect.realTime != 0 ? &object->effectChain : &object->toolChain;
        for (EffectInstance* i = *list; i != nullptr;) {
            EffectInstance* next = i->next;
            if (i->effect == &effect) {
                // Cleared first, or the object would keep pointing at an instance that has left
                // its list.
                if (object->currentInstance == i)
                    object->currentInstance = nullptr;
                (void)removeEffectInstance(list, i);
            }
            i = next;
        }
    }
    effect.object = nullptr;
    repaintEffectPanel();
}

void setCurrentInstanceActive(bool on)
{
    EffectRecord* effect = panelEffect();
    auto* object = effect != nullptr ? static_cast<TimedItem*>(effect->object) : nullptr;
    EffectInstance* instance = object != nullptr ? object->currentInstance : nullptr;
    if (instance == nullptr)
        return;
    if (!on)
        stopBoxPreviewPlayer();
    (void)setEffectInstanceActive(instance, on);
    showPanelButtonFrame(BUTTON_ON_OFF, on ? 2 : 0);
    markOverviewDirty();
    repaintEffectPanel();
}

void reopenEffectPanel()
{
    EffectRecord* effect = panelEffect();
    if (effect == nullptr)
        return;
    auto* object = static_cast<TimedItem*>(effect->object);
    // Removes the controls alone; closeCurrentEffect would run the closing hook, which can take a
    // dropOnClose effect's instances off the object.
    closeEffectView(effect);
    buildEffectPanelControls();
    openEffectView(object);
    redrawTitle();
}

void refreshEffectHostServices()
{
    EffectRecord* effect = panelEffect();
    if (effect == nullptr)
        return;
    pluginSystem().fillEffectHostFields(*effect);
    markOverviewDirty();
    if (SkinUi* ui = skinUi())
        ui->invalidateArea(AREA_ENVELOPE);
}

TimedItem* panelObject()
{
    const EffectRecord* effect = panelEffect();
    return effect != nullptr ? static_cast<TimedItem*>(effect->object) : nullptr;
}

EffectInstance* panelInstance()
{
    const TimedItem* object = panelObject();
    return object != nullptr ? object->currentInstance : nullptr;
}

bool effectPreviewLoop() { return state.previewLoop; }

void setEffectPreviewLoop(bool on)
{
    state.previewLoop = on;
    if (!on)
        markOverviewDirty();
    showPanelButtonFrame(BUTTON_PREVIEW_LOOP, on ? 2 : 0);
    repaintEffectPanel();
}

void showPanelKnobValue(std::int32_t knob, float value)
{
    EffectInstance* instance = panelInstance();
    if (instance == nullptr || knob < 0 || knob >= instanceKnobCount(instance))
        return;
    ControlRecord* control = instance->knobControls[knob];
    if (control == nullptr)
        return;
    // showValueOnControl takes no value but reads it from the control records, so the records have
    // to be set first.
    showControlValue(control, value);
    showValueOnControl(control);
    if (SkinUi* ui = skinUi())
        ui->invalidateArea(AREA_CONTROLS);
}

// Falls back in steps: a missing instance, knob or control gives 0, a knob with a skin control
// gives the position it is turned to, and one without gives the last linked control's value or its
// own.
float panelKnobValue(std::int32_t knob)
{
    EffectInstance* instance = panelInstance();
    if (instance == nullptr || knob < 0 || knob >= instanceKnobCount(instance))
        return 0.0f;
    ControlRecord* control = instance->knobControls[knob];
    if (control == nullptr)
        return 0.0f;
    if (panelControlOf(control) != nullptr)
        return knobControlValue(control);
    const ControlRecord* last = lastLinkedControl(control);
    return last != nullptr ? last->value : control->value;
}

void enablePanelButton(std::int32_t controlId, bool on)
{
    if (SkinUi* ui = skinUi())
        ui->setControlEnabled(controlId, on);
}
