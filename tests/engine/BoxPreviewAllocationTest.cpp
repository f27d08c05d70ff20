// The box preview allocates nothing per block: a real-time effect's preview
// with its lead-in, and a tool's looping range through the box's chain on
// the mono and stereo paths, rendered while every operator new of the
// process is counted.

#include "engine/BoxPreviewPlayer.h"
#include "engine/BoxPreviewSource.h"
#include "engine/BoxPreviewState.h"
#include "engine/RenderLock.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

#include "core/SampleBox.h"
#include "NullDevices.h"
#include "RampSample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

std::int32_t initTool(EffectRecord* r)
{
    std::strcpy(r->name, "Tool");
    r->transportAlways = 1;
    r->previewRange = [](double* start, double* end, std::uint32_t* effectsOn) {
        *start = 0.25;
        *end = 0.75;
        *effectsOn = 1;
    };
    return 1;
}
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

TEST(BoxPreviewAllocation, APreviewBlockAllocatesNothing)
{
    NullDevices devices;
    PluginSetup setup;
    setup.pluginFolder = "/nonexistent";
    setup.effects[14] = initTool;
    ASSERT_TRUE(pluginSystem().setUp(setup));
    {
        EffectRecord* echo = pluginSystem().findEffectByName("Echo");
        EffectRecord* tool = pluginSystem().findEffectByName("Tool");
        ASSERT_TRUE(echo && tool);
        if (echo->open)
            echo->open();
        RampSample mono(44100, 22050, 1);
        mono.logReads = false;
        RampSample stereo(88200, 44100, 2);
        stereo.logReads = false;

        BoxPreviewSource source(8820);
        BoxPreviewPlayer player(0, &source);
        source.setStream(&player);
        for (Sample* sample : {static_cast<Sample*>(&stereo), static_cast<Sample*>(&mono)}) {
            SampleBox box;
            box.sample = sample;
            box.speed = 1.5;
            ASSERT_TRUE(box.start.setSeconds(0.0));
            ASSERT_TRUE(box.end.setSeconds(1.0));
            ASSERT_NE(createEffectInstance(echo, &box.effectChain), nullptr);
            ASSERT_TRUE(setEffectInstanceActive(box.effectChain, true));
            for (EffectRecord* effect : {echo, tool}) {
                pluginSystem().setCurrentEffect(effect);
                effect->object = &box;
                boxPreviewState().previewRangeFn.store(effect == echo ? realTimePreviewRange
                                                                      : effect->previewRange);
                source.setLoop(effect == tool);
                std::scoped_lock guard(RenderLock::instance());
                source.readRange();
                source.seek(source.markerSamples(0));
                source.render(4410);  // first use of everything
                allocations.store(0);
                counting.store(true);
                for (int block = 0; block < 30; ++block)
                    source.render(4410);
                counting.store(false);
                EXPECT_EQ(allocations.load(), 0) << effect->name;
                effect->object = nullptr;
            }
            destroyEffectList(&box.effectChain);
        }
        pluginSystem().setCurrentEffect(nullptr);
        boxPreviewState().previewRangeFn.store(nullptr);
        source.setStream(nullptr);
    }
    pluginSystem().shutDown();
}
