#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The start-up arena of the long-lived singleton records: collects size
// requests, raises each to a power of two, places them all in one zero-filled
// block (itself a power of two in size) in request order, and hands the pieces
// out in the reverse order of the requests.
//
// Threads: the owner's thread only (start-up and exit). Owns the block until
// release or destruction; the records placed in it are the takers' to tear
// down before that. Pieces are as aligned as the block (16 bytes) only where
// the granted sizes before them are multiples of 16.
class BlockAllocator {
public:
    BlockAllocator() = default;
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;
    ~BlockAllocator();

    // The smallest power of two >= size (1 for 0 and 1).
    [[nodiscard]] static std::uint64_t grantedSize(std::uint32_t size);

    // Appends a request of size bytes.
    void request(std::uint32_t size);
    // Allocates the block and places every request. False when the block
    // cannot be allocated (the requests are then dropped) or is already
    // committed (nothing changes).
    [[nodiscard]] bool commit();
    // Removes the last request and returns its piece: null when nothing is
    // committed, the queue is empty, or the request came after the commit.
    [[nodiscard]] void* take();
    // Drops the remaining requests and frees the block.
    void release();

    // The committed block and its size in bytes (null and 0 before commit).
    [[nodiscard]] const void* block() const { return blockStart; }
    [[nodiscard]] std::size_t blockSize() const { return blockBytes; }

private:
    struct Request {
        std::uint32_t requested;
        std::uint64_t granted;
        std::byte* piece;
    };

    std::vector<Request> requests;
    std::byte* blockStart = nullptr;
    std::size_t blockBytes = 0;
};
