/*
 * Gathers size requests, serves them from one zeroed calloc block and hands the pieces out last
 * first. The order is request, commit, take, release; the pieces die with the block.
 */
#include "core/BlockAllocator.h"

#include <bit>
#include <cstdlib>
#include <limits>

BlockAllocator::~BlockAllocator()
{
    release();
}

std::uint64_t BlockAllocator::grantedSize(std::uint32_t size)
{
    // 64 bits: a request above 2^31 is granted 2^32.
    return std::bit_ceil(static_cast<std::uint64_t>(size));
}

void BlockAllocator::request(std::uint32_t size)
{
    requests.push_back({size, grantedSize(size), nullptr});
}

bool BlockAllocator::commit()
{
    if (blockStart != nullptr)
        return false;
    std::uint64_t total = 0;
    for (const Request& r : requests)
        total += r.granted;
    // Requests of 100, 20 and 5 bytes are granted 128, 32 and 8, in total 168, so the block takes
    // 256 and the pieces start at 0, 128 and 160. With no requests it is one byte.
    const std::uint64_t size = std::bit_ceil(total);
    void* memory = nullptr;
    if (size <= std::numeric_limits<std::size_t>::max())
        memory = std::calloc(static_cast<std::size_t>(size), 1);
    if (memory == nullptr) {
        requests.clear();
        return false;
    }
    blockStart = static_cast<std::byte*>(memory);
    blockBytes = static_cast<std::size_t>(size);
    std::size_t offset = 0;
    for (Request& r : requests) {
        r.piece = blockStart + offset;
        offset += static_cast<std::size_t>(r.granted);
    }
    return true;
}

void* BlockAllocator::take()
{
    if (blockStart == nullptr || requests.empty())
        return nullptr;
    void* piece = requests.back().piece;
    requests.pop_back();
    return piece;
}

void BlockAllocator::release()
{
    // free accepts null, so release may be repeated, and commit works again afterwards.
    requests.clear();
    std::free(blockStart);
    blockStart = nullptr;
    blockBytes = 0;
}
