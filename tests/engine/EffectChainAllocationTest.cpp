// A chain run allocates nothing: every operator new during processBoxEffects
// is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "engine/RenderLock.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

namespace {
// Replaces the global allocation functions so that each operator new adds one to a shared counter,
// then compares that counter before and after ten chain runs. The array forms forward to the
// single-object forms, so an array allocation counts once. The test registers one in-process
// effect, builds a chain of three active instances with automation points, and takes its first
// reading only when all of that exists.
std::atomic<long> allocations{0};
}

// The replacements below pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may answer a request for zero bytes with null, which would look like exhausted memory
    // here, so such a request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

ControlRecord knob{};

int32_t initPass(EffectRecord* r) {
    std::strcpy(r->name, "Pass");
    knob = ControlRecord{};
    knob.type = CONTROL_KNOB;
    knob.maxValue = 1.0f;
    r->controls = &knob;
    r->realTime = 1;
    r->process = [](ProcessBlock* b) { b->out[0] = static_cast<int32_t>(b->knobValues[0][0]); };
    return 1;
}

TEST(EffectChainAllocationTest, ChainRunsAllocateNothing) {
    PluginSetup setup;
    setup.pluginFolder = "/nonexistent";
    setup.effects = {};
    setup.effects[0] = initPass;
    ASSERT_TRUE(pluginSystem().setUp(setup));
    EffectInstance* chain = nullptr;
    for (int i = 0; i < 3; ++i) {
        EffectInstance* instance = createEffectInstance(findEffectByName("Pass"), &chain);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setEffectInstanceActive(instance, true));
        // Five points at 0 to 0.04 s give the knob a real envelope to sample instead of a lone
        // header value. The first block, 4410 frames at 44100 Hz, lasts 0.1 s and spans them all.
        for (int p = 0; p < 5; ++p) ASSERT_NE(insertAutomationPoint(instance, 0, 0.01 * p, 0.5f), nullptr);
    }
    std::vector<int32_t> data(2 * 4410);
    // Read after the sample buffer is made. From here to the comparison everything counts,
    // including the lock and the passing assertions.
    const long before = allocations.load();
    for (int blockIndex = 0; blockIndex < 10; ++blockIndex) {
        AudioBlock block{data.data(), 4410, 44100, 2, 32, AUDIO_BLOCK_PLAYBACK};
        std::scoped_lock guard(RenderLock::instance());
        ASSERT_TRUE(processBoxEffects(nullptr, chain, blockIndex * 4410, (blockIndex + 1) * 4410, &block));
    }
    EXPECT_EQ(allocations.load(), before);
    // The counter does see allocations (the probe leaves through a volatile, so
    // the optimiser cannot drop the pair).
    static int* volatile probe;
    probe = new int(1);
    EXPECT_EQ(allocations.load(), before + 1);
    delete probe;
    destroyEffectList(&chain);
    pluginSystem().shutDown();
}

}  // namespace
