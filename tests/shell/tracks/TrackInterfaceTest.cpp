// The track interface around the current song: the tempo (setBpm, the knob,
// the LED display rounding 127.5 to 128), what a song brings when it becomes
// current (Loop button, Gain knob, track buttons, scroll bars), the previous
// song's samples released up to its pool mark, New without a major plug-in,
// and the song view's scroll bars.
#include "shell/ShellTestSupport.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "samples/SamplePool.h"
#include "shell/controls/SkinBlit.h"
#include "shell/controls/Slider.h"
#include "shell/tracks/TrackButtons.h"
#include "shell/tracks/TrackInterface.h"
#include "shell/tracks/TrackScrollBars.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Runs a full Application for each test. Samples opened here start analysis threads, and these
// must be served and ended before the shell goes away.
class TrackInterfaceTest : public ShellFixture {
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
        // This comes first because the analysis threads still need the UI thread, which stops
        // being served once the application exits.
        settleAnalysis();
        {
            CriticalSectionLock guard(skinUi()->lock);
            // Runs after every test, including those that made no scroll bars or have already
            // removed them.
            removeSongScrollBars();
        }
        app->exit();
        app.reset();
        ShellFixture::TearDown();
    }
    // Hands the song over: the tests never delete it, and the song it replaces is destroyed, so
    // older pointers to that one must not be used afterwards.
    static void makeCurrent(Song* song)
    {
        CriticalSectionLock guard(skinUi()->lock);
        setCurrentSong(song);
    }
    // The tempo area as the display draws it, over a black picture.
    static std::vector<std::uint32_t> tempoPixels(std::uint32_t* value = nullptr)
    {
        // The picture has the size of the whole window, so the skin's area coordinates can be used
        // without shifting.
        std::vector<std::uint32_t> pixels(std::size_t(SKIN_WINDOW_WIDTH) * SKIN_WINDOW_HEIGHT, 0);
        PixelView view{pixels.data(), SKIN_WINDOW_WIDTH, SKIN_WINDOW_HEIGHT, SKIN_WINDOW_WIDTH};
        if (value != nullptr) {
            ui::Rect target;
            EXPECT_TRUE(skinUi()->areaRect(AREA_ID_TEMPO, target));
            // With a value given, the number is drawn directly from the digit pictures of area 4,
            // as a reference for the display's own drawing.
            drawLedNumber(view, skinUi()->skin.picture(), *skinUi()->findArea(4), target, *value);
        } else {
            drawBpmDisplay(view);
        }
        return pixels;
    }
    Sample* soxSample(const std::string& name)
    {
        const std::string path = (folder / (name + ".wav")).string();
        // Needs the sox program: it makes half a second of a 440 Hz tone, mono, 16 bit. Without
        // dither the file is the same on each run.
        const std::string command = "sox -R -D -n -r 44100 -c 1 -b 16 '" + path + "' synth 0.5 sine 440 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::int32_t error = 0;
        Sample* sample = SamplePool::instance()->openSample(path, true, &error, false);
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
        // Callers have to check for null themselves.
        EXPECT_NE(sample, nullptr);
        return sample;
    }
    // The pool's analysis threads end by asking the UI thread: serve them
    // until every one has been joined.
    void settleAnalysis()
    {
        // At most 2000 rounds with 5 ms of sleep, so about 10 seconds before giving up. With no
        // pool or no running analysis it returns at once.
        for (int i = 0; i < 2000; ++i) {
            bool running = false;
            if (SamplePool* pool = SamplePool::instance())
                for (Sample* s = pool->firstSample(); s != nullptr; s = s->next)
                    running = running || s->analysisThread != nullptr;
            if (!running)
                return;
            (void)pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Records the failure without ending the test, so the rest of the teardown still runs.
        ADD_FAILURE() << "an analysis thread did not end";
    }
    // The control must exist, since the result of the lookup is not checked.
    static double knob(std::int32_t id) { return skinUi()->findControl(id)->knobFraction(); }

    std::unique_ptr<Application> app;
};

TEST_F(TrackInterfaceTest, TheTempoDisplayRoundsAndTheKnobFollowsTheSongsTempo)
{
    ASSERT_NE(trackInterface()->currentSong, nullptr);
    // setBpm returns the tempo in force afterwards, not just the one asked for, which is how the
    // refused values below are noticed.
    EXPECT_DOUBLE_EQ(setBpm(127.5), 127.5);
    EXPECT_EQ(bpmDisplayValue(), 128u) << "127.5 BPM shows 128";
    std::uint32_t v128 = 128;
    std::uint32_t v127 = 127;
    const auto shown = tempoPixels();
    EXPECT_EQ(shown, tempoPixels(&v128)) << "the display draws 128 in the LED digits";
    // Guards against a display that draws nothing, or the same thing for any number.
    EXPECT_NE(shown, tempoPixels(&v127));
    // The knob covers 50 to 200 BPM, so 127.5 stands at 77.5 / 150, about 0.517. The tolerance of
    // 1/480 is about 0.3 BPM.
    EXPECT_NEAR(knob(CONTROL_ID_TEMPO), (127.5 - 50.0) / 150.0, 1.0 / 480);

    EXPECT_DOUBLE_EQ(setBpm(120.0), 120.0);
    EXPECT_EQ(bpmDisplayValue(), 120u);
    EXPECT_NEAR(knob(CONTROL_ID_TEMPO), (120.0 - 50.0) / 150.0, 1.0 / 480);
    // Outside 50 to 200 the song keeps its tempo and the knob shows it.
    EXPECT_DOUBLE_EQ(setBpm(20.0), 120.0);
    EXPECT_DOUBLE_EQ(setBpm(250.0), 120.0);
    EXPECT_NEAR(knob(CONTROL_ID_TEMPO), (120.0 - 50.0) / 150.0, 1.0 / 480);
    // Just under the half, so the display rounds down to 124 while the song keeps the exact value.
    EXPECT_DOUBLE_EQ(setBpm(124.49), 124.49);
    EXPECT_EQ(bpmDisplayValue(), 124u);
}

TEST_F(TrackInterfaceTest, WithoutACurrentSongThereIsNoTempo)
{
    TrackInterface* ti = trackInterface();
    Song* song = ti->currentSong;
    // The pointer is cleared directly, because going through setCurrentSong would destroy the song
    // that is put back at the end.
    ti->currentSong = nullptr;
    EXPECT_DOUBLE_EQ(currentBpm(), 0.0);
    EXPECT_DOUBLE_EQ(setBpm(120.0), 0.0);
    EXPECT_EQ(bpmDisplayValue(), 0u);
    const std::vector<std::uint32_t> black(std::size_t(SKIN_WINDOW_WIDTH) * SKIN_WINDOW_HEIGHT, 0);
    EXPECT_EQ(tempoPixels(), black) << "nothing is drawn";
    // Restored so that the teardown finds the interface as the application set it up.
    ti->currentSong = song;
}

TEST_F(TrackInterfaceTest, ASongThatBecomesCurrentBringsItsLoopGainAndTempo)
{
    auto* song = new Song;
    song->loopOn = true;
    // 32768 stands for full gain, so 8192 is a quarter and the Gain knob must stand at 0.25.
    song->gainQ15 = 8192;
    (void)song->setBpm(170.0);
    makeCurrent(song);
    EXPECT_EQ(trackInterface()->currentSong, song);
    // Control 4 is the Loop button. Area 4, used for the LED digits above, belongs to a separate
    // set of ids.
    EXPECT_EQ(skinUi()->findControl(4)->currentFrame, 2) << "the Loop button is down";
    EXPECT_NEAR(knob(CONTROL_ID_GAIN), 0.25, 1.0 / 480);
    EXPECT_NEAR(knob(CONTROL_ID_TEMPO), (170.0 - 50.0) / 150.0, 1.0 / 480);
    EXPECT_DOUBLE_EQ(trackInterface()->tempoCopy.load(), 170.0);
    EXPECT_NE(skinUi()->findControl(TRACK_ONOFF_FIRST_ID), nullptr) << "the track buttons were built";

    auto* next = new Song;
    // From here on the pointer to the first song is dead; the checks below use the new one.
    makeCurrent(next);
    EXPECT_EQ(skinUi()->findControl(4)->currentFrame, 0) << "the Loop button follows the new song";
    EXPECT_EQ(trackInterface()->currentSong, next) << "the previous song was destroyed (ASan watches)";
}

// A load records the pool's last sample on the song it replaces; when the
// loaded song becomes current the samples up to the mark go, except those
// the new song uses.
TEST_F(TrackInterfaceTest, ThePreviousSongsSamplesAreReleasedUpToItsPoolMark)
{
    SamplePool* pool = SamplePool::instance();
    // The list of names at the end is compared whole, so the pool has to start empty.
    ASSERT_EQ(pool->count(), 0);
    Sample* old1 = soxSample("old1");
    Sample* kept = soxSample("kept");
    Sample* old2 = soxSample("old2");
    ASSERT_TRUE(old1 && kept && old2);
    // The pool's order is old1, kept, old2, added. The mark at old2 covers the first three, and
    // the sample opened next lies beyond it.
    trackInterface()->currentSong->poolMark = old2;
    Sample* added = soxSample("added");
    // The analyses end first, so that no thread is still working on a sample when the change of
    // songs releases it.
    settleAnalysis();
    auto* loaded = new Song;
    auto* box = new SampleBox;
    // This box is what keeps the sample: it lies before the mark but is used by the new song.
    box->sample = kept;
    ASSERT_TRUE(box->start.setSeconds(0.0));
    ASSERT_TRUE(box->end.setSeconds(0.5));
    box->speed = 0.5;
    ASSERT_TRUE(loaded->tracks[0].insert(box));
    makeCurrent(loaded);
    std::vector<std::string> names;
    for (Sample* s = pool->firstSample(); s != nullptr; s = s->next)
        names.push_back(s->name);
    // old1 and old2 are gone, kept survives through its box, and added survives because it came
    // after the mark.
    EXPECT_EQ(names, (std::vector<std::string>{"kept.wav", "added.wav"}));
    (void)added;
}

TEST_F(TrackInterfaceTest, NewWithoutAMajorPluginClearsTheInterfacesOwnSong)
{
    Sample* tone = soxSample("tone");
    ASSERT_NE(tone, nullptr);
    settleAnalysis();
    Song* song = trackInterface()->currentSong;
    // Without a plug-in the interface owns its song, which is the case where newSong clears it
    // itself.
    ASSERT_TRUE(trackInterface()->ownsCurrentSong);
    {
        CriticalSectionLock guard(skinUi()->lock);
        ASSERT_NE(song->addBox(MusicalTime{}, 3, tone), nullptr);
        song->title = "Groove";
        // Track 3 is switched off so that its return to on can be seen below.
        setTrackOn(3, 0);
        ASSERT_FALSE(song->tracks[3].on);
        newSong();
    }
    // New empties the song in place instead of replacing it, so the pointer taken earlier stays
    // valid for the checks.
    EXPECT_EQ(trackInterface()->currentSong, song);
    EXPECT_EQ(song->boxCount(), 0);
    EXPECT_NE(song->title, "Groove");
    EXPECT_TRUE(song->tracks[3].on);
    EXPECT_EQ(skinUi()->findControl(TRACK_ONOFF_FIRST_ID + 3)->currentFrame, TRACK_BUTTON_UP);
    EXPECT_EQ(skinUi()->findControl(52)->enabled, 0) << "Undo disabled";
    EXPECT_EQ(skinUi()->findControl(53)->enabled, 0) << "Redo disabled";
    // The box was the tone's one user. Clearing the song removes it, and the sample then leaves
    // the pool too.
    EXPECT_EQ(SamplePool::instance()->count(), 0) << "the unused sample left the pool";
}

TEST_F(TrackInterfaceTest, TheSongScrollBarsShowTheViewAndTheVisibleTracks)
{
    auto* song = new Song;
    song->firstVisibleTrack = 4;
    song->lastVisibleTrack = 10;
    // These limits last only until the song becomes current, and are therefore set again further
    // down.
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    {
        CriticalSectionLock guard(skinUi()->lock);
        createSongScrollBars();
    }
    Slider* time = Slider::findForArea(70);
    Slider* tracks = Slider::findForArea(71);
    ASSERT_TRUE(time != nullptr && tracks != nullptr);
    EXPECT_EQ(time->kind, SLIDER_RANGE);
    EXPECT_EQ(time->orientation, SLIDER_HORIZONTAL);
    EXPECT_EQ(tracks->orientation, SLIDER_VERTICAL);
    EXPECT_EQ(std::vector<std::int32_t>(time->parts, time->parts + 5), (std::vector<std::int32_t>{50, 54, 58, 55, 51}));
    EXPECT_EQ(std::vector<std::int32_t>(tracks->parts, tracks->parts + 5),
              (std::vector<std::int32_t>{52, 56, 59, 57, 53}));
    // The time bar works in fractions of the whole, with its thumbs at least 0.05 apart. The track
    // bar counts tracks, from 0 to 16, and keeps at least four visible.
    EXPECT_DOUBLE_EQ(time->maximum, 1.0);
    EXPECT_DOUBLE_EQ(time->minimumGap, 0.05);
    EXPECT_DOUBLE_EQ(tracks->maximum, 16.0);
    EXPECT_DOUBLE_EQ(tracks->minimumGap, 4.0);

    makeCurrent(song);
    // The view's limits come from the song length (none: 0 to 0) when it
    // becomes current; a view of 25 to 50 of 100 s is set afterwards.
    ASSERT_TRUE(song->view.setLimits(0.0, 100.0));
    ASSERT_TRUE(song->view.setVisibleRange(25.0, 50.0));
    {
        CriticalSectionLock guard(skinUi()->lock);
        // The view was changed directly on the song, so the bars have to be told.
        updateSongScrollBars(*song);
    }
    EXPECT_DOUBLE_EQ(Slider::thumbValue(tracks, 0), 4.0);
    EXPECT_DOUBLE_EQ(Slider::thumbValue(tracks, 1), 10.0);
    // The thumb grows from 0.05 at the narrowest view to 1 at the full one. With a negligible
    // minWidth, 25 of 100 s gives 0.25 * 0.95 + 0.05 = 0.2875.
    const double thumb = (25.0 - song->view.minWidth) / (100.0 - song->view.minWidth) * 0.95 + 0.05;
    // The view can start anywhere in the 75 s that its width leaves free. A start at 25 is a third
    // of the way, so the thumb begins at about 0.7125 / 3 = 0.2375 and ends near 0.525.
    const double first = 25.0 / 75.0 * (1.0 - thumb);
    EXPECT_NEAR(Slider::thumbValue(time, 0), first, 1e-9);
    EXPECT_NEAR(Slider::thumbValue(time, 1), first + thumb, 1e-9);

    {
        CriticalSectionLock guard(skinUi()->lock);
        removeSongScrollBars();
    }
    // Looked up afresh, because the pointers taken before the removal must not be used any more.
    EXPECT_EQ(Slider::findForArea(70), nullptr);
    EXPECT_EQ(Slider::findForArea(71), nullptr);
}

}  // namespace
