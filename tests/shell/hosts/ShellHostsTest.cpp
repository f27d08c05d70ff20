// The players' host as the shell implements it: the transport buttons and
// the level meter after a stop, the Loop button's picture, the play time.
#include "shell/hosts/ShellHosts.h"

#include "core/Song.h"
#include "engine/NullDevices.h"
#include "engine/PlayerHost.h"
#include "engine/Players.h"
#include "shell/tracks/DrawingHelpers.h"
#include "shell/commands/DirtyRegions.h"
#include "shell/controls/SkinUi.h"
#include "shell/tracks/TransportDisplay.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t PLAY = 1;
constexpr std::int32_t STOP = 2;
constexpr std::int32_t LOOP = 4;

// The fixture builds the shell's globals by hand, without an application: dirty regions, a skin,
// then the hosts. The tests call the host the way the players would and read the effect from the
// skin's controls and from the pending dirty region.
class ShellHostsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        createDirtyRegions();
        ASSERT_TRUE(skin.init());
        setSkinUi(&skin);
        installShellHosts();
        ASSERT_NE(playerHost(), nullptr);
    }
    void TearDown() override
    {
        // Teardown runs the set-up backwards: the hosts go first, and the global skin pointer is
        // cleared before the skin it points at shuts down.
        removeShellHosts();
        setSkinUi(nullptr);
        skin.shutdown();
        deleteDirtyRegions();
    }
    // Tests a single point, one pixel in from the control's top left corner, so it shows that the
    // redraw reaches the control, not that it covers it whole. An id the skin lacks gives false.
    [[nodiscard]] bool pendingCovers(std::int32_t id) const
    {
        const SkinControl* control = skin.findControl(id);
        return control != nullptr &&
               dirtyRegions()->pending().contains(ui::Point{control->left + 1, control->top + 1});
    }
    SkinUi skin;
};

TEST_F(ShellHostsTest, TheLoopButtonShowsItsOnPictureAndIsRedrawn)
{
    SkinControl* loop = skin.findControl(LOOP);
    ASSERT_NE(loop, nullptr);
    playerHost()->showLoopButton(true);
    EXPECT_EQ(loop->currentFrame, 2);
    EXPECT_EQ(loop->state, 2);
    EXPECT_TRUE(pendingCovers(LOOP));
    playerHost()->showLoopButton(false);
    EXPECT_EQ(loop->currentFrame, 0);
    EXPECT_EQ(loop->state, 0);
}

TEST_F(ShellHostsTest, AStopReleasesPlayAndStopAndRestsTheMeter)
{
    // Both buttons start with a state and a frame other than 0, so the zeroes expected below can
    // only come from the stop.
    for (const std::int32_t id : {PLAY, STOP}) {
        SkinControl* button = skin.findControl(id);
        ASSERT_NE(button, nullptr);
        button->state = 2;
        button->currentFrame = 3;
    }
    skin.meterUpdate = 1;
    playerHost()->songPlaybackStopped();
    for (const std::int32_t id : {PLAY, STOP}) {
        EXPECT_EQ(skin.findControl(id)->currentFrame, 0) << id;
        EXPECT_EQ(skin.findControl(id)->state, 0) << id;
        EXPECT_TRUE(pendingCovers(id)) << id;
    }
    EXPECT_EQ(skin.meterUpdate, 0);
    ui::Rect meter;
    ASSERT_TRUE(skin.areaRect(AREA_ID_LEVEL_METER, meter));
    EXPECT_TRUE(dirtyRegions()->pending().contains(ui::Point{meter.left, meter.top}));
}

// The song player stopped for real repaints the main views: the ruler and
// the overview as well as the track area.
TEST_F(ShellHostsTest, AStopOfTheSongPlayerRepaintsTheRulerTracksAndOverview)
{
    // Declared before the players are created, so the devices are still there when deletePlayers()
    // runs at the end of the test.
    NullDevices devices;
    ASSERT_TRUE(createPlayers());
    Song song;
    ASSERT_TRUE(song.view.setLimits(0.0, 4.0));
    ASSERT_TRUE(playSong(&song));
    // Forgets whatever was marked before this point; the areas found below were then marked by the
    // stop itself.
    dirtyRegions()->clearAll();
    stopPlayback();
    for (const std::int32_t id : {AREA_ID_RULER, AREA_ID_TRACKS, AREA_ID_OVERVIEW}) {
        ui::Rect r;
        ASSERT_TRUE(skin.areaRect(id, r)) << id;
        // The probe is the middle of the area: a rectangle from 100 to 300 is tested at 100 + 200
        // / 2 = 200.
        EXPECT_TRUE(dirtyRegions()->pending().contains(ui::Point{r.left + r.width() / 2, r.top + r.height() / 2}))
            << "area " << id;
    }
    // The players go while the song and the devices, both locals of this test, still exist.
    deletePlayers();
}

TEST_F(ShellHostsTest, ThePlayTimeReachesTheDisplay)
{
    playerHost()->showPlayTime("00:00:12:34");
    EXPECT_EQ(transportDisplay().playTime(), "00:00:12:34");
    const SkinRect r = TransportDisplay::playTimeRect();
    EXPECT_TRUE(dirtyRegions()->pending().contains(ui::Point{r.left, r.top}));
}

}  // namespace
