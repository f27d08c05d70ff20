// The transport operations on the song player over null devices, the song
// source's markers and loop flag, the tray preview laid on the beat grid and
// the sample preview player's repeats.

#include "engine/FrameTime.h"
#include "engine/Players.h"
#include "engine/RenderLock.h"
#include "engine/SamplePreviewPlayer.h"
#include "engine/SongPlayer.h"
#include "engine/SongSource.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/TimeList.h"
#include "NullDevices.h"
#include "RampSample.h"
#include "RecordingHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Players : public ::testing::Test {
protected:
    void SetUp() override
    {
        setOutputVolume(0);
        ASSERT_TRUE(createPlayers());
        ASSERT_NE(songPlayer(), nullptr);
        ASSERT_NE(songSource(), nullptr);
    }
    void TearDown() override
    {
        deletePlayers();
        EXPECT_EQ(songPlayer(), nullptr);
        setOutputVolume(0);
    }
    NullDevices devices;
    RecordingHost host;
};

std::string formatted(double t)
{
    char out[12];
    std::memset(out, 'x', sizeof out);
    formatPlayTime(t, out);
    EXPECT_EQ(out[11], '\0');
    return out;
}

// Exposes the preview's mix so that blocks can be asked for directly.
class PreviewProbe : public SamplePreviewPlayer {
public:
    using SamplePreviewPlayer::SamplePreviewPlayer;
    using SamplePreviewPlayer::mix;
};

}  // namespace

TEST(PlayTime, FormatTable)
{
    EXPECT_EQ(formatted(3723.456), "01:02:03:45");
    EXPECT_EQ(formatted(0.0), "00:00:00:00");
    EXPECT_EQ(formatted(59.999), "00:00:59:99");
    EXPECT_EQ(formatted(60.0), "00:01:00:00");
    EXPECT_EQ(formatted(10.1), "00:00:10:10");
    EXPECT_EQ(formatted(360000.0), "10:00:00:00");  // 100 hours show their first two digits
}

TEST_F(Players, BufferLengthVolumeAndLevel)
{
    EXPECT_EQ(playerBufferFrames(), 8820u);
    EXPECT_EQ(playerBufferMs(), 200);
    const std::size_t rings = devices.rings.size();
    EXPECT_EQ(setPlayerBufferMs(200), 8820u);
    EXPECT_EQ(devices.rings.size(), rings);  // unchanged: no reopen
    EXPECT_EQ(setPlayerBufferMs(100), 4410u);
    EXPECT_EQ(devices.rings.size(), rings + 1);
    EXPECT_EQ(playerBufferFrames(), 4410u);
    EXPECT_EQ(songSource()->playerMixer().capacity(), 4410u);
    EXPECT_EQ(playerBufferMs(), 100);

    setMasterVolume(65536);
    EXPECT_EQ(outputVolume(), 0);
    setMasterVolume(0);
    EXPECT_EQ(outputVolume(), -10000);
    setMasterVolume(32768);
    EXPECT_EQ(outputVolume(), -5000);
    EXPECT_EQ(songPlayerLevel(), 0);  // stopped
}

TEST_F(Players, PlayStopRewindAndTheStatusLabel)
{
    Song song;
    ASSERT_TRUE(song.leftMarker.setSeconds(framesToSeconds(44100)));
    ASSERT_TRUE(song.rightMarker.setSeconds(framesToSeconds(88200)));
    ASSERT_TRUE(playSong(&song));
    EXPECT_TRUE(isPlaying());
    EXPECT_EQ(host.status, "Playing...");
    EXPECT_EQ(host.listeners.size(), 1u);
    stopOrRewind();  // playing: stops
    EXPECT_FALSE(isPlaying());
    EXPECT_EQ(host.status, "Stopped");
    EXPECT_EQ(host.stops, 1);
    EXPECT_TRUE(host.listeners.empty());

    // Stopped after the left marker: to the marker, then to 0.
    songSource()->seek(50000);
    stopOrRewind();
    EXPECT_EQ(song.playPosition, 44100);
    EXPECT_EQ(host.times.back(), "00:00:01:00");
    stopOrRewind();
    EXPECT_EQ(song.playPosition, 0);
    EXPECT_EQ(host.times.back(), "00:00:00:00");

    setPlayPosition(&song, 441000);
    EXPECT_EQ(song.playPosition, 441000);
    EXPECT_EQ(host.times.back(), "00:00:10:00");
    EXPECT_DOUBLE_EQ(playerPlayTime(), 10.0);

    setSongLoop(true);
    EXPECT_TRUE(songSource()->isLoop());
    EXPECT_EQ(host.loopButton, 2);
    setSongLoop(false);
    EXPECT_EQ(host.loopButton, 0);
}

TEST_F(Players, CuesStoreAndRecallIncludingTheNinthKey)
{
    Song song;
    ASSERT_TRUE(song.leftMarker.setSeconds(framesToSeconds(1000)));
    ASSERT_TRUE(song.rightMarker.setSeconds(framesToSeconds(2000)));
    setSongSource(&song);
    setPlayPosition(&song, 12345);
    storeOrRecallCue(9, true);
    storeOrRecallCue(5, true);
    setPlayPosition(&song, 0);
    storeOrRecallCue(9, false);
    EXPECT_EQ(song.playPosition, 12345);
    storeOrRecallCue(1, false);  // the left marker
    EXPECT_EQ(song.playPosition, 1000);
    storeOrRecallCue(2, false);  // the right marker
    EXPECT_EQ(song.playPosition, 2000);
    storeOrRecallCue(5, false);
    EXPECT_EQ(song.playPosition, 12345);
    // Storing into 1 lasts only until the next cue key.
    storeOrRecallCue(1, true);
    storeOrRecallCue(1, false);
    EXPECT_EQ(song.playPosition, 1000);
    storeOrRecallCue(10, false);  // no such key
    storeOrRecallCue(-1, true);
    EXPECT_EQ(song.playPosition, 1000);
}

TEST_F(Players, APreviewWhileTheSongPlaysLiesOnItsBeatGrid)
{
    host.tempo = 120.0;  // a beat is 0.5 s
    Song song;
    ASSERT_TRUE(song.view.setLimits(0.0, 4.0));
    RampSample hit(4410, 44100, 1);  // 0.1 s
    ASSERT_TRUE(playSong(&song));
    startPreview(&hit, &song);
    EXPECT_EQ(previewSample(), &hit);
    TimeList* boxes = songSource()->playerMixer().previewBoxes;
    // One box per beat from 0 while before the song's end: 0, 0.5 ... 3.5.
    ASSERT_EQ(boxes->count(), 8);
    int k = 0;
    for (TimedItem* box = boxes->first(); box; box = box->nextInTrack, ++k) {
        double start = -1, end = -1;
        ASSERT_TRUE(box->start.seconds(start));
        ASSERT_TRUE(box->end.seconds(end));
        EXPECT_DOUBLE_EQ(start, 0.5 * k);
        EXPECT_NEAR(end, 0.5 * k + 0.1, 1e-12);
        EXPECT_DOUBLE_EQ(box->speed, 0.1);
    }
    stopPreview();
    EXPECT_EQ(boxes->count(), 0);
    EXPECT_EQ(previewSample(), nullptr);

    // A loop longer than a beat: one box whose repeats fall on the play position.
    RampSample loop(88200, 44100, 2);  // 2 s
    {
        std::scoped_lock guard(RenderLock::instance());
        song.playPosition = secondsToFrames(3.0);
    }
    startPreview(&loop, &song);
    ASSERT_EQ(boxes->count(), 1);
    double start = 0, end = 0;
    ASSERT_TRUE(boxes->first()->start.seconds(start));
    ASSERT_TRUE(boxes->first()->end.seconds(end));
    EXPECT_DOUBLE_EQ(start, -1.0);
    EXPECT_DOUBLE_EQ(end, 4.0);
    stopPreview();
    stopPlayback();
}

TEST_F(Players, APreviewAloneRepeatsOnEveryBeatWithSilenceBetween)
{
    host.tempo = 120.0;
    RampSample hit(4410, 44100, 1);  // 0.1 s; the beat is 22050 frames
    hit.value = [](std::int32_t) { return 1000; };
    PreviewProbe preview(&hit);
    ASSERT_TRUE(preview.isOpen());
    EXPECT_EQ(preview.sampleRate(), 44100u);
    std::vector<std::int16_t> out(2 * 8820 * 6);
    for (int block = 0; block < 6; ++block) {
        // The second part of each block starts inside it, as at a ring's end.
        std::int16_t* at = out.data() + 2 * 8820 * block;
        preview.mix(at, 3000, at + 2 * 3000, 5820);
    }
    for (std::size_t f = 0; f < out.size() / 2; ++f) {
        const bool sounding = f % 22050 < 4410;
        ASSERT_EQ(out[2 * f], sounding ? 1000 : 0) << f;
        ASSERT_EQ(out[2 * f + 1], sounding ? 1000 : 0) << f;
    }
    // The preview reads through the secondary handle: the song player's
    // output thread owns the primary one.
    for (const RampRead& r : hit.reads)
        ASSERT_EQ(r.source, SAMPLE_READ_SECONDARY);

    // A sample of no frames gives silence and never spins.
    RampSample empty(0, 44100, 1);
    PreviewProbe quiet(&empty);
    std::vector<std::int16_t> silence(2 * 8820, 7);
    quiet.mix(silence.data(), 8820, nullptr, 0);
    for (std::int16_t v : silence)
        ASSERT_EQ(v, 0);
}

TEST_F(Players, TheSamplePreviewPlayerComesAndGoes)
{
    RampSample pcm(44100, 22050, 2);
    pcm.kind = SAMPLE_KIND_PCM;
    startPreview(&pcm, nullptr);
    ASSERT_NE(samplePreviewPlayer(), nullptr);
    EXPECT_EQ(previewedSample(), &pcm);
    EXPECT_TRUE(samplePreviewPlayer()->isRunning());
    EXPECT_EQ(samplePreviewPlayer()->sampleRate(), 22050u);
    stopPreview();
    EXPECT_EQ(samplePreviewPlayer(), nullptr);
    EXPECT_EQ(previewedSample(), nullptr);
}

TEST_F(Players, DeletingThePlayersWhilePlayingEndsTheOutputFirst)
{
    Song song;
    ASSERT_TRUE(playSong(&song));
    ASSERT_TRUE(songPlayer()->isRunning());
    deletePlayers();
    EXPECT_EQ(songPlayer(), nullptr);
    EXPECT_TRUE(host.listeners.empty());
}

TEST_F(Players, PlayWhilePlayingPlaysOnWithTheNewSong)
{
    Song first;
    Song second;
    ASSERT_TRUE(playSong(&first));
    ASSERT_TRUE(playSong(&second));
    EXPECT_TRUE(isPlaying());
    EXPECT_EQ(songSource()->song(), &second);
    stopPlayback();
}

TEST_F(Players, AnotherDeviceIsOpenedAndAPlayingPlayerPlaysOn)
{
    Song song;
    ASSERT_TRUE(playSong(&song));
    reopenAudioOutput(1);
    EXPECT_EQ(devices.created.back(), 1);
    EXPECT_EQ(songPlayer()->deviceIndex(), 1);
    EXPECT_TRUE(isPlaying());
    EXPECT_TRUE(songPlayer()->isRunning());
    EXPECT_EQ(playerBufferFrames(), 8820u);
    // An index the list does not have (a stale settings file): the default.
    stopPlayback();
    reopenAudioOutput(7);
    EXPECT_EQ(devices.created.back(), -1);
    EXPECT_EQ(songPlayer()->deviceIndex(), -1);
    EXPECT_FALSE(isPlaying());
    EXPECT_TRUE(songPlayer()->isOpen());
}
