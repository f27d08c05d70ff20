// Instances written as song-file records and rebuilt from them, including
// damaged records.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/ByteSource.h"
#include "core/ChunkReader.h"
#include "core/ChunkWriter.h"
#include "core/SongFileFormat.h"
#include "engine/plugins/AutomationPool.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/StoredInstance.h"

namespace {

// The last field of each control record links to the next one, so the list runs K0, S, K1. Knobs
// and other controls are numbered apart: K1 is envelopes[1] although the switch stands before it,
// and S is values[0]. The links point into this object, so a copy of it would still lead to the
// original's controls.
struct TwoKnobEffect {
    ControlRecord knob0{}, knob1{}, toggle{};
    EffectRecord record{};
    TwoKnobEffect() {
        knob0 = {"K0", CONTROL_KNOB, 0, 0, 0, 0, 0.0f, 1.0f, 0.5f, 0, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, 0, 0, &toggle};
        toggle = {"S", CONTROL_SWITCH, 0, 0, 0, 0, 0.0f, 1.0f, 1.0f, 0, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, 0, 0, &knob1};
        knob1 = {"K1", CONTROL_KNOB, 0, 0, 0, 0, -10.0f, 10.0f, 0.0f, 0, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, 0, 0, nullptr};
        std::strcpy(record.name, "Two");
        record.controls = &knob0;
        record.realTime = 1;
        // A size other than zero lets the tests tell by privateState whether a restored instance
        // was switched on: it is set for an active one and null for one stored as not enabled.
        record.stateBytes = 16;
    }
};

// Writes the entry twice: the writer without a buffer only measures, and its position sizes the
// buffer for the second pass. The result has no spare bytes at its end, which the truncation test
// relies on when it expects each shorter prefix to fail.
std::vector<uint8_t> entryBytes(const EffectEntry& entry) {
    ChunkWriter measure;
    writeEffectEntry(measure, entry);
    std::vector<uint8_t> bytes(measure.position());
    ChunkWriter writer(bytes);
    writeEffectEntry(writer, entry);
    return bytes;
}

bool readEntry(std::span<const uint8_t> bytes, EffectEntry& out) {
    MemoryByteSource source(bytes);
    ChunkReader reader(source);
    return readEffectEntry(reader, 1, out);
}

class StoredInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AutomationPool::shared().setUp()); }
    // Both lists must be destroyed before the count is checked, since their automation points come
    // from the shared pool. The pool itself is released last. A test that leaves a node behind
    // fails here.
    void TearDown() override {
        destroyEffectList(&chain);
        destroyEffectList(&rebuilt);
        EXPECT_EQ(AutomationPool::shared().used(), 0);
        AutomationPool::shared().release();
    }
    TwoKnobEffect effect;
    EffectInstance* chain = nullptr;
    EffectInstance* rebuilt = nullptr;
};

TEST_F(StoredInstanceTest, RoundTripThroughBytesKeepsEverything) {
    EffectInstance* a = createEffectInstance(&effect.record, &chain);
    ASSERT_NE(a, nullptr);
    a->envelopes[1].value = -2.0f;
    insertAutomationPoint(a, 1, 0.5, 3.0f);
    insertAutomationPoint(a, 1, 1.5, -4.0f);
    // The switch defaults to 1, so a restore that fell back to the default instead of reading the
    // record would show.
    a->values[0] = 0.0f;
    ASSERT_TRUE(setEffectInstanceActive(a, true));
    EXPECT_TRUE(isStoredInstance(*a, true));

    EffectEntry entry{-3, {storedInstanceRecord(*a, 0)}};
    EffectEntry back;
    ASSERT_TRUE(readEntry(entryBytes(entry), back));
    ASSERT_EQ(back.instances.size(), 1u);
    EffectInstance* b = restoreStoredInstance(&effect.record, back.instances[0], &rebuilt);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->active, 1);
    EXPECT_NE(b->privateState, nullptr);
    EXPECT_FLOAT_EQ(b->values[0], 0.0f);
    EXPECT_FLOAT_EQ(b->envelopes[0].value, 0.5f);
    EXPECT_FLOAT_EQ(b->envelopes[1].value, -2.0f);
    // The count includes the envelope's header, so two inserted points give three.
    ASSERT_EQ(countAutomationNodes(b, 1), 3);
    EXPECT_DOUBLE_EQ(b->envelopes[1].next->time, 0.5);
    EXPECT_FLOAT_EQ(b->envelopes[1].next->next->value, -4.0f);
    // Two inserted points in each of the two instances; the headers take nothing from the pool.
    EXPECT_EQ(AutomationPool::shared().used(), 4);
}

TEST_F(StoredInstanceTest, RecordsAreCheckedAgainstTheEffect) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    InstanceRecord record;
    // Three values for an effect with one: the extra ones are not kept (and
    // that is said); points
    // with a non-finite time or value are dropped; finite values are kept as
    // stored, also outside their control's range.
    record.values = {std::bit_cast<uint32_t>(7.0f), std::bit_cast<uint32_t>(1.0f),
                     std::bit_cast<uint32_t>(2.0f)};
    // The first point of a list becomes the envelope's header and the later ones become nodes. In
    // the first list 0.25 goes to the header, the points with inf and nan are dropped and {2.0,
    // 99.0} stays, which gives the count of 2 below.
    record.envelopes = {
        {{0.0, 0.25f}, {inf, 0.5f}, {1.0, nan}, {2.0, 99.0f}},
        {{0.0, -50.0f}},
        {{0.0, 1.0f}, {1.0, 1.0f}},  // a third knob the effect lacks
    };
    record.enabled = 0;
    InstanceRestore kept = InstanceRestore::whole;
    EffectInstance* b = restoreStoredInstance(&effect.record, record, &rebuilt, &kept);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kept, InstanceRestore::controlsLost);
    EXPECT_EQ(b->values[0], 7.0f);
    EXPECT_EQ(b->values[1], 0.0f);
    EXPECT_EQ(b->envelopes[0].value, 0.25f);
    ASSERT_EQ(countAutomationNodes(b, 0), 2);
    EXPECT_EQ(b->envelopes[0].next->value, 99.0f);
    EXPECT_EQ(b->envelopes[1].value, -50.0f);
    EXPECT_EQ(b->active, 0);
    EXPECT_EQ(b->privateState, nullptr);

    // A value or an envelope header that is no number keeps its default.
    InstanceRecord notNumbers;
    notNumbers.values = {std::bit_cast<uint32_t>(nan)};
    // One bad half discards the whole header: the second envelope has a usable value of 3, but its
    // infinite time makes both fields fall back, to time 0 and K1's default of 0.
    notNumbers.envelopes = {{{0.0, nan}}, {{inf, 3.0f}}};
    EffectInstance* c = restoreStoredInstance(&effect.record, notNumbers, &rebuilt, &kept);
    ASSERT_NE(c, nullptr);
    // The variable still held controlsLost from the restore before, so this also shows that
    // success writes it anew.
    EXPECT_EQ(kept, InstanceRestore::whole) << "as many controls as the effect has";
    EXPECT_EQ(c->values[0], 1.0f);
    EXPECT_EQ(c->envelopes[0].value, 0.5f);
    EXPECT_EQ(c->envelopes[1].time, 0.0);
    EXPECT_EQ(c->envelopes[1].value, 0.0f);

    InstanceRecord tooMany;
    tooMany.values.resize(PLUGIN_MAX_VALUES + 1);
    EXPECT_EQ(restoreStoredInstance(&effect.record, tooMany, &rebuilt, &kept), nullptr);
    EXPECT_EQ(kept, InstanceRestore::notMade);
    // Emptied so that the number of envelopes alone is the reason for the next refusal.
    tooMany.values.clear();
    tooMany.envelopes.resize(PLUGIN_MAX_KNOBS + 1);
    EXPECT_EQ(restoreStoredInstance(&effect.record, tooMany, &rebuilt), nullptr);
    EXPECT_EQ(restoreStoredInstance(nullptr, record, &rebuilt), nullptr);
    // The refused records must leave nothing in the list: it holds just the two restored
    // instances, in the order they were made.
    EXPECT_EQ(rebuilt->next, c);
    EXPECT_EQ(c->next, nullptr);
}

// Values outside their control's range (a scroll bar at 0 below its range of
// 1 to 16, automation points past a knob's ends) are kept: the record made
// again from the rebuilt instance is the one stored.
TEST_F(StoredInstanceTest, ValuesOutsideTheirRangeReadBackAsStored) {
    EffectInstance* a = createEffectInstance(&effect.record, &chain);
    ASSERT_NE(a, nullptr);
    a->values[0] = -3.0f;
    a->envelopes[0].value = 1.5f;
    ASSERT_NE(insertAutomationPoint(a, 0, 0.5, -0.25f), nullptr);
    ASSERT_NE(insertAutomationPoint(a, 1, 1.0, 12.0f), nullptr);
    const InstanceRecord stored = storedInstanceRecord(*a, 0);
    EffectEntry back;
    ASSERT_TRUE(readEntry(entryBytes(EffectEntry{0, {stored}}), back));
    EffectInstance* b = restoreStoredInstance(&effect.record, back.instances.at(0), &rebuilt);
    ASSERT_NE(b, nullptr);
    // Comparing the written bytes covers all that the record stores at once; the checks after it
    // name the four out-of-range numbers.
    EXPECT_EQ(entryBytes(EffectEntry{0, {storedInstanceRecord(*b, 0)}}), entryBytes(EffectEntry{0, {stored}}));
    EXPECT_EQ(b->values[0], -3.0f);
    EXPECT_EQ(b->envelopes[0].value, 1.5f);
    EXPECT_EQ(b->envelopes[0].next->value, -0.25f);
    EXPECT_EQ(b->envelopes[1].next->value, 12.0f);
}

TEST_F(StoredInstanceTest, TruncatedAndOversizedRecordsFailCleanly) {
    EffectInstance* a = createEffectInstance(&effect.record, &chain);
    for (int i = 0; i < 20; ++i) insertAutomationPoint(a, 0, 0.1 * i, 0.5f);
    const std::vector<uint8_t> bytes = entryBytes(EffectEntry{0, {storedInstanceRecord(*a, 0)}});
    // Stops one byte short of the full entry, so each prefix lacks something the counts before it
    // promise or a count itself.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        EffectEntry back;
        EXPECT_FALSE(readEntry(std::span(bytes).first(n), back)) << n;
    }
    // Counts far beyond the data: owner, one instance, name 0, then huge counts.
    for (uint32_t huge : {0xFFFFFFFFu, 33u, 0x40000000u}) {
        // The four words fill 16 of the 32 bytes, so 16 zero bytes follow the count, room for four
        // 32-bit values. 33 of them would need 132 bytes. 0x40000000 times four is 2 to the power
        // of 32, which wraps to 0 in 32-bit arithmetic, so a size check multiplied out in 32 bits
        // would miss it.
        std::vector<uint8_t> bad(32, 0);
        const uint32_t words[] = {0, 1, 0, huge};
        std::memcpy(bad.data(), words, sizeof words);
        EffectEntry back;
        EXPECT_FALSE(readEntry(bad, back)) << huge;
    }
    // Only the 20 points of the original instance are in use: reading an entry, even a failing
    // one, takes no nodes from the pool.
    EXPECT_EQ(AutomationPool::shared().used(), 20);
}

TEST_F(StoredInstanceTest, NotStoredEffectsAndSwitchedOffInstances) {
    EffectInstance* a = createEffectInstance(&effect.record, &chain);
    // The instance was never switched on, so it counts as stored only while the second argument
    // does not ask for active ones.
    EXPECT_TRUE(isStoredInstance(*a, false));
    EXPECT_FALSE(isStoredInstance(*a, true));
    // Set after the instance was made, so the flag has to be looked up in the effect's record at
    // the time of the call. It rules the instance out even where the line above accepted it.
    effect.record.notStored = 1;
    EXPECT_FALSE(isStoredInstance(*a, false));
}

}  // namespace
