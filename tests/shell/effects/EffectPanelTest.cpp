// The effect panel without a window: the controls made from an effect's
// control list (a built-in effect and a probe effect made here), binding to
// boxes and tracks, readouts, switches, value callbacks, typed values, the
// onoff switch and closing.
#include "shell/SongEditFixture.h"

#include "engine/RampSample.h"
#include "engine/plugins/EffectInstance.h"
#include "platform/window/Font.h"
#include "platform/window/Surface.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/hosts/MajorBoxServices.h"
#include "shell/tracks/TrackButtons.h"
#include "shell/commands/MouseTracker.h"
#include "shell/controls/FontFinder.h"
#include "shell/controls/SkinUi.h"
#include "shell/controls/Slider.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The probe effect's controls, in list order.
enum : int { cLevel, cDrive, cDriveReadout, cMono, cSync, cReset, cScroll, cScope, cInfo, cTone, cCount };
// Both probe effects hang on this one array, so their records share controls and values. initProbe
// rewrites it whenever an effect is registered, which gives each test fresh records; a change a
// test makes to a record stays until then.
ControlRecord probeControls[cCount];
// Plain globals, because the effect's callbacks are functions without captures and have nowhere
// else to count. SetUp puts both counters back to 0.
int resetCalls = 0;
int areaPaints = 0;

// Starts from an empty record so that links, callbacks and flags of an earlier registration do not
// survive. The name is cut to PLUGIN_NAME_LENGTH - 1 characters, and the cleared record supplies
// the terminator behind them.
void fill(ControlRecord& c, const char* name, uint32_t type, int x, int y, int w, int h, float lo, float hi, float v)
{
    c = ControlRecord{};
    std::strncpy(c.name, name, PLUGIN_NAME_LENGTH - 1);
    c.type = type;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.minValue = lo;
    c.maxValue = hi;
    c.value = v;
}

// Makes one node the way a plug-in does, on the C heap, because the host takes the list over and
// frees it. The text must be shorter than the node's text field, as its length is not checked
// here. Only the characters are copied, without their terminator, so "12" is followed by x's up to
// the end of the field.
TextLabel* label(const char* text, int left, int top, int right, int bottom, TextLabel* next)
{
    auto* l = static_cast<TextLabel*>(std::calloc(1, sizeof(TextLabel)));
    std::memset(l->text, 'x', sizeof l->text);  // unterminated: the host cuts it
    std::memcpy(l->text, text, std::strlen(text));
    l->left = left;
    l->top = top;
    l->right = right;
    l->bottom = bottom;
    l->next = next;
    return l;
}

// Red pixels and two labels, one far outside anything (the host frees both).
TextLabel* paintScope(uint32_t* pixels)
{
    ++areaPaints;
    // The count must match the 30 by 30 size that initProbe gives the scope control, since the
    // panel's buffer is made for that area.
    for (int i = 0; i < 30 * 30; ++i)
        pixels[i] = 0x00FF0000;  // red
    // The inner call runs first, so the list reads "12", then "far". The far label's width,
    // INT32_MAX - INT32_MIN, does not fit 32 bits, which puts the host's clipping to the test at
    // its extremes.
    return label("12", 2, 20, 28, 27, label("far", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, nullptr));
}

// Fills the shared control array and describes one effect on it. The two flags are what sets the
// probe effects apart: boxesOnly keeps an effect from binding to a track, dropOnClose takes its
// instance out of the chain when the panel closes. Positions are relative to the panel's plate,
// and a size of 0 leaves the size to the control's skin picture.
int32_t initProbe(EffectRecord* r, bool boxesOnly, bool dropOnClose, const char* name)
{
    // 5 in a range of 0 to 10 puts the handle exactly halfway, which the callback test counts on.
    fill(probeControls[cLevel], "Level", CONTROL_FIELD, 10, 20, 0, 0, 0.0f, 10.0f, 5.0f);
    fill(probeControls[cDrive], "Drive", CONTROL_KNOB, 140, 10, 0, 0, 0.0f, 100.0f, 25.0f);
    fill(probeControls[cDriveReadout], "Drive", CONTROL_READOUT, 10, 40, 0, 0, 0.0f, 0.0f, 0.0f);
    fill(probeControls[cMono], "Mono", CONTROL_SMALL_BUTTON, 10, 60, 0, 0, 0.0f, 0.0f, 0.0f);
    fill(probeControls[cSync], "Sync", CONTROL_SWITCH, 180, 20, 0, 0, 0.0f, 1.0f, 0.0f);
    fill(probeControls[cReset], "Reset", CONTROL_PUSH_BUTTON, 70, 60, 40, 12, 0.0f, 0.0f, 0.0f);
    fill(probeControls[cScroll], "", CONTROL_SCROLL_BAR, 240, 5, 0, 70, 0.0f, 4.0f, 1.0f);
    fill(probeControls[cScope], "scope", CONTROL_CUSTOM_AREA, 200, 45, 30, 30, 0.0f, 0.0f, 0.0f);
    fill(probeControls[cInfo], "Info", CONTROL_LABEL, 150, 62, 40, 12, 0.0f, 0.0f, 0.0f);
    fill(probeControls[cTone], "Tone", CONTROL_KNOB, 95, 40, 0, 0, 0.0f, 1.0f, 0.5f);
    // Chains the records in enum order. The last one keeps the null next that fill gave it, which
    // ends the list.
    for (int i = 0; i + 1 < cCount; ++i)
        probeControls[i].next = &probeControls[i + 1];
    // The readout has no value of its own; through the link it shows the Drive knob, 25 at the
    // start. Mode 2 prints decimals cut to four characters, so that reads "25.0".
    probeControls[cDriveReadout].link = &probeControls[cDrive];
    probeControls[cDriveReadout].readoutMode = 2;
    probeControls[cScope].drawArea = paintScope;
    // The reset button puts the level to 9: a value the panel must take over.
    probeControls[cReset].onChange = [] {
        ++resetCalls;
        probeControls[cLevel].value = 9.0f;
    };
    std::strncpy(r->name, name, PLUGIN_NAME_LENGTH - 1);
    r->controls = probeControls;
    r->realTime = 1;
    // With a size above 0 the host allocates private state when an instance is switched on; the
    // on/off test checks that it comes and goes.
    r->stateBytes = 16;
    r->boxesOnly = boxesOnly ? 1 : 0;
    r->dropOnClose = dropOnClose ? 1 : 0;
    r->process = [](ProcessBlock*) {};
    return 1;
}

// A set-up slot takes a function of the record alone, so these two wrappers carry the flags and
// the name.
int32_t initProbeEffect(EffectRecord* r) { return initProbe(r, false, false, "Panel Probe"); }
int32_t initBoxTool(EffectRecord* r) { return initProbe(r, true, true, "Box Tool"); }

class EffectPanel : public songedit::SongEditFixture {
protected:
    // The order matters: the skin has to be loaded before an effect is selected, because the
    // controls take their sizes and places from its areas, and the plug-in system is shut down
    // before it is set up again with the probes in its slots.
    void SetUp() override
    {
        SongEditFixture::SetUp();
        setSkinUi(&ui);
        setMouseTracker(&tracker);
        tracker.reset();
        ASSERT_TRUE(ui.init());
        ASSERT_EQ(ui.loadSkin(0, MARVANE_DEFAULT_SKIN, false), 1);
        // The probe effects take two of the editors' empty slots.
        pluginSystem().shutDown();
        PluginSetup setup;
        setup.pluginFolder = (folder / "Plugins").string();
        setup.majors = {songedit::initEditorWithUndo, songedit::initEditorWithoutUndo};
        setup.hooks = &shellPluginHooks();
        setup.effects[std::size_t(BuiltinEffectSlot::TimeControl)] = initProbeEffect;
        setup.effects[std::size_t(BuiltinEffectSlot::TimeStretcher)] = initBoxTool;
        ASSERT_TRUE(pluginSystem().setUp(setup));
        pluginSystem().activateMajorPlugin("Song Editor");
        ti.currentSong = &song;
        ASSERT_NE(effect("Panel Probe"), nullptr);
        ASSERT_NE(effect("Box Tool"), nullptr);
        // The plate's window rectangle. Every expected position below is this corner plus the
        // control's own x and y.
        ASSERT_TRUE(ui.areaRect(8, panel));
        resetCalls = 0;
        areaPaints = 0;
    }
    // Effects are closed while the song and the skin still exist, since closing touches both.
    // closeCurrentEffect unbinds the object but leaves the effect selected, so its view and the
    // selection are taken down separately. The global pointers are cleared last, before the
    // members they point to are destroyed.
    void TearDown() override
    {
        closeCurrentEffect();
        closeEffectView(pluginSystem().currentEffect());
        pluginSystem().setCurrentEffect(nullptr);
        song.clear();
        ui.shutdown();
        setMouseTracker(nullptr);
        setSkinUi(nullptr);
        SongEditFixture::TearDown();
    }

    EffectRecord* effect(const char* name) { return pluginSystem().findEffectByName(name); }
    SkinControl* control(int id) { return ui.findControl(id); }
    SkinArea* area(int id) { return ui.findArea(id); }

    // A selected box alone in the song, bound by opening the effect.
    SampleBox* openOnBox(const char* name, Sample* sample = nullptr)
    {
        // The box lies on track 0 from second 1 to second 3 and is already selected; openEffect
        // finds it by that selection.
        SampleBox* box = put(song, 0, 1.0, 3.0, true, sample);
        openEffect(effect(name));
        return box;
    }
    // One mouse event as the window's CMD_MOUSE runs it.
    void mouse(std::int32_t event, std::int32_t x, std::int32_t y)
    {
        // Event 1 is the press, 2 a move and 3 the release. Clicked controls fire only when
        // onMouse returns nonzero, so a click in these tests needs both a press and a release.
        if (ui.onMouse(0, 0, x, y, event) != 0)
            ui.fireClickedControls();
    }

    // The global skin and tracker pointers refer to these members from SetUp to TearDown.
    SkinUi ui;
    MouseTracker tracker;
    ui::Rect panel;
};

// Ids are handed out per kind in list order: fields from 1200, knobs from 1220, small buttons from
// 1260, switches from 1280, push buttons from 1400, scroll bars from 90, custom areas from 120 and
// labels from 150. Tone is the probe's last control but its second knob, hence 1221. Echo's four
// knobs end at 1223, so nothing may stand at 1224.
TEST_F(EffectPanel, ControlsOfBuiltInAndPlugInEffectsGetTheirIdsAndPlaces)
{
    struct Expected {
        const char* effect;
        int id;
        int kind;  // 0: skin control of that type, -1: area, -2: nothing there
        int dx;
        int dy;
    };
    const Expected table[] = {
        // Echo: four knobs, its custom area and its scroll bar.
        {"Echo", 1220, SKIN_CONTROL_KNOB, 5, 15},
        {"Echo", 1223, SKIN_CONTROL_KNOB, 85, 47},
        {"Echo", 1224, -2, 0, 0},
        {"Echo", 120, -1, 200, 15},
        {"Echo", 90, -1, 180, 15},
        {"Echo", 1200, -2, 0, 0},
        // The probe: one of every kind.
        {"Panel Probe", 1200, SKIN_CONTROL_DIVIDER, 10, 21},
        {"Panel Probe", 1220, SKIN_CONTROL_KNOB, 140, 10},
        {"Panel Probe", 1221, SKIN_CONTROL_KNOB, 95, 40},
        {"Panel Probe", 1260, SKIN_CONTROL_BUTTON, 10, 60},
        {"Panel Probe", 1280, SKIN_CONTROL_BUTTON, 180, 20},
        {"Panel Probe", 1400, SKIN_CONTROL_BUTTON, 70, 60},
        {"Panel Probe", 90, -1, 240, 5},
        {"Panel Probe", 120, -1, 200, 45},
        {"Panel Probe", 150, -1, 150, 62},
        {"Panel Probe", 151, -2, 0, 0},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(std::string(e.effect) + " " + std::to_string(e.id));
        selectEffectByName(e.effect);
        ASSERT_EQ(pluginSystem().currentEffect(), effect(e.effect));
        if (e.kind == -2) {
            // Ids from 1200 up name controls and lower ones name areas, so the lookup goes by the
            // id; the casts only give both pointers one type.
            EXPECT_EQ(e.id >= 1200 ? static_cast<void*>(control(e.id)) : static_cast<void*>(area(e.id)), nullptr);
        } else if (e.kind == -1) {
            SkinArea* a = area(e.id);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->rect.left, panel.left + e.dx);
            EXPECT_EQ(a->rect.top, panel.top + e.dy);
        } else {
            SkinControl* c = control(e.id);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->type, e.kind);
            EXPECT_EQ(c->group, 3);
            EXPECT_EQ(c->left, panel.left + e.dx);
            EXPECT_EQ(c->top, panel.top + e.dy);
        }
    }
    // The probe's pieces: the handle runs along its field, the scroll bar is
    // as wide as its arrow picture, the custom area has its buffer.
    selectEffectByName("Panel Probe");
    ui::Rect field, handle, arrow;
    ASSERT_TRUE(ui.areaRect(9, field) && ui.areaRect(10, handle) && ui.areaRect(52, arrow));
    // The handle's left edge can travel the field's width less its own, so that its right edge
    // stops at the field's end.
    EXPECT_EQ(control(1200)->maximumX - control(1200)->minimumX, field.width() - handle.width());
    EXPECT_EQ(area(90)->rect.width(), arrow.width());
    EXPECT_NE(Slider::findForArea(90), nullptr);
    // The buffer and the back pointer to the skin control live as long as the panel shows the
    // effect. Both must be null again after the switch to Echo, or the records would point at
    // freed things.
    EXPECT_NE(probeControls[cScope].areaPixels, nullptr);
    EXPECT_EQ(probeControls[cDrive].uiObject, control(1220));
    EXPECT_EQ(std::string(control(1400)->name), "Reset");
    // Another effect takes everything of the old one away.
    selectEffectByName("Echo");
    // Areas 90 and 120 are not checked for absence, because Echo brings its own under the same
    // ids.
    EXPECT_EQ(control(1200), nullptr);
    EXPECT_EQ(area(150), nullptr);
    EXPECT_EQ(probeControls[cScope].areaPixels, nullptr);
    EXPECT_EQ(probeControls[cDrive].uiObject, nullptr);
}

TEST_F(EffectPanel, ReadoutsShowTwoDecimalsCutToFourCharacters)
{
    struct Case {
        float value;
        std::uint32_t mode;
        const char* text;
    } cases[] = {{12.34f, 2, "12.3"}, {120.5f, 2, "120."}, {3.14159f, 3, "3.14"}, {0.5f, 2, "0.50"},
                 {-1.25f, 3, "-1.2"}, {287.9f, 1, "287"}, {-3.7f, 1, "-3"},   {1e12f, 1, "2147483647"},
                 {NAN, 1, "0"},       {5.0f, 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(readoutString(c.value, c.mode), c.text) << c.value;

    // The readout of the bound probe shows its knob's value, white on black.
    openOnBox("Panel Probe");
    ui::Surface surface(800, 600);
    // Grey, so that the readout's black box can be told from pixels that were not painted.
    surface.fillRect(ui::Rect{0, 0, 800, 600}, 0x808080);
    drawEffectReadouts(&surface);
    const int x = panel.left + 10;
    const int y = panel.top + 40;
    int lit = 0;
    for (int j = 3; j < 10; ++j)
        for (int i = 5; i < 25; ++i)
            lit += surface.pixel(x + i, y + j) != 0 ? 1 : 0;
    EXPECT_GT(lit, 10);  // "25.0" in glyphs
    // The top byte has to be 0: surface pixels hold plain colour, and a readout that wrote alpha
    // there would break comparisons with other pixels.
    EXPECT_EQ(surface.pixel(x + 5, y + 3) & 0xFFFFFF, surface.pixel(x + 5, y + 3));
    // The box starts 5 pixels into the readout's picture, so the column just left of it must still
    // be grey.
    EXPECT_EQ(surface.pixel(x + 4, y + 3), ui::pixelFromColour(0x808080));
}

// Opening an effect can leave the panel without an object in two cases: the box's sample has no
// tempo yet, or the effect is for boxes only and a track is selected. The controls are still
// built, but no instance is made and the on/off button, control 30, stays disabled.
TEST_F(EffectPanel, BoxStillAnalysedAndBoxesOnlyOnTrackStayUnbound)
{
    RampSample analysing{44100, 44100, 1};
    analysing.functions.hasTempo = [](void*) -> std::uint8_t { return 0; };
    openOnBox("Echo", &analysing);
    EXPECT_EQ(panelObject(), nullptr);
    EXPECT_NE(control(1220), nullptr);  // the controls show, unbound
    EXPECT_EQ(control(30)->enabled, 0);

    // Clears the box before its sample, a local of this test, goes away, and leaves the track as
    // the one selected object for the next case.
    song.clear();
    song.tracks[2].selected = true;
    openEffect(effect("Box Tool"));
    EXPECT_EQ(panelObject(), nullptr);
    EXPECT_EQ(song.tracks[2].toolChain, nullptr);
    EXPECT_EQ(song.tracks[2].effectChain, nullptr);

    // Echo opens on that track, and the box tool on a box.
    openEffect(effect("Echo"));
    // The same track accepts Echo, so the refusal above came from the boxesOnly flag and not from
    // the track.
    EXPECT_EQ(panelObject(), &song.tracks[2]);
    ASSERT_NE(panelInstance(), nullptr);
    EXPECT_EQ(panelInstance()->effect, effect("Echo"));
    // With the track still selected, the next opening would have two candidates.
    song.tracks[2].selected = false;
    SampleBox* box = openOnBox("Box Tool");
    EXPECT_EQ(panelObject(), box);
    EXPECT_EQ(box->effectChain, panelInstance());
    EXPECT_EQ(control(30)->enabled, 1);
    EXPECT_EQ(control(25)->enabled, 1);
}

TEST_F(EffectPanel, SwitchTogglesBetweenFramesTwoAndZeroThroughTheMouse)
{
    openOnBox("Panel Probe");
    EffectInstance* instance = panelInstance();
    ASSERT_NE(instance, nullptr);
    SkinControl* sync = control(1280);
    ASSERT_NE(sync, nullptr);
    const int x = sync->left + sync->width / 2;
    const int y = sync->top + sync->height / 2;
    // The control's place in the instance's values array. The record holds what the panel shows,
    // the instance what belongs to the box, and both have to follow the switch.
    const int j = probeControls[cSync].valueIndex;
    // Round 0 takes the value from 0 to 1 and the picture to frame 2; round 1 takes both back to
    // 0. Frame 1 must not remain after a release.
    for (int round = 0; round < 2; ++round) {
        mouse(1, x, y);
        mouse(3, x, y);
        const bool on = round == 0;
        EXPECT_EQ(control(1280)->state, on ? 2 : 0);
        EXPECT_EQ(control(1280)->currentFrame, on ? 2 : 0);
        EXPECT_EQ(probeControls[cSync].value, on ? 1.0f : 0.0f);
        EXPECT_EQ(instance->values[j], on ? 1.0f : 0.0f);
    }
}

// Reset's callback writes the level into the control record alone. After the callback the panel
// has to notice the difference, copy it to the instance and move the handle.
TEST_F(EffectPanel, ValueCallbackThatChangesOtherValuesShowsThem)
{
    openOnBox("Panel Probe");
    EffectInstance* instance = panelInstance();
    ASSERT_NE(instance, nullptr);
    SkinControl* reset = control(1400);
    SkinControl* handle = control(1200);
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->left, handle->minimumX + (handle->maximumX - handle->minimumX) / 2);
    mouse(1, reset->left + 5, reset->top + 5);
    mouse(3, reset->left + 5, reset->top + 5);
    // Press and release together run the callback once.
    EXPECT_EQ(resetCalls, 1);
    EXPECT_EQ(instance->values[probeControls[cLevel].valueIndex], 9.0f);
    const int way = handle->maximumX - handle->minimumX;
    // 9 on a range of 0 to 10 is 0.9 of the way, rounded to the nearest pixel: a way of 50 pixels
    // would put the handle 45 from its left end.
    EXPECT_EQ(handle->left, handle->minimumX + int(0.9 * way + 0.5));

    // Dragging the handle to the field's end makes the level 10.
    const int hx = handle->left + 2;
    const int hy = handle->top + 2;
    mouse(1, hx, hy);
    // Far past the field on purpose: the handle has to stop at maximumX, and that position has to
    // give the range's end exactly.
    mouse(2, hx + 500, hy);
    mouse(3, hx + 500, hy);
    EXPECT_EQ(handle->left, handle->maximumX);
    EXPECT_FLOAT_EQ(instance->values[probeControls[cLevel].valueIndex], 10.0f);
}

TEST_F(EffectPanel, TypedValueOnAKnobReadoutFlattensAnUnselectedEnvelope)
{
    openOnBox("Panel Probe");
    EffectInstance* instance = panelInstance();
    ASSERT_NE(instance, nullptr);
    const int k = probeControls[cDrive].knobIndex;
    ASSERT_NE(insertAutomationPoint(instance, k, 0.5, 10.0f), nullptr);
    ASSERT_NE(insertAutomationPoint(instance, k, 1.5, 80.0f), nullptr);
    // With no point selected a typed value applies to the whole envelope, which is the case tested
    // here.
    clearEnvelopeSelection(instance);

    // A double click over the readout (its picture's rectangle) picks it.
    onEffectValueDoubleClick(panel.left + 12, panel.top + 42, 4);
    EXPECT_EQ(editedEffectControl(), &probeControls[cDriveReadout]);
    commitEffectValueEdit(140.0);  // beyond the range: the knob's maximum
    EXPECT_EQ(editedEffectControl(), nullptr);
    int nodes = 0;
    for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next, ++nodes)
        EXPECT_EQ(p->value, 100.0f);
    // The head and the two inserted points: the envelope is levelled in value, but its points
    // stay.
    EXPECT_EQ(nodes, 3);
    EXPECT_EQ(instance->currentPoint[k], &instance->envelopes[k]);
    EXPECT_EQ(probeControls[cDrive].value, 100.0f);
    EXPECT_EQ(control(1220)->knobValue(0.0, 100.0), 100.0);
    // A click beside every readout edits nothing.
    onEffectValueDoubleClick(panel.left + 200, panel.top + 5, 4);
    EXPECT_EQ(editedEffectControl(), nullptr);
}

// The effect turns its own Tone knob when Reset is released: nothing of the
// knob's envelope is selected, so the whole envelope is, the knob becomes
// the selected knob and the point buttons come on.
TEST_F(EffectPanel, AnEffectsOwnKnobChangeSelectsTheEnvelopeAndItsButtons)
{
    openOnBox("Panel Probe");
    EffectInstance* instance = panelInstance();
    ASSERT_NE(instance, nullptr);
    const int k = probeControls[cTone].knobIndex;
    ASSERT_NE(insertAutomationPoint(instance, k, 0.5, 0.1f), nullptr);
    clearEnvelopeSelection(instance);
    // Starts from the opposite of what is expected, another knob selected and button 29 off, so
    // that the checks at the end can only pass through the change.
    setSelectedKnob(probeControls[cDrive].knobIndex);
    enablePanelButton(29, false);
    const auto previous = probeControls[cReset].onChange;
    probeControls[cReset].onChange = [] { probeControls[cTone].value = 0.75f; };
    SkinControl* reset = control(1400);
    ASSERT_NE(reset, nullptr);
    mouse(1, reset->left + 5, reset->top + 5);
    mouse(3, reset->left + 5, reset->top + 5);
    probeControls[cReset].onChange = previous;
    // The walk starts at the envelope's head, so it covers the base value 0.5 and the inserted
    // point at 0.1; both must have become 0.75.
    for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next) {
        EXPECT_EQ(p->selected, 1);
        EXPECT_FLOAT_EQ(p->value, 0.75f);
    }
    EXPECT_EQ(selectedKnob(), k);
    EXPECT_EQ(control(28)->enabled, 1);
    EXPECT_EQ(control(29)->enabled, 1);
    EXPECT_NEAR(control(1221)->knobValue(0.0, 1.0), 0.75, 0.02) << "the knob shows the value";
}

TEST_F(EffectPanel, KnobMovesShowTheirValueOnTheControlAndItsReadout)
{
    openOnBox("Panel Probe");
    SkinControl* drive = control(1220);
    ASSERT_NE(drive, nullptr);
    const int x = drive->left + drive->width / 2;
    const int y = drive->top + drive->height / 2;
    mouse(1, x, y);
    tracker.reset();  // no relative drag in a test: the drag reads the plain position
    (void)drive->setKnobValue(0.0, 100.0, 75.0);
    // Event 2 is the move of a drag. The knob's position was set just before without telling the
    // panel; this call makes the panel read it and store it in the record.
    dispatchEffectControlEvent(drive, nullptr, nullptr, 2);
    EXPECT_NEAR(probeControls[cDrive].value, 75.0f, 1.0f);
    EXPECT_NEAR(panelKnobValue(probeControls[cDrive].knobIndex), 75.0f, 1.0f);
    // The other direction: the record takes 20 exactly, while the knob turns to its nearest
    // position, so reading the knob back needs a tolerance.
    showPanelKnobValue(probeControls[cDrive].knobIndex, 20.0f);
    EXPECT_EQ(probeControls[cDrive].value, 20.0f);
    EXPECT_NEAR(drive->knobValue(0.0, 100.0), 20.0, 1.0);
}

// Switching on allocates the instance's private state and switching off releases it, with the
// button's state following as 2 and 0. Closing then drops the instance from the box because of
// dropOnClose, so the instance pointer must not be used after that. The effect itself stays the
// current one.
TEST_F(EffectPanel, OnOffSwitchesTheInstanceAndDropOnCloseRemovesIt)
{
    SampleBox* box = openOnBox("Box Tool");
    EffectInstance* instance = panelInstance();
    ASSERT_NE(instance, nullptr);
    setCurrentInstanceActive(true);
    EXPECT_EQ(instance->active, 1);
    EXPECT_NE(instance->privateState, nullptr);
    EXPECT_EQ(control(30)->state, 2);
    setCurrentInstanceActive(false);
    EXPECT_EQ(instance->active, 0);
    EXPECT_EQ(instance->privateState, nullptr);
    EXPECT_EQ(control(30)->state, 0);

    closeCurrentEffect();
    EXPECT_EQ(panelObject(), nullptr);
    EXPECT_EQ(box->effectChain, nullptr);
    EXPECT_EQ(box->currentInstance, nullptr);
    EXPECT_EQ(pluginSystem().currentEffect(), effect("Box Tool"));
}

TEST_F(EffectPanel, PaintsCustomAreaLabelAndTitle)
{
    openOnBox("Panel Probe");
    ui::Surface surface(800, 600);
    paintEffectPanel(surface, ui::Region(ui::Rect{0, 0, 800, 600}));
    // One paint of the whole window has to ask the effect for its area exactly once, since every
    // call hands over a new label list.
    EXPECT_EQ(areaPaints, 1);
    const SkinArea* scope = area(120);
    // 3, 3 is clear of the "12" label, which starts at row 20, so the effect's own red must show.
    EXPECT_EQ(surface.pixel(scope->rect.left + 3, scope->rect.top + 3), 0x00FF0000u);
    const SkinArea* info = area(150);
    EXPECT_EQ(surface.pixel(info->rect.left + 2, info->rect.top + 2), 0x00FFFFFFu);
    ui::Rect title;
    ASSERT_TRUE(ui.areaRect(84, title));
    int lit = 0;
    for (int j = title.top; j < title.bottom; ++j)
        for (int i = title.left; i < title.left + 40; ++i)
            lit += surface.pixel(i, j) != 0 ? 1 : 0;
    EXPECT_GT(lit, 10);
}

// The control names go into the skin image in its font, the window's one
// text face, in black and once (no lighter copy beside them): the plate
// around a name is the plate with just that text drawn on it.
TEST_F(EffectPanel, ControlNamesAreTheWindowsFontInBlackOnThePlate)
{
    const ui::Font* face = interfaceFont().get();
    ASSERT_NE(face, nullptr);
    openOnBox("Panel Probe");
    const SkinControl* drive = control(1220);
    const SkinControl* level = control(1200);
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(level, nullptr);
    const struct {
        const char* name;
        // The piece of the plate the name is drawn in, measured from the control. For Level the
        // handle is one pixel below the field, so top - 1 is the field's top edge, and the band
        // covers the 12 rows that end 2 above it.
        ui::Rect band;
        std::uint32_t align;
    } cases[] = {
        {"Drive", {drive->left - 10, drive->top - 12, drive->right + 10, drive->top}, ui::TEXT_CENTRE},
        // The field starts where its handle may go furthest left; only the
        // band's left part: the Drive knob's name reaches into the rest.
        {"Level", {level->minimumX, level->top - 1 - 14, level->minimumX + 60, level->top - 1 - 2}, ui::TEXT_LEFT},
    };
    ui::Surface canvas = ui.skin.canvas();
    // The plates with their names are copied here, before redrawTray wipes the names from the
    // skin.
    std::vector<ui::Surface> shown;
    for (const auto& c : cases) {
        ui::Surface copy(c.band.width(), c.band.height());
        copy.blit(0, 0, canvas, c.band);
        shown.push_back(std::move(copy));
    }
    redrawTray();  // the plate without names
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].name);
        const ui::Rect& band = cases[k].band;
        ui::Surface wanted(band.width(), band.height());
        wanted.blit(0, 0, canvas, band);
        (void)face->draw(wanted, cases[k].name, ui::Rect{0, 0, band.width(), band.height()}, 0x000000,
                         ui::TEXT_SINGLELINE | ui::TEXT_VCENTRE | cases[k].align);
        // Comparing every pixel also catches anything extra, such as a shadow beside the letters;
        // the count of black pixels makes sure that two empty bands do not pass as equal.
        int differing = 0;
        int black = 0;
        for (int j = 0; j < band.height(); ++j)
            for (int i = 0; i < band.width(); ++i) {
                differing += shown[k].pixel(i, j) != wanted.pixel(i, j) ? 1 : 0;
                black += shown[k].pixel(i, j) == 0 ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(black, 5) << "the name is drawn in black";
    }
}

// A label is 12 pixels high, less than the name face's line: every pixel of
// the text still shows inside it, underscores and descenders too.
TEST_F(EffectPanel, LabelShowsItsWholeNameIncludingUnderscores)
{
    const ui::Font* face = interfaceFont().get();
    ASSERT_NE(face, nullptr);
    constexpr std::uint32_t text = 0x001F1F1Fu;
    for (const char* name : {"__", "a__b", "gjpq", "Info"}) {
        // Renamed before the effect is opened, so that the label is built with the new name.
        // strncpy fills the rest with zeros, so no end of a longer name is left behind.
        std::strncpy(probeControls[cInfo].name, name, PLUGIN_NAME_LENGTH - 1);
        openOnBox("Panel Probe");
        ui::Surface surface(800, 600);
        paintEffectPanel(surface, ui::Region(ui::Rect{0, 0, 800, 600}));
        const SkinArea* info = area(150);
        ASSERT_NE(info, nullptr);
        int shown = 0;
        // Leaves out the label's one-pixel edge and counts exact matches of the text colour.
        for (int j = info->rect.top + 1; j < info->rect.bottom - 1; ++j)
            for (int i = info->rect.left + 1; i < info->rect.right - 1; ++i)
                shown += surface.pixel(i, j) == text ? 1 : 0;
        // The reference: the same name drawn with ample room on all sides. Equal counts mean the
        // label cut nothing off.
        ui::Surface free(200, 40);
        face->drawAt(free, 10, 10, name, 0x1F1F1F);
        int drawn = 0;
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 200; ++i)
                drawn += free.pixel(i, j) == text ? 1 : 0;
        EXPECT_GT(drawn, 0) << name;
        EXPECT_EQ(shown, drawn) << "the label " << name << " lost pixels to its edges";
        closeCurrentEffect();
    }
    std::strncpy(probeControls[cInfo].name, "Info", PLUGIN_NAME_LENGTH - 1);
}

TEST_F(EffectPanel, EffectChainTooltipNamesTheTrackOrTheMarkedBox)
{
    put(song, 0, 1.0, 2.0, true);
    const SkinTooltip* tip = effectChainTooltip(49);
    EXPECT_STREQ(tip->text, "Arrange effects on marked box.");
    EXPECT_EQ(tip->cursorKind, 7);
    // Without the box the tooltip falls back to the selected track, which it names after the
    // track's sample.
    song.clear();
    RampSample source{100, 44100, 1};
    source.name = "Track 3";
    song.tracks[2].sample = &source;
    song.tracks[2].selected = true;
    tip = effectChainTooltip(49);
    EXPECT_STREQ(tip->text, "Arrange effects on Track 3.");
    // The sample is a local of this test and TearDown clears the song later, so the track must not
    // keep pointing at it.
    song.tracks[2].sample = nullptr;
    tip = effectChainTooltip(1220);
    EXPECT_STREQ(tip->text, "");
    EXPECT_EQ(tip->cursorKind, 2);
}

// Opening for an object selects it and binds the current effect to it, and each box gets its own
// instance. Deselecting the bound object closes the panel on it but leaves the effect current, so
// the next object opens with the same effect.
TEST_F(EffectPanel, EditorsHostServicesOpenAndCloseThePanelOnTheirObject)
{
    selectEffectByName("Echo");
    SampleBox* first = put(song, 0, 1.0, 2.0, false);
    SampleBox* second = put(song, 1, 1.0, 2.0, false);
    hostservices::openEffectChainFor(first);
    EXPECT_TRUE(first->selected);
    EXPECT_EQ(panelObject(), first);
    ASSERT_NE(first->currentInstance, nullptr);
    EXPECT_EQ(first->currentInstance->effect, effect("Echo"));
    // Another box: the current effect reopens on it with an instance of its own.
    first->selected = false;
    hostservices::openEffectChainFor(second);
    EXPECT_EQ(panelObject(), second);
    EXPECT_NE(second->currentInstance, first->currentInstance);
    hostservices::deselectObject(second);
    EXPECT_EQ(panelObject(), nullptr);
    EXPECT_EQ(pluginSystem().currentEffect(), effect("Echo"));

    // With "Volume / Panning" shown, new base values show on its knobs.
    second->selected = true;
    selectEffectByName("Volume / Panning");
    ASSERT_EQ(panelObject(), second);
    hostservices::setBoxVolumePan(second, 0.25f, -0.5f);
    EffectInstance* instance = panelInstance();
    ASSERT_NE(instance, nullptr);
    // The new volume has to reach both the envelope's base value and the control shown for it;
    // knob 0 is the volume and knob 1 the panning.
    EXPECT_EQ(instance->envelopes[0].value, 0.25f);
    EXPECT_EQ(instance->knobControls[0]->value, 0.25f);
    EXPECT_EQ(instance->knobControls[1]->value, -0.5f);
}

TEST_F(EffectPanel, RecordingDuringThePreviewReplacesPointsAndMarksTurns)
{
    openOnBox("Panel Probe");  // a box of 2 seconds
    EffectInstance* instance = panelInstance();
    ASSERT_NE(instance, nullptr);
    ControlRecord* drive = &probeControls[cDrive];
    const int k = drive->knobIndex;
    // Points recorded before, which the new take replaces.
    ASSERT_NE(insertAutomationPoint(instance, k, 0.45, 99.0f), nullptr);
    ASSERT_NE(insertAutomationPoint(instance, k, 0.55, 98.0f), nullptr);
    ASSERT_NE(insertAutomationPoint(instance, k, 1.50, 97.0f), nullptr);
    // The take starts at 0.1 with the value 10. Up to 0.3 it rises evenly, 10, 12, 14, so the step
    // at 0.3 needs no point of its own. The points at 0.4 and 0.5 hold the start of the level
    // stretch, and 0.6 adds nothing to it. The step at 5.0 lies beyond the 2-second box and leaves
    // no point.
    beginKnobRecording(drive, 10.0f, 0.1);
    const struct {
        double t;
        float value;
    } take[] = {{0.2, 12.0f}, {0.3, 14.0f}, {0.4, 20.0f}, {0.5, 20.0f}, {0.6, 20.0f}, {5.0, 50.0f}};
    for (const auto& step : take)
        recordKnobValue(drive, step.value, step.t);
    struct Point {
        double time;
        float value;
    };
    // The old points at 0.45 and 0.55 lay under the take and are gone; the one at 1.5 lies after
    // its last step inside the box and stays.
    const Point expected[] = {{0.2, 12.0f}, {0.4, 20.0f}, {0.5, 20.0f}, {1.5, 97.0f}};
    // Starts behind the head, which holds the envelope's base value and is not a recorded point.
    std::size_t n = 0;
    for (const AutomationPoint* p = instance->envelopes[k].next; p != nullptr; p = p->next, ++n) {
        // Stops the test before an extra point would index past the expected table.
        ASSERT_LT(n, std::size(expected));
        EXPECT_DOUBLE_EQ(p->time, expected[n].time) << n;
        EXPECT_EQ(p->value, expected[n].value) << n;
    }
    EXPECT_EQ(n, std::size(expected));
    ASSERT_NE(instance->currentPoint[k], nullptr);
    EXPECT_DOUBLE_EQ(instance->currentPoint[k]->time, 0.5);
}

TEST_F(EffectPanel, TrackSelectButtonOpensTheCurrentEffectOnItsTrack)
{
    selectEffectByName("Echo");
    buildTrackSelectButtons();
    // Select buttons are numbered 1500 plus the track's index, so this one belongs to tracks[2].
    ASSERT_NE(control(1500 + 2), nullptr);
    EXPECT_TRUE(trackButtonClicked(1500 + 2, false));
    EXPECT_TRUE(song.tracks[2].selected);
    EXPECT_EQ(panelObject(), &song.tracks[2]);
    ASSERT_NE(song.tracks[2].effectChain, nullptr);
    EXPECT_EQ(song.tracks[2].effectChain, panelInstance());
    // The buttons were made by this test and not by SetUp, so they are removed here while the skin
    // is still up.
    removeTrackSelectButtons();
}

}  // namespace
