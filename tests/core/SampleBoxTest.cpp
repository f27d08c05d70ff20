/*
 * Checks boxes that play samples on a track: where each one stops, how its length is set, what a
 * copy shares and how its overview is drawn into columns. The fixture installs fake sample queries
 * and effect hooks before each test, and the model reaches sample data and effect chains through
 * them. Samples and effects are just addresses to the model, so the tests pass pointers to their
 * own records and the fakes cast them back or note them.
 */
#include "core/SampleBox.h"
#include "core/Track.h"
#include "core/EffectChainHooks.h"
#include "core/SampleQueries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

// A stand-in for the sample layer: samples are opaque to the song model, so
// the test hands out addresses of its own records.
struct FakeSound {
    double duration = 0.0;
    std::vector<std::int8_t> overview;
};

Sample* asSample(FakeSound& sound)
{
    // The cast is undone in FakeSampleQueries, so any Sample pointer a box holds in these tests
    // has to come from here.
    return reinterpret_cast<Sample*>(&sound);
}

class FakeSampleQueries : public SampleQueries {
public:
    double duration(const Sample& sample) const override
    {
        return reinterpret_cast<const FakeSound&>(sample).duration;
    }
    std::span<const std::int8_t> overview(const Sample& sample) const override
    {
        return reinterpret_cast<const FakeSound&>(sample).overview;
    }
};

class FakeEffects : public EffectChainHooks {
public:
    void freeChain(EffectInstance* head) override
    {
        // Heads are recorded, not freed, so tests can use addresses of locals as chains. Nulls are
        // skipped so that boxes without chains add no entries.
        if (head != nullptr)
            freed.push_back(head);
    }
    bool rulerOnSample(const EffectInstance&) const override { return ruler; }
    void closeCurrentEffect() override {}
    bool ruler = false;
    std::vector<EffectInstance*> freed;
};

class SampleBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are installed by address and stay in use until TearDown. Boxes and tracks
        // local to a test body are destroyed before that, so their destructors still find the
        // fakes.
        installSampleQueries(&queries);
        installEffectChainHooks(&effects);
    }
    void TearDown() override
    {
        installSampleQueries(nullptr);
        installEffectChainHooks(nullptr);
    }
    static SampleBox* box(double start, double end)
    {
        auto* b = new SampleBox();
        EXPECT_TRUE(b->start.setSeconds(start));
        EXPECT_TRUE(b->end.setSeconds(end));
        b->speed = end - start;
        return b;
    }
    FakeSampleQueries queries;
    FakeEffects effects;
};

std::vector<std::int32_t> render(const OverviewItem& item, std::size_t n)
{
    // The -1 fill shows which columns were written: overview values are multiples of 256, so none
    // of them can be -1.
    std::vector<std::int32_t> out(n, -1);
    item.renderOverview(out);
    return out;
}

std::vector<std::int32_t> render(const SampleBox& item, std::size_t n)
{
    std::vector<std::int32_t> out(n, -1);
    item.renderOverview(out);
    return out;
}

} // namespace

TEST_F(SampleBoxTest, PlayEndStopsAtTheNextBox)
{
    Track track;
    SampleBox* a = box(2.0, 6.0);
    SampleBox* b = box(4.5, 8.0);
    ASSERT_TRUE(track.insert(a));
    ASSERT_TRUE(track.insert(b));
    // A box plays to its own end or to the start of the next box, whichever comes first: 4.5 here,
    // and 6.0 once the next box starts at 7.0.
    EXPECT_EQ(a->playEnd(), 4.5);
    EXPECT_EQ(b->playEnd(), 8.0);
    track.remove(b);
    // After remove the box is no longer the track's, so the test deletes it.
    delete b;
    ASSERT_TRUE(track.insert(box(7.0, 9.0)));
    EXPECT_EQ(a->playEnd(), 6.0);
}

TEST_F(SampleBoxTest, LengthAndSetLength)
{
    SampleBox b;
    EXPECT_EQ(b.lengthSeconds(), 1.0);  // no readable times
    // The end is placed relative to the start, so without a readable start the length cannot be
    // set.
    EXPECT_FALSE(b.setLength(3.0));
    ASSERT_TRUE(b.start.setSeconds(2.0));
    ASSERT_TRUE(b.setLength(3.0));
    EXPECT_EQ(b.lengthSeconds(), 3.0);
    EXPECT_TRUE(b.end.anchoredInSeconds);
    EXPECT_FALSE(b.isTrack());
    const MusicalTime length = b.lengthTime();
    double s = 0.0;
    ASSERT_TRUE(length.seconds(s));
    EXPECT_EQ(s, 3.0);
}

TEST_F(SampleBoxTest, OverviewSpansWhatTheBoxPlays)
{
    FakeSound sound{4.0, {0, 1, 2, 3, 4, 5, 6, 7}};
    SampleBox b;
    ASSERT_TRUE(b.start.setSeconds(0.0));
    ASSERT_TRUE(b.end.setSeconds(2.0));
    // The 8 points cover 4 s, so the 2 s box spans 4 points, one per column. Each signed byte is
    // scaled by 256: point 3 gives 768.
    b.speed = 4.0;
    b.sample = asSample(sound);
    // 2 s of a 4-second sample: half of it.
    EXPECT_EQ(render(b, 4), (std::vector<std::int32_t>{0, 256, 512, 768}));
    // An effect that rules over the whole sample: all of it.
    auto* instance = reinterpret_cast<EffectInstance*>(&sound);
    b.currentInstance = instance;
    // Now all 8 points share 4 columns, so every second one is read: 0, 2, 4, 6.
    effects.ruler = true;
    EXPECT_EQ(render(b, 4), (std::vector<std::int32_t>{0, 512, 1024, 1536}));
    effects.ruler = false;
    EXPECT_EQ(render(b, 4), (std::vector<std::int32_t>{0, 256, 512, 768}));
    b.currentInstance = nullptr;
    // Past the end of the sample the overview continues from its start.
    b.offset = 3.0;
    EXPECT_EQ(render(b, 4), (std::vector<std::int32_t>{1536, 1792, 0, 256}));
    // Negative values stay signed.
    sound.overview = {-128, 127};
    b.offset = 0.0;
    // Half of two points is one point, so both columns read the first: -128 x 256 = -32768.
    EXPECT_EQ(render(b, 2), (std::vector<std::int32_t>{-32768, -32768}));
}

TEST_F(SampleBoxTest, OverviewWritesNothingWithoutOneAndSurvivesBadValues)
{
    FakeSound empty{4.0, {}};
    SampleBox b;
    ASSERT_TRUE(b.start.setSeconds(0.0));
    ASSERT_TRUE(b.end.setSeconds(2.0));
    b.speed = 4.0;
    EXPECT_EQ(render(b, 3), (std::vector<std::int32_t>(3, -1)));  // no sample
    b.sample = asSample(empty);
    EXPECT_EQ(render(b, 3), (std::vector<std::int32_t>(3, -1)));
    FakeSound zero{0.0, {5, 6}};
    b.sample = asSample(zero);
    // With no usable duration or speed, each column falls back to the first point, 5 x 256 = 1280.
    b.speed = 0.0;  // from a bad file: no endless wrap, no read outside
    EXPECT_EQ(render(b, 3), (std::vector<std::int32_t>{1280, 1280, 1280}));
    b.offset = -7.5;
    b.speed = 1e-300;
    zero.duration = 1.0;
    const auto values = render(b, 3);
    // Which point is read is left open; it only has to be one of the two that exist, 5 or 6, times
    // 256.
    for (std::int32_t v : values)
        EXPECT_TRUE(v == 1280 || v == 1536);
}

TEST_F(SampleBoxTest, CopyIntoLinksBothWays)
{
    FakeSound sound{4.0, {1}};
    SampleBox source;
    ASSERT_TRUE(source.start.setSeconds(1.0));
    ASSERT_TRUE(source.end.setSeconds(3.0));
    source.offset = 0.5;
    source.speed = 4.0;
    source.pitch = 2.0f;
    source.sample = asSample(sound);
    source.editMark = true;
    source.effectChain = reinterpret_cast<EffectInstance*>(&sound);
    SampleBox copy;
    // The copy shares the sample and takes over the playing values, but not the effect chain or
    // the list node: a chain is freed by its box's destructor, so two boxes holding one would free
    // it twice.
    SampleBox::copyInto(copy, source);
    EXPECT_EQ(copy.copiedFrom, &source);
    EXPECT_EQ(source.latestCopy, &copy);
    EXPECT_EQ(copy.sample, source.sample);
    EXPECT_EQ(copy.offset, 0.5);
    EXPECT_EQ(copy.speed, 4.0);
    EXPECT_EQ(copy.pitch, 2.0f);
    EXPECT_TRUE(copy.editMark);
    EXPECT_EQ(copy.effectChain, nullptr);
    EXPECT_EQ(copy.listNode, nullptr);
    EXPECT_EQ(copy.lengthSeconds(), 2.0);
    copy.selected = true;
    EXPECT_FALSE(source.selected);
    // Cleared because the destructor would otherwise pass the address of a local sound to
    // freeChain.
    source.effectChain = nullptr;
}

TEST_F(SampleBoxTest, DestructorFreesChains)
{
    int a = 0, b = 0;
    {
        SampleBox box;
        box.effectChain = reinterpret_cast<EffectInstance*>(&a);
        box.toolChain = reinterpret_cast<EffectInstance*>(&b);
    }
    ASSERT_EQ(effects.freed.size(), 2u);
    EXPECT_EQ(effects.freed[0], reinterpret_cast<EffectInstance*>(&a));
    EXPECT_EQ(effects.freed[1], reinterpret_cast<EffectInstance*>(&b));
}

TEST_F(SampleBoxTest, TrackOverviewStopsAtTheSongEnd)
{
    FakeSound sound{4.0, {10, 20, 30, 40}};
    Track track;
    ASSERT_TRUE(track.start.setSeconds(0.0));
    ASSERT_TRUE(track.end.setSeconds(8.0));
    EXPECT_TRUE(track.isTrack());
    EXPECT_EQ(track.playEnd(), 8.0);
    EXPECT_EQ(track.endSeconds(), 8.0);
    SampleBox* first = box(0.0, 2.0);
    first->speed = 4.0;  // plays half the sample: 2 points over 2 columns
    first->sample = asSample(sound);
    // Eight columns over 8 s give one per second. This box would fill columns 6 to 9, but the song
    // ends at 8 s, so only its first two points appear.
    SampleBox* last = box(6.0, 10.0);  // ends after the song end
    last->speed = 4.0;
    last->sample = asSample(sound);
    ASSERT_TRUE(track.insert(first));
    ASSERT_TRUE(track.insert(last));
    EXPECT_EQ(render(track, 8),
              (std::vector<std::int32_t>{2560, 5120, 0, 0, 0, 0, 2560, 5120}));
    // An empty song draws zeros only.
    ASSERT_TRUE(track.end.setSeconds(0.0));
    // Unlike a box without an overview, which leaves the -1 fill, a track writes zeros wherever
    // nothing plays.
    EXPECT_EQ(render(track, 3), (std::vector<std::int32_t>(3, 0)));
}
