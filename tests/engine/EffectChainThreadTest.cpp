// A renderer running chains block after block while another thread edits the
// same chain: the render lock keeps them apart (checked under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/RenderLock.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

namespace {

ControlRecord levelKnob{};

// Knob 0 has one value for each frame, so the index is divided by the channel count: with two
// channels, samples 6 and 7 both use value 3.
void scale(ProcessBlock* b) {
    for (int32_t i = 0; i < b->frames * b->channels; ++i) {
        b->out[i] = static_cast<int32_t>(static_cast<float>(b->in[i]) * b->knobValues[0][i / b->channels]);
    }
}

int32_t initScale(EffectRecord* r) {
    std::strcpy(r->name, "Scale");
    // The knob outlives a test and setControlValue writes into it, so it is cleared before it is
    // registered again.
    levelKnob = ControlRecord{};
    levelKnob.type = CONTROL_KNOB;
    levelKnob.maxValue = 2.0f;
    levelKnob.value = 1.0f;
    r->controls = &levelKnob;
    r->realTime = 1;
    r->stateBytes = 256;
    r->process = scale;
    return 1;
}

TEST(EffectChainThreadTest, EditsAndRendersExcludeEachOther) {
    PluginSetup setup;
    setup.pluginFolder = "/nonexistent";
    setup.effects = {};
    setup.effects[0] = initScale;
    ASSERT_TRUE(pluginSystem().setUp(setup));
    EffectRecord* effect = findEffectByName("Scale");
    ASSERT_NE(effect, nullptr);

    EffectInstance* chain = nullptr;
    EffectInstance* first = createEffectInstance(effect, &chain);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(setEffectInstanceActive(first, true));

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread renderer([&] {
        std::vector<int32_t> data(2 * 512, 1000);
        while (!stop.load()) {
            AudioBlock block{data.data(), 512, 44100, 2, 32, AUDIO_BLOCK_PLAYBACK};
            // Taken afresh for each block, so that edits can get in between two blocks. The
            // editing loop below takes no lock itself; exclusion there rests on the functions it
            // calls.
            std::scoped_lock guard(RenderLock::instance());
            EXPECT_TRUE(processBoxEffects(nullptr, chain, blocks * 512, (blocks + 1) * 512, &block));
            blocks.fetch_add(1);
        }
    });

    // Goes on past 200 rounds until 20 blocks are done, so that a renderer that starts late still
    // overlaps with the edits.
    for (int round = 0; round < 200 || blocks.load() < 20; ++round) {
        AutomationPoint* p = insertAutomationPoint(first, 0, 0.001 * round, 0.5f);
        setControlValue(first, &levelKnob, 1.5f);
        EffectInstance* extra = createEffectInstance(effect, &chain);
        ASSERT_NE(extra, nullptr);
        (void)setEffectInstanceActive(extra, true);
        EffectInstance* copy = nullptr;
        copyEffectList(&chain, &copy);
        destroyEffectList(&copy);
        ASSERT_TRUE(removeEffectInstance(&chain, extra));
        // Odd rounds leave their point in place, so the envelope being rendered grows while the
        // edits go on.
        if (p != nullptr && round % 2 == 0) {
            ASSERT_TRUE(removeAutomationPoint(first, 0, p));
        }
        clearEnvelopeSelection(first);
    }
    stop.store(true);
    // The renderer reads chain through a captured reference, so it must have ended before the list
    // is destroyed.
    renderer.join();
    destroyEffectList(&chain);
    pluginSystem().shutDown();
}

}  // namespace
