// While a song save thread runs, the input that would change the song, the
// pool or playback is skipped where it enters, and a gesture held when the
// thread starts ends then: the program on SDL's dummy driver with the
// built-in editors, real save threads kept busy for a while by compressing a
// long sample, and the window's own mouse and key path.
#include "StudioFixture.h"
#include "hosts/BusySongThread.h"

#include "core/MusicalTime.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "editors/SongEditor.h"
#include "engine/BoxPreview.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"
#include "samples/SampleAnalysis.h"
#include "shell/SongJobs.h"
#include "shell/commands/CommandDispatcher.h"
#include "shell/commands/ControlActions.h"
#include "shell/commands/MouseTracker.h"
#include "shell/commands/UserCommand.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/Slider.h"
#include "shell/controls/UiRefreshTimer.h"
#include "shell/dialogs/SongFileThreads.h"
#include "shell/effects/EffectPanel.h"
#include "shell/effects/EffectPanelState.h"
#include "shell/effects/EnvelopeEditor.h"
#include "shell/tracks/Trays.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace effects_e2e;

constexpr std::int32_t PANEL_KNOB = 1220;  // "Volume" of "Volume / Panning"
constexpr std::int32_t AREA_TIME_SCROLL = 70;

class SongThreadInput : public StudioFixture {
protected:
    std::uintptr_t window() const { return std::uintptr_t(ui::toParam(app->mainWindow.handle)); }

    // Starts saving the current song as `name` in the fixture's folder.
    bool startSave(const std::string& name)
    {
        CriticalSectionLock guard(skinUi()->lock);
        return startSongSaveTo(0, window(), current(), (folder / name).string());
    }
    // Serves the window until the song file thread has ended and is joined.
    bool waitForThread()
    {
        const bool ended = serve([] { return isSongFileThreadIdle(); }, 120000);
        songFileThreads().joinFinished();
        return ended;
    }
    // A long sound first in the pool, so that its compression keeps a VKS
    // save busy for a while; needs the encoder.
    Sample* longSound()
    {
        if (SamplePool::instance()->hasMp3Encoder() == 0)
            return nullptr;
        return pooled("long.wav", "400 sine 220 gain -6");
    }
    // A sox sound in the pool, its tray row built.
    Sample* pooled(const std::string& name, const std::string& synth)
    {
        Sample* sample = makeSound(name, synth);
        CriticalSectionLock guard(skinUi()->lock);
        relayoutTrays();
        return sample;
    }
    // Starts a compressed VKS save and serves until its progress box shows.
    bool startCompressedSave(const std::string& name)
    {
        responder.push(ui::IDNO);   // "Remove all unused samples?"
        responder.push(ui::IDYES);  // "MP3 compress all samples?"
        if (!startSave(name))
            return false;
        return serve([] { return trackInterface()->progressVisible.load() != 0; }, 10000) &&
               !isSongFileThreadIdle();
    }

    // The tray row of a pool sample, or null.
    static SkinControl* trayRowOf(const Sample* sample)
    {
        for (SkinControl* c = skinUi()->controls; c != nullptr; c = c->next)
            if (isSampleTrayRowId(c->id) && c->sample == sample)
                return c;
        return nullptr;
    }
    static ui::Point freeZoneOf(const Sample* sample)
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* row = trayRowOf(sample);
        return row != nullptr ? ui::Point{row->right - 3, (row->top + row->bottom) / 2} : ui::Point{-1, -1};
    }
    static ui::Point rowMiddleOf(const Sample* sample)
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* row = trayRowOf(sample);
        return row != nullptr ? ui::Point{(row->left + row->right) / 2, (row->top + row->bottom) / 2}
                              : ui::Point{-1, -1};
    }
    static int boxCount()
    {
        CriticalSectionLock guard(skinUi()->lock);
        int n = 0;
        for (const Track& track : current()->tracks)
            for (const TimedItem* item = track.first(); item != nullptr; item = item->nextInTrack)
                ++n;
        return n;
    }
    // A press on a tray row, moves into the middle of the track area, a release there.
    static void dragRowToTracks(ui::Point row)
    {
        const ui::Point tracks = areaMiddle(AREA_ID_TRACKS);
        move(row);
        press(row);
        for (int step = 1; step <= 5; ++step)
            move({row.x + (tracks.x - row.x) * step / 5, row.y + (tracks.y - row.y) * step / 5});
        release(tracks, 60);
    }
    static void dragKnob(std::int32_t id)
    {
        ui::Point knob;
        {
            CriticalSectionLock guard(skinUi()->lock);
            knob = controlMiddle(id);
        }
        move(knob);
        press(knob);
        for (int step = 1; step <= 6; ++step)
            move({knob.x, knob.y - 30 * step}, 15);
        release({knob.x, knob.y - 180});
    }
    static double endSeconds(const SampleBox* box)
    {
        CriticalSectionLock guard(skinUi()->lock);
        double s = 0.0;
        EXPECT_TRUE(box->end.seconds(s));
        return s;
    }
};

// A tray row released in its free zone while a compressed save reads the
// pool leaves the sample to the writer (it was freed under it before).
TEST_F(SongThreadInput, ATraySampleFreedDuringACompressedSaveStaysForTheWriter)
{
    if (longSound() == nullptr)
        GTEST_SKIP() << "no MP3 encoder in this build";
    Sample* loose = pooled("loose.wav", "2 sine 440 gain -6");
    ASSERT_NE(loose, nullptr);
    ASSERT_NO_FATAL_FAILURE(idle(100));
    const ui::Point freeZone = freeZoneOf(loose);
    ASSERT_GE(freeZone.x, 0) << "the sample has a tray row";

    ASSERT_TRUE(startCompressedSave("busy.vks"));
    click(freeZone);
    ASSERT_FALSE(isSongFileThreadIdle()) << "the click came while the save was compressing";
    ASSERT_TRUE(waitForThread());
    EXPECT_TRUE(SamplePool::instance()->contains(loose)) << "the save kept its sample";
    EXPECT_TRUE(std::filesystem::exists(folder / "busy.vks"));

    // Once the save is done, the same click frees it.
    click(freeZoneOf(loose));
    EXPECT_FALSE(SamplePool::instance()->contains(loose));
}

// A scroll-bar arrow held when a save starts stops repeating then, and its
// release skipped during the thread leaves nothing repeating afterwards.
TEST_F(SongThreadInput, AHeldScrollArrowStopsWhenASaveStarts)
{
    if (longSound() == nullptr)
        GTEST_SKIP() << "no MP3 encoder in this build";
    ui::Point arrow;
    {
        CriticalSectionLock guard(skinUi()->lock);
        Slider* bar = Slider::findForArea(AREA_TIME_SCROLL);
        ASSERT_NE(bar, nullptr);
        Slider::setThumbValue(bar, 0, 0.0);
        Slider::setThumbValue(bar, 1, 0.1);
        const SkinArea* endArrow = skinUi()->findArea(bar->parts[4]);
        ASSERT_NE(endArrow, nullptr);
        arrow = {bar->trackX + bar->trackLength[0] - endArrow->rect.width() / 2,
                 bar->trackY + endArrow->rect.height() / 2};
    }
    auto thumbs = [] {
        CriticalSectionLock guard(skinUi()->lock);
        const Slider* bar = Slider::findForArea(AREA_TIME_SCROLL);
        return std::pair{Slider::thumbValue(bar, 0), Slider::thumbValue(bar, 1)};
    };
    move(arrow);
    press(arrow, 100);
    ASSERT_GT(thumbs().second, 0.1) << "the held arrow scrolls";
    ASSERT_TRUE(startCompressedSave("arrow.vks"));
    const auto atStart = thumbs();
    idle(300);
    EXPECT_EQ(thumbs(), atStart) << "no repeat while the save runs";
    release(arrow);
    ASSERT_FALSE(isSongFileThreadIdle()) << "the release came during the save";
    ASSERT_TRUE(waitForThread());
    idle(300);
    EXPECT_EQ(thumbs(), atStart) << "nothing repeats after the save";
    EXPECT_EQ(uiRefreshTimer().repeatSliderArea.load(), 0);
}

// A tray row dragged onto the tracks while a save runs adds no box.
TEST_F(SongThreadInput, ARowDroppedOnTheTracksDuringASaveAddsNoBox)
{
    if (longSound() == nullptr)
        GTEST_SKIP() << "no MP3 encoder in this build";
    Sample* tone = pooled("tone.wav", "1 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    ASSERT_NO_FATAL_FAILURE(idle(100));
    const ui::Point row = rowMiddleOf(tone);
    ASSERT_GE(row.x, 0);
    ASSERT_EQ(boxCount(), 0);
    ASSERT_TRUE(startCompressedSave("drop.vks"));
    dragRowToTracks(row);
    ASSERT_FALSE(isSongFileThreadIdle()) << "the drop came during the save";
    EXPECT_EQ(boxCount(), 0) << "the song waits for the save";
    EXPECT_EQ(skinUi()->findControl(CONTROL_ID_DRAG_COPY), nullptr) << "no dragged row is left";
    ASSERT_TRUE(waitForThread());
    EXPECT_EQ(boxCount(), 0);
    dragRowToTracks(rowMiddleOf(tone));
    EXPECT_EQ(boxCount(), 1) << "once the save is done the drop adds a box";
}

// The tempo and Gain knobs and a tempo typed into the tempo display leave
// the song as it is while a save runs; an edit box open at the start closes.
TEST_F(SongThreadInput, TempoGainAndATypedTempoWaitForASave)
{
    if (longSound() == nullptr)
        GTEST_SKIP() << "no MP3 encoder in this build";
    const ui::Point tempo = areaMiddle(AREA_ID_TEMPO);
    move(tempo);
    for (int clicks = 1; clicks <= 2; ++clicks) {
        ASSERT_TRUE(ui::pushMouseButton(tempo, 1, true, clicks));
        ASSERT_TRUE(ui::pushMouseButton(tempo, 1, false, clicks));
    }
    idle(100);
    ASSERT_NE(skinUi()->editBox, 0u) << "the double click opened the edit box";
    const double bpm = currentBpm();
    std::int32_t gain = 0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        gain = current()->gainQ15;
    }
    ASSERT_TRUE(startCompressedSave("tempo.vks"));
    EXPECT_EQ(skinUi()->editBox, 0u) << "the save closed the edit box";
    ASSERT_TRUE(ui::pushText("97"));
    idle(50);
    tap(ui::VK_RETURN);
    dragKnob(CONTROL_ID_TEMPO);
    dragKnob(CONTROL_ID_GAIN);
    ASSERT_FALSE(isSongFileThreadIdle()) << "the knobs were turned during the save";
    EXPECT_EQ(currentBpm(), bpm) << "the tempo waits for the save";
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(current()->gainQ15, gain) << "so does the gain";
    }
    ASSERT_TRUE(waitForThread());
    EXPECT_EQ(currentBpm(), bpm);
    dragKnob(CONTROL_ID_TEMPO);
    EXPECT_NE(currentBpm(), bpm) << "once the save is done the knob sets the tempo";
}

// A box edge stretched when a save starts ends its drag then: after the
// save, dragging another box leaves the first one as it was.
TEST_F(SongThreadInput, ASongEditorDragHeldIntoASaveEndsThen)
{
    if (longSound() == nullptr)
        GTEST_SKIP() << "no MP3 encoder in this build";
    Sample* tone = makeSound("tone.wav", "2 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    SampleBox* first = nullptr;
    ui::Point firstMiddle;
    ui::Point secondMiddle;
    ui::Point edge;
    {
        CriticalSectionLock guard(skinUi()->lock);
        first = placeBox(*current(), 0, tone, &firstMiddle);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(placeBox(*current(), 2, tone, &secondMiddle), nullptr);
        PluginRect r{};
        SongEditor::boxRect(first, 0, &r);
        edge = {r.right - 2, r.bottom - 3};
        ASSERT_EQ(SongEditor::edgeZoneAt(first, edge.x, edge.y), 2) << "the stretch zone";
    }
    idle(100);
    const double before = endSeconds(first);
    move(edge);
    press(edge);
    for (int step = 1; step <= 4; ++step)
        move({edge.x + 10 * step, edge.y});
    ASSERT_TRUE(startCompressedSave("edge.vks"));
    EXPECT_EQ(SongEditor::state().edgeBox, nullptr) << "the drag ended when the save started";
    const double held = endSeconds(first);
    release({edge.x + 40, edge.y});
    ASSERT_FALSE(isSongFileThreadIdle()) << "the release came during the save";
    EXPECT_NE(held, before) << "the drag stretched the box";
    ASSERT_TRUE(waitForThread());
    move(secondMiddle);
    press(secondMiddle);
    for (int step = 1; step <= 4; ++step)
        move({secondMiddle.x + 15 * step, secondMiddle.y});
    release({secondMiddle.x + 60, secondMiddle.y});
    EXPECT_EQ(endSeconds(first), held) << "the other box's drag leaves the first one alone";
}

// The tempo the analysis finds in the first sample of a project reaches the
// song only while no song file thread runs.
TEST_F(SongThreadInput, AFirstSamplesTempoWaitsForASongFileThread)
{
    Sample* tone = pooled("tone.wav", "1 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    const double bpm = currentBpm();
    const double found = bpm == 140.0 ? 150.0 : 140.0;
    tone->functions.setBpm(tone, found);
    auto busy = std::make_unique<BusySongThread>();
    BusySongThread* thread = busy.get();
    ASSERT_TRUE(songFileThreads().start(std::move(busy)));
    {
        CriticalSectionLock guard(skinUi()->lock);
        applySampleBpmToSong(tone);
        EXPECT_EQ(currentBpm(), bpm) << "the song keeps its tempo while the thread runs";
    }
    thread->release.signal();
    ASSERT_TRUE(waitForThread());
    CriticalSectionLock guard(skinUi()->lock);
    applySampleBpmToSong(tone);
    EXPECT_EQ(currentBpm(), found) << "without a song file thread the tempo is taken";
}

// An effect picked for a box while a save thread runs adds no instance to
// the box's chains (the picker itself still opens and picks).
TEST_F(SongThreadInput, AnEffectPickedDuringASaveAddsNoInstance)
{
    Sample* tone = pooled("tone.wav", "1 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    SampleBox* box = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Point middle;
        box = placeBox(*current(), 0, tone, &middle);
        ASSERT_NE(box, nullptr);
        selectBox(box);
    }
    // The picker opens, and its first row in view is picked.
    auto pick = [] {
        click(controlMiddle(E2E_PLUG_PICK));
        ASSERT_NE(skinUi()->pickerOpen, 0u) << "the picker opens";
        std::string name;
        {
            CriticalSectionLock guard(skinUi()->lock);
            const auto visible = pluginSystem().visibleEffects();
            const auto first = std::size_t(effectPickerFirstRow());
            ASSERT_LT(first, visible.size());
            name = pluginSystem().effect(visible[first])->name;
        }
        const ui::Point row = pickerRowOf(name.c_str());
        ASSERT_GE(row.x, 0);
        click(row);
        ASSERT_EQ(skinUi()->pickerOpen, 0u);
        ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        ASSERT_EQ(pluginSystem().currentEffect()->name, name);
    };
    auto busy = std::make_unique<BusySongThread>();
    BusySongThread* thread = busy.get();
    ASSERT_TRUE(songFileThreads().start(std::move(busy)));
    ASSERT_NO_FATAL_FAILURE(pick());
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(box->effectChain, nullptr) << "the box's chain waits for the thread";
        EXPECT_EQ(box->toolChain, nullptr);
    }
    thread->release.signal();
    ASSERT_TRUE(waitForThread());
    {
        CriticalSectionLock guard(skinUi()->lock);
        closeCurrentEffect();
    }
    ASSERT_NO_FATAL_FAILURE(pick());
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_TRUE(box->effectChain != nullptr || box->toolChain != nullptr) << "without a thread the pick adds the instance";
}

// A tool that leaves its box when closed (TimeStretcher) stays on it when
// "Effect chain" replaces it while a save thread runs.
TEST_F(SongThreadInput, AToolClosedDuringASaveStaysOnItsBox)
{
    Sample* tone = pooled("tone.wav", "1 sine 330 gain -6");
    ASSERT_NE(tone, nullptr);
    SampleBox* box = nullptr;
    const EffectInstance* stretcher = nullptr;
    const EffectRecord* stretcherEffect = nullptr;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Point middle;
        box = placeBox(*current(), 0, tone, &middle);
        ASSERT_NE(box, nullptr);
        selectBox(box);
        effectPanelActions().selectEffectByName("TimeStretcher");
        ASSERT_NE(box->toolChain, nullptr) << "the tool is open on the box";
        stretcher = box->toolChain;
        stretcherEffect = stretcher->effect;
        ASSERT_NE(stretcherEffect, nullptr);
        ASSERT_STREQ(stretcherEffect->name, "TimeStretcher");
        ASSERT_EQ(stretcher->next, nullptr) << "the tool's is the box's only instance";
    }
    // The box's tool instances: each one's address and its effect's name. A
    // freed instance's memory may come back for the next one made, so the
    // address alone does not tell the tool's instance from another.
    auto tools = [&] {
        CriticalSectionLock guard(skinUi()->lock);
        std::vector<std::pair<const EffectInstance*, std::string>> all;
        for (const EffectInstance* i = box->toolChain; i != nullptr; i = i->next)
            all.emplace_back(i, i->effect != nullptr ? i->effect->name : "");
        return all;
    };
    const std::vector<std::pair<const EffectInstance*, std::string>> before{{stretcher, "TimeStretcher"}};
    ASSERT_EQ(tools(), before);
    idle(100);
    auto busy = std::make_unique<BusySongThread>();
    BusySongThread* thread = busy.get();
    ASSERT_TRUE(songFileThreads().start(std::move(busy)));
    click(controlMiddle(BUTTON_EFFECT_CHAIN));
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        EXPECT_STREQ(pluginSystem().currentEffect()->name, "Effect chain") << "the selection still runs";
    }
    EXPECT_EQ(tools(), before) << "the tool's own instance stays, alone, while the thread reads the chains";
    thread->release.signal();
    ASSERT_TRUE(waitForThread());
    EXPECT_EQ(tools(), before) << "and is still the box's after the thread";
}

// The wheel over the tray and the browser while a song load adds its
// samples to the pool: the tray's rows are built from the pool once the
// load is done, not while the load thread links samples into it.
TEST_F(SongThreadInput, TheWheelOverTheListsDuringALoadLeavesThePoolToTheLoad)
{
    constexpr int SOUNDS = 8;
    {
        std::vector<Sample*> sounds;
        for (int i = 0; i < SOUNDS; ++i)
            sounds.push_back(makeSound("s" + std::to_string(i) + ".wav",
                                       "3 sine " + std::to_string(200 + 50 * i) + " gain -6"));
        CriticalSectionLock guard(skinUi()->lock);
        for (int i = 0; i < SOUNDS; ++i) {
            ASSERT_NE(sounds[std::size_t(i)], nullptr);
            MusicalTime at;
            ASSERT_TRUE(at.setTempo(current()->bpm, current()->grid));
            ASSERT_TRUE(at.setSeconds(4.0 * (i / 4)));
            ASSERT_NE(current()->addBox(at, i % 4, sounds[std::size_t(i)]), nullptr);
        }
        current()->updateLength();
    }
    // Painted once first: the grid follows the view the boxes changed.
    dispatchCommand(CMD_REDRAW_ALL, 0, 0);
    idle(300);
    responder.push(ui::IDNO);  // "MP3 compress all samples?"
    ASSERT_TRUE(startSave("many.vks"));
    ASSERT_TRUE(waitForThread());
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(new Song());
        SamplePool::instance()->removeUnused();
        relayoutTrays();
    }
    ASSERT_EQ(SamplePool::instance()->firstSample(), nullptr);

    ui::Point tray;
    ui::Point browser;
    {
        CriticalSectionLock guard(skinUi()->lock);
        tray = areaMiddle(AREA_ID_TRAY);
        browser = areaMiddle(AREA_ID_BROWSER);
        ASSERT_TRUE(startSongLoad(0, window(), (folder / "many.vks").string()));
    }
    int wheeled = 0;
    for (const ui::Point list : {tray, browser, tray}) {
        move(list, 0);
        for (int i = 0; i < 40 && !isSongFileThreadIdle(); ++i, ++wheeled) {
            ASSERT_TRUE(ui::pushMouseWheel(i % 2 == 0 ? -1 : 1));
            idle(2);
        }
    }
    ASSERT_GT(wheeled, 0) << "the wheel turned while the load ran";
    ASSERT_TRUE(waitForThread());
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_EQ(SamplePool::instance()->count(), SOUNDS);
    int rows = 0;
    for (const SkinControl* c = skinUi()->controls; c != nullptr; c = c->next)
        if (isSampleTrayRowId(c->id)) {
            EXPECT_TRUE(SamplePool::instance()->contains(c->sample));
            ++rows;
        }
    EXPECT_GT(rows, 0) << "the tray shows the loaded samples";
}

class SongThreadPanelKnob : public SongThreadInput {
protected:
    // A tone boxed on the first track, the effect panel on it with "Volume / Panning".
    void panelOnABox()
    {
        Sample* tone = makeSound("tone.wav", "1 sine 300");
        ASSERT_NE(tone, nullptr);
        idle(300);
        {
            CriticalSectionLock guard(skinUi()->lock);
            MusicalTime at;
            ASSERT_TRUE(at.setTempo(current()->bpm, current()->grid));
            at.setBeat(1, 0, 1);
            SampleBox* box = current()->addBox(at, 0, tone);
            ASSERT_NE(box, nullptr);
            float volume = 0.0f;
            float pan = 0.0f;
            ASSERT_NE(SongEditor::record()->host.openVolumePanningFor(box, &volume, &pan), nullptr);
            effectPanelActions().selectEffectByName("Volume / Panning");
            ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        }
        idle(300);
    }
    static ui::Point knobPoint()
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* c = skinUi()->findControl(PANEL_KNOB);
        EXPECT_NE(c, nullptr);
        if (c == nullptr)
            return {0, 0};
        for (std::int32_t y = (c->top + c->bottom) / 2; y < c->bottom; ++y)
            for (std::int32_t x = c->left; x < c->right; ++x)
                if (c->hitTest(skinUi()->skin, x, y))
                    return {x, y};
        return {(c->left + c->right) / 2, (c->top + c->bottom) / 2};
    }
};

// A panel knob pressed before a save and released during it: the drag of
// its points ends when the save starts, nothing stays armed.
TEST_F(SongThreadPanelKnob, AKnobDragHeldIntoASaveEndsThen)
{
    if (longSound() == nullptr)
        GTEST_SKIP() << "no MP3 encoder in this build";
    ASSERT_NO_FATAL_FAILURE(panelOnABox());
    const ui::Point knob = knobPoint();
    move(knob);
    press(knob);
    for (int step = 1; step <= 3; ++step)
        move({knob.x, knob.y - 10 * step});
    ASSERT_TRUE(effectPanelState().knobDrag) << "the press began a drag of the points";
    ASSERT_TRUE(startCompressedSave("knob.vks"));
    EXPECT_FALSE(effectPanelState().knobDrag);
    EXPECT_FALSE(pointDragActive());
    release({knob.x, knob.y - 40});
    ASSERT_FALSE(isSongFileThreadIdle()) << "the release came during the save";
    ASSERT_TRUE(waitForThread());
    EXPECT_FALSE(effectPanelState().knobDrag) << "nothing stays armed after the save";
    EXPECT_FALSE(pointDragActive());
}

// A panel knob pressed during a save and released after it records no
// point: a preview that played before left its position standing, and the
// release without the press found no drag of the points.
TEST_F(SongThreadPanelKnob, AKnobPressedDuringASaveAndReleasedAfterItRecordsNothing)
{
    if (longSound() == nullptr)
        GTEST_SKIP() << "no MP3 encoder in this build";
    ASSERT_NO_FATAL_FAILURE(panelOnABox());
    click(controlMiddle(E2E_M_PLAY));
    ASSERT_TRUE(serve([] { return boxPreviewPlaying() && boxPreviewPosition() > 0.2; }, 5000)) << "mPlay plays";
    click(controlMiddle(E2E_M_STOP));
    ASSERT_TRUE(serve([] { return !boxPreviewPlaying(); }, 5000));
    ASSERT_GT(boxPreviewPosition(), 0.0) << "the preview's last position stands";
    auto points = [] {
        CriticalSectionLock guard(skinUi()->lock);
        std::vector<std::pair<double, float>> all;
        const EffectInstance* instance = panelInstance();
        EXPECT_NE(instance, nullptr);
        for (int k = 0; instance != nullptr && k < instanceKnobCount(instance); ++k)
            for (const AutomationPoint* p = &instance->envelopes[k]; p != nullptr; p = p->next)
                all.emplace_back(p->time, p->value);
        return all;
    };
    const auto before = points();
    const ui::Point knob = knobPoint();
    ASSERT_TRUE(startCompressedSave("late.vks"));
    move(knob);
    press(knob);
    ASSERT_FALSE(isSongFileThreadIdle()) << "the press came during the save";
    ASSERT_TRUE(waitForThread());
    for (int step = 1; step <= 3; ++step)
        move({knob.x, knob.y - 10 * step});
    release({knob.x, knob.y - 30});
    EXPECT_EQ(points(), before) << "the release after the save records no point";
    EXPECT_FALSE(effectPanelState().knobDrag);
    EXPECT_FALSE(pointDragActive());
}

}  // namespace

