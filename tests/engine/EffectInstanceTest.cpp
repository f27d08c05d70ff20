// Effect instances, envelopes and the automation point pool.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/plugins/AutomationPool.h"
#include "engine/plugins/ControlList.h"
#include "engine/plugins/EffectInstance.h"
#include "engine/plugins/ModelEffectHooks.h"

namespace {

// An effect of two knobs (the second linked to a readout-like knob), a field
// and a switch, built in the test.
struct TestEffect {
    ControlRecord knobA{};
    ControlRecord field{};
    ControlRecord knobB{};
    ControlRecord target{};  // what knobB stands for
    ControlRecord toggle{};
    EffectRecord record{};
    int resets = 0;

    TestEffect() {
        set(knobA, "A", CONTROL_KNOB, 0.0f, 10.0f, 2.0f, &field);
        set(field, "F", CONTROL_FIELD, -1.0f, 1.0f, 0.25f, &knobB);
        set(knobB, "B", CONTROL_KNOB, 0.0f, 1.0f, 0.0f, &toggle);
        set(toggle, "S", CONTROL_SWITCH, 0.0f, 1.0f, 1.0f, nullptr);
        set(target, "T", CONTROL_KNOB, 0.0f, 5.0f, 4.0f, nullptr);
        // The target is reached through link alone and is not in the next list, so the effect has
        // two knobs, not three.
        knobB.link = &target;
        std::strcpy(record.name, "Test");
        record.controls = &knobA;
        record.realTime = 1;
        record.stateBytes = 32;
    }
    static void set(ControlRecord& c, const char* name, uint32_t type, float min, float max,
                    float value, ControlRecord* next) {
        std::strcpy(c.name, name);
        c.type = type;
        c.minValue = min;
        c.maxValue = max;
        c.value = value;
        c.next = next;
    }
};

class EffectInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(AutomationPool::shared().setUp()); }
    // Destroying the list comes first, since only then must the shared pool be back at zero
    // points; the release comes last, when no node is in use. A test that has already emptied the
    // list leaves it null, and destroying a null list is allowed.
    void TearDown() override {
        destroyEffectList(&list);
        EXPECT_EQ(AutomationPool::shared().used(), 0);
        AutomationPool::shared().release();
    }
    TestEffect effect;
    EffectInstance* list = nullptr;
};

TEST(AutomationPoolTest, FullPoolHandsOutHeapNodesThatLeaveTheCountAlone) {
    AutomationPool pool;
    ASSERT_TRUE(pool.setUp());
    std::vector<AutomationPoint*> taken;
    for (int i = 0; i < AutomationPool::capacity; ++i) {
        taken.push_back(pool.take());
        ASSERT_EQ(taken.back()->kind, POINT_POOL);
    }
    EXPECT_EQ(pool.used(), AutomationPool::capacity);
    // With every slot taken the node comes from the heap. Its kind marks it, and neither taking it
    // nor giving it back moves used() from capacity.
    AutomationPoint* extra = pool.take();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->kind, POINT_HEAP);
    EXPECT_FALSE(pool.holds(extra));
    pool.give(extra);
    EXPECT_EQ(pool.used(), AutomationPool::capacity);
    // Next-fit: a slot freed below the hint is found again after a wrap.
    pool.give(taken[17]);
    EXPECT_EQ(pool.used(), AutomationPool::capacity - 1);
    AutomationPoint* again = pool.take();
    EXPECT_EQ(again, taken[17]);
    // The hint names the slot just handed out, not the one after it.
    EXPECT_EQ(pool.hint(), 17);
    for (AutomationPoint* p : taken) pool.give(p);
    EXPECT_EQ(pool.used(), 0);
}

TEST(AutomationPoolTest, PoolNotSetUpUsesTheHeapAndGiveIgnoresHeaders) {
    AutomationPool pool;
    AutomationPoint* p = pool.take();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, POINT_HEAP);
    pool.give(p);
    // This point lies on the stack, as an envelope's first point lies inside its instance, so give
    // must neither free it nor count it.
    AutomationPoint header{};
    pool.give(&header);
    pool.give(nullptr);
    EXPECT_EQ(pool.used(), 0);
}

// Knobs and value controls are numbered apart, each from 0 in list order: A, F, B, S gives knobs A
// 0 and B 1, values F 0 and S 1. The numbers are kept in the shared control records, so creating
// the second instance must not move them on.
TEST_F(EffectInstanceTest, CreationNumbersControlsAndTakesLinkedDefaults) {
    EffectInstance* a = createEffectInstance(&effect.record, &list);
    EffectInstance* b = createEffectInstance(&effect.record, &list);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(list, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(effect.knobA.knobIndex, 0);
    EXPECT_EQ(effect.knobB.knobIndex, 1);
    EXPECT_EQ(effect.field.valueIndex, 0);
    EXPECT_EQ(effect.toggle.valueIndex, 1);
    EXPECT_EQ(instanceKnobCount(a), 2);
    EXPECT_EQ(instanceValueCount(a), 2);
    EXPECT_FLOAT_EQ(a->envelopes[0].value, 2.0f);
    EXPECT_FLOAT_EQ(a->envelopes[1].value, 4.0f);  // from the end of the link chain
    // The range comes from knob B itself but the starting value from its target, so 4.0 stands
    // above the knob's own maximum of 1.0.
    EXPECT_FLOAT_EQ(a->knobRanges[1].max, 1.0f);
    EXPECT_FLOAT_EQ(a->values[0], 0.25f);
    EXPECT_FLOAT_EQ(a->values[1], 1.0f);
    EXPECT_EQ(a->currentPoint[1], &a->envelopes[1]);
    // Private state exists only while an instance is switched on; setEffectInstanceActive makes it
    // and gives it up.
    EXPECT_EQ(a->active, 0);
    EXPECT_EQ(a->privateState, nullptr);
}

TEST_F(EffectInstanceTest, PointsInsertInTimeOrderAfterEqualTimes) {
    EffectInstance* a = createEffectInstance(&effect.record, &list);
    AutomationPoint* p2 = insertAutomationPoint(a, 0, 2.0, 1.0f);
    AutomationPoint* p1 = insertAutomationPoint(a, 0, 1.0, 2.0f);
    AutomationPoint* p2b = insertAutomationPoint(a, 0, 2.0, 3.0f);
    AutomationPoint* p3 = insertAutomationPoint(a, 0, 3.0, 4.0f);
    // Only knobs 0 and 1 exist. A refused index takes no point, as the pool count of 4 below
    // shows.
    EXPECT_EQ(insertAutomationPoint(a, 2, 1.0, 1.0f), nullptr);
    EXPECT_EQ(insertAutomationPoint(a, -1, 1.0, 1.0f), nullptr);
    std::vector<AutomationPoint*> order;
    for (AutomationPoint* p = a->envelopes[0].next; p != nullptr; p = p->next) order.push_back(p);
    EXPECT_EQ(order, (std::vector<AutomationPoint*>{p1, p2, p2b, p3}));
    // The header inside the instance counts as a node: four inserted points and the header make 5,
    // but only the four come from the pool.
    EXPECT_EQ(countAutomationNodes(a, 0), 5);
    EXPECT_EQ(AutomationPool::shared().used(), 4);
    ASSERT_TRUE(removeAutomationPoint(a, 0, p2));
    // The header is part of the instance, so it can be neither unlinked nor given back to the
    // pool.
    EXPECT_FALSE(removeAutomationPoint(a, 0, &a->envelopes[0]));
    EXPECT_EQ(AutomationPool::shared().used(), 3);
    destroyEffectList(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(AutomationPool::shared().used(), 0);
}

TEST_F(EffectInstanceTest, KnobTurnWithoutSelectionFlattensTheEnvelope) {
    EffectInstance* a = createEffectInstance(&effect.record, &list);
    insertAutomationPoint(a, 0, 1.0, 1.0f);
    insertAutomationPoint(a, 0, 2.0, 9.0f);
    // With nothing selected, the new value goes to the header and both points and leaves all three
    // selected, so a further turn moves the whole envelope again.
    setControlValue(a, &effect.knobA, 7.5f);
    for (AutomationPoint* p = &a->envelopes[0]; p != nullptr; p = p->next) {
        EXPECT_FLOAT_EQ(p->value, 7.5f);
        EXPECT_EQ(p->selected, 1);
    }
    EXPECT_FLOAT_EQ(effect.knobA.value, 7.5f);
    EXPECT_EQ(countSelectedAutomationPoints(a), 3);
    clearEnvelopeSelection(a);
    EXPECT_EQ(countSelectedAutomationPoints(a), 0);
    // With one point selected only that point moves; values are limited.
    a->envelopes[0].next->selected = 1;
    // 50 is cut to knob A's maximum of 10 and goes to the selected point alone; the header keeps
    // 7.5 from before.
    setControlValue(a, &effect.knobA, 50.0f);
    EXPECT_FLOAT_EQ(a->envelopes[0].value, 7.5f);
    EXPECT_FLOAT_EQ(a->envelopes[0].next->value, 10.0f);
    EXPECT_EQ(firstSelectedPoint(&a->envelopes[0]), a->envelopes[0].next);
    // A value control and a linked knob.
    setControlValue(a, &effect.field, -3.0f);
    EXPECT_FLOAT_EQ(a->values[0], -1.0f);
    // 4.5 is limited by the target's range of 0 to 5, not by knob B's 0 to 1, so it arrives whole.
    setControlValue(a, &effect.knobB, 4.5f);
    EXPECT_FLOAT_EQ(effect.target.value, 4.5f);
}

TEST_F(EffectInstanceTest, CopyKeepsEnvelopesAndGivesOnCopiesFreshState) {
    EffectInstance* a = createEffectInstance(&effect.record, &list);
    insertAutomationPoint(a, 1, 0.5, 0.1f)->selected = 1;
    insertAutomationPoint(a, 1, 1.5, 0.2f);
    // These differ from the starting values 4.0 and 1.0, so a copy built from the defaults alone
    // would fail.
    a->envelopes[1].value = 0.7f;
    a->values[1] = 0.0f;
    ASSERT_TRUE(setEffectInstanceActive(a, true));
    // The source state is filled so that a zero byte in the copy shows new state rather than
    // copied bytes.
    std::memset(a->privateState, 0x5A, effect.record.stateBytes);
    EffectInstance* copy = nullptr;
    copyEffectList(&list, &copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->active, 1);
    ASSERT_NE(copy->privateState, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(copy->privateState)[0], 0);
    EXPECT_FLOAT_EQ(copy->envelopes[1].value, 0.7f);
    EXPECT_FLOAT_EQ(copy->values[1], 0.0f);
    ASSERT_EQ(countAutomationNodes(copy, 1), 3);
    EXPECT_EQ(copy->envelopes[1].next->selected, 1);
    EXPECT_DOUBLE_EQ(copy->envelopes[1].next->next->time, 1.5);
    // Must point into the copy itself; a pointer taken over from the source would dangle once the
    // source is destroyed.
    EXPECT_EQ(copy->currentPoint[1], &copy->envelopes[1]);
    // The copy takes points of its own: two for each instance, and back to two once the copy is
    // gone.
    EXPECT_EQ(AutomationPool::shared().used(), 4);
    destroyEffectList(&copy);
    EXPECT_EQ(AutomationPool::shared().used(), 2);
    // Empty into empty stays empty.
    EffectInstance* empty = nullptr;
    EffectInstance* target = nullptr;
    copyEffectList(&empty, &target);
    EXPECT_EQ(target, nullptr);
}

TEST_F(EffectInstanceTest, ResetClearsStateUnlessTheEffectResetsItself) {
    EffectInstance* a = createEffectInstance(&effect.record, &list);
    ASSERT_TRUE(setEffectInstanceActive(a, true));
    std::memset(a->privateState, 1, effect.record.stateBytes);
    // 0xFF everywhere makes the bytes that a reset skips stand out: 128 and 131 keep it, while
    // their neighbours 127 and 132 become zero.
    std::memset(a->block.filterState.bytes, 0xFF, sizeof a->block.filterState.bytes);
    resetEffectInstance(a);
    EXPECT_EQ(static_cast<unsigned char*>(a->privateState)[31], 0);
    EXPECT_EQ(a->block.filterState.bytes[0], 0);
    EXPECT_EQ(a->block.filterState.bytes[127], 0);
    EXPECT_EQ(a->block.filterState.bytes[128], 0xFF);  // the kept word
    EXPECT_EQ(a->block.filterState.bytes[131], 0xFF);
    EXPECT_EQ(a->block.filterState.bytes[132], 0);
    EXPECT_EQ(a->block.filterState.bytes[323], 0);
    // Stop keeps the private state; an effect with its own stop is called instead.
    static int stops;
    stops = 0;  // the count starts afresh on every repetition of the test
    effect.record.stop = [] { ++stops; };
    std::memset(a->privateState, 1, effect.record.stateBytes);
    a->block.filterState.bytes[0] = 9;
    stopEffectList(list);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(a->block.filterState.bytes[0], 9);
    EXPECT_EQ(static_cast<unsigned char*>(a->privateState)[0], 1);
    ASSERT_TRUE(setEffectInstanceActive(a, false));
    EXPECT_EQ(a->privateState, nullptr);
    EXPECT_EQ(a->active, 0);
}

TEST_F(EffectInstanceTest, ModelHooksFreeAChainWithItsPoints) {
    EffectInstance* a = createEffectInstance(&effect.record, &list);
    insertAutomationPoint(a, 0, 1.0, 1.0f);
    EXPECT_FALSE(ModelEffectHooks::shared().rulerOnSample(*a));
    effect.record.rulerOnSample = 1;
    EXPECT_TRUE(ModelEffectHooks::shared().rulerOnSample(*a));
    ModelEffectHooks::shared().freeChain(list);
    // Cleared so that TearDown does not walk the chain that has just been freed.
    list = nullptr;
    EXPECT_EQ(AutomationPool::shared().used(), 0);
}

TEST(ControlListTest, CountsClampAndLinks) {
    TestEffect effect;
    EXPECT_EQ(countKnobs(&effect.record), 2);
    EXPECT_EQ(countValueControls(&effect.record), 2);
    EXPECT_EQ(countKnobs(nullptr), 0);
    EXPECT_EQ(lastLinkedControl(&effect.knobB), &effect.target);
    EXPECT_EQ(lastLinkedControl(&effect.knobA), &effect.knobA);
    EXPECT_FLOAT_EQ(clampToControl(&effect.field, 5.0f), 1.0f);
    EXPECT_FLOAT_EQ(clampToControl(&effect.field, -5.0f), -1.0f);
    EXPECT_FLOAT_EQ(clampToControl(&effect.field, 0.5f), 0.5f);
    EXPECT_TRUE(validateEffectControls(&effect.record));
    EXPECT_EQ(isValueControlType(&effect.toggle), 1);
    EXPECT_EQ(isValueControlType(&effect.knobA), 0);
}

}  // namespace
