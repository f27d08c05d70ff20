#include "core/TimeList.h"

#include "core/Saturate.h"
#include "core/TimedItem.h"

#include <new>

namespace {

thread_local std::uint64_t walkSteps = 0;

double startSeconds(const TimedItem& item)
{
    double s = item.start.secondsValue;
    if (!item.start.seconds(s))
        s = item.start.secondsValue;
    return s;
}

std::int32_t keyOf(const TimedItem& item)
{
    return saturateToInt<std::int32_t>(startSeconds(item));
}

} // namespace

TimeList::~TimeList()
{
    clear();
}

std::int32_t TimeList::bucketOf(std::int32_t key)
{
    const std::int32_t r = key % BUCKET_COUNT;
    return r < 0 ? r + BUCKET_COUNT : r;
}

std::uint64_t TimeList::insertWalkSteps()
{
    return walkSteps;
}

TimedItem* TimeList::first() const
{
    return firstNode != nullptr ? firstNode->item : nullptr;
}

TimedItem* TimeList::last() const
{
    return lastNode != nullptr ? lastNode->item : nullptr;
}

bool TimeList::insert(TimedItem* item)
{
    if (item == nullptr)
        return false;
    if (item->listNode == nullptr) {
        item->listNode = new (std::nothrow) TimeListNode{};
        if (item->listNode == nullptr)
            return false;
    }
    TimeListNode* node = item->listNode;
    node->key = keyOf(*item);
    node->item = item;
    node->nextInBucket = nullptr;
    node->prevInBucket = nullptr;
    bucketInsert(node);
    linkInOrder(node);
    return true;
}

void TimeList::bucketInsert(TimeListNode* node)
{
    TimeListNode*& head = buckets[bucketOf(node->key)];
    TimeListNode* before = nullptr;  // the node the new one goes in front of
    TimeListNode* tail = nullptr;
    // Items mostly arrive in time order (a song file's boxes, a recording):
    // one that starts at or after the latest item goes to the end of that
    // item's chain when it shares its bucket, which it always ends, without a
    // walk. Equal starts in their thousands would otherwise cost a walk each.
    const bool afterLatest = lastNode != nullptr && bucketOf(lastNode->key) == bucketOf(node->key) &&
                             node->item->start.greaterOrEqual(lastNode->item->start);
    if (afterLatest)
        tail = lastNode;
    for (TimeListNode* n = afterLatest ? nullptr : head; n != nullptr; n = n->nextInBucket) {
        ++walkSteps;
        if (n->item->start.greaterThan(node->item->start)) {
            before = n;
            break;
        }
        tail = n;
    }
    if (before != nullptr) {
        node->nextInBucket = before;
        node->prevInBucket = before->prevInBucket;
        if (before->prevInBucket != nullptr)
            before->prevInBucket->nextInBucket = node;
        else
            head = node;
        before->prevInBucket = node;
    } else {
        node->prevInBucket = tail;
        node->nextInBucket = nullptr;
        if (tail != nullptr)
            tail->nextInBucket = node;
        else
            head = node;
    }
    node->list = this;

    if (firstNode == nullptr) {
        firstNode = node;
        lastNode = node;
    } else {
        if (node->item->start.lessThan(firstNode->item->start))
            firstNode = node;
        if (node->item->start.greaterOrEqual(lastNode->item->start))
            lastNode = node;
    }
    ++itemCount;
}

void TimeList::linkInOrder(TimeListNode* node)
{
    TimedItem* item = node->item;
    if (itemCount == 1) {
        item->nextInTrack = nullptr;
        item->prevInTrack = nullptr;
        return;
    }
    if (node == firstNode) {
        TimedItem* next = nextNode(node)->item;
        item->prevInTrack = nullptr;
        item->nextInTrack = next;
        next->prevInTrack = item;
    } else if (node == lastNode) {
        TimedItem* prev = previousNode(node)->item;
        item->nextInTrack = nullptr;
        item->prevInTrack = prev;
        prev->nextInTrack = item;
    } else {
        TimedItem* next = nextNode(node)->item;
        TimedItem* prev = next->prevInTrack;
        item->nextInTrack = next;
        item->prevInTrack = prev;
        if (prev != nullptr)
            prev->nextInTrack = item;
        next->prevInTrack = item;
    }
}

// The node that follows in time: the next node of the same key further along
// its chain, else the first node of key k + 1 in the next bucket, and so on.
// A walk that goes once round all buckets without a match jumps straight to
// the smallest key above the current one, so far-apart starts cost one scan
// of the nodes instead of one step per empty second.
TimeListNode* TimeList::nextNode(const TimeListNode* node) const
{
    std::int32_t k = node->key;
    for (const TimeListNode* n = node->nextInBucket; n != nullptr; n = n->nextInBucket)
        if (n->key == k)
            return const_cast<TimeListNode*>(n);
    std::int32_t steps = 0;
    while (k < INT32_MAX) {
        ++k;
        for (TimeListNode* n = buckets[bucketOf(k)]; n != nullptr; n = n->nextInBucket)
            if (n->key == k)
                return n;
        if (++steps == BUCKET_COUNT) {
            steps = 0;
            bool found = false;
            std::int32_t smallest = INT32_MAX;
            for (TimeListNode* head : buckets)
                for (TimeListNode* n = head; n != nullptr; n = n->nextInBucket)
                    if (n->key > k && n->key <= smallest) {
                        smallest = n->key;
                        found = true;
                    }
            if (!found)
                return nullptr;
            k = smallest - 1;
        }
    }
    return nullptr;
}

// The node that precedes in time: the nearest earlier node of the same key in
// its chain, else the last node of key k - 1 in the previous bucket, and so
// on (with the same jump over long gaps as nextNode).
bool TimeList::greatestKeyBelow(std::int32_t k, std::int32_t floor, std::int32_t& greatest) const
{
    bool found = false;
    greatest = floor;
    for (TimeListNode* head : buckets)
        for (TimeListNode* n = head; n != nullptr; n = n->nextInBucket)
            if (n->key < k && n->key >= greatest) {
                greatest = n->key;
                found = true;
            }
    return found;
}

TimeListNode* TimeList::previousNode(const TimeListNode* node) const
{
    std::int32_t k = node->key;
    for (const TimeListNode* n = node->prevInBucket; n != nullptr; n = n->prevInBucket)
        if (n->key == k)
            return const_cast<TimeListNode*>(n);
    std::int32_t steps = 0;
    while (k > INT32_MIN) {
        --k;
        TimeListNode* match = nullptr;
        for (TimeListNode* n = buckets[bucketOf(k)]; n != nullptr; n = n->nextInBucket)
            if (n->key == k)
                match = n;
        if (match != nullptr)
            return match;
        if (++steps == BUCKET_COUNT) {
            steps = 0;
            std::int32_t greatest = 0;
            if (!greatestKeyBelow(k, INT32_MIN, greatest))
                return nullptr;
            k = greatest + 1;
        }
    }
    return nullptr;
}

bool TimeList::bucketRemove(TimeListNode* node)
{
    TimeListNode*& head = buckets[bucketOf(node->key)];
    TimeListNode* n = head;
    while (n != nullptr && n != node)
        n = n->nextInBucket;
    if (n == nullptr)
        return false;
    TimedItem* item = node->item;
    if (node == firstNode)
        firstNode = item->nextInTrack != nullptr ? item->nextInTrack->listNode : nullptr;
    if (node == lastNode)
        lastNode = item->prevInTrack != nullptr ? item->prevInTrack->listNode : nullptr;
    if (node->prevInBucket != nullptr)
        node->prevInBucket->nextInBucket = node->nextInBucket;
    else
        head = node->nextInBucket;
    if (node->nextInBucket != nullptr)
        node->nextInBucket->prevInBucket = node->prevInBucket;
    node->nextInBucket = nullptr;
    node->prevInBucket = nullptr;
    --itemCount;
    return true;
}

TimedItem* TimeList::remove(TimedItem* item)
{
    if (item == nullptr || item->listNode == nullptr || !bucketRemove(item->listNode))
        return nullptr;
    TimedItem* prev = item->prevInTrack;
    TimedItem* next = item->nextInTrack;
    if (prev != nullptr)
        prev->nextInTrack = next;
    if (next != nullptr)
        next->prevInTrack = prev;
    item->prevInTrack = nullptr;
    item->nextInTrack = nullptr;
    return prev;
}

TimedItem* TimeList::searchStart(double t) const
{
    TimedItem* start = firstNode->item;
    if (itemCount < BUCKET_SEARCH_MIN_ITEMS || !(start->playEnd() < t))
        return start;
    // Keys outside [first key, last key] hold no node, so the countdown starts
    // and stops there.
    std::int32_t k = saturateToInt<std::int32_t>(t);
    if (k > lastNode->key)
        k = lastNode->key;
    const std::int32_t lowest = firstNode->key > 0 ? firstNode->key : 0;
    std::int32_t steps = 0;
    for (; k >= lowest; --k) {
        for (TimeListNode* n = buckets[bucketOf(k)]; n != nullptr; n = n->nextInBucket)
            if (n->key == k && n->item->start.isAtOrBefore(t))
                return n->item;
        // A whole round of buckets without a hit: the next key that can hit
        // is the greatest one below k, so the countdown jumps there instead
        // of stepping through every empty second.
        if (++steps == BUCKET_COUNT) {
            steps = 0;
            std::int32_t greatest = 0;
            if (!greatestKeyBelow(k, lowest, greatest))
                break;
            k = greatest + 1;
        }
    }
    return start;
}

TimedItem* TimeList::findAt(double t) const
{
    if (firstNode == nullptr)
        return nullptr;
    for (TimedItem* item = searchStart(t); item != nullptr; item = item->nextInTrack) {
        if (item->start.isAfter(t))
            return nullptr;
        if (item->playEnd() > t)
            return item;
    }
    return nullptr;
}

TimedItem* TimeList::findFrom(double t) const
{
    if (firstNode == nullptr)
        return nullptr;
    TimedItem* previous = nullptr;
    for (TimedItem* item = searchStart(t); item != nullptr; item = item->nextInTrack) {
        if (item->start.isAfter(t))
            return previous != nullptr ? previous : item;
        if (item->playEnd() > t)
            return item;
        previous = item;
    }
    return nullptr;
}

void TimeList::reset()
{
    buckets.fill(nullptr);
    firstNode = nullptr;
    lastNode = nullptr;
    itemCount = 0;
}

void TimeList::clear()
{
    for (TimeListNode*& head : buckets) {
        TimeListNode* n = head;
        head = nullptr;
        while (n != nullptr) {
            TimeListNode* following = n->nextInBucket;
            delete n->item;  // frees its own node
            n = following;
        }
    }
    reset();
}

void TimeList::moveAllTo(TimeList& destination)
{
    for (TimeListNode*& head : buckets) {
        TimeListNode* n = head;
        head = nullptr;
        while (n != nullptr) {
            TimeListNode* following = n->nextInBucket;
            n->nextInBucket = nullptr;
            n->prevInBucket = nullptr;
            destination.bucketInsert(n);
            n = following;
        }
    }
    reset();
}
