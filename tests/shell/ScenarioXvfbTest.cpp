// A musician's session on an X display (run under xvfb-run, label "xvfb";
// skips without a display): sounds made by sox and lame are dropped on the
// window, dragged from the tray onto four tracks, one box stretched and one
// pitched, Echo added from the picker with a point on its delay envelope,
// the song played (SDL's disk driver records the output), looped and
// stopped, saved, the program started again on the saved song, which comes
// back the same and saves to the same bytes; mixed down to WAV and MP3
// (read back with soxi and mpg123); the mix buffer changed in Config and
// found kept after a restart. Input goes through xdotool and the window
// layer's drop path only; every step keeps a screenshot in the build's
// artifacts folder (scenario-NN-name.png).
#include "ScenarioSteps.h"

namespace {

// The PlugPick button's middle in the standard skin.
constexpr std::int32_t PLUG_PICK_X = 361;
constexpr std::int32_t PLUG_PICK_Y = 507;
// The effect panel's on/off button.
constexpr std::int32_t EFFECT_ON_OFF_CONTROL = 30;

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
    for (std::int32_t i = 0; i < count; ++i) {
        ui::Rect row;
        std::int32_t x = 0;
        std::int32_t y = 0;
        {
            CriticalSectionLock guard(skinUi()->lock);
            const SkinControl* c = skinUi()->findControl(TRAY_ROW_FIRST_ID + i);
            ASSERT_NE(c, nullptr) << "tray row " << i << " shows";
            row = c->rect();
            Song* song = current();
            ASSERT_NE(song, nullptr);
            SongEditor::layoutTrackRows();
            const Track& track = song->tracks[std::size_t(i)];
            x = song->view.timeToPixel(double(i) * 60.0 / song->bpm) + 4;
            y = track.rowTop + track.rowHeight / 2;
        }
        // The middle of the row's name, clear of its listen and free zones.
        ASSERT_EQ(runServing(dragFromTo(row.left + row.width() / 2, row.top + row.height() / 2, x, y)), 0);
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(current()->tracks[std::size_t(i)].first(), nullptr)
            << "tray row " << i << " dragged to track " << i + 1 << " left a box there";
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

void ScenarioXvfbTest::addEchoWithDelayPoint(std::int32_t track)
{
    ASSERT_NO_FATAL_FAILURE(selectBox(track));
    std::int32_t echoRow = -1;
    const auto visible = pluginSystem().visibleEffects();
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (std::string(pluginSystem().effect(visible[i])->name) == "Echo")
            echoRow = std::int32_t(i);
    ASSERT_GE(echoRow, 0) << "Echo is among the effects";
    ASSERT_EQ(runServing(clickAt(PLUG_PICK_X, PLUG_PICK_Y)), 0);
    std::int32_t rowY = 0;
    std::int32_t rowX = 0;
    // The list opens on the current effect: its scroll bar's arrow brings Echo's row in.
    for (int clicks = 0; clicks < 16; ++clicks) {
        ui::Rect bar;
        std::int32_t first = 0;
        {
            CriticalSectionLock guard(skinUi()->lock);
            ASSERT_TRUE(skinUi()->areaRect(AREA_ID_PICKER_SCROLL, bar)) << "PlugPick opened the picker";
            first = effectPickerFirstRow();
        }
        if (echoRow >= first)
            break;
        // Once there, the pointer stays: xdotool's synced move waits for a motion that never comes.
        const std::string move = clicks == 0 ? "mousemove --sync " + screen(bar.left + bar.width() / 2, bar.top + 4) + " sleep 0.1 " : "";
        ASSERT_EQ(runServing("xdotool " + move + "click 1 sleep 0.2"), 0);
    }
    {
        CriticalSectionLock guard(skinUi()->lock);
        ui::Rect list;
        ASSERT_TRUE(skinUi()->areaRect(AREA_ID_PICKER_LIST, list)) << "the picker stayed open";
        const std::int32_t shown = echoRow - effectPickerFirstRow();
        ASSERT_GE(shown, 0);
        ASSERT_LT(shown, effectPickerRowsThatFit(list.height())) << "Echo's row shows without scrolling";
        rowX = list.left + 40;
        rowY = list.top + 1 + PICKER_ROW_HEIGHT * shown + PICKER_ROW_HEIGHT / 2;
    }
    ASSERT_EQ(runServing("xdotool mousemove --sync " + screen(rowX, rowY) + " sleep 0.3"), 0);
    step("04-picker-open");
    ASSERT_EQ(runServing("xdotool click 1 sleep 0.5"), 0);
    settle(300);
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
    (void)windowScreenshot("scenario-11-config-screen.png", "scenario-11-config-dialog.png");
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
    (void)windowScreenshot("scenario-13-config-screen.png", "scenario-13-config-dialog.png");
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
    // and the second save writes the same bytes.
    const std::string song = (folder / "session.vks").string();
    ASSERT_NO_FATAL_FAILURE(saveAs(song));
    const Arrangement before = arrangement();
    ASSERT_NO_FATAL_FAILURE(restart("\"" + song + "\""));
    ASSERT_NO_FATAL_FAILURE(waitForSongFileThread());
    step("08-reopened");
    const Arrangement after = arrangement();
    EXPECT_EQ(after.describe(), before.describe()) << "the song came back as it was saved";
    {
        CriticalSectionLock guard(skinUi()->lock);
        EXPECT_TRUE(current()->hasFileName) << "the song opened from the command line knows its file";
        EXPECT_EQ(current()->title, "session.vks");
    }
    // Saved again under another name: the file holds no name of its own, so
    // a song opened and saved unchanged is written byte for byte as it was.
    // A mismatch keeps both files among the artifacts.
    const auto expectSameBytes = [&](const std::string& earlier, const std::string& later, const std::string& what) {
        const std::string a = fileBytes(earlier);
        const std::string b = fileBytes(later);
        ASSERT_FALSE(a.empty());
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
    ASSERT_NO_FATAL_FAILURE(expectSameBytes(song, again, "first and second save"));
    ASSERT_NO_FATAL_FAILURE(restart("\"" + again + "\""));
    ASSERT_NO_FATAL_FAILURE(waitForSongFileThread());
    EXPECT_EQ(arrangement().describe(), before.describe()) << "the song came back again";
    const std::string third = (folder / "session-third.vks").string();
    ASSERT_NO_FATAL_FAILURE(saveAs(third));
    ASSERT_NO_FATAL_FAILURE(expectSameBytes(again, third, "second and third save"));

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

    // 09: the mix buffer changed in Config, kept over a restart.
    ASSERT_NO_FATAL_FAILURE(changeBufferInConfig());
    step("12-config-saved");
    ASSERT_NO_FATAL_FAILURE(restart(""));
    ASSERT_NO_FATAL_FAILURE(checkBufferKept());
    step("14-config-kept");
}

}  // namespace
