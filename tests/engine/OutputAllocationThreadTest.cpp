// The output threads allocate nothing once they run: every operator new made
// on an output thread after its prefill is counted while the song player's
// stream (fill loop, naps, cursor queries, a 16-track song with box and
// track chains, loop-wrap markers, preview boxes, levels, the soft-clipped
// conversion) and the sample preview player (reads of a sox-made sound, the
// silence up to the beat) keep their rings filled on a null device. The
// test thread moves the device clock one chunk at a time and reads the play
// time and the levels meanwhile, as the UI and the refresh timer do.

#include "engine/FrameTime.h"
#include "engine/PlaybackStream.h"
#include "engine/SamplePreviewPlayer.h"
#include "engine/SongSource.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/TimeList.h"
#include "platform/ProgramFolder.h"
#include "samples/Sample.h"
#include "samples/SamplePool.h"
#include "NullDevices.h"
#include "RampSample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <thread>

// The replacement operators below pair malloc with free themselves; the
// compiler cannot see that across the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Memory the sanitizer's runtime allocated before these operators took over
// is freed through them: not a mismatch of the program's own.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

namespace {
// Set by the probes' mix on the output thread that runs it.
thread_local bool onOutputThread = false;
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n)
{
    if (onOutputThread && counting.load())
        allocations.fetch_add(1);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Polls with a generous bound: the output thread wakes on the wall clock.
bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 6000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Microseconds after which the null cursor (which truncates) has played `frames`.
std::uint64_t microsFor(std::int64_t frames, std::uint32_t rate)
{
    return (std::uint64_t(frames) * 1000000u + rate - 1) / rate;
}

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "marvane-outalloc-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            path = made;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

class ProbeStream : public PlaybackStream {
public:
    using PlaybackStream::PlaybackStream;
    ~ProbeStream() override { stop(); }
    std::atomic<int> mixes{0};

protected:
    void mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2) override
    {
        onOutputThread = true;
        PlaybackStream::mix(part1, frames1, part2, frames2);
        mixes.fetch_add(1);
    }
};

class ProbePreview : public SamplePreviewPlayer {
public:
    using SamplePreviewPlayer::SamplePreviewPlayer;
    ~ProbePreview() override { stop(); }
    std::atomic<int> mixes{0};

protected:
    void mix(void* part1, std::uint32_t frames1, void* part2, std::uint32_t frames2) override
    {
        onOutputThread = true;
        SamplePreviewPlayer::mix(part1, frames1, part2, frames2);
        mixes.fetch_add(1);
    }
};

// Lets the output run `wakeUps` fills after its prefill, one chunk of
// device time each, calling `meanwhile` between them; counts what the
// output thread allocates from the end of the prefill on.
void runCounted(NullDevices& devices, DirectSoundOutput& output, const std::atomic<int>& mixes, int wakeUps,
                const std::function<void()>& meanwhile)
{
    const std::int64_t chunk = output.chunkFrames();
    const std::uint32_t rate = output.sampleRate();
    ASSERT_TRUE(eventually([&] { return mixes.load() >= 3 && devices.ring()->isPlaying(); }));
    allocations.store(0);
    counting.store(true);
    for (int k = 0; k < wakeUps; ++k) {
        // One more chunk played: fewer than two lie ahead, one is written.
        devices.clock.set(microsFor((k + 1) * chunk + 1, rate));
        ASSERT_TRUE(eventually([&] { return output.writtenFrames() >= (k + 4) * chunk; })) << "wake-up " << k;
        meanwhile();
    }
    counting.store(false);
}

}  // namespace

TEST(OutputAllocationThread, TheOutputThreadsAllocateNothingWhileTheyPlay)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    setProgramFolder(dir.path);
    NullDevices devices;
    PluginSetup setup;
    setup.pluginFolder = dir.path + "/none";
    ASSERT_TRUE(pluginSystem().setUp(setup));
    {
        SamplePool pool;
        ASSERT_TRUE(pool.init());
        const std::string tone = dir.path + "/tone.wav";
        ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 " + tone + " synth 0.3 sine 440 gain -6 2>/dev/null").c_str()), 0);
        std::int32_t error = 0;
        Sample* pcm = pool.openSample(tone, false, &error, false);
        ASSERT_NE(pcm, nullptr);

        EffectRecord* volume = pluginSystem().findEffectByName("Volume / Panning");
        EffectRecord* echo = pluginSystem().findEffectByName("Echo");
        ASSERT_TRUE(volume && echo);
        if (volume->open)
            volume->open();
        if (echo->open)
            echo->open();

        {
            Song song;
            song.loopOn = true;
            ASSERT_TRUE(song.leftMarker.setSeconds(0.5));
            ASSERT_TRUE(song.rightMarker.setSeconds(1.7));
            RampSample mono(44100, 22050, 1);
            mono.logReads = false;
            for (int t = 0; t < 16; ++t) {
                for (int b = 0; b < 8; ++b) {
                    auto* box = new SampleBox;
                    box->sample = t == 0 ? pcm : &mono;
                    box->speed = t % 3 ? 0.6 : 0.3;
                    ASSERT_TRUE(box->start.setSeconds(0.25 * b));
                    ASSERT_TRUE(box->end.setSeconds(0.25 * b + 0.4));
                    ASSERT_TRUE(song.tracks[std::size_t(t)].insert(box));
                    ASSERT_NE(createEffectInstance(volume, &box->effectChain), nullptr);
                    ASSERT_TRUE(setEffectInstanceActive(box->effectChain, true));
                }
                ASSERT_NE(createEffectInstance(echo, &song.tracks[std::size_t(t)].effectChain), nullptr);
                ASSERT_TRUE(setEffectInstanceActive(song.tracks[std::size_t(t)].effectChain, true));
            }

            SongSource source(4410);
            ProbeStream stream(4410, &source);
            ASSERT_TRUE(stream.isOpen());
            source.setStream(&stream);
            source.attach(&song);
            auto* preview = new SampleBox;
            preview->sample = &mono;
            preview->speed = 1.0;
            ASSERT_TRUE(preview->start.setSeconds(0.0));
            ASSERT_TRUE(preview->end.setSeconds(10.0));
            ASSERT_TRUE(source.playerMixer().previewBoxes->insert(preview));

            devices.clock.set(0);
            ASSERT_TRUE(stream.start());
            double lastTime = 0.0;
            std::uint16_t lastLevel = 0;
            runCounted(devices, stream, stream.mixes, 30, [&] {
                lastTime = stream.playTime();
                lastLevel = stream.level();
            });
            EXPECT_EQ(allocations.load(), 0);
            // 132301 frames heard from 0: the loop [22050, 74970) wrapped
            // at stream frames 74970 and 127890, so the song is 4411 frames
            // past the loop start.
            EXPECT_DOUBLE_EQ(lastTime, framesToSeconds(22050 + 4411));
            EXPECT_NE(lastLevel, 0);
            stream.stop();

            for (Track& track : song.tracks) {
                for (TimedItem* box = track.first(); box; box = box->nextInTrack)
                    destroyEffectList(&box->effectChain);
                destroyEffectList(&track.effectChain);
            }
        }

        {
            // A 0.3 s sound repeated every beat (0.48 s at 125 BPM), read
            // through its secondary handle.
            ProbePreview preview(pcm);
            ASSERT_TRUE(preview.isOpen());
            devices.clock.set(0);
            preview.start();
            ASSERT_TRUE(preview.isRunning());
            runCounted(devices, preview, preview.mixes, 12, [] {});
            EXPECT_EQ(allocations.load(), 0);
            preview.stop();
        }
        (void)pool.deleteIfUnlisted(pcm);
        pool.shutdown();
    }
    pluginSystem().shutDown();
    setProgramFolder("");
}
