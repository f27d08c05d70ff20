/*
 * Checks a list that keeps timed items in start order and also files them in buckets by whole
 * second modulo 149, which its searches use. Items are linked through nextInTrack and prevInTrack,
 * while their nodes form one sorted chain per bucket, and the tests look at both. Fixed cases
 * cover equal starts, shared buckets and huge gaps; a random run then compares each step with a
 * multimap. The list deletes the items it holds, a removed item belongs to the test, and a count
 * of live items shows whether both sides kept to that.
 */
#include "core/TimeList.h"
#include "core/TimedItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// Raised by each TestItem constructor and lowered by its destructor, so a leaked or twice deleted
// item shows up as a wrong count.
int aliveItems = 0;

// A minimal item: plays until its end or until the next item starts.
class TestItem : public TimedItem {
public:
    TestItem(double startSeconds, double endSeconds, int id) : id(id)
    {
        EXPECT_TRUE(start.setSeconds(startSeconds));
        EXPECT_TRUE(end.setSeconds(endSeconds));
        ++aliveItems;
    }
    ~TestItem() override { --aliveItems; }
    MusicalTime lengthTime() const override { return end.difference(start); }
    double lengthSeconds() const override { return end.secondsValue - start.secondsValue; }
    bool isTrack() const override { return false; }
    // The next item cuts this one short if it starts before the end: with 3.0 to 4.0 and a next
    // start of 3.5 the result is 3.5. With equal starts the earlier item ends where it begins and
    // never sounds. The answer depends on nextInTrack, so it changes as neighbours come and go.
    double playEnd() const override
    {
        if (nextInTrack != nullptr && nextInTrack->start.lessThan(end))
            return nextInTrack->start.secondsValue;
        return end.secondsValue;
    }
    bool setLength(double) override { return false; }
    int id;
};

// Returns the items in list order and checks the links on the way: each prevInTrack must name the
// item just visited, and last() must be where the walk ends. The cast holds because these tests
// insert nothing but TestItem objects.
std::vector<TestItem*> chain(const TimeList& list)
{
    std::vector<TestItem*> out;
    const TimedItem* previous = nullptr;
    for (TimedItem* i = list.first(); i != nullptr; i = i->nextInTrack) {
        EXPECT_EQ(i->prevInTrack, previous);
        out.push_back(static_cast<TestItem*>(i));
        previous = i;
    }
    EXPECT_EQ(list.last(), previous);
    return out;
}

} // namespace

TEST(TimeList, EqualStartsKeepInsertionOrder)
{
    TimeList list;
    auto* a = new TestItem(3.0, 4.0, 1);
    auto* b = new TestItem(3.0, 4.0, 2);
    auto* c = new TestItem(3.0, 4.0, 3);
    ASSERT_TRUE(list.insert(a));
    ASSERT_TRUE(list.insert(b));
    ASSERT_TRUE(list.insert(c));
    EXPECT_EQ(list.first(), a);
    EXPECT_EQ(list.last(), c);
    EXPECT_EQ(chain(list), (std::vector<TestItem*>{a, b, c}));
    EXPECT_EQ(list.count(), 3);
}

TEST(TimeList, SameBucketFarApart)
{
    TimeList list;
    auto* late = new TestItem(151.5, 152.0, 1);  // key 151, bucket 2
    auto* early = new TestItem(2.5, 3.0, 2);      // key 2, bucket 2
    // Key 80 has a bucket to itself, yet the item belongs between the other two in time. The
    // bucket chain skips it and the item order does not.
    auto* middle = new TestItem(80.0, 81.0, 3);
    ASSERT_TRUE(list.insert(late));
    ASSERT_TRUE(list.insert(early));
    ASSERT_TRUE(list.insert(middle));
    EXPECT_EQ(list.buckets[2], early->listNode);
    EXPECT_EQ(early->listNode->nextInBucket, late->listNode);
    EXPECT_EQ(chain(list), (std::vector<TestItem*>{early, middle, late}));
}

// Items in time order take the shortcut to the end of the latest item's
// chain; the chains and the item order must be those a walk would give.
TEST(TimeList, InOrderInsertionsKeepEveryBucketChainSorted)
{
    TimeList list;
    std::vector<TestItem*> items;
    // The first seven never step back in time, then 1.0 and a third 149.0 do, and 447.0 is the
    // latest again. Keys 0, 149, 298 and 447 are multiples of 149 and share bucket 0; 200 goes to
    // bucket 51 and 1 to bucket 1.
    const double starts[] = {0.0, 0.0, 149.0, 149.0, 200.0, 298.5, 298.5, 1.0, 149.0, 447.0};
    int id = 0;
    for (double s : starts) {
        items.push_back(new TestItem(s, s + 0.5, id++));
        ASSERT_TRUE(list.insert(items.back()));
    }
    // Bucket 0 holds the items at 0, 149, 298.5 and 447 in time order, equal
    // starts in insertion order (the late 149 after the earlier two).
    std::vector<int> bucket0;
    for (TimeListNode* n = list.buckets[0]; n != nullptr; n = n->nextInBucket) {
        if (n->nextInBucket != nullptr) {
            EXPECT_EQ(n->nextInBucket->prevInBucket, n);
        }
        bucket0.push_back(static_cast<TestItem*>(n->item)->id);
    }
    EXPECT_EQ(bucket0, (std::vector<int>{0, 1, 2, 3, 8, 5, 6, 9}));
    std::vector<int> order;
    for (TestItem* t : chain(list)) order.push_back(t->id);
    // The order over all buckets: id 7 at 1.0 follows both zeros, and id 4 at 200 stands between
    // the 149s and the 298.5s.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 7, 2, 3, 8, 4, 5, 6, 9}));
    EXPECT_EQ(list.last(), items.back());
}

TEST(TimeList, ThousandsOfEqualStartsStayInInsertionOrder)
{
    TimeList list;
    std::vector<TestItem*> items;
    for (int i = 0; i < 5000; ++i) {
        items.push_back(new TestItem(7.25, 8.0, i));
        ASSERT_TRUE(list.insert(items.back()));
    }
    EXPECT_EQ(chain(list), items);
    EXPECT_EQ(list.first(), items.front());
    EXPECT_EQ(list.last(), items.back());
    // Each but the last is cut at once by the next: the last one sounds.
    EXPECT_EQ(list.findFrom(7.5), items.back());
}

TEST(TimeList, BucketSearchOverManyItems)
{
    TimeList list;
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(list.insert(new TestItem(i, i + 0.5, i)));
    // Item 12 ended at 12.5 and item 13 starts at 13, so nothing sounds at 12.7. FindFrom still
    // answers with item 12, the last one begun, not with the one to come.
    EXPECT_EQ(list.findAt(12.7), nullptr);
    ASSERT_NE(list.findFrom(12.7), nullptr);
    EXPECT_EQ(static_cast<TestItem*>(list.findFrom(12.7))->id, 12);
    EXPECT_EQ(static_cast<TestItem*>(list.findAt(12.2))->id, 12);
    EXPECT_EQ(list.findAt(30.0), nullptr);
    // Item 24 ended at 24.5 and nothing follows it, so here findFrom has no answer either.
    EXPECT_EQ(list.findFrom(30.0), nullptr);
}

TEST(TimeList, BeforeFirstAndRemoval)
{
    TimeList list;
    auto* a = new TestItem(5.0, 6.0, 1);
    auto* b = new TestItem(7.0, 8.0, 2);
    ASSERT_TRUE(list.insert(a));
    ASSERT_TRUE(list.insert(b));
    EXPECT_EQ(list.findAt(1.0), nullptr);
    // Before the first start there is no item begun earlier, so findFrom gives the first one.
    EXPECT_EQ(list.findFrom(1.0), a);

    EXPECT_EQ(list.remove(b), a);
    EXPECT_EQ(list.last(), a);
    EXPECT_EQ(a->nextInTrack, nullptr);
    EXPECT_EQ(list.remove(b), nullptr);  // not in the list: left alone
    EXPECT_EQ(list.count(), 1);
    // Null here means that there was no item before this one. A refused removal also returns null,
    // so the count is what tells the two apart.
    EXPECT_EQ(list.remove(a), nullptr);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.count(), 0);
    // Removed items keep their nodes and can go back in.
    TimeListNode* node = a->listNode;
    ASSERT_TRUE(list.insert(a));
    EXPECT_EQ(a->listNode, node);
    // Only b is deleted by hand: a is back in the list, which deletes it.
    delete b;
}

TEST(TimeList, ClearDeletesItemsAndListIsReusable)
{
    const int before = aliveItems;
    {
        TimeList list;
        // Starts run from 0 to 203 in steps of 7, so from 154 on the keys wrap round the 149
        // buckets and clear has to empty buckets at many places.
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(list.insert(new TestItem(i * 7.0, i * 7.0 + 1.0, i)));
        EXPECT_EQ(aliveItems, before + 30);
        list.clear();
        EXPECT_EQ(aliveItems, before);
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.first(), nullptr);
        ASSERT_TRUE(list.insert(new TestItem(1.0, 2.0, 99)));
        EXPECT_EQ(list.count(), 1);
    }
    EXPECT_EQ(aliveItems, before);  // the destructor deletes too
}

TEST(TimeList, MoveAllToKeepsOrder)
{
    TimeList from;
    std::vector<TestItem*> items;
    for (int i = 0; i < 40; ++i) {
        // Scatters the starts so that insertion order is not time order: i = 8 gives 296.5, i = 9
        // gives 33.0. The common end at 1000 makes every item overlap the next.
        items.push_back(new TestItem((i * 37) % 300 + (i % 3 == 0 ? 0.0 : 0.5), 1000.0, i));
        ASSERT_TRUE(from.insert(items.back()));
    }
    const std::vector<TestItem*> order = chain(from);
    TimeList to;
    from.moveAllTo(to);
    EXPECT_EQ(from.count(), 0);
    EXPECT_EQ(from.first(), nullptr);
    EXPECT_EQ(to.count(), 40);
    EXPECT_EQ(chain(to), order);
    EXPECT_EQ(to.first(), order.front());
    EXPECT_EQ(to.last(), order.back());
    // Each node names the list it is in, so the move has to update all 40 and not just the links
    // between items.
    for (TestItem* i : items)
        EXPECT_EQ(i->listNode->list, &to);
}

// Random inserts and removals, checked against a multimap of starts (which
// keeps equal keys in insertion order, as the list does).
TEST(TimeList, RandomisedAgainstMultimap)
{
    // A fixed seed gives the same operations on every run, so the round and op in a failure
    // message can be reached again.
    std::mt19937 rng(20261219);
    for (int round = 0; round < 40; ++round) {
        TimeList list;
        std::multimap<double, TestItem*> model;
        std::vector<TestItem*> outside;  // removed, still owned by the test
        // Starts from a small pool (equal starts, shared buckets) and a wide
        // range (far apart, long gaps between keys).
        auto randomStart = [&]() -> double {
            // Case 0 draws from eight starts up to 3.5 and so repeats them often; case 1 reaches
            // 149.75, just into the wrap; case 2 spreads up to 99999.5; the default gives 0.5,
            // 149.5 and so on to 596.5, all in bucket 0.
            switch (rng() % 4) {
            case 0: return static_cast<double>(rng() % 8) * 0.5;
            case 1: return static_cast<double>(rng() % 600) * 0.25;
            case 2: return static_cast<double>(rng() % 200000) * 0.5;
            default: return static_cast<double>(149 * (rng() % 5)) + 0.5;
            }
        };
        // The same rule as TestItem::playEnd, but taken from the multimap's neighbours, so a wrong
        // nextInTrack in the list cannot hide itself.
        const auto modelPlayEnd = [&](std::multimap<double, TestItem*>::iterator it) {
            auto next = std::next(it);
            const double end = it->second->end.secondsValue;
            if (next != model.end() && next->first < end)
                return next->first;
            return end;
        };
        // States what both searches must return. With items at 5 to 6 and 7 to 8, time 6.5 gives
        // nothing for findAt and the first item for findFrom; time 9 gives nothing for either,
        // because no item follows the last one.
        const auto modelFind = [&](double t, bool from) -> TimedItem* {
            if (model.empty())
                return nullptr;
            // Stepping back from the first later start lands on the last inserted of several equal
            // starts, the only one of them that the next does not cut to nothing.
            auto it = model.upper_bound(t);  // first start > t
            if (it == model.begin())
                return from ? model.begin()->second : nullptr;
            --it;  // last start <= t
            if (modelPlayEnd(it) > t)
                return it->second;
            if (!from)
                return nullptr;
            return std::next(it) != model.end() ? it->second : nullptr;
        };
        int nextId = 0;
        for (int op = 0; op < 300; ++op) {
            const unsigned what = rng() % 10;
            // About six steps in ten insert, so the list grows. Below three items every step
            // inserts, so a removal always has something to pick.
            if (what < 6 || model.size() < 3) {
                TestItem* item;
                // Puts a removed item back now and then, which covers the reuse of its node. It
                // goes behind any equal starts, in the list as in the multimap.
                if (!outside.empty() && rng() % 3 == 0) {
                    item = outside.back();
                    outside.pop_back();
                } else {
                    const double s = randomStart();
                    // Lengths run from 0 to 9.75 in quarters, so some items have no length at all
                    // and can never be found as sounding.
                    item = new TestItem(s, s + static_cast<double>(rng() % 40) * 0.25, nextId++);
                }
                ASSERT_TRUE(list.insert(item));
                model.emplace(item->start.secondsValue, item);
            } else {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                TestItem* item = it->second;
                // Read before the erase below, which invalidates the iterator.
                TimedItem* expectedPrev = it == model.begin() ? nullptr : std::prev(it)->second;
                EXPECT_EQ(list.remove(item), expectedPrev);
                model.erase(it);
                outside.push_back(item);
            }
            ASSERT_EQ(list.count(), static_cast<std::int32_t>(model.size()));
            std::vector<TestItem*> expected;
            for (auto& [s, item] : model)
                expected.push_back(item);
            ASSERT_EQ(chain(list), expected) << "round " << round << " op " << op;

            std::vector<double> probes;
            // From -10 up to 99989.75, so some probes fall before the first item and many in empty
            // stretches.
            for (int i = 0; i < 6; ++i)
                probes.push_back(static_cast<double>(rng() % 400000) * 0.25 - 10.0);
            // Exact starts and ends test the borders: an item sounds at its start but no longer at
            // its end. The cap keeps a step cheap, stopping after 19 items with 63 probes.
            for (auto& [s, item] : model) {
                probes.push_back(s);
                probes.push_back(item->end.secondsValue);
                probes.push_back(s + 0.1);
                if (probes.size() > 60)
                    break;
            }
            for (double t : probes) {
                ASSERT_EQ(list.findAt(t), modelFind(t, false)) << "findAt " << t;
                ASSERT_EQ(list.findFrom(t), modelFind(t, true)) << "findFrom " << t;
            }
        }
        // The list goes out of scope at the end of the round and deletes what it still holds; the
        // removed items are left to this loop, so each is deleted once.
        for (TestItem* item : outside)
            delete item;
    }
    EXPECT_EQ(aliveItems, 0);
}

// Starts seconds apart by the billion: searches and insertions jump over the
// empty seconds instead of stepping through them.
TEST(TimeList, FarApartStarts)
{
    TimeList list;
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(list.insert(new TestItem(i, i + 0.5, i)));
    auto* far = new TestItem(2e9, 2e9 + 1.0, 100);
    ASSERT_TRUE(list.insert(far));
    auto* middle = new TestItem(1e9, 1e9 + 1.0, 50);
    ASSERT_TRUE(list.insert(middle));  // between: found through the jump
    auto* before = new TestItem(1e9 - 1.0, 1e9 - 0.5, 49);
    ASSERT_TRUE(list.insert(before));
    const std::vector<TestItem*> order = chain(list);
    ASSERT_EQ(order.size(), 27u);
    EXPECT_EQ(order[23]->id, 23);
    EXPECT_EQ(order[24], before);
    EXPECT_EQ(order[25], middle);
    EXPECT_EQ(order[26], far);
    EXPECT_EQ(list.findAt(2e9 + 0.25), far);
    EXPECT_EQ(list.findAt(1.5e9), nullptr);
    // The middle item ended long before 1.5e9, but a later one exists, so it is still the answer.
    EXPECT_EQ(list.findFrom(1.5e9), middle);
    EXPECT_EQ(list.findFrom(5e8), order[23]);
    EXPECT_EQ(list.findAt(1e9 + 0.5), middle);
    // Times past the last item must give null however large they are: 3e9 does not fit a signed
    // 32-bit second count, and 1e300 fits no 64-bit one.
    EXPECT_EQ(list.findFrom(3e9), nullptr);
    EXPECT_EQ(list.findFrom(1e300), nullptr);
    // The removal has to join the two neighbours across a gap of a billion seconds, and it hands
    // the item back to the test to delete.
    EXPECT_EQ(list.remove(middle), before);
    EXPECT_EQ(before->nextInTrack, far);
    delete middle;
}
