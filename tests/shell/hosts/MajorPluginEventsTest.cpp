// What reaches the current major plug-in from the window, in the running
// program on SDL's dummy drivers with mouse input through the window layer:
// the zoom buttons, a plug-in knob's press and release as they happen (a
// probe editor's own knob; a LoopMaker paint stroke after a knob turn paints
// every cell), a knob of the effect panel whose release ends its envelope
// drag, a plug-in's divider,
// the editor switch (the song's tempo, loop and gain on the main controls;
// the song player stopped before the old editor's deactivate; an editor
// without a song), every editor hearing of a new skin, the Song Editor's
// loop caption, and the effect panel waiting while a song is saved (its
// readouts, and its knobs while a real save thread runs).
#include "BusySongThread.h"
#include "shell/PoolAnalysis.h"
#include "editors/LoopMakerFixture.h"

#include "editors/SongEditor.h"
#include "engine/Players.h"
#include "shell/SongJobs.h"
#include "shell/hosts/BuiltinMajors.h"
#include "shell/commands/ControlActions.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/commands/MouseTracker.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/tracks/TransportDisplay.h"
#include "shell/commands/UserCommand.h"
#include "support/ImageFiles.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::int32_t LOOP_CONTROL = 4;
constexpr std::int32_t PLUS1 = 43;
constexpr std::int32_t MINUS1 = 44;
constexpr std::int32_t PLAY = 1;
// The panel's first knob control ("Volume" of "Volume / Panning").
constexpr std::int32_t FIRST_PANEL_KNOB = 1220;
constexpr std::int32_t PROBE_DIVIDER = 2100;
constexpr std::int32_t PROBE_KNOB = 2101;
constexpr std::int32_t TEMPO_KNOB = 8;

// A point of the control where its picture is solid (what a click must hit).
ui::Point solidPointOf(std::int32_t id)
{
    CriticalSectionLock guard(skinUi()->lock);
    const SkinControl* c = skinUi()->findControl(id);
    EXPECT_NE(c, nullptr) << id;
    if (c == nullptr)
        return {0, 0};
    const ui::Point middle{(c->left + c->right) / 2, (c->top + c->bottom) / 2};
    if (c->hitTest(skinUi()->skin, middle.x, middle.y))
        return middle;
    for (std::int32_t y = c->top; y < c->bottom; ++y)
        for (std::int32_t x = c->left; x < c->right; ++x)
            if (c->hitTest(skinUi()->skin, x, y))
                return {x, y};
    ADD_FAILURE() << "no solid point on control " << id;
    return middle;
}

// The program with the built-in editors; LoopMaker's slot may hold a probe.
class MajorPluginEventsTest : public ShellFixture {
protected:
    void start(MajorInitFn second = LoopMaker::init)
    {
        registerBuiltinEditors();
        setBuiltinMajorPlugins(SongEditor::init, second);
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        serve(30);
    }
    void TearDown() override
    {
        if (app) {
            app->exit();
            app.reset();
        }
        setBuiltinMajorPlugins(nullptr, nullptr);
        ShellFixture::TearDown();
    }
    static void serve(int milliseconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < until) {
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    static void press(ui::Point at, bool down)
    {
        ASSERT_TRUE(ui::pushMouseButton(at, 1, down));
        serve(15);
    }
    static void moveTo(ui::Point at)
    {
        ASSERT_TRUE(ui::pushMouseMove(at));
        serve(15);
    }
    static void click(ui::Point at)
    {
        moveTo(at);
        press(at, true);
        press(at, false);
    }
    static void switchEditor()
    {
        CriticalSectionLock guard(skinUi()->lock);
        pluginSystem().cycleMajorPlugin();
    }
    // A sox tone boxed on the Song Editor's first track, the effect panel on
    // it with its "Volume / Panning" (opened through the editors' own service,
    // then shown as the picker shows it).
    void panelOnABox()
    {
        const std::string wav = (folder / "tone.wav").string();
        ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 1 sine 300 2>/dev/null").c_str()), 0);
        Sample* tone = nullptr;
        {
            CriticalSectionLock guard(skinUi()->lock);
            std::int32_t error = 0;
            tone = SamplePool::instance()->openSample(wav, true, &error, false);
        }
        ASSERT_NE(tone, nullptr);
        // The analysis may hand the tone's tempo to the song: the box comes after it.
        for (int i = 0; i < 3000 && poolAnalysing(); ++i)
            serve(10);
        ASSERT_FALSE(poolAnalysing());
        serve(300);
        {
            CriticalSectionLock guard(skinUi()->lock);
            Song* song = trackInterface()->currentSong;
            MusicalTime at;
            ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
            at.setBeat(1, 0, 1);
            SampleBox* box = song->addBox(at, 0, tone);
            ASSERT_NE(box, nullptr);
            float volume = 0.0f;
            float pan = 0.0f;
            ASSERT_NE(SongEditor::record()->host.openVolumePanningFor(box, &volume, &pan), nullptr);
            effectPanelActions().selectEffectByName("Volume / Panning");
            ASSERT_NE(pluginSystem().currentEffect(), nullptr);
            ASSERT_STREQ(pluginSystem().currentEffect()->name, "Volume / Panning");
        }
        serve(300);
    }
    std::unique_ptr<Application> app;
};

TEST_F(MajorPluginEventsTest, TheZoomButtonsZoomTheSongEditor)
{
    ASSERT_NO_FATAL_FAILURE(start());
    Song* song = SongEditor::song();
    ASSERT_NE(song, nullptr);
    const double before = song->view.viewEnd - song->view.viewStart;
    click(solidPointOf(PLUS1));
    const double zoomedIn = song->view.viewEnd - song->view.viewStart;
    EXPECT_LT(zoomedIn, before) << "Plus1 zooms in";
    click(solidPointOf(MINUS1));
    EXPECT_GT(song->view.viewEnd - song->view.viewStart, zoomedIn) << "Minus1 zooms out";
}

class LoopMakerKnobTest : public LoopMakerFixture {};

TEST_F(LoopMakerKnobTest, APaintStrokeAfterAKnobTurnPaintsEveryCellItCrosses)
{
    Sample* click = clickSample("click.wav");
    ASSERT_NE(click, nullptr);
    dropOnRow(click, 0);
    // The selection's volume knob: press, turn, release.
    const ui::Point knob = centreOf(LOOP_CONTROL_VOLUME);
    ASSERT_TRUE(ui::pushMouseMove(knob));
    serve(10);
    ASSERT_TRUE(ui::pushMouseButton(knob, 1, true));
    serve(10);
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(ui::pushMouseMove({knob.x, knob.y - 15 * step}));
        serve(10);
    }
    ASSERT_TRUE(ui::pushMouseButton({knob.x, knob.y - 45}, 1, false));
    serve(20);
    // Then a stroke over three cells of the row.
    ASSERT_TRUE(ui::pushMouseMove(centreOf(cellId(0, 0))));
    serve(10);
    ASSERT_TRUE(ui::pushMouseButton(centreOf(cellId(0, 0)), 1, true));
    serve(10);
    for (int column : {1, 2}) {
        ASSERT_TRUE(ui::pushMouseMove(centreOf(cellId(0, column))));
        serve(10);
    }
    ASSERT_TRUE(ui::pushMouseButton(centreOf(cellId(0, 2)), 1, false));
    serve(20);
    CriticalSectionLock guard(skinUi()->lock);
    for (int column : {0, 1, 2})
        EXPECT_EQ(cell(0, column).on, 1) << "cell " << column;
    EXPECT_EQ(state().leftPaint, 0) << "the release ended the stroke";
}

TEST_F(MajorPluginEventsTest, AnEffectKnobsReleaseEndsItsEnvelopeDragWhenItHappens)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(panelOnABox());
    const ui::Point knob = solidPointOf(FIRST_PANEL_KNOB);
    moveTo(knob);
    press(knob, true);
    for (int step = 1; step <= 3; ++step)
        moveTo({knob.x, knob.y - 10 * step});
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_TRUE(effectPanelState().knobDrag) << "the press began the envelope drag";
    }
    press({knob.x, knob.y - 30}, false);
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_FALSE(effectPanelState().knobDrag) << "the release ended it";
}

// A probe in LoopMaker's slot: its song (or none), a divider of its own,
// what reaches it, and whether the song played when it was left.
struct Probe {
    bool wantsSong = true;
    int activations = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> controlEvents;
    int deactivations = 0;
    int playingAtDeactivate = 0;
    int skinLoads = 0;
};
Probe probe;
MajorPluginRecord* probeRecord = nullptr;

// A control of the probe's own (group 6) at (dx, dy) in the track area,
// drawn with `model`'s pictures, made through the host services.
void probeControl(const SkinControl* model, std::int32_t type, std::int32_t id, std::int32_t dx, std::int32_t dy,
                  std::int32_t initialFrame, std::int32_t frames, std::int32_t states)
{
    const HostServiceTable& h = probeRecord->host;
    auto* control = reinterpret_cast<SkinControl* (*)()>(h.createControl)();
    if (model == nullptr || control == nullptr)
        return;
    SkinControlDesc d{};
    d.type = type;
    d.id = id;
    d.x = probeRecord->mainRect.left + dx;
    d.y = probeRecord->mainRect.top + dy;
    d.width = model->width;
    d.height = model->height;
    d.initialFrame = initialFrame;
    d.frames = frames;
    d.sourceX = model->sourceX;
    d.sourceY = model->sourceY;
    d.frameWidth = model->frameWidth;
    d.frameHeight = model->frameHeight;
    d.states = states;
    d.layout = model->layout;
    d.group = 6;
    reinterpret_cast<void (*)(SkinControl*, const SkinControlDesc*)>(h.setupControl)(control, &d);
}

std::int32_t probeInit(MajorPluginRecord* record)
{
    probeRecord = record;
    std::strncpy(record->name, "Probe", sizeof(record->name) - 1);
    record->wantsSong = probe.wantsSong ? 1 : 0;
    record->activate = [] {
        ++probe.activations;
        const auto find = reinterpret_cast<SkinControl* (*)(std::int32_t)>(probeRecord->host.findControl);
        // A divider drawn like the tray's, in the track area.
        probeControl(find(CONTROL_ID_TRAY_DIVIDER), SKIN_CONTROL_DIVIDER, PROBE_DIVIDER, 20, 20, 0, 1, 2);
        // And a knob drawn like the tempo knob, further into the area.
        const SkinControl* tempo = find(TEMPO_KNOB);
        if (tempo != nullptr)
            probeControl(tempo, SKIN_CONTROL_KNOB, PROBE_KNOB, 200, 120, tempo->initialFrame, tempo->frames,
                         tempo->states);
    };
    record->deactivate = [] {
        ++probe.deactivations;
        probe.playingAtDeactivate += probeRecord->host.isSongPlaying() != 0 ? 1 : 0;
    };
    record->onControl = [](void* control, std::int32_t event) {
        probe.controlEvents.emplace_back(static_cast<SkinControl*>(control)->id, event);
    };
    record->skinLoaded = [] { ++probe.skinLoads; };
    return 1;
}

TEST_F(MajorPluginEventsTest, APluginsDividerReachesItWithItsPressDragAndRelease)
{
    probe = Probe{};
    ASSERT_NO_FATAL_FAILURE(start(probeInit));
    switchEditor();
    serve(20);
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "Probe");
    const ui::Point at = solidPointOf(PROBE_DIVIDER);
    moveTo(at);
    press(at, true);
    moveTo({at.x + 4, at.y + 6});
    press({at.x + 4, at.y + 6}, false);
    std::vector<std::int32_t> events;
    for (const auto& [id, event] : probe.controlEvents)
        if (id == PROBE_DIVIDER)
            events.push_back(event);
    EXPECT_EQ(events, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(MajorPluginEventsTest, APluginsKnobReachesItWithItsPressAndReleaseWhenTheyHappen)
{
    probe = Probe{};
    ASSERT_NO_FATAL_FAILURE(start(probeInit));
    switchEditor();
    serve(20);
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "Probe");
    const auto knobEvents = [] {
        std::vector<std::int32_t> events;
        for (const auto& [id, event] : probe.controlEvents)
            if (id == PROBE_KNOB)
                events.push_back(event);
        return events;
    };
    const ui::Point at = solidPointOf(PROBE_KNOB);
    moveTo(at);
    press(at, true);
    const std::vector<std::int32_t> pressed = knobEvents();
    ASSERT_FALSE(pressed.empty()) << "the press reached it when it happened";
    EXPECT_EQ(pressed.front(), 1);
    EXPECT_EQ(std::count(pressed.begin(), pressed.end(), 3), 0);
    for (int step = 1; step <= 3; ++step)
        moveTo({at.x, at.y - 12 * step});
    std::vector<std::int32_t> turned = knobEvents();
    ASSERT_GE(turned.size(), 2u);
    EXPECT_EQ(std::count(turned.begin(), turned.end(), 2), std::ptrdiff_t(turned.size() - 1)) << "then the turn";
    press({at.x, at.y - 36}, false);
    std::vector<std::int32_t> released = knobEvents();
    ASSERT_EQ(released.size(), turned.size() + 1) << "the release reached it when it happened";
    EXPECT_EQ(released.back(), 3);
    // The click that completes afterwards passes nothing on again.
    serve(60);
    EXPECT_EQ(knobEvents(), released);
}

TEST_F(MajorPluginEventsTest, LeavingAnEditorStopsItsSongBeforeItsDeactivate)
{
    probe = Probe{};
    ASSERT_NO_FATAL_FAILURE(start(probeInit));
    switchEditor();
    serve(20);
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "Probe");
    const std::string wav = (folder / "long.wav").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 4 sine 300 2>/dev/null").c_str()), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        std::int32_t error = 0;
        Sample* tone = SamplePool::instance()->openSample(wav, true, &error, false);
        ASSERT_NE(tone, nullptr);
        Song* song = trackInterface()->currentSong;
        ASSERT_EQ(song, probeRecord->song);
        MusicalTime at;
        ASSERT_TRUE(at.setTempo(song->bpm, song->grid));
        at.setBeat(1, 0, 1);
        ASSERT_NE(song->addBox(at, 0, tone), nullptr);
        song->updateLength(nullptr);
    }
    serve(300);
    click(solidPointOf(PLAY));
    serve(100);
    ASSERT_TRUE(isPlaying()) << "the probe's song plays";
    switchEditor();
    serve(20);
    EXPECT_EQ(probe.deactivations, 1);
    EXPECT_EQ(probe.playingAtDeactivate, 0) << "the song player stopped first";
    EXPECT_FALSE(isPlaying());
}

TEST_F(MajorPluginEventsTest, AnEditorWithoutASongLeavesTheWindowWithoutOneAndIsNotActivated)
{
    probe = Probe{};
    probe.wantsSong = false;
    ASSERT_NO_FATAL_FAILURE(start(probeInit));
    const Song* editorSong = SongEditor::song();
    switchEditor();
    serve(20);
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "Probe");
    EXPECT_EQ(trackInterface()->currentSong, nullptr) << "the Song Editor's song is not the current song any more";
    EXPECT_EQ(probe.activations, 0);
    // Play has nothing to play; the way back gives the Song Editor its song.
    click(solidPointOf(PLAY));
    EXPECT_FALSE(isPlaying());
    switchEditor();
    serve(20);
    EXPECT_EQ(trackInterface()->currentSong, editorSong);
}

TEST_F(MajorPluginEventsTest, EveryEditorHearsOfANewSkin)
{
    probe = Probe{};
    ASSERT_NO_FATAL_FAILURE(start(probeInit));
    imagetest::TempDir dir;
    const std::string other = dir.file("other.png");
    // g++ 12 at -O3 reports an overlapping copy inside "'" + std::string&& that
    // cannot happen: a false positive of that compiler's -Wrestrict.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    ASSERT_TRUE(imagetest::convert("'" + std::string(MARVANE_DEFAULT_SKIN) + "' -negate PNG32:'" + other + "'"));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    const int before = probe.skinLoads;
    {
        CriticalSectionLock guard(skinUi()->lock);
        skinUi()->openPath(0, 0, other);
        EXPECT_EQ(skinUi()->skin.fileName(), other);
    }
    EXPECT_EQ(probe.skinLoads, before + 1) << "registered but not current, the probe hears of it";
}

TEST_F(MajorPluginEventsTest, SwitchingShowsTheNewSongsTempoLoopAndGainOnTheMainControls)
{
    ASSERT_NO_FATAL_FAILURE(start());
    {
        CriticalSectionLock guard(skinUi()->lock);
        (void)setBpm(180.0);
        Song* editorSong = trackInterface()->currentSong;
        editorSong->gainQ15 = 4096;
        ASSERT_FALSE(editorSong->loopOn);
    }
    switchEditor();
    serve(20);
    ASSERT_STREQ(pluginSystem().currentMajor()->name, "LoopMaker");
    CriticalSectionLock guard(skinUi()->lock);
    const Song* song = LoopMaker::song();
    ASSERT_TRUE(song->loopOn);
    const SkinControl* loop = skinUi()->findControl(LOOP_CONTROL);
    EXPECT_EQ(loop->state, 2) << "Loop lit for LoopMaker's looping song";
    EXPECT_EQ(loop->currentFrame, 2);
    const SkinControl* tempo = skinUi()->findControl(CONTROL_ID_TEMPO);
    EXPECT_NEAR(tempo->knobValue(50.0, 200.0), song->bpm, 2.0) << "the tempo knob shows " << song->bpm;
    const SkinControl* gain = skinUi()->findControl(CONTROL_ID_GAIN);
    EXPECT_NEAR(gain->knobValue(0.0, 32768.0), song->gainQ15, 400.0);
}

}  // namespace

namespace {

constexpr std::int32_t LOOP_LABEL_AREA = 16;

TEST_F(MajorPluginEventsTest, ALoopMarkerDragShowsItsCaptionOnBlackInTheSkinFont)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ui::Rect label;
    PluginRect ruler{};
    std::vector<std::uint32_t> before;
    auto pixels = [&label] {
        std::vector<std::uint32_t> out;
        for (std::int32_t y = label.top; y < label.bottom; ++y)
            for (std::int32_t x = label.left; x < label.right; ++x)
                out.push_back(skinUi()->skin.pixelAt(x, y) & 0xFFFFFFu);
        return out;
    };
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_TRUE(skinUi()->areaRect(LOOP_LABEL_AREA, label));
        ruler = SongEditor::record()->rulerRect;
        before = pixels();
    }
    const ui::Point at{ruler.left + 60, (ruler.top + ruler.bottom) / 2};
    moveTo(at);
    press(at, true);
    moveTo({at.x + 30, at.y});
    CriticalSectionLock guard(skinUi()->lock);
    const std::vector<std::uint32_t> after = pixels();
    EXPECT_NE(after, before) << "the caption was drawn";
    // Black beyond the caption's width, glyph pixels within it.
    const std::int32_t width = skinUi()->font.textWidth("Adjust loop start");
    ASSERT_GT(width, 0);
    ASSERT_LT(width, label.width());
    int lit = 0;
    for (std::int32_t y = 0; y < label.height(); ++y)
        for (std::int32_t x = 0; x < label.width(); ++x) {
            const std::uint32_t p = after[std::size_t(y) * std::size_t(label.width()) + std::size_t(x)];
            if (x >= width)
                ASSERT_EQ(p, 0u) << x << "," << y;
            else
                lit += p != 0 ? 1 : 0;
        }
    EXPECT_GT(lit, 20) << "the caption's glyphs";
    // The time under the mouse shows over the play-time display while the button is held, and goes at the release.
    const std::string shown = transportDisplay().playTime();
    EXPECT_NE(shown, "00:00:00:00");
    EXPECT_EQ(shown.size(), 11u) << shown;
    {
        CriticalSectionRelease released(skinUi()->lock);
        press({at.x + 30, at.y}, false);
    }
    EXPECT_EQ(transportDisplay().playTime(), "");
}

}  // namespace

namespace {

TEST_F(MajorPluginEventsTest, TheEffectPanelWaitsWhileASongFileThreadRuns)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(panelOnABox());
    ui::Point readout{-1, -1};
    {
        CriticalSectionLock guard(skinUi()->lock);
        // A point of the panel's first readout (area 8) that no control lies over.
        ui::Rect panel;
        ui::Rect picture;
        ASSERT_TRUE(skinUi()->areaRect(AREA_CONTROLS, panel));
        ASSERT_TRUE(skinUi()->areaRect(12, picture));
        auto free = [](std::int32_t x, std::int32_t y) {
            for (const SkinControl* c = skinUi()->controls; c != nullptr; c = c->next)
                if (c->hitTest(skinUi()->skin, x, y))
                    return false;
            return true;
        };
        for (const ControlRecord* c = pluginSystem().currentEffect()->controls; c != nullptr && readout.x < 0;
             c = c->next)
            if (c->type == CONTROL_READOUT)
                for (std::int32_t y = 1; y + 1 < picture.height() && readout.x < 0; ++y)
                    for (std::int32_t x = 1; x + 1 < picture.width() && readout.x < 0; ++x)
                        if (free(panel.left + c->x + x, panel.top + c->y + y))
                            readout = {panel.left + c->x + x, panel.top + c->y + y};
        }
    ASSERT_GE(readout.x, 0);
    const std::uintptr_t position = std::uintptr_t(std::uint16_t(readout.x)) |
                                    (std::uintptr_t(std::uint16_t(readout.y)) << 16);
    // A double click over the readout as the window delivers it: press, release, then event 4.
    auto doubleClick = [&] {
        for (const std::uintptr_t event : {1u, 3u, 1u, 3u, 4u})
            dispatchCommand(CMD_MOUSE, event, position);
        serve(20);
    };
    auto busy = std::make_unique<BusySongThread>();
    BusySongThread* thread = busy.get();
    ASSERT_TRUE(songFileThreads().start(std::move(busy)));
    doubleClick();
    EXPECT_EQ(editedEffectControl(), nullptr) << "no value editor while the song is saved";
    thread->release.signal();
    for (int i = 0; i < 5000 && !isSongFileThreadIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    songFileThreads().joinFinished();
    ASSERT_TRUE(isSongFileThreadIdle());
    doubleClick();
    EXPECT_NE(editedEffectControl(), nullptr) << "the readout's value editor once it is done";
    if (skinUi()->editBox != 0)
        dispatchCommand(CMD_EDIT_CLOSE, 0, skinUi()->editBox);
    serve(20);
}

}  // namespace

namespace {

// What a panel control can change: every envelope of the instance (base
// value, then each point's time and value), its values and the effect's
// control values.
std::vector<double> panelStateOf(const EffectInstance& instance)
{
    std::vector<double> state;
    for (const AutomationPoint& header : instance.envelopes)
        for (const AutomationPoint* p = &header; p != nullptr; p = p->next) {
            state.push_back(p->time);
            state.push_back(p->value);
        }
    for (const float v : instance.values)
        state.push_back(v);
    for (const ControlRecord* c = instance.effect != nullptr ? instance.effect->controls : nullptr; c != nullptr;
         c = c->next)
        state.push_back(c->value);
    return state;
}

TEST_F(MajorPluginEventsTest, PanelControlsUsedWhileASongIsSavedLeaveTheSongAlone)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(panelOnABox());
    // A knob turned, a field's handle slid, a scroll bar dragged.
    struct Case {
        const char* effect;
        std::int32_t control;  // 0: the area below
        std::int32_t area;
        ui::Point drag;
    };
    const Case cases[] = {
        {"Volume / Panning", FIRST_PANEL_KNOB, 0, {0, -12}},
        {"High cutoff filter", 1200, 0, {-12, 0}},
        {"Echo", 0, 90, {0, 12}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        ui::Point from;
        EffectInstance* instance = nullptr;
        std::vector<double> before;
        std::int32_t pictureBefore = 0;
        {
            CriticalSectionLock guard(skinUi()->lock);
            effectPanelActions().selectEffectByName(c.effect);
            ASSERT_NE(pluginSystem().currentEffect(), nullptr);
            ASSERT_STREQ(pluginSystem().currentEffect()->name, c.effect);
            instance = panelInstance();
            ASSERT_NE(instance, nullptr);
            ASSERT_EQ(instance->effect, pluginSystem().currentEffect());
        }
        serve(100);
        if (c.control != 0) {
            from = solidPointOf(c.control);
        } else {
            CriticalSectionLock guard(skinUi()->lock);
            ui::Rect bar;
            ASSERT_TRUE(skinUi()->areaRect(c.area, bar));
            from = {(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2};
        }
        {
            CriticalSectionLock guard(skinUi()->lock);
            before = panelStateOf(*instance);
            if (c.control != 0)
                pictureBefore = skinUi()->findControl(c.control)->state;
        }
        // Press, drag, release, as the window delivers them.
        auto use = [&] {
            moveTo(from);
            press(from, true);
            for (int step = 1; step <= 4; ++step)
                moveTo({from.x + c.drag.x * step, from.y + c.drag.y * step});
            press({from.x + c.drag.x * 4, from.y + c.drag.y * 4}, false);
        };
        const std::filesystem::path saved = folder / ("busy-" + std::to_string(++round) + ".vkp");
        {
            // Held here, the UI lock keeps the save thread at its progress
            // box until the gesture is over; the window goes on being served.
            CriticalSectionLock guard(skinUi()->lock);
            ASSERT_TRUE(startSongSaveTo(0, std::uintptr_t(ui::toParam(app->mainWindow.handle)),
                                        trackInterface()->currentSong, saved.string()));
            ASSERT_FALSE(isSongFileThreadIdle());
            use();
            ASSERT_FALSE(isSongFileThreadIdle()) << "the gesture happened while the save thread ran";
            EXPECT_EQ(panelStateOf(*instance), before) << "the song waits for the save";
            if (c.control != 0) {
                EXPECT_EQ(skinUi()->findControl(c.control)->state, pictureBefore) << "and so does the control";
            }
            EXPECT_FALSE(effectPanelState().knobDrag);
        }
        for (int i = 0; i < 6000 && !isSongFileThreadIdle(); ++i)
            serve(10);
        songFileThreads().joinFinished();
        ASSERT_TRUE(isSongFileThreadIdle());
        EXPECT_TRUE(std::filesystem::exists(saved)) << "the save thread did its work";
        // The same gesture once the save is done edits the song.
        use();
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_EQ(panelInstance(), instance);
        EXPECT_NE(panelStateOf(*instance), before) << "the control reaches the song when no song file thread runs";
    }
}

}  // namespace
