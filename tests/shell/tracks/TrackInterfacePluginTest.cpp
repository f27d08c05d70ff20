// The track interface with a major plug-in current: the plug-in's song is
// the current song, a song made current becomes the plug-in's song (the one
// it replaces is destroyed here, once), the plug-in hears of song and tempo
// changes, clears its song on New, answers the track area's tooltips and
// gets the scroll bars' events.
#include "shell/ShellTestSupport.h"

#include "core/Song.h"
#include "engine/plugins/PluginSystem.h"
#include "shell/hosts/ShellHosts.h"
#include "shell/controls/SkinControl.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TrackScrollBars.h"

#include <cstring>
#include <vector>

namespace {

struct PluginLog {
    int songChanged = 0;
    std::vector<std::int32_t> commands;
    std::vector<std::pair<std::int32_t, std::int32_t>> controls;  // id, event
    std::vector<std::pair<void*, std::int32_t>> scrolls;
    std::vector<std::int32_t> statusAreas;
};
PluginLog pluginLog;
char statusTextBuffer[] = "Track area";
TooltipRecord statusRecord{statusTextBuffer, 3};

int32_t initFakeEditor(MajorPluginRecord* r)
{
    std::strcpy(r->name, "Fake Editor");
    r->wantsSong = 1;
    r->songChanged = [] { ++pluginLog.songChanged; };
    r->onCommand = [](int32_t id) { pluginLog.commands.push_back(id); };
    r->onControl = [](void* control, int32_t event) {
        pluginLog.controls.emplace_back(static_cast<SkinControl*>(control)->id, event);
    };
    r->onScroll = [](void* slider, int32_t event) { pluginLog.scrolls.emplace_back(slider, event); };
    r->statusText = [](int32_t area, int32_t, int32_t) -> TooltipRecord* {
        pluginLog.statusAreas.push_back(area);
        return &statusRecord;
    };
    return 1;
}

class TrackInterfacePluginTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        (void)pump();
        pluginLog = PluginLog{};
        // The program as it will be with an editor: one major plug-in, made
        // current while the plug-in system is set up.
        CriticalSectionLock guard(skinUi()->lock);
        pluginSystem().shutDown();
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        setup.majors = {initFakeEditor, nullptr};
        setup.hooks = &shellPluginHooks();
        ASSERT_TRUE(pluginSystem().setUp(setup));
        major = pluginSystem().currentMajor();
        ASSERT_NE(major, nullptr);
    }
    void TearDown() override
    {
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }

    std::unique_ptr<Application> app;
    MajorPluginRecord* major = nullptr;
};

TEST_F(TrackInterfacePluginTest, ASongMadeCurrentBecomesThePluginsSong)
{
    TrackInterface* ti = trackInterface();
    ASSERT_NE(major->song, nullptr);
    EXPECT_EQ(ti->currentSong, major->song) << "the plug-in's song became current when it did";
    EXPECT_FALSE(ti->ownsCurrentSong);

    auto* loaded = new Song;
    (void)loaded->setBpm(140.0);
    pluginLog.controls.clear();
    pluginLog.commands.clear();
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(loaded);
    }
    EXPECT_EQ(ti->currentSong, loaded);
    EXPECT_EQ(major->song, loaded) << "the plug-in edits the loaded song now";
    EXPECT_EQ(pluginLog.songChanged, 1);
    EXPECT_EQ(pluginLog.commands, (std::vector<std::int32_t>{CONTROL_ID_TEMPO}))
        << "the plug-in heard that the tempo knob changed, as the command of its id";
    EXPECT_TRUE(pluginLog.controls.empty()) << "the knob is not the plug-in's own control";
    // The replaced song was destroyed here; the loaded one goes with the
    // plug-in system at exit (ASan reports a double or missing free).
    pluginLog.commands.clear();
    EXPECT_DOUBLE_EQ(setBpm(150.0), 150.0);
    EXPECT_EQ(pluginLog.commands, (std::vector<std::int32_t>{CONTROL_ID_TEMPO}));
}

TEST_F(TrackInterfacePluginTest, NewAsksThePluginToClearItsSong)
{
    {
        CriticalSectionLock guard(skinUi()->lock);
        newSong();
    }
    EXPECT_EQ(pluginLog.commands, std::vector<std::int32_t>{9});
    EXPECT_EQ(skinUi()->findControl(52)->enabled, 0);
}

TEST_F(TrackInterfacePluginTest, TheTrackAreaAndRulerTooltipsComeFromThePlugin)
{
    for (std::int32_t id : {2, 3}) {
        SkinArea* area = skinUi()->findArea(id);
        ASSERT_NE(area, nullptr);
        ASSERT_NE(area->tooltip, nullptr);
        const SkinTooltip* tip = area->tooltip(0, id, 10, 20);
        ASSERT_NE(tip, nullptr);
        EXPECT_STREQ(tip->text, "Track area");
        EXPECT_EQ(tip->cursorKind, 3);
    }
    EXPECT_EQ(pluginLog.statusAreas, (std::vector<std::int32_t>{2, 3}));
}

TEST_F(TrackInterfacePluginTest, ScrollBarEventsGoToThePlugin)
{
    CriticalSectionLock guard(skinUi()->lock);
    createSongScrollBars();
    Slider* tracks = Slider::findForArea(71);
    ASSERT_NE(tracks, nullptr);
    ASSERT_NE(tracks->onChange, nullptr);
    tracks->onChange(tracks, 1);
    EXPECT_EQ(pluginLog.scrolls, (std::vector<std::pair<void*, std::int32_t>>{{tracks, 1}}));
}

}  // namespace
