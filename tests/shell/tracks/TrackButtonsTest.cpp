// The track buttons beside the rows: one on/off and one select button per
// visible track only, their frames following the tracks, Ctrl inverting
// every other track, the tooltips, and a visible range from a damaged file
// kept within the 16 tracks.
#include "shell/ShellTestSupport.h"

#include "core/Song.h"
#include "shell/controls/SkinControl.h"
#include "shell/tracks/TrackButtons.h"
#include "shell/tracks/TrackInterface.h"

#include <cstring>
#include <vector>

namespace {

// Runs a full Application for each test, because the buttons are skin controls that exist only
// once the shell has been set up.
class TrackButtonsTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        app = std::make_unique<Application>();
        ASSERT_TRUE(app->init(0, 0, "", ui::SW_SHOWDEFAULT));
        (void)pump();
    }
    void TearDown() override
    {
        // The application is shut down and destroyed before the base fixture it was started on.
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    // Makes a new song current with the visible range [first, last). The test does not delete the
    // song, and the returned pointer is good until another song becomes current.
    Song* makeCurrent(std::int32_t first, std::int32_t last)
    {
        auto* song = new Song;
        song->firstVisibleTrack = first;
        song->lastVisibleTrack = last;
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(song);
        return song;
    }
    // Gives the track indices that have a button, not the control ids, in ascending order. A
    // missing button is simply left out.
    static std::vector<std::int32_t> buttonIds(std::int32_t firstId)
    {
        std::vector<std::int32_t> ids;
        for (std::int32_t i = 0; i < TRACK_BUTTON_COUNT; ++i)
            if (skinUi()->findControl(firstId + i) != nullptr)
                ids.push_back(i);
        return ids;
    }
    static const SkinControl& button(std::int32_t id)
    {
        // A missing control is recorded as a failure and answered with this blank one, so the
        // caller's checks go on without a null reference.
        static SkinControl none;
        const SkinControl* c = skinUi()->findControl(id);
        EXPECT_NE(c, nullptr) << "control " << id;
        return c != nullptr ? *c : none;
    }
    static bool click(std::int32_t id, bool ctrl)
    {
        CriticalSectionLock guard(skinUi()->lock);
        // The result tells whether the id belonged to a track button. The lock is held as for the
        // other changes to the skin controls.
        return trackButtonClicked(id, ctrl);
    }

    std::unique_ptr<Application> app;
};

TEST_F(TrackButtonsTest, FourVisibleTracksGetFourOnoffAndFourSelectButtons)
{
    // The last track is exclusive: 0 to 4 means tracks 0, 1, 2 and 3.
    makeCurrent(0, 4);
    EXPECT_EQ(buttonIds(TRACK_ONOFF_FIRST_ID), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(buttonIds(TRACK_SELECT_FIRST_ID), (std::vector<std::int32_t>{0, 1, 2, 3}));
    // Another range deletes the buttons of the tracks that left it.
    makeCurrent(6, 12);
    EXPECT_EQ(buttonIds(TRACK_ONOFF_FIRST_ID), (std::vector<std::int32_t>{6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(buttonIds(TRACK_SELECT_FIRST_ID), (std::vector<std::int32_t>{6, 7, 8, 9, 10, 11}));
}

// Left of the track area by the button width and 3 pixels; the select button
// just above the row's middle line, the on/off button just below it; the
// pictures those of skin areas 28 and 29.
TEST_F(TrackButtonsTest, ButtonsSitBesideTheirRowsWithTheSkinsPictures)
{
    Song* song = new Song;
    for (std::int32_t i = 0; i < Song::TRACK_COUNT; ++i) {
        // Rows are laid out before the song becomes current, since the buttons are placed from
        // them at that moment. Track 15 starts at 80 + 25 * 15 = 455.
        song->tracks[std::size_t(i)].rowTop = 80 + 25 * i;
        song->tracks[std::size_t(i)].rowHeight = 25;
    }
    song->lastVisibleTrack = 16;
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(song);
    }
    ui::Rect tracks;
    ui::Rect onoffPictures;
    ui::Rect selectPictures;
    ASSERT_TRUE(skinUi()->areaRect(2, tracks));
    ASSERT_TRUE(skinUi()->areaRect(29, onoffPictures));
    ASSERT_TRUE(skinUi()->areaRect(28, selectPictures));
    // The first, a middle and the last track, so an error that grows with the index shows.
    for (std::int32_t i : {0, 7, 15}) {
        SCOPED_TRACE(i);
        // Half of the row height 25 is 12 in integers: for track 7 the middle line is 80 + 175 +
        // 12 = 267.
        const std::int32_t middle = 80 + 25 * i + 12;
        const SkinControl& onoff = button(TRACK_ONOFF_FIRST_ID + i);
        EXPECT_EQ(onoff.left, tracks.left - onoffPictures.width() - 3);
        EXPECT_EQ(onoff.top, middle);
        EXPECT_EQ(onoff.sourceX, onoffPictures.left);
        EXPECT_EQ(onoff.sourceY, onoffPictures.top);
        EXPECT_EQ(onoff.frames, 4);
        EXPECT_EQ(onoff.states, 5);
        EXPECT_STREQ(onoff.name, "Track Onoff");
        const SkinControl& select = button(TRACK_SELECT_FIRST_ID + i);
        // The select button's bottom equals the on/off button's top, so the two meet without a gap
        // or overlap.
        EXPECT_EQ(select.bottom, middle);
        EXPECT_EQ(select.sourceX, selectPictures.left);
        EXPECT_STREQ(select.name, "Track Select");
    }
}

TEST_F(TrackButtonsTest, AClickSwitchesOneTrackAndCtrlInvertsEveryOtherTrackTwiceBackToTheStart)
{
    Song* song = makeCurrent(0, 16);
    // 1531 is just below the first mute id, 1532, and 1516 just above the last select id, 1515.
    // Both must be refused.
    EXPECT_FALSE(click(1531, false)) << "not a track button";
    EXPECT_FALSE(click(1516, false));
    ASSERT_TRUE(click(TRACK_ONOFF_FIRST_ID + 5, false));
    EXPECT_FALSE(song->tracks[5].on);
    // The button is down while its track is off, and up while it is on.
    EXPECT_EQ(button(TRACK_ONOFF_FIRST_ID + 5).currentFrame, TRACK_BUTTON_DOWN);
    ASSERT_TRUE(click(TRACK_ONOFF_FIRST_ID + 5, false));
    EXPECT_TRUE(song->tracks[5].on);
    EXPECT_EQ(button(TRACK_ONOFF_FIRST_ID + 5).currentFrame, TRACK_BUTTON_UP);

    // Ctrl leaves the clicked track alone and flips the other fifteen. From all on, track 2 ends
    // up as the one still sounding.
    ASSERT_TRUE(click(TRACK_ONOFF_FIRST_ID + 2, true));
    for (std::int32_t i = 0; i < Song::TRACK_COUNT; ++i) {
        EXPECT_EQ(song->tracks[std::size_t(i)].on, i == 2) << "track " << i;
        EXPECT_EQ(button(TRACK_ONOFF_FIRST_ID + i).currentFrame, i == 2 ? TRACK_BUTTON_UP : TRACK_BUTTON_DOWN);
    }
    // The second inversion flips the same fifteen back, and the frames must follow.
    ASSERT_TRUE(click(TRACK_ONOFF_FIRST_ID + 2, true));
    for (std::int32_t i = 0; i < Song::TRACK_COUNT; ++i) {
        EXPECT_TRUE(song->tracks[std::size_t(i)].on) << "track " << i;
        EXPECT_EQ(button(TRACK_ONOFF_FIRST_ID + i).currentFrame, TRACK_BUTTON_UP);
    }
}

TEST_F(TrackButtonsTest, ASelectClickSelectsTheTrackAloneAndGivesTheTrackAreaTheKeys)
{
    Song* song = makeCurrent(0, 8);
    // Another selected track and a cleared key focus give the click something to change, so
    // neither check can pass by default.
    song->tracks[1].selected = true;
    skinUi()->keyFocus = 0;
    ASSERT_TRUE(click(TRACK_SELECT_FIRST_ID + 4, false));
    EXPECT_FALSE(song->tracks[1].selected) << "everything else was deselected";
    EXPECT_TRUE(song->tracks[4].selected);
    EXPECT_EQ(skinUi()->keyFocus, 1u);
    EXPECT_EQ(button(TRACK_SELECT_FIRST_ID + 4).currentFrame, TRACK_BUTTON_DOWN);
}

TEST_F(TrackButtonsTest, TooltipsNameWhatTheButtonsDo)
{
    // The ids at both ends of the two button ranges, and their outside neighbours, which must give
    // no tooltip.
    const struct {
        std::int32_t id;
        const char* text;
    } cases[] = {{1500, "Select track"}, {1515, "Select track"}, {1532, "Mute track"},
                 {1547, "Mute track"},   {1516, nullptr},        {1548, nullptr}, {1499, nullptr}};
    for (const auto& c : cases) {
        const SkinTooltip* tip = trackButtonTooltip(0, c.id, 0, 0);
        if (c.text == nullptr) {
            EXPECT_EQ(tip, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(tip, nullptr) << c.id;
        EXPECT_STREQ(tip->text, c.text);
        EXPECT_EQ(tip->cursorKind, 7);
    }
    makeCurrent(0, 4);
    // The controls carry this same function, so the answers checked above are the ones the buttons
    // give.
    EXPECT_EQ(button(1532).tooltip, &trackButtonTooltip);
}

// A song file's visible range indexes the 16 tracks: whatever it holds, the
// buttons made stay within them (ASan watches the track array).
TEST_F(TrackButtonsTest, AVisibleRangeOutsideTheTracksIsClampedWhereUsed)
{
    // The width is kept where possible, held between 4 and 16, and the range is then shifted
    // inside the tracks. -5 to 2 is 7 wide and becomes 0 to 7; 14 to 15 widens to 4 and moves to
    // 12 to 16; 7 to 3 becomes 7 to 11. The last case has a width that does not fit in 32 bits.
    const struct {
        std::int32_t first;
        std::int32_t last;
        std::int32_t wantFirst;
        std::int32_t wantLast;
    } cases[] = {
        {0, 4, 0, 4},   {3, 9, 3, 9},     {14, 15, 12, 16},   {-5, 2, 0, 7},         {20, 40, 0, 16},  {20, 23, 12, 16},
        {0, 99, 0, 16}, {10, 10, 10, 14}, {7, 3, 7, 11},      {INT32_MIN, INT32_MAX, 0, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "[" << c.first << ", " << c.last << ")");
        Song* song = makeCurrent(c.first, c.last);
        // No case expects -1, so an output left unwritten fails.
        std::int32_t first = -1;
        std::int32_t last = -1;
        visibleTrackRange(*song, first, last);
        EXPECT_EQ(first, c.wantFirst);
        EXPECT_EQ(last, c.wantLast);
        std::vector<std::int32_t> want;
        for (std::int32_t i = c.wantFirst; i < c.wantLast; ++i)
            want.push_back(i);
        // Both groups must match the clamped range exactly, with no button left over from the case
        // before.
        EXPECT_EQ(buttonIds(TRACK_ONOFF_FIRST_ID), want);
        EXPECT_EQ(buttonIds(TRACK_SELECT_FIRST_ID), want);
    }
}

}  // namespace
