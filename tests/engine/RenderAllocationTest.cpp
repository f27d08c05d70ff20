// The song path allocates nothing per block: 16 tracks of boxes with box and
// track chains, loop wraps that queue markers on a stream, preview boxes and
// the level pass, rendered while every operator new of the process is counted.

#include "engine/FrameTime.h"
#include "engine/PlaybackStream.h"
#include "engine/SongSource.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/TimeList.h"
#include "NullDevices.h"
#include "RampSample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement operators below pair malloc with free themselves; the
// compiler cannot see that across the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Memory the sanitizer's runtime allocated before these operators took over
// is freed through them: not a mismatch of the program's own.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t n)
{
    if (counting.load())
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

TEST(RenderAllocation, TheSongPathAllocatesNothingPerBlock)
{
    NullDevices devices;
    PluginSetup setup;
    setup.pluginFolder = "/nonexistent";
    ASSERT_TRUE(pluginSystem().setUp(setup));
    {
        EffectRecord* volume = pluginSystem().findEffectByName("Volume / Panning");
        EffectRecord* echo = pluginSystem().findEffectByName("Echo");
        ASSERT_TRUE(volume && echo);
        if (volume->open)
            volume->open();
        if (echo->open)
            echo->open();

        Song song;
        song.loopOn = true;
        ASSERT_TRUE(song.leftMarker.setSeconds(1.0));
        ASSERT_TRUE(song.rightMarker.setSeconds(3.0));
        RampSample mono(44100, 22050, 1);
        mono.logReads = false;
        RampSample stereo(88200, 44100, 2);
        stereo.logReads = false;
        for (int t = 0; t < 16; ++t) {
            for (int b = 0; b < 8; ++b) {
                auto* box = new SampleBox;
                box->sample = t % 2 ? &mono : &stereo;
                box->speed = t % 3 ? 2.0 : 1.0;
                ASSERT_TRUE(box->start.setSeconds(0.5 * b));
                ASSERT_TRUE(box->end.setSeconds(0.5 * b + 0.7));
                ASSERT_TRUE(song.tracks[std::size_t(t)].insert(box));
                ASSERT_NE(createEffectInstance(volume, &box->effectChain), nullptr);
                ASSERT_TRUE(setEffectInstanceActive(box->effectChain, true));
            }
            ASSERT_NE(createEffectInstance(echo, &song.tracks[std::size_t(t)].effectChain), nullptr);
            ASSERT_TRUE(setEffectInstanceActive(song.tracks[std::size_t(t)].effectChain, true));
        }

        SongSource source(8820);
        PlaybackStream stream(8820, &source);
        source.setStream(&stream);
        source.attach(&song);
        auto* preview = new SampleBox;
        preview->sample = &mono;
        preview->speed = 1.0;
        ASSERT_TRUE(preview->start.setSeconds(0.0));
        ASSERT_TRUE(preview->end.setSeconds(10.0));
        ASSERT_TRUE(source.playerMixer().previewBoxes->insert(preview));
        std::array<std::atomic<std::uint8_t>, PlaybackStream::LEVEL_SLOTS> left{}, right{};

        source.setPosition(0);
        source.render(8820);  // first use of everything
        allocations.store(0);
        counting.store(true);
        std::uint32_t written = 0;
        for (int block = 0; block < 40; ++block) {
            source.render(8820);
            PlaybackStream::recordLevels(left, right, written, *source.buffer());
            written += 8820;
        }
        counting.store(false);
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_EQ(stream.queuedMarkers(), 3);  // the loop wrapped at 3, 5 and 7 s

        for (Track& track : song.tracks) {
            for (TimedItem* box = track.first(); box; box = box->nextInTrack)
                destroyEffectList(&box->effectChain);
            destroyEffectList(&track.effectChain);
        }
    }
    pluginSystem().shutDown();
}
