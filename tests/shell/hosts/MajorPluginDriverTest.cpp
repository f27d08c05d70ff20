// An external editor, built as a plain C library, drives the host through
// its service table: it adds a box where a sample is dropped, pitches it,
// finds its Volume / Panning instance and runs audio through it. The song it
// leaves and the audio the renderer makes of it are checked here.
#include "shell/SongEditFixture.h"

#include "engine/RampSample.h"
#include "engine/SongRenderer.h"
#include "shell/plugins/DriverTime.h"
#include "shell/hosts/MajorHostServices.h"
#include "shell/controls/SkinControl.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace {

namespace fs = std::filesystem;

// The C record an external editor builds times in is the host's own type.
static_assert(sizeof(DriverTime) == sizeof(MusicalTime));
static_assert(offsetof(DriverTime, tempoValid) == offsetof(MusicalTime, tempoValid));
static_assert(offsetof(DriverTime, secondsValue) == offsetof(MusicalTime, secondsValue));
static_assert(offsetof(DriverTime, wholeBeats) == offsetof(MusicalTime, wholeBeats));
static_assert(offsetof(DriverTime, denominator) == offsetof(MusicalTime, denominator));
static_assert(offsetof(DriverTime, secondsValid) == offsetof(MusicalTime, secondsValid));
static_assert(offsetof(DriverTime, beatValid) == offsetof(MusicalTime, beatValid));
static_assert(offsetof(DriverTime, anchoredInSeconds) == offsetof(MusicalTime, anchoredInSeconds));

constexpr std::int32_t RAMP_FRAMES = 20000;

class MajorPluginDriver : public songedit::SongEditFixture {
protected:
    void addPlugins(const fs::path& pluginFolder) override
    {
        fs::copy_file(fs::path(MARVANE_TEST_BINARY_DIR) / "shell" / "plugins" / "host_driver.so",
                      pluginFolder / "host_driver.so");
    }

    void SetUp() override
    {
        SongEditFixture::SetUp();
        pluginSystem().activateMajorPlugin("Host Driver");
        driver = pluginSystem().currentMajor();
        ASSERT_NE(driver, nullptr);
        ASSERT_STREQ(driver->name, "Host Driver");
        ti.currentSong = &song;
        ASSERT_DOUBLE_EQ(song.setBpm(120.0), 120.0);
        song.gainQ15 = 32768;
    }

    // A click on a main control as the command handling passes it on.
    void command(std::int32_t id)
    {
        SkinControl control;
        control.id = id;
        notifyMajorPlugin(&control, 0, nullptr, 0, 0, 3);
    }

    std::string report() { return driver->statusText(2, 0, 0)->text; }

    MajorPluginRecord* driver = nullptr;
    RampSample ramp{RAMP_FRAMES, 44100, 1};
};

TEST_F(MajorPluginDriver, AddsPitchesAndSetsTheVolumeOfABox)
{
    // Every slot but the drawing ones is filled before the editor's init.
    const auto* slots = reinterpret_cast<const HostFn*>(&driver->host);
    for (std::size_t i = 0; i < sizeof(HostServiceTable) / sizeof(HostFn); ++i) {
        if (i != 12 && (i < 17 || i > 20)) {
            EXPECT_NE(slots[i], nullptr) << "slot " << i;
        }
    }

    driver->dropOnTray(&ramp, 100, 200);
    EXPECT_EQ(report(), "added 1");
    ASSERT_EQ(song.tracks[3].count(), 1);
    auto* box = static_cast<SampleBox*>(song.tracks[3].first());
    EXPECT_DOUBLE_EQ(startOf(box), 2.0);  // beat 4 at 120 BPM
    const double duration = double(RAMP_FRAMES) / 44100.0;
    EXPECT_NEAR(endOf(box) - startOf(box), duration, 1e-9);

    command(16);
    EXPECT_EQ(report(), "pitch 12.00 stretch 12.00");
    EXPECT_FLOAT_EQ(box->pitch, 12.0f);
    EXPECT_NEAR(box->speed, duration / 2.0, 1e-12);
    EXPECT_NEAR(endOf(box) - startOf(box), duration / 2.0, 1e-9);

    command(1000);
    // 40000 through 25 % at the centre.
    EXPECT_EQ(report(), "same 1 on 1 volume 25.0 pan 0.0 audio 10000 10000");
    ASSERT_NE(box->effectChain, nullptr);
    EXPECT_STREQ(box->effectChain->effect->name, "Volume / Panning");
    EXPECT_EQ(box->effectChain->next, nullptr);
    EXPECT_EQ(box->effectChain->active, 1);
    EXPECT_FLOAT_EQ(box->effectChain->envelopes[0].value, 25.0f);

    // The host refuses to delete a track as a box.
    command(1001);
    EXPECT_EQ(report(), "track 1");
    EXPECT_EQ(song.tracks[3].count(), 1);

    // The song as the players hear it: silence, then the ramp at twice its
    // speed and a quarter of its level for half its length, then silence.
    const std::int64_t boxStart = 88200;
    const std::int32_t boxFrames = RAMP_FRAMES / 2;
    SongRenderer renderer(std::uint32_t(boxFrames + 200), &song);
    renderer.setPosition(boxStart - 100);
    renderer.mixTracks(boxStart - 100, 0, boxFrames + 200, AUDIO_BLOCK_OFFLINE);
    ASSERT_EQ(renderer.frames, std::uint32_t(boxFrames + 200));
    const auto* out = static_cast<const std::int32_t*>(renderer.data);
    for (std::int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(out[2 * i], 0) << i;
    for (std::int32_t j = 0; j < boxFrames; ++j) {
        const std::int32_t left = out[2 * (100 + j)];
        ASSERT_NEAR(left, 0.25 * (2.0 * j + 1.0), 1.0) << j;
        ASSERT_EQ(out[2 * (100 + j) + 1], left) << j;
    }
    for (std::int32_t i = 100 + boxFrames + 2; i < boxFrames + 200; ++i)
        ASSERT_EQ(out[2 * i], 0) << i;
}

TEST_F(MajorPluginDriver, EventsGoNowhereWithoutTheEditor)
{
    driver->dropOnTray(&ramp, 0, 0);
    pluginSystem().activateMajorPlugin("Song Editor");
    ti.currentSong = &song;
    command(16);
    EXPECT_EQ(report(), "added 1");
    EXPECT_FLOAT_EQ(static_cast<SampleBox*>(song.tracks[3].first())->pitch, 0.0f);
}

}  // namespace
