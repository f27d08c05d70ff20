// A musician's session on an X display (run under xvfb-run, label "xvfb";
// skips without a display): sounds made by sox and lame are dropped on the
// window, dragged from the tray onto four tracks, one box stretched and one
// pitched, Echo added from the picker with a point on its delay envelope,
// the song played (SDL's disk driver records the output), looped and
// stopped, saved, the program started again on the saved song, which comes
// back the same and from its second save on saves to the same bytes; saved
// in another folder and started on it there, its Save As starting in that
// folder; mixed down to WAV and MP3 (read back with soxi and mpg123); a loop
// built in LoopMaker and placed on a track; a range of a box's sound reversed
// in the Sample Editor; the mix buffer changed in Config and found kept after
// a restart. Input goes through xdotool and the window layer's drop path
// only; every step keeps a screenshot in the build's artifacts folder
// (scenario-NN-name.png).
#include "ScenarioSteps.h"

namespace {

// The PlugPick button's middle in the standard skin.
constexpr std::int32_t PLUG_PICK_X = 361;
constexpr std::int32_t PLUG_PICK_Y = 507;
// The effect panel's on/off button.
constexpr std::int32_t EFFECT_ON_OFF_CONTROL = 30;
constexpr std::int32_t SWITCH_PLUGIN_CONTROL = 48;
// The envelope panel's area, where the Sample Editor shows the waveform.
constexpr std::int32_t ENVELOPE_PANEL_AREA = 7;
constexpr const char* SAMPLE_EDITOR_NAME = "Sample Editor";

}  // namespace

void ScenarioXvfbTest::dropFiles(const std::vector<std::string>& paths)
{
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(400, 300) + " sleep 0.3"), 0);
    ASSERT_TRUE(ui::pushDropFiles(paths)) << "the window layer took the drop";
    settle(500);
    waitForAnalyses();
    settle(300);
}

void ScenarioXvfbTest::placeTrayRowsOnTracks(std::int32_t count)
{
    // Tray row i onto track i, a beat later each.
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name;
        double beat = 0.0;
        {
            CriticalSectionLock guard(skinUi()->lock);
            const SkinControl* c = skinUi()->findControl(TRAY_ROW_FIRST_ID + i);
            ASSERT_NE(c, nullptr) << "tray row " << i << " shows";
            ASSERT_NE(c->sample, nullptr);
            name = c->sample->name;
            ASSERT_NE(current(), nullptr);
            beat = 60.0 / current()->bpm;
        }
        ASSERT_NO_FATAL_FAILURE(placeTrayRow(name, i, double(i) * beat));
    }
}

std::vector<std::string> ScenarioXvfbTest::arrangementNames()
{
    CriticalSectionLock guard(skinUi()->lock);
    std::vector<std::string> names;
    for (const Track& track : current()->tracks)
        for (const TimedItem* b = track.first(); b != nullptr; b = b->nextInTrack)
            names.emplace_back(b->sample != nullptr ? b->sample->name : "?");
    return names;
}

Arrangement ScenarioXvfbTest::arrangement()
{
    CriticalSectionLock guard(skinUi()->lock);
    Arrangement a;
    const Song* song = current();
    for (std::size_t t = 0; t < song->tracks.size(); ++t)
        for (const TimedItem* b = song->tracks[t].first(); b != nullptr; b = b->nextInTrack) {
            double start = -1.0;
            (void)b->start.seconds(start);
            std::ostringstream line;
            line << "track " << t + 1 << " " << (b->sample != nullptr ? b->sample->name : "?") << " at " << start
                 << " for " << b->lengthSeconds() << " pitch " << b->pitch << (std::signbit(b->pitch) ? " (signed)" : "");
            for (const EffectInstance* e = b->effectChain; e != nullptr; e = e->next) {
                line << " + " << (e->effect != nullptr ? e->effect->name : "?") << (e->active != 0 ? " on" : " off");
                std::int32_t points = 0;
                for (const AutomationPoint* p = e->envelopes[0].next; p != nullptr; p = p->next)
                    ++points;
                line << " (" << points << " delay points)";
            }
            a.boxes.push_back(line.str());
        }
    return a;
}

bool ScenarioXvfbTest::boxCentre(std::int32_t track, std::int32_t& x, std::int32_t& y)
{
    CriticalSectionLock guard(skinUi()->lock);
    auto* box = static_cast<SampleBox*>(current()->tracks[std::size_t(track)].first());
    if (box == nullptr)
        return false;
    SongEditor::layoutTrackRows();
    PluginRect r{};
    SongEditor::boxRect(box, track, &r);
    x = r.left + (r.right - r.left) / 2;
    y = r.top + (r.bottom - r.top) / 2;
    return SongEditor::isInBoxBody(box, x, y);
}

void ScenarioXvfbTest::selectBox(std::int32_t track)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    ASSERT_TRUE(boxCentre(track, x, y)) << "the box of track " << track + 1 << " has a body to click";
    ASSERT_EQ(runServing(clickAt(x, y)), 0);
    CriticalSectionLock guard(skinUi()->lock);
    ASSERT_TRUE(current()->tracks[std::size_t(track)].first()->selected) << "a click selects the box";
}

void ScenarioXvfbTest::stretchBox(std::int32_t track, std::int32_t pixels)
{
    PluginRect r{};
    double before = 0.0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        auto* box = static_cast<SampleBox*>(current()->tracks[std::size_t(track)].first());
        ASSERT_NE(box, nullptr);
        SongEditor::layoutTrackRows();
        SongEditor::boxRect(box, track, &r);
        ASSERT_TRUE(SongEditor::hasEdgeHandle(box, 1)) << "the box is wide enough for its handles";
        before = box->lengthSeconds();
    }
    // The stretch handle is the lower part of the right edge.
    const std::int32_t x = r.right - 3;
    const std::int32_t y = r.bottom - 3;
    ASSERT_EQ(runServing(dragFromTo(x, y, x + pixels, y)), 0);
    CriticalSectionLock guard(skinUi()->lock);
    const TimedItem* box = current()->tracks[std::size_t(track)].first();
    EXPECT_GT(box->lengthSeconds(), before * 1.2) << "the stretch handle lengthened the box";
}

void ScenarioXvfbTest::pitchBox(std::int32_t track, std::int32_t semitones)
{
    ASSERT_NO_FATAL_FAILURE(selectBox(track));
    std::string keys = "xdotool";
    for (std::int32_t i = 0; i < semitones; ++i)
        keys += " key Prior sleep 0.2";
    ASSERT_EQ(runServing(keys), 0);
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_GT(current()->tracks[std::size_t(track)].first()->pitch, 0.0f) << "Page Up pitched the box up";
}

void ScenarioXvfbTest::pickEffect(const std::string& name, const std::string& screenshot)
{
    std::int32_t row = -1;
    const auto visible = pluginSystem().visibleEffects();
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (std::string(pluginSystem().effect(visible[i])->name) == name)
            row = std::int32_t(i);
    ASSERT_GE(row, 0) << name << " is among the effects";
    ASSERT_EQ(runServing(clickAt(PLUG_PICK_X, PLUG_PICK_Y)), 0);
    std::int32_t rowY = 0;
    std::int32_t rowX = 0;
    // The list opens on the current effect: its scroll bar's arrows bring the row in.
    std::int32_t arrowY = -1;
    for (int clicks = 0; clicks < 32; ++clicks) {
        ui::Rect bar;
        ui::Rect list;
        std::int32_t first = 0;
        {
            CriticalSectionLock guard(skinUi()->lock);
            ASSERT_TRUE(skinUi()->areaRect(AREA_ID_PICKER_SCROLL, bar)) << "PlugPick opened the picker";
            ASSERT_TRUE(skinUi()->areaRect(AREA_ID_PICKER_LIST, list));
            first = effectPickerFirstRow();
            if (row >= first && row < first + effectPickerRowsThatFit(list.height()))
                break;
        }
        const std::int32_t y = row < first ? bar.top + 4 : bar.bottom - 5;
        // While on the arrow the pointer stays: xdotool's synced move waits for a motion that never comes.
        const std::string move = y != arrowY ? "mousemove --sync " + screen(bar.left + bar.width() / 2, y) + " sleep 0.1 " : "";
        arrowY = y;
        ASSERT_EQ(runServing("xdotool " + move + "click 1 sleep 0.2"), 0);
    }
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Rect list;
        ASSERT_TRUE(skinUi()->areaRect(AREA_ID_PICKER_LIST, list)) << "the picker stayed open";
        const std::int32_t shown = row - effectPickerFirstRow();
        ASSERT_GE(shown, 0);
        ASSERT_LT(shown, effectPickerRowsThatFit(list.height())) << name << "'s row shows without scrolling";
        rowX = list.left + 40;
        rowY = list.top + 1 + PICKER_ROW_HEIGHT * shown + PICKER_ROW_HEIGHT / 2;
    }
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(rowX, rowY) + " sleep 0.3"), 0);
    if (!screenshot.empty())
        step(screenshot);
    ASSERT_EQ(runServing("xdotool click 1 sleep 0.5"), 0);
    settle(300);
    CriticalSectionLock guard(skinUi()->lock);
    ASSERT_NE(pluginSystem().currentEffect(), nullptr);
    ASSERT_EQ(std::string(pluginSystem().currentEffect()->name), name) << "the picked row made " << name << " current";
}

void ScenarioXvfbTest::addEchoWithDelayPoint(std::int32_t track)
{
    ASSERT_NO_FATAL_FAILURE(selectBox(track));
    ASSERT_NO_FATAL_FAILURE(pickEffect("Echo", "04-picker-open"));
    // A click on the box binds the panel to it.
    ASSERT_NO_FATAL_FAILURE(selectBox(track));
    ui::Rect area;
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(pluginSystem().currentEffect(), nullptr);
        ASSERT_EQ(std::string(pluginSystem().currentEffect()->name), "Echo") << "the picked row made Echo current";
        ASSERT_EQ(panelObject(), current()->tracks[std::size_t(track)].first()) << "the panel is on the box";
        ASSERT_EQ(selectedKnob(), 0) << "the delay envelope is the one mAdd adds to";
        area = envelopePanelRect();
    }
    // Echo is switched on, so that it is heard and kept with the song.
    const SkinControl* onOff = skinUi()->findControl(EFFECT_ON_OFF_CONTROL);
    ASSERT_NE(onOff, nullptr) << "the panel's on/off button shows";
    const ui::Rect onRect = onOff->rect();
    ASSERT_EQ(runServing(clickAt(onRect.left + onRect.width() / 2, onRect.top + onRect.height() / 2)), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(panelInstance(), nullptr);
        EXPECT_NE(panelInstance()->active, 0) << "the on/off button switched Echo on";
    }
    const SkinControl* add = skinUi()->findControl(CONTROL_ID_POINT_ADD);
    ASSERT_NE(add, nullptr) << "mAdd shows";
    const ui::Rect button = add->rect();
    ASSERT_EQ(runServing(clickAt(button.left + button.width() / 2, button.top + button.height() / 2)), 0);
    ASSERT_EQ(runServing(clickAt(area.left + area.width() / 2, area.top + area.height() / 4)), 0);
    CriticalSectionLock guard(skinUi()->lock);
    const TimedItem* box = current()->tracks[std::size_t(track)].first();
    ASSERT_NE(box->currentInstance, nullptr) << "Echo is on the box";
    EXPECT_NE(box->currentInstance->envelopes[0].next, nullptr) << "mAdd and a click put a point on the delay";
}

void ScenarioXvfbTest::makeLoop(const std::string& sound)
{
    ASSERT_NO_FATAL_FAILURE(clickControl(SWITCH_PLUGIN_CONTROL));
    ASSERT_EQ(currentMajorName(), LoopMaker::NAME) << "Switch Plugin brings LoopMaker up";
    ASSERT_NO_FATAL_FAILURE(showInTray(sound));
    ui::Rect tray;
    ui::Rect row;
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* trayRow = trayRowOf(sound);
        ASSERT_NE(trayRow, nullptr) << sound << " shows in the tray";
        tray = trayRow->rect();
        const SkinControl* rowName = skinUi()->findControl(LOOP_ROW_TAG_BASE + 1);
        ASSERT_NE(rowName, nullptr) << "LoopMaker's second row shows its name";
        row = rowName->rect();
    }
    ASSERT_EQ(runServing(dragFromTo(tray.left + tray.width() / 2, tray.top + tray.height() / 2,
                                    row.left + row.width() / 2, row.top + row.height() / 2)),
              0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        const Sample* onRow = LoopMaker::state()->rows[1].sample;
        ASSERT_NE(onRow, nullptr) << "the dragged sound sits on the row";
        EXPECT_EQ(onRow->name.rfind(sound, 0), 0u);
    }
    // One cell on each beat, then Make Loop.
    for (std::int32_t beat = 0; beat < 4; ++beat)
        ASSERT_NO_FATAL_FAILURE(clickControl(LOOP_CELL_BASE + 16 + 4 * beat));
    {
        CriticalSectionLock guard(skinUi()->lock);
        for (std::int32_t beat = 0; beat < 4; ++beat)
            EXPECT_EQ(LoopMaker::state()->cells[1][std::size_t(4 * beat)].on, 1) << "the cell of beat " << beat + 1;
    }
    step("11-loop-painted");
    ASSERT_NO_FATAL_FAILURE(clickControl(LOOP_CONTROL_MAKE_LOOP));
    settle(500);
    waitForAnalyses();
    ASSERT_NO_FATAL_FAILURE(showInTray("looper00"));
    CriticalSectionLock guard(skinUi()->lock);
    EXPECT_STREQ(LoopMaker::state()->loopName, "looper00");
    const SkinControl* made = trayRowOf("looper00");
    ASSERT_NE(made, nullptr) << "Make Loop put the loop in the tray";
    EXPECT_NEAR(Sample::getFrameCount(made->sample), 4.0 * 60.0 / LoopMaker::song()->bpm * 44100.0, 1.0)
        << "the loop is one bar long";
}

void ScenarioXvfbTest::placeTrayRow(const std::string& sound, std::int32_t track, double seconds)
{
    ASSERT_NO_FATAL_FAILURE(showInTray(sound));
    ui::Rect row;
    std::int32_t x = 0;
    std::int32_t y = 0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SkinControl* c = trayRowOf(sound);
        ASSERT_NE(c, nullptr) << sound << " shows in the tray";
        row = c->rect();
        Song* song = current();
        ASSERT_NE(song, nullptr);
        SongEditor::layoutTrackRows();
        const Track& t = song->tracks[std::size_t(track)];
        x = song->view.timeToPixel(seconds) + 4;
        y = t.rowTop + t.rowHeight / 2;
    }
    ASSERT_EQ(runServing(dragFromTo(row.left + row.width() / 2, row.top + row.height() / 2, x, y)), 0);
    CriticalSectionLock guard(skinUi()->lock);
    const TimedItem* box = current()->tracks[std::size_t(track)].first();
    ASSERT_NE(box, nullptr) << sound << " dragged to track " << track + 1 << " left a box there";
    ASSERT_NE(box->sample, nullptr);
    EXPECT_EQ(box->sample->name.rfind(sound, 0), 0u) << "the box plays " << sound;
}

void ScenarioXvfbTest::reverseRange(std::int32_t track)
{
    ASSERT_NO_FATAL_FAILURE(selectBox(track));
    ASSERT_NO_FATAL_FAILURE(pickEffect(SAMPLE_EDITOR_NAME));
    // A click on the box binds the panel to it.
    ASSERT_NO_FATAL_FAILURE(selectBox(track));
    ui::Rect panel;
    Sample* before = nullptr;
    std::vector<std::int16_t> old;
    {
        CriticalSectionLock guard(skinUi()->lock);
        auto* box = current()->tracks[std::size_t(track)].first();
        ASSERT_EQ(panelObject(), box) << "the Sample Editor is on the box";
        before = box->sample;
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(sampleEditorContext().state->trayName, before->name) << "the editor names the box's sound";
        ASSERT_TRUE(skinUi()->areaRect(ENVELOPE_PANEL_AREA, panel));
        old = sampleValues(before);
    }
    // A stroke over the waveform from a quarter to a half of its width.
    const std::int32_t y = panel.top + panel.height() / 2;
    const std::int32_t x1 = panel.left + panel.width() / 4;
    const std::int32_t x2 = panel.left + panel.width() / 2;
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(x1, y) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove " +
                         screen((x1 + x2) / 2, y) + " sleep 0.2 mousemove " + screen(x2, y) + " sleep 0.2 mouseup 1"),
              0);
    settle(300);
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    std::int32_t reverseId = 0;
    {
        CriticalSectionLock guard(skinUi()->lock);
        const SampleEditorState& s = *sampleEditorContext().state;
        ASSERT_EQ(s.marked.load(), 1u) << "the stroke marked a range";
        const double rate = before->functions.getSampleRate(before);
        lo = std::int32_t(rate * std::min(s.markTime[0].load(), s.markTime[1].load()));
        hi = std::int32_t(rate * std::max(s.markTime[0].load(), s.markTime[1].load()));
        ASSERT_GT(hi - lo, 1000);
        const auto* button = static_cast<const SkinControl*>(sampleEditorContext().controls[controlReverse].uiObject);
        ASSERT_NE(button, nullptr) << "Reverse shows";
        reverseId = button->id;
    }
    step("13-range-marked");
    ASSERT_NO_FATAL_FAILURE(clickControl(reverseId));
    settle(500);
    CriticalSectionLock guard(skinUi()->lock);
    Sample* after = current()->tracks[std::size_t(track)].first()->sample;
    ASSERT_NE(after, before) << "Reverse gave the box a new sound";
    ASSERT_NE(after, nullptr);
    const std::vector<std::int16_t> now = sampleValues(after);
    ASSERT_EQ(now.size(), old.size()) << "reversing keeps the length";
    const std::size_t channels = std::size_t(after->functions.getChannels(after));
    std::size_t wrong = 0;
    for (std::size_t f = 0; f < now.size() / channels; ++f) {
        const bool inside = f >= std::size_t(lo) && f < std::size_t(hi);
        const std::size_t from = inside ? std::size_t(lo) + std::size_t(hi) - 1 - f : f;
        for (std::size_t c = 0; c < channels; ++c)
            wrong += now[f * channels + c] != old[from * channels + c] ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u) << "frames " << lo << " to " << hi << " play backwards, the rest as before";
}

void ScenarioXvfbTest::playLoopStop()
{
    const auto heardBytes = [&] {
        const std::string audio = fileBytes(played);
        std::size_t loud = 0;
        for (std::size_t i = 1; i + 1 < audio.size(); i += 2)
            loud += std::abs(std::int32_t(std::int8_t(audio[i]))) > 4 ? 1 : 0;
        return loud;
    };
    const std::size_t before = heardBytes();
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(400, 300) + " key Return sleep 1.5"), 0);
    EXPECT_TRUE(isPlaying()) << "Enter plays";
    const SkinControl* loop = skinUi()->findControl(SONG_EDITOR_CONTROL_LOOP);
    ASSERT_NE(loop, nullptr) << "the Song Editor's Loop shows";
    const ui::Rect r = loop->rect();
    const bool loopBefore = current()->loopOn;
    ASSERT_EQ(runServing(clickAt(r.left + r.width() / 2, r.top + r.height() / 2) + " sleep 1"), 0);
    EXPECT_NE(current()->loopOn, loopBefore) << "Loop toggles the loop";
    step("06-playing");
    ASSERT_EQ(runServing("xdotool key KP_0 sleep 0.5"), 0);
    EXPECT_FALSE(isPlaying()) << "numeric-pad 0 stops";
    // Stop again rewinds to the left marker, once more to the start.
    ASSERT_EQ(runServing("xdotool key KP_0 sleep 0.3 key KP_0 sleep 0.3"), 0);
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_EQ(current()->playPosition, 0) << "Stop while stopped rewinds to the start";
    }
    EXPECT_GT(heardBytes(), before + 44100) << "the song was heard on the output";
}

void ScenarioXvfbTest::saveAs(const std::string& path, const std::string& typeKeys, bool askedForCompression)
{
    // The save dialog runs its own loop inside the key: the whole answer goes
    // in one script. The type is chosen in "Files of type" (Tab from the name).
    std::string script = "xdotool key ctrl+shift+s && sleep 1 && xdotool type --delay 15 '" + path + "' && sleep 0.3";
    if (!typeKeys.empty())
    {
        script += " && xdotool key Tab sleep 0.2";
        std::istringstream keys(typeKeys);
        for (std::string key; keys >> key;)
            script += " key " + key + " sleep 0.1";
    }
    script += " && xdotool key Return";
    // The compression is asked for next; Return takes the one offered.
    if (askedForCompression)
        script += " && sleep 1.5 && xdotool key Return";
    ASSERT_EQ(runServing(script), 0);
    ASSERT_NO_FATAL_FAILURE(waitForSongFileThread());
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " was written";
}

void ScenarioXvfbTest::changeBufferInConfig()
{
    const SkinControlDesc* config = findSkinControlDesc(CONTROL_CONFIG);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(runServing(clickAt(config->x + config->width / 2, config->y + config->height / 2)), 0);
    const ui::WindowHandle dialog = ui::windowFromParam(Options::instance()->dialogWindow);
    ASSERT_TRUE(ui::isWindow(dialog)) << "Config opened the options dialog";
    const auto centre = [](ui::WindowHandle window) {
        ui::Rect r;
        EXPECT_TRUE(ui::windowRect(window, &r));
        return std::to_string(r.left + r.width() / 2) + " " + std::to_string(r.top + r.height() / 2);
    };
    const ui::WindowHandle trackbar = ui::dialogItem(dialog, OPTION_MIX_BUFFER);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centre(trackbar) + " sleep 0.2 click 1 sleep 0.2 key End"), 0);
    EXPECT_EQ(ui::sendMessage(trackbar, ui::TBM_GETPOS, 0, 0), 6) << "End took the buffer to its longest";
    (void)windowScreenshot("scenario-15-config-screen.png", "scenario-15-config-dialog.png");
    const ui::WindowHandle save = ui::dialogItem(dialog, OPTION_SAVE);
    ASSERT_EQ(runServing("xdotool mousemove --sync " + centre(save) + " sleep 0.2 click 1 sleep 0.3"), 0);
    EXPECT_FALSE(ui::isWindow(dialog)) << "Save closes the dialog";
}

void ScenarioXvfbTest::checkBufferKept()
{
    const SkinControlDesc* config = findSkinControlDesc(CONTROL_CONFIG);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(runServing(clickAt(config->x + config->width / 2, config->y + config->height / 2)), 0);
    const ui::WindowHandle dialog = ui::windowFromParam(Options::instance()->dialogWindow);
    ASSERT_TRUE(ui::isWindow(dialog)) << "Config opened the options dialog again";
    const ui::WindowHandle trackbar = ui::dialogItem(dialog, OPTION_MIX_BUFFER);
    EXPECT_EQ(ui::sendMessage(trackbar, ui::TBM_GETPOS, 0, 0), 6) << "the buffer chosen before the restart is kept";
    (void)windowScreenshot("scenario-17-config-screen.png", "scenario-17-config-dialog.png");
    const ui::WindowHandle cancel = ui::dialogItem(dialog, OPTION_CANCEL);
    ui::Rect r;
    ASSERT_TRUE(ui::windowRect(cancel, &r));
    ASSERT_EQ(runServing("xdotool mousemove --sync " + std::to_string(r.left + r.width() / 2) + " " +
                         std::to_string(r.top + r.height() / 2) + " sleep 0.2 click 1 sleep 0.3"),
              0);
}

namespace {

TEST_F(ScenarioXvfbTest, AMusicianWorksASongFromDropToMixdown)
{
    // 01: a fresh settings folder, the sounds dropped on the window.
    const std::string kick = sound("kick.wav", "0.5 sine 60 fade q 0.005 0.5 0.45");
    const std::string pad = sound("pad.wav", "2 sine 220 sine 330 fade t 0.2 2 0.5 gain -6");
    const std::string hat = sound("hat.wav", "0.25 noise fade q 0.002 0.25 0.2 gain -8");
    const std::string bassWav = sound("bass-source.wav", "1.5 square 55 gain -12");
    const std::string bass = (folder / "bass.mp3").string();
    ASSERT_EQ(std::system(("lame --quiet -b 128 '" + bassWav + "' '" + bass + "'").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(dropFiles({kick, pad, hat, bass}));
    ASSERT_EQ(poolNames().size(), 4u) << "the four sounds joined the pool";
    step("01-dropped");

    // 02: each tray row dragged onto its own track.
    ASSERT_NO_FATAL_FAILURE(placeTrayRowsOnTracks(4));
    const std::vector<std::string> placed = arrangementNames();
    ASSERT_EQ(placed.size(), 4u) << "a box on each of tracks 1-4";
    step("02-placed");

    // 03: the box on track 1 stretched by its handle, the one on track 2 pitched up.
    ASSERT_NO_FATAL_FAILURE(stretchBox(0, 60));
    ASSERT_NO_FATAL_FAILURE(pitchBox(1, 2));
    step("03-stretched-pitched");

    // 04: Echo from the picker on the box of track 4, a point on its delay envelope.
    ASSERT_NO_FATAL_FAILURE(addEchoWithDelayPoint(3));
    step("05-echo-automated");

    // 05: play, loop, stop; the output is heard.
    ASSERT_NO_FATAL_FAILURE(playLoopStop());
    step("07-stopped");

    // 06: saved, quit, started again on the saved song: the same arrangement,
    // and from the second save on the same bytes.
    const std::string song = (folder / "session.vks").string();
    ASSERT_NO_FATAL_FAILURE(saveAs(song));
    const Arrangement before = arrangement();
    const std::string seenBefore = trackAreaPixels("07-saved");
    ASSERT_NO_FATAL_FAILURE(restart(song));
    ASSERT_NO_FATAL_FAILURE(waitForSongFileThread());
    waitForAnalyses();
    step("08-reopened");
    const Arrangement after = arrangement();
    EXPECT_EQ(after.describe(), before.describe()) << "the song came back as it was saved";
    // What the eye sees: with the same box selected again, the tracks look as they did.
    ASSERT_NO_FATAL_FAILURE(selectBox(3));
    const std::string seenAfter = trackAreaPixels("08-reopened-selected");
    ASSERT_FALSE(seenBefore.empty());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < std::min(seenBefore.size(), seenAfter.size()); ++i)
        changed += seenBefore[i] != seenAfter[i] ? 1 : 0;
    EXPECT_TRUE(seenAfter == seenBefore) << "the reopened tracks look different: " << changed << " colour bytes differ";
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_TRUE(current()->hasFileName) << "the song opened from the command line knows its file";
        EXPECT_EQ(current()->title, "session.vks");
    }
    // Saved again under another name: the file holds no name of its own, so
    // a song opened and saved unchanged is written as it was, but for the
    // packed box records, whose beat forms and anchoring are the boxes' own
    // when first saved and those of a box read back (in seconds, on the
    // song's grid) afterwards; from the second save on, byte for byte.
    // A mismatch keeps both files among the artifacts.
    const auto boxDataOf = [](const std::string& file) {
        const auto u32 = [&](std::size_t at) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < 4; ++i)
                v |= std::uint32_t(std::uint8_t(file.at(at + i))) << (8 * i);
            return v;
        };
        for (std::size_t at = 8; at + 8 <= file.size(); at += 8 + u32(at + 4))
            if (file.compare(at, 4, "BOXD") == 0)
                return at;
        return std::size_t{0};
    };
    const auto expectSameBytes = [&](const std::string& earlier, const std::string& later, const std::string& what,
                                     bool boxRecordsMayDiffer = false) {
        std::string a = fileBytes(earlier);
        std::string b = fileBytes(later);
        ASSERT_FALSE(a.empty());
        if (boxRecordsMayDiffer) {
            const std::size_t boxd = boxDataOf(a);
            ASSERT_GT(boxd, 0u);
            ASSERT_EQ(boxDataOf(b), boxd) << what;
            // From "VER$" up to the box data.
            a = a.substr(8, boxd - 8);
            b = b.substr(8, boxd - 8);
        }
        std::size_t differing = 0;
        std::size_t firstDifference = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) {
                firstDifference = std::min(firstDifference, i);
                ++differing;
            }
        EXPECT_TRUE(a == b) << "an opened song saved again wrote other bytes (" << what << "): sizes " << a.size()
                            << " and " << b.size() << ", " << differing << " bytes differ, the first at "
                            << firstDifference;
        if (a != b)
            for (const std::string& path : {earlier, later}) {
                const std::string kept = artifacts() + "/scenario-" + std::filesystem::path(path).filename().string();
                std::filesystem::copy_file(path, kept, std::filesystem::copy_options::overwrite_existing);
            }
    };
    const std::string again = (folder / "session-again.vks").string();
    ASSERT_NO_FATAL_FAILURE(saveAs(again));
    ASSERT_NO_FATAL_FAILURE(expectSameBytes(song, again, "first and second save", true));
    ASSERT_NO_FATAL_FAILURE(restart(again));
    ASSERT_NO_FATAL_FAILURE(waitForSongFileThread());
    EXPECT_EQ(arrangement().describe(), before.describe()) << "the song came back again";
    const std::string third = (folder / "session-third.vks").string();
    ASSERT_NO_FATAL_FAILURE(saveAs(third));
    ASSERT_NO_FATAL_FAILURE(expectSameBytes(again, third, "second and third save"));

    // 06b: saved in another folder and opened from there on the command
    // line: Save As starts in that folder, so a name typed alone lands beside
    // the song (the dialog was last left in the program folder).
    const std::filesystem::path elsewhere = folder / "Songs elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string away = (elsewhere / "away.vks").string();
    ASSERT_NO_FATAL_FAILURE(saveAs(away));
    ASSERT_NO_FATAL_FAILURE(restart(away));
    ASSERT_NO_FATAL_FAILURE(waitForSongFileThread());
    waitForAnalyses();
    const std::string shot = artifacts() + "/scenario-08b-save-as-elsewhere-screen.png";
    ASSERT_EQ(runServing("xdotool key ctrl+shift+s && sleep 1.2 && import -window root '" + shot +
                         "' && xdotool key --delay 100 ctrl+a && xdotool type --delay 15 'away-copy' && sleep 0.3 && "
                         "xdotool key Return"),
              0);
    ASSERT_NO_FATAL_FAILURE(waitForSongFileThread());
    (void)std::system(("convert '" + shot + "' -crop " + windowCrop() + " +repage '" + artifacts() +
                       "/scenario-08b-save-as-elsewhere.png'").c_str());
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "away-copy.vks")) << "saved beside the song";
    EXPECT_FALSE(std::filesystem::exists(folder / "away-copy.vks")) << "not in the program folder";

    // 07: mixdowns to WAV and MP3, read by their own tools.
    const std::string wav = (folder / "mix.wav").string();
    ASSERT_NO_FATAL_FAILURE(saveAs(wav, "Home Down Down"));
    step("09-mixed-wav");
    const std::string wavInfo = commandOutput("soxi '" + wav + "' 2>&1");
    EXPECT_NE(wavInfo.find("Sample Rate    : 44100"), std::string::npos) << wavInfo;
    EXPECT_NE(wavInfo.find("Channels       : 2"), std::string::npos) << wavInfo;
    const double wavSeconds = std::atof(commandOutput("soxi -D '" + wav + "' 2>/dev/null").c_str());
    EXPECT_GT(wavSeconds, 1.0) << "the mix holds the arrangement";
    const std::string stats = commandOutput("sox '" + wav + "' -n stat 2>&1");
    EXPECT_EQ(stats.find("Maximum amplitude:     0.000000"), std::string::npos) << "the mix is not silent\n" << stats;
    const std::string mp3 = (folder / "mix.mp3").string();
    ASSERT_NO_FATAL_FAILURE(saveAs(mp3, "End"));
    EXPECT_FALSE(isPlaying()) << "the MP3 mixdown leaves the transport stopped";
    step("10-mixed-mp3");
    const std::string decoded = (folder / "mix-decoded.wav").string();
    ASSERT_EQ(std::system(("mpg123 -q -w '" + decoded + "' '" + mp3 + "' 2>/dev/null").c_str()), 0)
        << "mpg123 reads the MP3 mixdown";
    const double mp3Seconds = std::atof(commandOutput("soxi -D '" + decoded + "' 2>/dev/null").c_str());
    EXPECT_NEAR(mp3Seconds, wavSeconds, 0.1) << "the MP3 mix is as long as the WAV one";

    // 08: a loop of kicks built in LoopMaker and placed on track 5.
    ASSERT_NO_FATAL_FAILURE(makeLoop("kick"));
    ASSERT_NO_FATAL_FAILURE(clickControl(SWITCH_PLUGIN_CONTROL));
    ASSERT_EQ(currentMajorName(), SongEditor::NAME) << "Switch Plugin brings the Song Editor back";
    ASSERT_NO_FATAL_FAILURE(placeTrayRow("looper00", 4, 0.0));
    step("12-loop-placed");

    // 09: a range of the pad reversed in the Sample Editor.
    ASSERT_NO_FATAL_FAILURE(reverseRange(1));
    step("14-reversed");

    // 10: the mix buffer changed in Config, kept over a restart.
    ASSERT_NO_FATAL_FAILURE(changeBufferInConfig());
    step("16-config-saved");
    ASSERT_NO_FATAL_FAILURE(restart(""));
    ASSERT_NO_FATAL_FAILURE(checkBufferKept());
    step("18-config-kept");
}

}  // namespace
