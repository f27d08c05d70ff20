#include "samples/SampleAnalysis.h"

#include "engine/plugins/PluginSystem.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"

#include "AnalysisTestHost.h"
#include "SampleTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sampletest;

class SampleAnalysisThreads : public PoolTest {
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        analyseAddedSamples();
        installSampleAnalysisHost(&analysis);
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        ASSERT_TRUE(pluginSystem().setUp(setup));
    }
    void TearDown() override
    {
        PoolTest::TearDown();  // releases the samples: stops and joins their threads
        pluginSystem().shutDown();
        installSampleAnalysisHost(nullptr);
    }
    // A click track made by sox: `beats` clicks of 10 ms at 1 kHz.
    std::string clickTrack(double bpm, int beats)
    {
        const std::string click = dir.file("click.wav");
        const std::string out = dir.file("clicks" + std::to_string(int(bpm)) + ".wav");
        run("sox -n -r 44100 -c 1 -b 16 " + quoted(click) + " synth 0.01 sine 1000 pad 0 " +
            std::to_string(60.0 / bpm - 0.01));
        run("sox " + quoted(click) + " " + quoted(out) + " repeat " + std::to_string(beats - 1));
        return out;
    }
    Sample* openListed(const std::string& path)
    {
        std::int32_t error = -1;
        UiScope ui(analysis);
        Sample* s = pool.openSample(path, true, &error, false);
        EXPECT_NE(s, nullptr) << path << " error " << error;
        return s;
    }
    static std::int32_t expectedOverview(Sample* s, std::int32_t width)
    {
        return std::max(std::int32_t(width * 10.0 * s->functions.getDuration(s)), width);
    }
    RecordingAnalysisHost analysis;
};

TEST_F(SampleAnalysisThreads, TwentySamplesAtOnceOnlyTheFirstTempoReachesTheSong)
{
    host.width = 347;
    const double tempos[] = {140.0, 90.0, 120.0, 174.0};
    std::vector<std::string> sources;
    for (double bpm : tempos) sources.push_back(clickTrack(bpm, 8));
    std::vector<Sample*> samples;
    for (int i = 0; i < 20; ++i) {
        const std::string path = dir.file("copy" + std::to_string(i) + ".wav");
        std::filesystem::copy_file(sources[std::size_t(i) % sources.size()], path);
        Sample* s = openListed(path);
        ASSERT_NE(s, nullptr);
        samples.push_back(s);
    }
    ASSERT_TRUE(analysis.waitForPosts(20));
    for (Sample* s : samples) {
        // The dispatcher's part on CMD_SAMPLE_ANALYSED: the thread is done.
        ASSERT_NE(s->analysisThread, nullptr);
        ASSERT_TRUE(s->analysisThread->waitForEnd(WAIT_FOREVER));
    }
    EXPECT_EQ(pool.count(), 20);
    {
        std::lock_guard guard(analysis.record);
        ASSERT_EQ(analysis.tempos.size(), 1u);
        EXPECT_NEAR(analysis.tempos[0], 140.0, 0.01);
        EXPECT_EQ(analysis.selected, std::vector<std::string>{"TimeControl"});
        std::vector<Sample*> posted = analysis.posted;
        std::sort(posted.begin(), posted.end());
        std::vector<Sample*> expected = samples;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(posted, expected);
    }
    EXPECT_EQ(analysis.discards.load(), 20);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        Sample* s = samples[i];
        EXPECT_EQ(s->firstTempo, 0);
        EXPECT_TRUE(s->functions.hasTempo(s));
        EXPECT_EQ(s->functions.getBeats(s), 8) << i;
        EXPECT_NEAR(s->functions.getBpm(s), tempos[i % 4], 0.01) << i;
        EXPECT_EQ(s->overviewDone, 1);
        EXPECT_EQ(s->overviewLength, expectedOverview(s, 347)) << i;
    }
}

TEST_F(SampleAnalysisThreads, AddingTheSameSampleTwiceStartsNoSecondThread)
{
    host.width = 64;
    analysis.holdBuilding = true;  // keeps the first thread running
    Sample* s = openListed(clickTrack(120, 8));
    ASSERT_NE(s, nullptr);
    const Thread* first = s->analysisThread.get();
    ASSERT_NE(first, nullptr);
    {
        UiScope ui(analysis);
        EXPECT_TRUE(pool.addSample(s, true));
    }
    EXPECT_EQ(pool.count(), 1);
    EXPECT_EQ(s->analysisThread.get(), first);
    EXPECT_TRUE(pool.releaseSample(s));  // stops the held thread
    std::lock_guard guard(analysis.record);
    EXPECT_TRUE(analysis.posted.empty());
}

TEST_F(SampleAnalysisThreads, ReleasingWhileTheOverviewIsBuiltStopsTheThread)
{
    host.width = 640;
    analysis.holdBuilding = true;
    Sample* s = openListed(clickTrack(120, 16));
    ASSERT_NE(s, nullptr);
    while (!analysis.building) std::this_thread::yield();
    // Stops at once: the overview is never marked done and nothing is posted.
    EXPECT_TRUE(pool.releaseSample(s));
    EXPECT_EQ(pool.count(), 0);
    std::lock_guard guard(analysis.record);
    EXPECT_TRUE(analysis.posted.empty());
    EXPECT_EQ(analysis.discards.load(), 0);
}

TEST_F(SampleAnalysisThreads, AnMp3SampleIsAnalysedOnceItsFrameIndexExists)
{
    host.width = 100;
    // 30 s of stereo: too long to be decoded into memory, so it stays an MP3
    // read through its frame index.
    const std::string mono = clickTrack(120, 60);
    const std::string stereo = dir.file("stereo.wav");
    const std::string mp3 = dir.file("clicks.mp3");
    run("sox " + quoted(mono) + " -c 2 " + quoted(stereo));
    run("lame --quiet -b 128 " + quoted(stereo) + " " + quoted(mp3));
    Sample* s = openListed(mp3);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->kind, SAMPLE_KIND_MP3);
    ASSERT_TRUE(analysis.waitForPosts(1));
    ASSERT_TRUE(s->analysisThread->waitForEnd(WAIT_FOREVER));
    EXPECT_TRUE(s->functions.hasTempo(s));
    // The encoder's delay and padding lengthen the file by a fraction of a beat.
    EXPECT_EQ(s->functions.getBeats(s), 60);
    EXPECT_NEAR(s->functions.getBpm(s), 120.0, 1.0);
    EXPECT_EQ(s->overviewDone, 1);
    // The overview was sized at opening, from the decoder's estimate of the length.
    EXPECT_GE(s->overviewLength, expectedOverview(s, 100));
    EXPECT_LE(s->overviewLength, expectedOverview(s, 100) * 11 / 10);
}

// While the analysis of a long MP3 waits for its frame index, another sound
// opens and closes at once: that wait holds up no other open.
TEST_F(SampleAnalysisThreads, ASoundOpensWhileALongMp3sAnalysisWaitsForItsIndex)
{
    run("sox -n -r 44100 -c 2 -b 16 " + quoted(dir.file("one.wav")) + " synth 1.0 whitenoise vol 0.5");
    // Without an Info tag, so that the decoder estimates the joined file's
    // length from its size rather than from the first copy's tag.
    run("lame --quiet -t -b 128 " + quoted(dir.file("one.wav")) + " " + quoted(dir.file("one.mp3")));
    // Ten minutes of frames: 600 copies of the one-second file, one after the other.
    const Bytes one = readFile(dir.file("one.mp3"));
    Bytes many;
    for (int i = 0; i < 600; ++i) many.insert(many.end(), one.begin(), one.end());
    writeFile(dir.file("long.mp3"), many);
    Sample* big = openListed(dir.file("long.mp3"));
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(big->kind, SAMPLE_KIND_MP3);
    ASSERT_TRUE(big->analysisThread);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // its analysis waits for the index by now

    Sample* small = openListed(dir.file("one.mp3"));
    ASSERT_NE(small, nullptr);
    EXPECT_GE(small->functions.getFrameCount(small), 44100);
    EXPECT_TRUE(pool.releaseSample(small));
    EXPECT_FALSE(Sample::isReadable(big)) << "the long index is still being built";
    ASSERT_TRUE(big->analysisThread->waitForEnd(WAIT_FOREVER));
    EXPECT_TRUE(Sample::isReadable(big));
}

TEST_F(SampleAnalysisThreads, AReleaseUnderTheUiLockDoesNotWaitForTheTempoTransfer)
{
    host.width = 64;
    UiScope ui(analysis);  // held as by the command that releases the sample
    Sample* s = openListed(clickTrack(120, 8));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->firstTempo, 1);
    // The thread has its tempo and wants the lock for the transfer.
    while (!analysis.lockWanted) std::this_thread::yield();
    EXPECT_TRUE(pool.releaseSample(s));
    std::lock_guard guard(analysis.record);
    EXPECT_TRUE(analysis.tempos.empty());
    EXPECT_TRUE(analysis.posted.empty());
}

std::atomic<std::int64_t> framesRead{0};

// The sample's own read, counting the frames asked for.
std::int32_t countingRead(void* sample, std::int32_t start, std::int32_t end, SampleReadRequest* request)
{
    framesRead += end - start;
    return Sample::readFrames(sample, start, end, request);
}

// Xing (or Info) tag of an MP3's first frame: its frame count, when the tag
// has one, set to `frames`. False when there is no such field.
bool setXingFrames(Bytes& mp3, std::uint32_t frames)
{
    for (const char* tag : {"Xing", "Info"})
        for (std::size_t i = 4; i + 12 <= 64 && i + 12 <= mp3.size(); ++i)
            if (std::equal(tag, tag + 4, mp3.begin() + std::ptrdiff_t(i))) {
                if ((mp3[i + 7] & 1) == 0) return false;
                putBe32(mp3, i + 8, frames);
                return true;
            }
    return false;
}

TEST_F(SampleAnalysisThreads, AnMp3WhoseHeaderOverstatesItsLengthGetsTheOverviewOfItsFrames)
{
    // 0.7 s of sox audio made an MP3 by lame, its Xing frame count then set
    // to 0xffffffff: opened before its index exists, it reports a length of
    // hours. Once the index gives the exact frames, the overview is sized by
    // them, and building it reads no more frames than that many points.
    host.width = 640;
    const std::string wav = dir.file("short.wav");
    run("sox -n -r 44100 -c 2 -b 16 " + quoted(wav) + " synth 0.7 sine 330 vol 0.5");
    run("lame --quiet -V 2 " + quoted(wav) + " " + quoted(dir.file("short.mp3")));
    Bytes mp3 = readFile(dir.file("short.mp3"));
    ASSERT_TRUE(setXingFrames(mp3, 0xFFFFFFFFu));
    pool.setAnalysisStart([](SamplePool& p, Sample& sample, bool async) {
        sample.functions.readFrames = &countingRead;
        return startSampleAnalysis(p, sample, async);
    });
    // The index races the open: some opens see the estimate, some the exact length.
    int estimated = 0;
    for (int round = 0; round < 12; ++round) {
        const std::string name = dir.file("overstated" + std::to_string(round) + ".mp3");
        writeFile(name, mp3);
        framesRead = 0;
        Sample* s = openListed(name);
        ASSERT_NE(s, nullptr);
        if (s->kind == SAMPLE_KIND_MP3) ++estimated;  // read block by block: the estimate was too long for memory
        if (s->analysisThread) {
            ASSERT_TRUE(s->analysisThread->waitForEnd(WAIT_FOREVER));
        }
        const std::int32_t frames = s->functions.getFrameCount(s);
        ASSERT_GT(frames, 30000);
        ASSERT_LT(frames, 36000) << "the exact length, round " << round;
        EXPECT_EQ(s->overviewDone, 1);
        EXPECT_EQ(s->overviewLength, expectedOverview(s, 640)) << "round " << round;
        EXPECT_LE(s->overviewLength, frames);
        // The tempo detection reads each frame at most a few times; the
        // overview one frame per point.
        EXPECT_LE(framesRead.load(), std::int64_t(8) * frames) << "round " << round;
        EXPECT_TRUE(pool.releaseSample(s));
    }
    std::printf("%d of 12 opens saw the estimated length\n", estimated);
}

}  // namespace
