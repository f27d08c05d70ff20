// The built-in effects registered and run by the plug-in host itself: slots,
// instances with automation, chains on mono and stereo blocks, the overview
// preview.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/RenderLock.h"
#include "engine/plugins/EffectChain.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/PluginSystem.h"

namespace {

class BuiltinEffectsHost : public ::testing::Test {
protected:
    void SetUp() override {
        PluginSetup setup;
        setup.pluginFolder = "/nonexistent";
        ASSERT_TRUE(pluginSystem().setUp(setup));
    }
    void TearDown() override {
        destroyEffectList(&chain);
        pluginSystem().shutDown();
    }
    EffectInstance* add(const char* name) {
        EffectRecord* record = pluginSystem().findEffectByName(name);
        EXPECT_NE(record, nullptr) << name;
        if (record == nullptr) return nullptr;
        if (record->open != nullptr) record->open();
        EffectInstance* instance = createEffectInstance(record, &chain);
        EXPECT_NE(instance, nullptr);
        if (instance != nullptr) {
            EXPECT_TRUE(setEffectInstanceActive(instance, true));
        }
        return instance;
    }
    bool run(std::vector<int32_t>& data, AudioBlock& block, int32_t from) {
        block.data = data.data();
        std::scoped_lock guard(RenderLock::instance());
        return processBoxEffects(nullptr, chain, from, from + block.frames, &block);
    }
    EffectInstance* chain = nullptr;
};

TEST_F(BuiltinEffectsHost, RegisterInTheirSlots) {
    const char* names[] = {"Volume / Panning", "Distortion", "Resonance filter", "High cutoff filter",
                           "Echo",             "Phaser",     "Reverb",           "Manual Phaser",
                           "Chorus",           "Vibrato",    "Equalizer"};
    ASSERT_GE(pluginSystem().effectCount(), 11);
    for (int slot = 0; slot < 11; ++slot) {
        char name[PLUGIN_NAME_LENGTH];
        pluginSystem().effectName(slot, name);
        EXPECT_STREQ(name, names[slot]);
        EffectRecord* record = pluginSystem().effect(slot);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->stateBuffer != nullptr, record->stateBytes != 0) << names[slot];
    }
}

// Volume automation acts per frame, the mono box comes out stereo, and the
// echo after it works on both sides.
TEST_F(BuiltinEffectsHost, ChainWithAutomationTurnsMonoIntoStereo) {
    EffectInstance* volume = add("Volume / Panning");
    ASSERT_NE(volume, nullptr);
    volume->envelopes[0].value = 0.0f;
    ASSERT_NE(insertAutomationPoint(volume, 0, 100.0 / 44100.0, 100.0f), nullptr);
    EffectInstance* echo = add("Echo");
    ASSERT_NE(echo, nullptr);
    echo->envelopes[0].value = 50.0f;  // 2205 frames
    echo->envelopes[1].value = 50.0f;
    echo->envelopes[2].value = 50.0f;
    echo->envelopes[3].value = 0.0f;

    const int32_t frames = 4410;
    std::vector<int32_t> data(2 * frames, 0);
    for (int32_t i = 0; i < frames; ++i) data[static_cast<std::size_t>(i)] = i < 200 ? 10000 : 0;
    AudioBlock block{nullptr, frames, 44100, 1, 32, AUDIO_BLOCK_PLAYBACK};
    ASSERT_TRUE(run(data, block, 0));
    EXPECT_EQ(block.channels, 2);
    EXPECT_EQ(block.bits, 32);
    EXPECT_EQ(data[0], 0);                     // volume 0 at the start
    EXPECT_EQ(data[2 * 50], 5000);             // half way up the ramp
    EXPECT_EQ(data[2 * 150], 10000);           // full volume after frame 100
    EXPECT_EQ(data[2 * 150 + 1], 10000);
    EXPECT_EQ(data[2 * (2205 + 150)], 5000);   // the left echo at half level
    EXPECT_EQ(data[2 * (2205 + 150) + 1], 0);  // no right feedback
}

// Instances switched on start from silent lines and cleared filter states.
TEST_F(BuiltinEffectsHost, ResetClearsTheSweepAndPositions) {
    EffectInstance* phaser = add("Phaser");
    ASSERT_NE(phaser, nullptr);
    std::vector<int32_t> data(2 * 1000, 1000);
    AudioBlock block{nullptr, 1000, 44100, 2, 32, AUDIO_BLOCK_OFFLINE};
    ASSERT_TRUE(run(data, block, 0));
    uint32_t w = 0;
    std::memcpy(&w, phaser->block.filterState.bytes, sizeof w);
    EXPECT_EQ(w, (0u - 1000u) & 1023u);
    resetEffectInstance(phaser);
    std::memcpy(&w, phaser->block.filterState.bytes, sizeof w);
    EXPECT_EQ(w, 0u);
}

// The panel's overview preview: 32768 mono frames into the scratch buffer;
// the Resonance filter takes its stateless path there.
TEST_F(BuiltinEffectsHost, OverviewPreviewRunsTheEffects) {
    EffectInstance* resonance = add("Resonance filter");
    ASSERT_NE(resonance, nullptr);
    resonance->envelopes[0].value = 999.0f;  // table entry 0 on the stateless path: k = 1.001
    std::vector<int32_t> samples(32768);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>((i % 100) * 100);
    ASSERT_TRUE(processOverviewPreview(resonance, samples.data(), 32768, 1.0, 44100));
    const int32_t* out = pluginSystem().scratch();
    EXPECT_EQ(out[0], samples[0]);
    const double k = pluginSystem().frequencyTable()[0] * 0.0001;
    int32_t y = samples[0];
    for (std::size_t i = 1; i < 1000; ++i) {
        y = static_cast<int32_t>((1.0 - k) * y + samples[i] * k);
        ASSERT_EQ(out[i], y) << i;
    }
}

}  // namespace
