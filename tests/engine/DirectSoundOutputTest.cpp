// The output's tables and its open/start/stop/volume rules on null devices.

#include "engine/DirectSoundOutput.h"

#include "NullDevices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(DirectSoundOutput, VolumeCurveTable)
{
    struct Case {
        std::int32_t volume, attenuation;
    };
    const Case cases[] = {{-10000, -10000}, {-5000, -427}, {-1000, -17}, {0, 0}, {-20000, -10000}, {500, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DirectSoundOutput::volumeCurve(c.volume), c.attenuation) << c.volume;
    EXPECT_EQ(DirectSoundOutput::inverseVolumeCurve(0), 0);
    EXPECT_EQ(DirectSoundOutput::inverseVolumeCurve(-10000), -10000);
    // Both directions are monotonic; the inverse of a table value lands on
    // its side of the curve's truncation.
    std::int32_t previous = -10000;
    for (std::int32_t a = -10000; a <= 0; a += 50) {
        const std::int32_t v = DirectSoundOutput::inverseVolumeCurve(a);
        EXPECT_GE(v, previous) << a;
        previous = v;
    }
    EXPECT_NEAR(DirectSoundOutput::inverseVolumeCurve(-427), -5000, 5);
}

TEST(DirectSoundOutput, RingSizeTable)
{
    struct Case {
        std::uint32_t chunk, ring;
    };
    const Case cases[] = {{8820, 65536}, {4410, 32768}, {8192, 32768}, {8193, 65536}, {64, 256}, {32768, 131072}};
    for (const Case& c : cases)
        EXPECT_EQ(DirectSoundOutput::ringFramesFor(c.chunk), c.ring) << c.chunk;

    NullDevices devices;
    struct OpenCase {
        std::uint32_t chunkAsked, chunk, ring;
    };
    const OpenCase opens[] = {
        {0, 4410, 32768}, {8820, 8820, 65536}, {4410, 4410, 32768}, {1, 64, 256}, {1000000, 32768, 131072},
    };
    for (const OpenCase& c : opens) {
        DirectSoundOutput out(true);
        ASSERT_TRUE(out.open(c.chunkAsked, 2, 44100, 16, -1, 0)) << c.chunkAsked;
        EXPECT_EQ(out.chunkFrames(), c.chunk) << c.chunkAsked;
        EXPECT_EQ(out.ringFrames(), c.ring) << c.chunkAsked;
        EXPECT_EQ(devices.ring()->sizeBytes(), c.ring * 4) << c.chunkAsked;
    }
}

TEST(DirectSoundOutput, DevicesAreListedAndAnIndexOutsideTheListMeansTheDefault)
{
    NullDevices devices;
    DirectSoundOutput out(true);
    ASSERT_EQ(out.devices().size(), 2u);
    EXPECT_EQ(out.devices()[1].description, "Second output");
    ASSERT_EQ(devices.created, (std::vector<std::int32_t>{-1}));
    EXPECT_EQ(out.deviceIndex(), -1);

    // -1 keeps the device in use.
    ASSERT_TRUE(out.open(4410, 2, 44100, 16, -1, 0));
    EXPECT_EQ(devices.created.size(), 1u);
    // Another index makes that device; -1 again keeps it.
    ASSERT_TRUE(out.open(4410, 2, 44100, 16, 1, 0));
    EXPECT_EQ(devices.created.back(), 1);
    EXPECT_EQ(out.deviceIndex(), 1);
    ASSERT_TRUE(out.open(4410, 2, 44100, 16, -1, 0));
    EXPECT_EQ(devices.created.size(), 2u);
    EXPECT_EQ(out.deviceIndex(), 1);
    // Indexes the list does not have (a stale settings file) mean the default.
    for (std::int32_t bad : {2, 99, -2, -1000}) {
        ASSERT_TRUE(out.open(4410, 2, 44100, 16, bad, 0)) << bad;
        EXPECT_EQ(out.deviceIndex(), -1) << bad;
        EXPECT_EQ(devices.created.back(), -1) << bad;
    }

    devices.list.clear();
    EXPECT_FALSE(out.refreshDevices(true));
    EXPECT_TRUE(out.devices().empty());
    devices.list = {{"Only", "null"}};
    EXPECT_TRUE(out.refreshDevices(false));
    EXPECT_EQ(out.devices().size(), 1u);
}

TEST(DirectSoundOutput, ClosedAndStoppedOutputsIgnoreStartStopAndVolume)
{
    NullDevices devices;
    devices.failCreate = true;
    DirectSoundOutput out(true);
    EXPECT_FALSE(out.open(4410, 2, 44100, 16, -1, 0));
    EXPECT_FALSE(out.isOpen());
    out.start();
    EXPECT_FALSE(out.isRunning());
    out.stop();
    setOutputVolume(-300);
    EXPECT_FALSE(out.setVolume(-5000));
    EXPECT_EQ(outputVolume(), -300);
    EXPECT_EQ(out.playedSamples(), 0);
    setOutputVolume(0);
}

TEST(DirectSoundOutput, VolumeGoesThroughTheCurveAndDoesNotCreep)
{
    NullDevices devices;
    setOutputVolume(-5000);
    {
        DirectSoundOutput out(true);
        ASSERT_TRUE(out.open(4410, 2, 44100, 16, -1, 0));
        // Not running: stored, applied at the next start.
        EXPECT_TRUE(out.setVolume(-1000));
        EXPECT_EQ(outputVolume(), -1000);
        out.start();
        std::int32_t a = 1;
        ASSERT_TRUE(devices.ring()->volume(&a));
        EXPECT_EQ(a, -17);
        EXPECT_TRUE(out.setVolume(-5000));
        ASSERT_TRUE(devices.ring()->volume(&a));
        EXPECT_EQ(a, -427);
        EXPECT_TRUE(out.setVolume(-10000));
        ASSERT_TRUE(devices.ring()->volume(&a));
        EXPECT_EQ(a, -10000);
        EXPECT_TRUE(out.setVolume(-5000));
        out.stop();
    }
    // Outputs made, started and destroyed one after another (previews)
    // leave the program volume where the user put it.
    for (int i = 0; i < 5; ++i) {
        DirectSoundOutput out(true);
        ASSERT_TRUE(out.open(4410, 2, 44100, 16, -1, 0));
        out.start();
    }
    EXPECT_EQ(outputVolume(), -5000);

    // A device value changed behind the program's back is read back.
    {
        DirectSoundOutput out(true);
        ASSERT_TRUE(out.open(4410, 2, 44100, 16, -1, 0));
        out.start();
        EXPECT_TRUE(devices.ring()->setVolume(-17));
    }
    EXPECT_NEAR(outputVolume(), -1000, 30);
    setOutputVolume(0);
}

TEST(DirectSoundOutput, StartClearsTheRingAndTheCounters)
{
    NullDevices devices;
    DirectSoundOutput out(true);
    ASSERT_TRUE(out.open(4410, 2, 44100, 16, -1, 0));
    out.start();
    // The thread plays the ring once it has prefilled it.
    for (int i = 0; i < 6000 && !devices.ring()->isPlaying(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(devices.ring()->isPlaying());
    devices.clock.advance(50000);
    EXPECT_EQ(out.playedSamples(), 2205);
    // A second start while running neither clears nor restarts anything;
    // a second stop does nothing.
    out.start();
    EXPECT_TRUE(out.isRunning());
    EXPECT_EQ(out.playedSamples(), 2205);
    out.stop();
    EXPECT_FALSE(out.isRunning());
    out.stop();
    EXPECT_EQ(out.writtenFrames(), 3 * 4410);
    devices.clock.advance(50000);
    out.start();
    // The cursor starts again at 0 and nothing counts as played yet.
    EXPECT_EQ(out.playedSamples(), 0);
    out.stop();
    for (std::uint8_t b : devices.ring()->bytes())
        ASSERT_EQ(b, 0);  // the base mix writes nothing over the cleared ring
}
