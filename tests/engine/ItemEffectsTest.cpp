// Effect chains held by sample boxes and tracks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/EffectChainHooks.h"
#include "core/SampleQueries.h"
#include "core/SampleBox.h"
#include "core/Song.h"
#include "core/Track.h"
#include "engine/plugins/AutomationPool.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/ItemEffects.h"
#include "engine/plugins/ModelEffectHooks.h"
#include "engine/plugins/PluginSystem.h"

namespace {

// Checks that reset, stop, copy and free reach the effect chains of boxes, nested tracks, tracks
// and whole songs, and which rate an overview preview hands its effect. The chain tests share a
// fixture whose effect only bumps two global counters, so a count tells how many instances a call
// reached. The fixture readies the automation pool and the model hooks before a test body runs,
// and afterwards demands that the pool is empty. The preview test does without the fixture: it
// sets up the plugin system with a probe effect, installs fake sample queries and undoes both
// itself.
int resets = 0;
int stops = 0;

// The record points at the knob in the same object, so a copy would still refer to the original's
// knob.
struct CountingEffect {
    ControlRecord knob{};
    EffectRecord record{};
    CountingEffect() {
        knob.type = CONTROL_KNOB;
        knob.maxValue = 1.0f;
        record.controls = &knob;
        std::strcpy(record.name, "Counting");
        record.realTime = 1;
        record.reset = [] { ++resets; };
        record.stop = [] { ++stops; };
    }
};

class ItemEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(AutomationPool::shared().setUp());
        installEffectChainHooks(&ModelEffectHooks::shared());
        // The counters are globals and outlive each test, so they start again from zero here.
        resets = 0;
        stops = 0;
    }
    void TearDown() override {
        // Locals of the test body are already destroyed, so points their destructors return are
        // counted as free.
        EXPECT_EQ(AutomationPool::shared().used(), 0);
        AutomationPool::shared().release();
    }
    // The caller owns the box and must insert it into a track or delete it. A failed check is only
    // recorded, because gtest's ASSERT macros need a function returning void.
    SampleBox* box(double start, double end) {
        auto* b = new SampleBox();
        EXPECT_TRUE(b->start.setSeconds(start));
        EXPECT_TRUE(b->end.setSeconds(end));
        EXPECT_NE(createEffectInstance(&effect.record, &b->effectChain), nullptr);
        return b;
    }
    CountingEffect effect;
};

TEST_F(ItemEffectsTest, ResetAndStopReachBoxesNestedTracksAndTheTrack) {
    Track track;
    ASSERT_TRUE(track.start.setSeconds(0.0));
    ASSERT_TRUE(track.insert(box(0.0, 1.0)));
    ASSERT_TRUE(track.insert(box(2.0, 3.0)));
    auto* nested = new Track();
    ASSERT_TRUE(nested->start.setSeconds(4.0));
    ASSERT_TRUE(nested->insert(box(0.0, 1.0)));
    ASSERT_NE(createEffectInstance(&effect.record, &nested->effectChain), nullptr);
    ASSERT_TRUE(track.insert(nested));
    ASSERT_NE(createEffectInstance(&effect.record, &track.effectChain), nullptr);

    resetBoxGroupEffects(track);
    EXPECT_EQ(resets, 5);  // two boxes, the nested track's box and chain, the track
    // Unlike the reset, this leaves out the box inside the nested track: 2 boxes + the nested
    // track's chain + the outer track's chain = 4.
    stopTrackEffects(track);
    EXPECT_EQ(stops, 4);   // items directly on the track, then its own chain
}

TEST_F(ItemEffectsTest, SongResetAndStopCoverEveryTrack) {
    auto song = std::make_unique<Song>();
    ASSERT_TRUE(song->tracks[0].insert(box(0.0, 1.0)));
    // Tracks 0 and 15 are the ends of the song and track 7 has a chain but no items, so a walk
    // that missed any of them would count fewer than 3.
    ASSERT_TRUE(song->tracks[15].insert(box(1.0, 2.0)));
    ASSERT_NE(createEffectInstance(&effect.record, &song->tracks[7].effectChain), nullptr);
    resetSongEffects(*song);
    EXPECT_EQ(resets, 3);
    stopSongEffects(*song);
    EXPECT_EQ(stops, 3);
}

TEST_F(ItemEffectsTest, FreeingItemsFreesTheirChainsAndPoints) {
    SampleBox* source = box(0.0, 1.0);
    ASSERT_NE(insertAutomationPoint(source->effectChain, 0, 0.5, 0.5f), nullptr);
    ASSERT_NE(createEffectInstance(&effect.record, &source->toolChain), nullptr);
    SampleBox target;
    copyEffectChain(*source, target);
    ASSERT_NE(target.effectChain, nullptr);
    EXPECT_EQ(target.toolChain, nullptr);
    // One point belongs to the source and one to the copy, so the copy has its own and survives
    // the source's deletion.
    EXPECT_EQ(AutomationPool::shared().used(), 2);
    delete source;  // through the model's hooks
    EXPECT_EQ(AutomationPool::shared().used(), 1);
    destroyEffectChain(target);
    EXPECT_EQ(target.effectChain, nullptr);
    EXPECT_EQ(AutomationPool::shared().used(), 0);
}

// A sample of 2 seconds with 1000 overview points.
class FakeQueries : public SampleQueries {
public:
    double duration(const Sample&) const override { return seconds; }
    std::span<const std::int8_t> overview(const Sample&) const override { return points; }
    double seconds = 2.0;
    std::vector<std::int8_t> points = std::vector<std::int8_t>(1000);
};

int32_t seenRate = 0;
int32_t initRateProbe(EffectRecord* r) {
    std::strcpy(r->name, "Rate");
    r->realTime = 1;
    r->process = [](ProcessBlock* b) { seenRate = b->rate; };
    return 1;
}

TEST(ItemOverviewPreviewTest, RateComesFromTheOverviewOrTheSource) {
    PluginSetup setup;
    setup.pluginFolder = "/nonexistent";
    setup.effects = {};
    setup.effects[0] = initRateProbe;
    ASSERT_TRUE(pluginSystem().setUp(setup));
    FakeQueries queries;
    installSampleQueries(&queries);
    int fakeSample = 0;
    SampleBox box;
    ASSERT_TRUE(box.start.setSeconds(0.0));
    ASSERT_TRUE(box.end.setSeconds(1.0));
    // Only a non-null address is needed: the fake queries ignore their argument, and nothing may
    // read a real sample through this pointer.
    box.sample = reinterpret_cast<Sample*>(&fakeSample);
    box.currentInstance = createEffectInstance(findEffectByName("Rate"), &box.effectChain);
    ASSERT_NE(box.currentInstance, nullptr);
    std::vector<int32_t> samples(300);
    ASSERT_TRUE(processItemOverviewPreview(box, samples.data(), 300, 22050));
    // 1000 overview points over 2 seconds make 500 per second, whatever rate was passed in.
    EXPECT_EQ(seenRate, 500);
    // With no overview points the box falls back to the rate passed in.
    queries.points.clear();
    ASSERT_TRUE(processItemOverviewPreview(box, samples.data(), 300, 22050));
    EXPECT_EQ(seenRate, 22050);

    Track track;
    track.sample = box.sample;
    track.currentInstance = createEffectInstance(findEffectByName("Rate"), &track.effectChain);
    ASSERT_TRUE(processItemOverviewPreview(track, samples.data(), 300, 44100));
    // 300 samples spread over the sample's 2 seconds give 150, so the 44100 passed in is not used
    // for a track.
    EXPECT_EQ(seenRate, 150);
    installSampleQueries(nullptr);
    destroyEffectChain(box);
    destroyEffectChain(track);
    pluginSystem().shutDown();
}

}  // namespace
