#pragma once

#include <array>
#include <cstdint>

class TimedItem;
class TimeList;

// One item's entry in a TimeList's hash of whole start seconds. Allocated on
// the first insertion, kept by the item when it leaves a list and reused on
// the next insertion, freed by the item's destructor.
struct TimeListNode {
    std::int32_t key = 0;  // start seconds truncated toward zero
    TimedItem* item = nullptr;
    TimeListNode* nextInBucket = nullptr;
    TimeListNode* prevInBucket = nullptr;
    TimeList* list = nullptr;  // the list the node was last inserted into
};

// The items of one track in order of their start time. The order lives in
// the items (nextInTrack / prevInTrack); a hash of 149 buckets keyed by whole
// start seconds lets a search far into a long track skip the walk from its
// first item. The list owns its items: clear and the destructor delete them.
//
// Threads: edited under the UI lock; findFrom runs on the audio thread for
// every rendered block while edits are excluded. Searches allocate nothing.
class TimeList {
public:
    static constexpr std::int32_t BUCKET_COUNT = 149;
    // Below this many items a search always walks from the first item.
    static constexpr std::int32_t BUCKET_SEARCH_MIN_ITEMS = 20;

    TimeList() = default;
    TimeList(const TimeList&) = delete;
    TimeList& operator=(const TimeList&) = delete;
    virtual ~TimeList();

    [[nodiscard]] TimedItem* first() const;
    [[nodiscard]] TimedItem* last() const;
    [[nodiscard]] std::int32_t count() const { return itemCount; }

    // Places the item by its start; among equal starts it goes after the
    // others. False, list unchanged, when its node cannot be allocated.
    [[nodiscard]] bool insert(TimedItem* item);
    // Takes the item out (not deleted; it keeps its node, its own links are
    // cleared) and returns its former previous item. An item that is not in
    // this list is left alone (null result).
    TimedItem* remove(TimedItem* item);
    // The item that sounds at t (start <= t < play end), or null.
    [[nodiscard]] TimedItem* findAt(double t) const;
    // Where a renderer starting at t walks from: the item sounding at t; in a
    // gap the last item that started before t; before the first item that
    // item; null after the play end of every item.
    [[nodiscard]] TimedItem* findFrom(double t) const;
    // Empties the list and deletes every item.
    void clear();
    // Hands every item to `destination` (empty) keeping their links; this
    // list is left empty.
    void moveAllTo(TimeList& destination);
    // Bucket chain nodes that insertions on the calling thread have walked
    // past so far: a measure of insertion work for tests and benchmarks.
    [[nodiscard]] static std::uint64_t insertWalkSteps();

    std::array<TimeListNode*, BUCKET_COUNT> buckets{};
    TimeListNode* firstNode = nullptr;
    TimeListNode* lastNode = nullptr;
    std::int32_t bucketCount = BUCKET_COUNT;
    std::int32_t itemCount = 0;

private:
    [[nodiscard]] static std::int32_t bucketOf(std::int32_t key);
    void bucketInsert(TimeListNode* node);
    [[nodiscard]] bool bucketRemove(TimeListNode* node);
    void linkInOrder(TimeListNode* node);
    [[nodiscard]] TimeListNode* nextNode(const TimeListNode* node) const;
    [[nodiscard]] TimeListNode* previousNode(const TimeListNode* node) const;
    // The greatest key below k and at least floor over all buckets; false
    // when there is none. Lets the walks jump over runs of empty seconds.
    [[nodiscard]] bool greatestKeyBelow(std::int32_t k, std::int32_t floor, std::int32_t& greatest) const;
    [[nodiscard]] TimedItem* searchStart(double t) const;
    void reset();
};
